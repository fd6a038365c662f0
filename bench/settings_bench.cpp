// The start with a very large stored list of source names: a settings file
// whose "inputNames" holds 56 MB (far past any real switcher's names), and
// one of 1 MB beside it as the reference. Each start runs in a fresh process
// of this program (the settings are read once per process), with the store,
// a mixer on a link that sends nothing, and the first change of a name; it
// prints how long the store and the mixer took to be ready, the peak memory,
// and whether the stored list was kept as a backup before the change
// replaced it. Goal: 56 MB start < 2 s, the list backed up.
// Then the start and the quit over a settings file whose stamp group holds a
// million stamps of keys that do not exist (29 MB), beside one of ten. Goal:
// start < 2 s, quit < 2 s, the last change in the file. The million again in
// every form of line end (CR LF, a lone CR) and as the first section after a
// byte order mark. Goal: start < 2 s in each.
// Then the start over that group and over a file a long run of kills
// leaves (170,000 values, each with its stamp and digest: 0.5 M keys,
// 37 MB), paired with an earlier version's store on the same files in the
// same run when TAVINOR_BENCH_EARLIER_SETTINGS names its driver
// (scripts/settings-earlier): each file is started by the two in turn, three
// times. Goal: no slower than the earlier version, and < 2 s.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "BenchSupport.h"
#include "base/SettingsDigest.h"
#include "connection/MixerSettings.h"

