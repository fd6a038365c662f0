// The start with a very large stored list of source names: a settings file
// whose "inputNames" holds 56 MB (far past any real switcher's names), and
// one of 1 MB beside it as the reference. Each start runs in a fresh process
// of this program (the settings are read once per process), with the store,
// a mixer on a link that sends nothing, and the first change of a name; it
// prints how long the store and the mixer took to be ready, the peak memory,
// and whether the stored list was kept as a backup before the change
// replaced it. Goal: 56 MB start < 2 s, the list backed up.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchSupport.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kRole)) {
        QCoreApplication app(argc, argv);
        bench::nameApplication();
        return runStart();
    }
    QCoreApplication app(argc, argv);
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
    return 0;
}
