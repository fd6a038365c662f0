#pragma once
// The two headless modes of the application, chosen by environment variables:
//
// - TAVINOR_PTZSEARCH (present, any value): one search for VISCA cameras on the
//   local network, one line per camera found, then the search's status line;
//   exit code 0. Takes precedence over the self-test.
// - TAVINOR_SELFTEST (non-empty: a switcher address): connects the Mixer to that
//   switcher, drives a fixed sequence of operations through the Mixer's public
//   interface, prints one PASS/FAIL line per check and a summary line; exit
//   code 1 when a check failed, else 0. TAVINOR_SELFTEST_SOAK (seconds) adds an
//   endurance run.
//
// Both run on the main thread. Their waits poll every 50 ms inside a local
// event loop, so the link's callbacks and the Mixer's timers keep running.
// The self-test leaves the operator's stored switcher address as it found it.

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "connection/CameraProto.h"

class MixerFace;

// Every time of the self-test run, in milliseconds.
struct SelfTestTiming {
    int poll = 50;  // condition polling and the endurance run's tick
    int connectWait = 12000;
    int previewWait = 1500;
    int cutWait = 3000;
    int faderPause = 1500;
    int faderWait = 4000;
    int keyPause = 1000;
    int keyWait = 4000;
    int recordStartWait = 3000;
    int recordStopWait = 3000;
    int playWait = 3000;
    int streamPause = 1000;
    int streamWait = 4000;
    int soakEndWait = 10000;
};

struct SelfTest {
    // --- Entry --------------------------------------------------------------
    // Reads the environment once; when a mode is selected, schedules it on the
    // main thread and returns at once. Otherwise does nothing.
    static void runIfRequested(MixerFace& mixer);

    // --- Selection ----------------------------------------------------------
    enum class Mode { none, cameraSearch, selfTest };
    struct Request {
        Mode mode = Mode::none;
        QString address;         // self-test only
        double soakSeconds = 0;  // self-test only; 0: no endurance run
    };
    static Request select(const QProcessEnvironment& env);
    // TAVINOR_SELFTEST_SOAK: a plain decimal number ("5", "2.5", "-1"), else 0
    // (absent, empty, blanks anywhere, exponents, anything else). Never
    // negative: 0 or less means no endurance run.
    static double soakSeconds(const std::optional<QString>& text);

    // --- Report lines -------------------------------------------------------
    // "PASS" or "FAIL", two blanks, name, two blanks, detail (also when empty).
    static QString checkLine(bool pass, const QString& name, const QString& detail);
    static QString summaryLine(int failures);
    static int exitCode(int failures) { return failures > 0 ? 1 : 0; }
    // "Dauerlauf <whole seconds> s überstanden".
    static QString soakCheckName(double seconds);

    // --- Rules of the run ---------------------------------------------------
    // The source to put on Preview and cut: the first input that is neither on
    // Program nor on Preview; 3 when there is none.
    static int targetSource(const QList<int>& inputs, std::optional<qint64> program, std::optional<qint64> preview);

    // Counts the link's returns during the endurance run: a tick that finds the
    // link connected when it was not at the tick before counts one.
    struct ReconnectCounter {
        explicit ReconnectCounter(bool connectedAtStart) : previous(connectedAtStart) {}
        void tick(bool connectedNow) {
            if (connectedNow && !previous) ++count;
            previous = connectedNow;
        }
        bool previous;
        int count = 0;
    };

    // --- The self-test ------------------------------------------------------
    using Timing = SelfTestTiming;
    // One self-test run, to its end; `print` gets each line. Returns the number
    // of failed checks, or nothing when the Mixer went away during the run.
    // The stored "address" is restored right after connecting.
    static std::optional<int> run(MixerFace& mixer, const QString& address, double soakSeconds,
                                  const std::function<void(const QString&)>& print, const Timing& timing = {});

    // --- The camera search --------------------------------------------------
    // What the mode needs of a camera search; the PTZ subsystem plugs its
    // search in through `cameraSearchFactory`.
    class CameraSearch {
    public:
        struct Found {
            QString ip;
            QString name;
            QList<CameraProto> protos;
        };
        virtual ~CameraSearch() = default;
        virtual void start() = 0;
        virtual bool searching() const = 0;
        virtual QList<Found> found() const = 0;
        virtual QString status() const = 0;
    };
    // Makes the search the camera-search mode runs; unset while the PTZ
    // subsystem provides none. Without one the mode reports what a search
    // that found nothing reports.
    static std::function<std::unique_ptr<CameraSearch>()> cameraSearchFactory;

    // "FOUND <ip>  <name>  udp,sony".
    static QString foundLine(const CameraSearch::Found& camera);
    // Waits for the search to end (it must already have been started), prints
    // its lines and returns the exit code (always 0). `search` may be null.
    static int listCameras(CameraSearch* search, const std::function<void(const QString&)>& print, int pollMs = 100);

    // --- Waiting ------------------------------------------------------------
    // Polls `until` every `pollMs` until it holds or `timeoutMs` has passed,
    // running the event loop meanwhile. A null condition waits the full time.
    static void wait(int timeoutMs, const std::function<bool()>& until, int pollMs = 50);
};