namespace {

const char* const kRole = "TAVINOR_BENCH_SETTINGS_ROLE";

// The process's peak resident memory, in MB.
double peakMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// A names list of about `bytes` bytes: one JSON object of ids and names.
QByteArray namesOf(qint64 bytes) {
    QByteArray out = "{";
    for (int id = 1; out.size() < bytes; ++id) {
        if (id > 1) out += ',';
        out += '"' + QByteArray::number(id) + "\":\"Kamera " + QByteArray::number(id) + " Bühne links\"";
    }
    out += '}';
    return out;
}

// The child: starts the store and a mixer, changes one name, prints figures.
int runStart() {
    QElapsedTimer t;
    t.start();
    Settings::shared();
    const qint64 storeMs = t.elapsed();
    bench::FeedLink* link = nullptr;
    auto mixer = bench::connectedMixer(link);
    const qint64 readyMs = t.elapsed();
    const qsizetype names = mixer->names().size();
    mixer->setName(1, QStringLiteral("Neu"));
    bench::settingsOnDisk();
    const QDir data(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    qint64 backup = 0;
    for (const QFileInfo& f : data.entryInfoList({QStringLiteral("inputNames-*")}, QDir::Files))
        backup = std::max(backup, f.size());
    std::printf("READY %lld STORE %lld NAMES %lld PEAK %.0f BACKUP %lld\n", static_cast<long long>(readyMs),
                static_cast<long long>(storeMs), static_cast<long long>(names), peakMb(),
                static_cast<long long>(backup));
    std::fflush(stdout);
    return 0;
}

// The child over a settings file with a junk stamp group: starts the
// store, changes one key, quits (which waits for the writer) and prints
// figures.
int runStampsStart() {
    QElapsedTimer t;
    t.start();
    Settings& s = Settings::shared();
    const qint64 storeMs = t.elapsed();
    s.setText(QStringLiteral("last"), QStringLiteral("yes"));
    qint64 quitMs = -1;
    QTimer::singleShot(0, qApp, [&] {
        t.restart();
        QCoreApplication::quit();
    });
    qApp->exec();
    quitMs = t.elapsed();
    std::printf("STORE %lld QUIT %lld PEAK %.0f\n", static_cast<long long>(storeMs), static_cast<long long>(quitMs),
                peakMb());
    std::fflush(stdout);
    return 0;
}

struct StampFigures {
    qint64 storeMs = -1, quitMs = -1, groupAfter = -1;
    double peak = 0, fileMb = 0;
    bool lastInFile = false;
};

// How the file is written: its line end, and whether it begins with a byte
// order mark and the stamp group.
struct StampForm {
    const char* name;
    const char* end;
    bool markFirst;
};

StampFigures startWithText(const QByteArray& text);

// A settings file whose stamp group holds `junk` stamps of keys that do not
// exist, in `form`.
QByteArray junkStampsFile(int junk, const StampForm& form = {"LF", "\n", false}) {
    const QByteArray end = form.end;
    const QByteArray general = "[General]" + end + "keep=yes" + end;
    QByteArray text = form.markFirst ? "\xEF\xBB\xBF[settingsOrder]" + end : general + end + "[settingsOrder]" + end;
    const QByteArray stamp = QByteArray::number((QDateTime::currentMSecsSinceEpoch() - 3'600'000) * 1'000'000);
    for (int i = 0; i < junk; ++i) text += "gone" + QByteArray::number(i) + '=' + stamp + end;
    if (form.markFirst) text += general;
    return text;
}

// A settings file a long run of kills leaves: `values` values, each with
// its stamp and its digest.
QByteArray killRunFile(int values) {
    const qint64 stamp = (QDateTime::currentMSecsSinceEpoch() - 3'600'000) * 1'000'000;
    QByteArray general = "[General]\nkeep=yes\n", order = "\n[settingsOrder]\n", digest = "\n[settingsDigest]\n";
    for (int i = 0; i < values; ++i) {
        const QByteArray key = "scene" + QByteArray::number(i);
        const QByteArray value = "Szene " + QByteArray::number(i) + " Kamera links, Bühne " + QByteArray(120, 'x');
        general += key + '=' + value + '\n';
        order += key + '=' + QByteArray::number(stamp + i) + '\n';
        digest += key + '=' + settingsDigestEntry(stamp + i, QString::fromUtf8(value)).toLatin1() + '\n';
    }
    return general + order + digest;
}

// How long an earlier version's store took to start over `text`, by its
// driver `program` (-1: it did not run).
qint64 earlierStart(const QString& program, const QByteArray& text) {
    QTemporaryDir home(QDir::tempPath() + "/tavinor-bench-XXXXXX");
    const QString config = home.path() + "/xdg_config_home";
    QDir().mkpath(config + "/Tavinor");
    QFile out(config + "/Tavinor/Tavinor.conf");
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) return -1;
    out.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(var, home.path() + "/" + QString::fromLatin1(var).toLower());
    child.setProcessEnvironment(env);
    child.start(program, {"read", "keep"});
    if (!child.waitForFinished(300'000)) return -1;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("START ")) return line.mid(6).toLongLong();
    return -1;
}

// A start and a quit over a file whose stamp group holds `junk` stamps of
// keys that do not exist.
StampFigures startWithStamps(int junk, const StampForm& form = {"LF", "\n", false}) {
    return startWithText(junkStampsFile(junk, form));
}

// A start and a quit of this version over a settings file of `text`.
StampFigures startWithText(const QByteArray& text) {
    QTemporaryDir home(QDir::tempPath() + "/tavinor-bench-XXXXXX");
    const QString config = home.path() + "/xdg_config_home";
    QDir().mkpath(config + "/Tavinor");
    const QString file = config + "/Tavinor/Tavinor.conf";
    StampFigures f;
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) return f;
        out.write(text);
        f.fileMb = text.size() / 1048576.0;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kRole, "stamps");
    env.insert("XDG_CONFIG_HOME", config);
    for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(var, home.path() + "/" + QString::fromLatin1(var).toLower());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(300'000)) return f;
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    for (qsizetype i = 0; i + 1 < words.size(); i += 2) {
        if (words[i] == "STORE") f.storeMs = words[i + 1].toLongLong();
        if (words[i] == "QUIT") f.quitMs = words[i + 1].toLongLong();
        if (words[i] == "PEAK") f.peak = words[i + 1].toDouble();
    }
    QSettings after(file, QSettings::IniFormat);
    f.lastInFile = after.value("last").toString() == "yes";
    after.beginGroup("settingsOrder");
    f.groupAfter = after.allKeys().size();
    return f;
}

struct StartFigures {
    qint64 readyMs = -1, storeMs = -1, names = -1, backup = -1;
    double peak = 0;
};

StartFigures startWith(const QByteArray& stored) {
    QTemporaryDir home(QDir::tempPath() + "/tavinor-bench-XXXXXX");
    const QString config = home.path() + "/xdg_config_home";
    QDir().mkpath(config + "/Tavinor");
    {
        QSettings file(config + "/Tavinor/Tavinor.conf", QSettings::IniFormat);
        file.setValue(MixerSettings::inputNames.key, stored);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kRole, "start");
    env.insert("XDG_CONFIG_HOME", config);
    for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(var, home.path() + "/" + QString::fromLatin1(var).toLower());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    StartFigures f;
    if (!child.waitForFinished(120'000)) return f;
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    for (qsizetype i = 0; i + 1 < words.size(); i += 2) {
        const QByteArray& k = words[i];
        const QByteArray& v = words[i + 1];
        if (k == "READY") f.readyMs = v.toLongLong();
        if (k == "STORE") f.storeMs = v.toLongLong();
        if (k == "NAMES") f.names = v.toLongLong();
        if (k == "PEAK") f.peak = v.toDouble();
        if (k == "BACKUP") f.backup = v.toLongLong();
    }
    return f;
}

// The rows of this version alone.
void runSingleRows() {
    const QByteArray small = namesOf(1 << 20);
    const QByteArray large = namesOf(56 << 20);
    const StartFigures ref = startWith(small);
    const StartFigures big = startWith(large);
    std::printf(
        "names list of %.1f MB: store %lld ms, ready %lld ms, %lld names read, peak %.0f MB, backup %lld bytes\n",
        small.size() / 1048576.0, static_cast<long long>(ref.storeMs), static_cast<long long>(ref.readyMs),
        static_cast<long long>(ref.names), ref.peak, static_cast<long long>(ref.backup));
    std::printf(
        "names list of %.1f MB: store %lld ms, ready %lld ms, %lld names read, peak %.0f MB, backup %lld bytes "
        "(goal ready < 2000 ms and the list backed up whole%s)\n",
        large.size() / 1048576.0, static_cast<long long>(big.storeMs), static_cast<long long>(big.readyMs),
        static_cast<long long>(big.names), big.peak, static_cast<long long>(big.backup),
        big.readyMs >= 0 && big.readyMs < 2000 && big.backup == large.size() ? ", met" : ", MISSED");
    // A junk stamp group of a million keys beside a stamp group of ten.
    for (const int junk : {10, 1'000'000}) {
        const StampFigures st = startWithStamps(junk);
        std::printf(
            "stamp group of %d junk keys (%.1f MB): store %lld ms, quit %lld ms, peak %.0f MB, last change "
            "in the file: %s, group after: %lld keys%s\n",
            junk, st.fileMb, static_cast<long long>(st.storeMs), static_cast<long long>(st.quitMs), st.peak,
            st.lastInFile ? "yes" : "no", static_cast<long long>(st.groupAfter),
            junk < 1'000'000 ? ""
            : st.storeMs >= 0 && st.storeMs < 2000 && st.quitMs >= 0 && st.quitMs < 2000 && st.lastInFile
                ? " (goal start < 2000 ms, quit < 2000 ms, last change in the file: met)"
                : " (goal start < 2000 ms, quit < 2000 ms, last change in the file: MISSED)");
    }
    // The million in the other forms of a file.
    for (const StampForm& form : {StampForm{"CR LF", "\r\n", false}, StampForm{"CR", "\r", false},
                                  StampForm{"byte order mark, group first, LF", "\n", true},
                                  StampForm{"byte order mark, group first, CR LF", "\r\n", true},
                                  StampForm{"byte order mark, group first, CR", "\r", true}}) {
        const StampFigures st = startWithStamps(1'000'000, form);
        std::printf(
            "stamp group of 1000000 junk keys, %s (%.1f MB): store %lld ms, quit %lld ms, peak %.0f MB, last "
            "change in the file: %s, group after: %lld keys (goal start < 2000 ms: %s)\n",
            form.name, st.fileMb, static_cast<long long>(st.storeMs), static_cast<long long>(st.quitMs), st.peak,
            st.lastInFile ? "yes" : "no", static_cast<long long>(st.groupAfter),
            st.storeMs >= 0 && st.storeMs < 2000 ? "met" : "MISSED");
    }
}

// The rows paired with an earlier version.
void runPairedRows() {
    // Paired with an earlier version's store, when given.
    const QString earlier = qEnvironmentVariable("TAVINOR_BENCH_EARLIER_SETTINGS");
    const std::pair<const char*, QByteArray> files[] = {
        {"stamp group of 1,000,000 junk keys", junkStampsFile(1'000'000)},
        {"file a long run of kills leaves", killRunFile(170'000)}};
    for (const auto& [what, text] : files) {
        QList<qint64> mine, theirs;
        for (int i = 0; i < 3; ++i) {
            mine << startWithText(text).storeMs;
            if (!earlier.isEmpty()) theirs << earlierStart(earlier, text);
        }
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        if (earlier.isEmpty()) {
            std::printf("start over the %s (%.1f MB): %lld ms (median of 3; no earlier version given)\n", what,
                        text.size() / 1048576.0, static_cast<long long>(mine[1]));
            continue;
        }
        const bool met = mine[1] >= 0 && theirs[1] >= 0 && mine[1] <= theirs[1] && mine[1] < 2000;
        std::printf(
            "start over the %s (%.1f MB): this version %lld ms, the earlier %lld ms (medians of 3, in turn; goal no "
            "slower and < 2000 ms: %s)\n",
            what, text.size() / 1048576.0, static_cast<long long>(mine[1]), static_cast<long long>(theirs[1]),
            met ? "met" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kRole)) {
        QCoreApplication app(argc, argv);
        bench::nameApplication();
        if (qgetenv(kRole) == "files") {
            // The paired rows' files, for a profiler: into the folder named.
            const QString dir = app.arguments().value(1, QStringLiteral("."));
            QFile junk(dir + "/junk-stamps.conf"), kills(dir + "/kill-run.conf");
            return junk.open(QIODevice::WriteOnly) && junk.write(junkStampsFile(1'000'000)) > 0 &&
                           kills.open(QIODevice::WriteOnly) && kills.write(killRunFile(170'000)) > 0
                       ? 0
                       : 1;
        }
        if (qgetenv(kRole) == "store") {
            // The store's start alone (for a profiler), then ended at once.
            QElapsedTimer t;
            t.start();
            Settings::shared();
            std::printf("STORE %lld\n", static_cast<long long>(t.elapsed()));
            std::fflush(stdout);
            std::_Exit(0);
        }
        return qgetenv(kRole) == "stamps" ? runStampsStart() : runStart();
    }
    QCoreApplication app(argc, argv);
    // Only the rows paired with the earlier version, when asked.
    const bool pairedOnly = qgetenv("TAVINOR_BENCH_SETTINGS_ROWS") == "paired";
    if (!pairedOnly) runSingleRows();
    runPairedRows();
    return 0;
}
