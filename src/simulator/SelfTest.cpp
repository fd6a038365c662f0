// The headless modes: selection from the environment, the switcher self-test
// with its endurance run, and the listing of a camera search.
#include "simulator/SelfTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "connection/MixerFace.h"
#include "connection/MixerSettings.h"
#include "connection/ParamIds.h"

// Supplies the camera search. While it is empty, runIfRequested() passes a null search on and
// listCameras() reports that nothing was found.
std::function<std::unique_ptr<SelfTest::CameraSearch>()> SelfTest::cameraSearchFactory;

namespace {

const QString kStreamKey = QStringLiteral("mock-pin-8251");
const QString kStreamUrl = QStringLiteral("rtmp://a.rtmp.youtube.com/live2");
const QString kClip = QStringLiteral("intro.mp4");

// Longest endurance run taken literally (about 31 years); keeps the deadline
// arithmetic in range for absurd values.
constexpr double kLongestSoakSeconds = 1e9;

// One line on standard output, written at once.
void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Runs the event loop for `ms` milliseconds.
void sleepMs(int ms) {
    // A nested loop, so timers and network events go on being handled while the caller waits.
    // Objects can also be destroyed meanwhile; callers must check their pointers afterwards.
    QEventLoop loop;
    QTimer::singleShot(std::max(ms, 1), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

std::optional<qint64> firstInt(const QList<JV>& values) {
    if (values.isEmpty()) return std::nullopt;
    // None also when the first value has no integer view, so a missing and an unusable value look
    // alike to the checks.
    return values.first().asInt();
}

bool firstBool(const QList<JV>& values) { return !values.isEmpty() && values.first().asBool(); }

QString firstText(const QList<JV>& values) { return values.isEmpty() ? QString() : values.first().asString(); }

// The stored switcher address as it was before the run, and putting it back.
class StoredAddress {
public:
    StoredAddress() {
        Settings& s = Settings::shared();
        // value_ stays empty when no address was stored, which restore() must tell apart from a
        // stored one: it then removes the key instead of writing it.
        if (s.contains(MixerSettings::address)) value_ = s.get(MixerSettings::address);
    }
    // Covers the early returns of run(), which leave without reaching the last explicit restore.
    ~StoredAddress() { restore(); }
    StoredAddress(const StoredAddress&) = delete;
    StoredAddress& operator=(const StoredAddress&) = delete;
    void restore() const {
        Settings& s = Settings::shared();
        if (value_) {
            // Writes just when the setting is gone or differs, so repeated calls are harmless.
            if (!s.contains(MixerSettings::address) || s.get(MixerSettings::address) != *value_)
                s.set(MixerSettings::address, *value_);
        } else if (s.contains(MixerSettings::address)) {
            s.remove(MixerSettings::address);
        }
        s.sync();
    }

private:
    std::optional<QString> value_;
};

}  // namespace

// --- Selection ------------------------------------------------------------------

double SelfTest::soakSeconds(const std::optional<QString>& text) {
    if (!text) return 0;
    // Plain decimal numbers only: "90", "1.5" and ".5" pass, while "1e3", "90s" and an empty text
    // give 0, meaning no endurance run.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!plain.match(*text).hasMatch()) return 0;
    bool ok = false;
    double seconds = text->toDouble(&ok);
    // A well-formed number fails to convert only when it is out of range.
    if (!ok || !std::isfinite(seconds)) seconds = text->startsWith(u'-') ? 0 : kLongestSoakSeconds;
    if (seconds <= 0) return 0;
    // Values above the bound are cut to it: 5000000000 becomes 1e9.
    return std::min(seconds, kLongestSoakSeconds);
}

SelfTest::Request SelfTest::select(const QProcessEnvironment& env) {
    Request r;
    // The presence of the variable is enough, whatever its value, and it wins over the self-test
    // when both are set. The self-test in turn needs a non-empty address.
    if (env.contains(QStringLiteral("TAVINOR_PTZSEARCH"))) {
        r.mode = Mode::cameraSearch;
        return r;
    }
    const QString address = env.value(QStringLiteral("TAVINOR_SELFTEST"));
    if (address.isEmpty()) return r;
    r.mode = Mode::selfTest;
    r.address = address;
    const QString soak = QStringLiteral("TAVINOR_SELFTEST_SOAK");
    r.soakSeconds = soakSeconds(env.contains(soak) ? std::optional<QString>(env.value(soak)) : std::nullopt);
    return r;
}

void SelfTest::runIfRequested(MixerFace& mixer) {
    const Request r = select(QProcessEnvironment::systemEnvironment());
    // QCoreApplication::exit() has no effect before the main event loop runs, so both modes do
    // their work from a zero timer instead of calling this directly.
    auto finish = [](int code) {
        std::fflush(stdout);
        QCoreApplication::exit(code);
    };
    switch (r.mode) {
        case Mode::none:
            return;
        case Mode::cameraSearch: {
            // Shared so that the timer's lambda keeps the search alive after this function has
            // returned, until the listing is done.
            std::shared_ptr<CameraSearch> search;
            if (cameraSearchFactory) search = cameraSearchFactory();
            if (search) search->start();
            QTimer::singleShot(0, &mixer, [search, finish] { finish(listCameras(search.get(), printLine)); });
            return;
        }
        case Mode::selfTest: {
            QPointer<MixerFace> m(&mixer);
            QTimer::singleShot(0, &mixer, [m, r, finish] {
                if (!m) return;
                const std::optional<int> failures = run(*m, r.address, r.soakSeconds, printLine);
                // None means the mixer was destroyed during the run; no exit is requested then. A
                // failed check or an elapsed wait still gives a count.
                if (failures) finish(exitCode(*failures));
            });
            return;
        }
    }
}

// --- Report lines ---------------------------------------------------------------

QString SelfTest::checkLine(bool pass, const QString& name, const QString& detail) {
    // The separators stay when the detail is empty, so such a line ends in two blanks.
    return (pass ? QStringLiteral("PASS") : QStringLiteral("FAIL")) + QStringLiteral("  ") + name +
           QStringLiteral("  ") + detail;
}

QString SelfTest::summaryLine(int failures) {
    if (failures > 0) return QString::number(failures) + QStringLiteral(" TEST(S) FEHLGESCHLAGEN");
    return QStringLiteral("ALLE TESTS BESTANDEN");
}

QString SelfTest::soakCheckName(double seconds) {
    // Fractions are cut, not rounded: 90.7 seconds are reported as 90.
    return QStringLiteral("Dauerlauf ") + QString::number(qint64(std::trunc(seconds))) +
           QStringLiteral(" s überstanden");
}

int SelfTest::targetSource(const QList<int>& inputs, std::optional<qint64> program, std::optional<qint64> preview) {
    // Picks the first input that is on neither bus, so that the cut brings a visible change: with
    // inputs 1, 2, 3, 4, program 1 and preview 2 the result is 3. An unknown program or preview
    // rules out no input.
    for (int input : inputs) {
        if (program && *program == input) continue;
        if (preview && *preview == input) continue;
        return input;
    }
    // Fallback for an empty list, or when the inputs present are all on program or preview.
    return 3;
}

// --- Waiting ----------------------------------------------------------------------

void SelfTest::wait(int timeoutMs, const std::function<bool()>& until, int pollMs) {
    // A negative time would make a QDeadlineTimer that never expires, so it is raised to 0.
    QDeadlineTimer deadline(std::max(timeoutMs, 0), Qt::PreciseTimer);
    for (;;) {
        // The deadline is tested first: with a time of 0 the condition is not asked at all.
        // Nothing tells the caller which of the two ended the wait, so it has to look at the state
        // again.
        if (deadline.hasExpired()) return;
        if (until && until()) return;
        // The last sleep is shortened to the time left: with a poll of 50 ms and 20 ms to go it
        // sleeps 20 ms.
        sleepMs(int(std::min<qint64>(pollMs, std::max<qint64>(deadline.remainingTime(), 1))));
    }
}

// --- The self-test ------------------------------------------------------------------

std::optional<int> SelfTest::run(MixerFace& mixer, const QString& address, double soak,
                                 const std::function<void(const QString&)>& print, const Timing& t) {
    // The waits below run the event loop, in which the mixer can be destroyed. The guarded pointer
    // turns null then, and the steps that wait return none before using it again.
    QPointer<MixerFace> m(&mixer);
    int failures = 0;
    auto check = [&](const QString& name, bool pass, const QString& detail) {
        if (!pass) ++failures;
        print(checkLine(pass, name, detail));
    };
    auto connected = [&] { return m && m->link().kind() == LinkState::Kind::connected; };
    auto synced = [&] { return m && m->synced(); };
    auto waitFor = [&](int ms, const std::function<bool()>& until) {
        // The result says whether the mixer still exists, not whether the condition was met. After
        // a timeout the run goes on, and the check that follows records the failure. A destroyed
        // mixer ends the wait early.
        wait(
            ms, [&] { return !m || until(); }, t.poll);
        return bool(m);
    };
    // The condition never holds, so this lasts the full time unless the mixer goes.
    auto pause = [&](int ms) { return waitFor(ms, [] { return false; }); };

    // 1. Connect. The run must not replace the operator's own switcher: the
    // address the connection stored is put back at once.
    const StoredAddress stored;
    m->connect(address);
    stored.restore();
    // Without a connection this waits out its time and the run still continues; step 2 then
    // reports the failure.
    if (!waitFor(t.connectWait, synced)) return std::nullopt;

    // 2. Connected and read.
    check(QStringLiteral("verbunden und eingelesen"), connected() && synced(),
          QString::number(m->state().size()) + QStringLiteral(" Werte, Gerät: ") + m->deviceTitle());

    // 3. Inputs.
    check(QStringLiteral("Eingänge gemeldet"), Wire::ints(m->val(Id::inputList)).size() > 3,
          QString::number(m->inputs().size()));

    // 4. Keyers and DSKs.
    check(QStringLiteral("Keyer/DSK gemeldet"),
          firstInt(m->val(Id::keyCount)).has_value() && firstInt(m->val(Id::dskCount)).has_value(),
          QStringLiteral("Keys ") + QString::number(m->indices(Scope::key).size()) + QStringLiteral(", DSK ") +
              QString::number(m->indices(Scope::dsk).size()));

    // 5. Preview and cut.
    const int target = targetSource(m->inputs(), firstInt(m->val(Id::pgmIndex)), firstInt(m->val(Id::pvwIndex)));
    m->set(Id::pvwIndex, std::nullopt, {JV(target)}, false);
    // An empty optional never equals the target, so a missing value counts as not there yet. The
    // cut waits for this because it is meant to bring the new preview on program.
    if (!waitFor(t.previewWait, [&] { return firstInt(m->val(Id::pvwIndex)) == target; })) return std::nullopt;
    m->cut();
    if (!waitFor(t.cutWait, [&] { return firstInt(m->val(Id::pgmIndex)) == target; })) return std::nullopt;
    {
        const auto program = firstInt(m->val(Id::pgmIndex));
        // Judged on a value read after the wait, so a timeout shows as FAIL with the source that
        // is really on program, or "?" when none is known.
        check(QStringLiteral("Preview setzen + Cut"), program == target,
              QStringLiteral("PGM ") + (program ? QString::number(*program) : QStringLiteral("?")));
    }

    // 6. Fader storm: 51 continuous writes without pause; the last one counts.
    for (int v = 10; v <= 60; ++v) m->set(Id::pipSize, 3, {JV(v)}, true);
    // A fixed pause rather than a wait for 60: the value is judged after the writes have had time
    // to go out and sync() has followed.
    if (!pause(t.faderPause)) return std::nullopt;
    m->sync();
    if (!waitFor(t.faderWait, synced)) return std::nullopt;
    {
        const auto size = firstInt(m->val(Id::pipSize, 3));
        // A missing size fails the comparison and is printed as -1.
        check(QStringLiteral("Fader-Sturm: letzter Wert kommt an"), size == 60, QString::number(size.value_or(-1)));
    }

    // 7. Key toggle.
    const bool keyBefore = firstBool(m->val(Id::keyOnAir, 0));
    // The state before is taken first because the check asks for a difference, not for "on". A
    // missing value counts as off, and the keyer is not switched back afterwards.
    m->toggle(Id::keyOnAir, 0);
    if (!pause(t.keyPause)) return std::nullopt;
    m->sync();
    if (!waitFor(t.keyWait, synced)) return std::nullopt;
    check(QStringLiteral("Key On Air umschalten"), firstBool(m->val(Id::keyOnAir, 0)) != keyBefore, QString());

    // 8./9. Recording.
    const QList<Cmd> readRecord{Cmd(Id::recordStatus, Verb::get)};
    // Any status other than 0 counts as recording; a missing one counts as stopped.
    auto recordOn = [&] { return firstInt(m->val(Id::recordStatus)).value_or(0) != 0; };
    m->fire(Command::recordStart, {JV(0)}, readRecord);
    if (!waitFor(t.recordStartWait, recordOn)) return std::nullopt;
    // The wait looks at the raw status, the check at recording(), so the step passes only when the
    // mixer's own view agrees as well.
    check(QStringLiteral("Aufnahme starten"), m->recording(), QString());
    m->fire(Command::recordStop, {}, readRecord);
    if (!waitFor(t.recordStopWait, [&] { return !recordOn(); })) return std::nullopt;
    check(QStringLiteral("Aufnahme stoppen"), !m->recording(), QString());

    // 10. A clip into player 1.
    auto clipName = [&] { return firstText(m->val(Id::playFileName, 0)); };
    // Players count from 0, so index 0 is player 1. The file name is requested along with the
    // command, as the wait below depends on it.
    m->fire(Command::playOpen, {JV(0), JV(kClip)}, {Cmd(Id::playFileName, Verb::get, {JV(0)})});
    if (!waitFor(t.playWait, [&] { return clipName() == kClip; })) return std::nullopt;
    // The detail lists the player's clips, which helps to tell a missing file from a failed load.
    check(QStringLiteral("Video in Player 1 laden"), clipName() == kClip,
          Wire::strings(m->val(Id::playList, 0)).join(QStringLiteral(", ")));

    // 11. Stream target of the second stream.
    m->set(Id::liveStreamOutputUrl, 1, {JV(kStreamUrl)}, false);
    m->set(Id::liveStreamOutputKey, 1, {JV(kStreamKey)}, false);
    if (!pause(t.streamPause)) return std::nullopt;
    m->sync();
    if (!waitFor(t.streamWait, synced)) return std::nullopt;
    // The key has to come back exactly, the address just needs the right scheme. Missing values
    // read as empty text and fail.
    check(QStringLiteral("Stream-Ziel setzen"),
          firstText(m->val(Id::liveStreamOutputKey, 1)) == kStreamKey &&
              firstText(m->val(Id::liveStreamOutputUrl, 1)).startsWith(QLatin1String("rtmp://")),
          QString());

    // 12. Endurance run: audio fader steps on every tick, a cut every 40th.
    if (soak > 0) {
        // Starts from the present link state, so a link already up is known before the first tick.
        ReconnectCounter reconnects(connected());
        // Bounded again because run() can be called with a duration that did not pass through
        // soakSeconds(). The largest value is 1e12 ms, well within qint64.
        QDeadlineTimer deadline(qint64(std::min(soak, kLongestSoakSeconds) * 1000.0), Qt::PreciseTimer);
        qint64 ticks = 0;
        for (qint64 k = 1; !deadline.hasExpired(); ++k) {
            // Kept outside the loop for the log line; it stays 0 when the deadline has passed
            // before the first tick.
            ticks = k;
            reconnects.tick(connected());
            // Steps from -1 down to -59, then 0 at tick 60, and begins again, so neighbouring
            // ticks send different values.
            m->set(Id::audioMixerFader, 1, {JV(qint64(-(k % 60)))}, true);
            if (k % 40 == 0) m->cut();
            sleepMs(t.poll);
            // The sleep is where the mixer can go, so this stands between it and the next tick's
            // use of the pointer.
            if (!m) return std::nullopt;
        }
        // For the soak figures (scripts/soak); standard output carries the checks only.
        DebugLog::shared().log(QStringLiteral("app"), QStringLiteral("self-test endurance run: ") +
                                                          QString::number(ticks) + QStringLiteral(" ticks, ") +
                                                          QString::number(reconnects.count) +
                                                          QStringLiteral(" reconnections"));
        // A link that is down when the time runs out gets this long to return. Reconnections are
        // reported in the detail but do not fail the check by themselves.
        if (!waitFor(t.soakEndWait, [&] { return connected() && synced(); })) return std::nullopt;
        check(soakCheckName(soak), connected() && synced(),
              QString::number(reconnects.count) + QStringLiteral(" Wiederverbindungen"));
    }

    // 13. Summary.
    stored.restore();
    // Printed after the address is back and the settings are synced, so the summary closes the
    // report.
    print(summaryLine(failures));
    return failures;
}

// --- The camera search ----------------------------------------------------------------

QString SelfTest::foundLine(const CameraSearch::Found& camera) {
    QStringList protos;
    // Protocols are joined with commas and without blanks, while two blanks separate the fields.
    for (const CameraProto& p : camera.protos) protos.append(p.rawValue());
    return QStringLiteral("FOUND ") + camera.ip + QStringLiteral("  ") + camera.name + QStringLiteral("  ") +
           protos.join(u',');
}

int SelfTest::listCameras(CameraSearch* search, const std::function<void(const QString&)>& print, int pollMs) {
    if (!search) {
        // No search to run: report what a search that found nothing reports.
        print(L10n::tr("Keine VISCA-Kamera gefunden."));
        // Finding nothing is a valid outcome, so the exit code is 0 here as well.
        return 0;
    }
    while (search->searching()) sleepMs(pollMs);
    // Read after the search has ended, so the list is complete; the status closes the output. The
    // wait above has no time limit of its own and relies on the search to finish.
    for (const CameraSearch::Found& camera : search->found()) print(foundLine(camera));
    print(search->status());
    return 0;
}
