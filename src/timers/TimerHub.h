#pragma once
// TimerHub: the one store of the show timers. It follows the running timer of
// an Ontime server or a Stagetimer room, or, while the simulator is connected
// and no service is in use, plays a cycle of demo timers, and publishes what
// the top-bar chip and the setup card show.
//
// The hub runs at most one task at a time (an Ontime loop, a Stagetimer loop
// or the demo): a small state machine on timers and HTTP replies on the main
// thread. Every step carries the task's generation; `connect`, `disconnect`
// and `setDemo(false)` start a new generation and abort the reply in flight,
// so a superseded task never writes again.
//
// The settings are read anew at every use. The Stagetimer API key lives in the
// secret store; the hub reads it once, at creation, and keeps it for the run.
// It is sent only in the Authorization header and never logged or shown.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "base/Setting.h"
#include "connection/HttpFetch.h"

class QJsonObject;
class QTimer;
class OntimeSearch;
class SecretStore;

enum class TimerKind { none, ontime, stagetimer };

namespace TimerKinds {
const QList<TimerKind>& all();          // none, ontime, stagetimer
QString raw(TimerKind kind);            // "none", "ontime", "stagetimer"
QString title(TimerKind kind);          // "Aus", "Ontime", "Stagetimer" (German source texts)
TimerKind fromRaw(const QString& raw);  // anything unknown is none
}  // namespace TimerKinds

// The settings of the timers, declared once: key, type and default.
namespace TimerSettings {
inline const Setting<QString> kind{QStringLiteral("timerKind"), QStringLiteral("none")};
inline const Setting<QString> ontimeHost{QStringLiteral("ontimeHost")};
inline const Setting<QString> room{QStringLiteral("stagetimerRoom")};
inline const Setting<QString> server{QStringLiteral("stagetimerServer")};
inline const Setting<bool> wasConnected{QStringLiteral("timerWasConnected"), false};
inline const Setting<QString> oldKey{QStringLiteral("stagetimerKey")};  // read once, moved to the secret store
}  // namespace TimerSettings

// Every fixed time of the hub; tests shorten them.
struct TimerTimings {
    int ontimePollMs = 1000;                  // after each Ontime answer
    int ontimeRetryMs = 29000;                // added to the poll pause from the third failure in a row
    int stagetimerPollMs = 1500;              // after each Stagetimer answer
    int demoTickMs = 1000;                    // one demo second
    int requestTimeoutMs = 3000;              // the hub's client: a request is given up this long after its start
    int searchTimeoutMs = 800;                // one search probe, from its start
    qint64 maxAnswerBytes = 4 * 1024 * 1024;  // a longer answer is dropped as a failed request
    int searchInFlight = 64;                  // probes at once
    int searchPort = 4001;                    // where the search looks for Ontime
    int stagetimerStaleAfter = 3;             // failed polls in a row before the time is dropped
};

class TimerHub final : public QObject {
    Q_OBJECT
public:
    struct Options {
        TimerTimings timing;
        SecretStore* secrets = nullptr;                // null: the desktop's secret service
        std::function<double()> wallClockMs;           // null: the system clock (ms since 1970)
        std::function<QStringList()> searchAddresses;  // null: the machine's interfaces
        QString stagetimerPublicBase;                  // empty: the public service
    };

    explicit TimerHub(QObject* parent = nullptr);
    explicit TimerHub(Options options, QObject* parent = nullptr);
    ~TimerHub() override;

    // ---- settings (read anew at every use)
    enum class Field { ontimeHost, room, apiKey, server };
    QString kindRaw() const;
    void setKindRaw(const QString& raw);
    QString field(Field f) const;
    // Stores it (a key, host or address without blanks and line breaks at its
    // ends), then announces settingsChanged.
    void setField(Field f, const QString& value);
    QString ontimeHost() const { return field(Field::ontimeHost); }
    QString room() const { return field(Field::room); }
    QString apiKey() const { return apiKey_; }
    QString server() const { return field(Field::server); }
    // A two-way text binding of one field for an input.
    struct Binding {
        std::function<QString()> get;
        std::function<void(const QString&)> set;
    };
    Binding binding(Field f);

    // Whether the key has been read from the secret store; a note (German
    // source text) when there is no secret store to keep it in.
    bool keyLoaded() const { return keyLoaded_; }
    std::optional<QString> keyNote() const { return keyNote_; }

    // ---- published state
    bool connected() const { return connected_; }
    bool connecting() const { return connecting_; }
    bool demoRunning() const { return demoOn_; }
    const QString& status() const { return status_; }  // German source text
    const QString& title() const { return title_; }
    std::optional<double> remainingMs() const { return remainingMs_; }
    std::optional<double> durationMs() const { return durationMs_; }
    const QString& playback() const { return playback_; }
    const QString& message() const { return message_; }
    const QStringList& found() const { return found_; }
    bool searching() const { return searching_; }
    QString base() const { return base_; }  // the Stagetimer API base in use

    // ---- operations
    void connect();
    void disconnect();
    void setDemo(bool on);
    void searchOntime();
    void ontimeCommand(const QString& command);

    // The time text of a millisecond value.
    static QString format(double ms);

    const TimerTimings& timing() const { return options_.timing; }
    // The most probes the last search had out at once (for tests and benchmarks).
    int lastSearchMaxInFlight() const { return lastSearchMaxInFlight_; }

signals:
    void connectedChanged();
    void connectingChanged();
    void statusChanged();
    void titleChanged();
    void remainingChanged();
    void durationChanged();
    void playbackChanged();
    void messageChanged();
    void foundChanged();
    void searchingChanged();
    void settingsChanged();  // a field or the kind was edited
    void keyNoteChanged();
    // Once after every batch of changes of the published state.
    void stateChanged();

private:
    // Collects the changes of one step; `stateChanged` follows once at its end.
    class Batch {
    public:
        explicit Batch(TimerHub* hub) : hub_(hub) { ++hub_->batchDepth_; }
        ~Batch() {
            if (--hub_->batchDepth_ == 0 && hub_->dirty_) {
                hub_->dirty_ = false;
                emit hub_->stateChanged();
            }
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TimerHub* hub_;
    };

    // published-state writers (each emits its signal only on a real change)
    void setConnected(bool v);
    void setConnecting(bool v);
    void setStatus(const QString& text);
    void setTitle(const QString& v);
    void setRemaining(std::optional<double> v);
    void setDuration(std::optional<double> v);
    void setPlayback(const QString& v);
    void setMessage(const QString& v);
    void setFound(const QStringList& v);
    void setSearching(bool v);
    void touched();
    void reset();

    // the task
    quint64 cancelTask();  // a new generation; aborts what is in flight
    bool live(quint64 gen) const { return gen == gen_; }
    void waitThen(quint64 gen, int ms, std::function<void()> next);
    // One request of the hub's client, a child of the hub; `done` gets the outcome.
    HttpFetch* get(const QUrl& url, HttpFetch::Done done, const QByteArray& authorization = {});

    // demo
    void demoTick(quint64 gen);

    // Ontime (TimerOntime.cpp)
    void ontimeStep(quint64 gen);
    void ontimeAnswer(quint64 gen, const HttpFetch::Result& answer);
    void ontimeFailed(quint64 gen);
    void searchDone(const QStringList& hits);

    // Stagetimer (TimerStagetimer.cpp)
    using StagetimerDone = std::function<void(std::optional<QJsonObject> data, int status)>;
    void stagetimerGet(quint64 gen, const QString& endpoint, const std::optional<QString>& timerId,
                       StagetimerDone done);
    void stagetimerStart(quint64 gen);
    void stagetimerDiscover(quint64 gen, int index);
    void stagetimerPoll(quint64 gen);
    void stagetimerStatus(quint64 gen, const QJsonObject& data);
    void stagetimerFailedPoll();

    // the key
    void loadKey();
    void keyRead(int found, const QString& value);
    void storeKey(const QString& key, bool fromSetting);
    void setKeyNote(const std::optional<QString>& note);

    double nowMs() const;

    Options options_;
    SecretStore* secrets_ = nullptr;
    QTimer* wait_ = nullptr;
    QPointer<HttpFetch> inFlight_;
    quint64 gen_ = 0;
    int batchDepth_ = 0;
    bool dirty_ = false;

    bool connected_ = false;
    bool connecting_ = false;
    bool demoOn_ = false;
    QString status_;
    QString title_;
    std::optional<double> remainingMs_;
    std::optional<double> durationMs_;
    QString playback_;
    QString message_;
    QStringList found_;
    bool searching_ = false;
    QString base_;
    QPointer<OntimeSearch> search_;
    int lastSearchMaxInFlight_ = 0;

    // demo
    QElapsedTimer demoClock_;
    qint64 demoTicks_ = 0;  // demo seconds since the start
    int demoRow_ = 0;
    qint64 demoLeftMs_ = 0;

    // Ontime loop
    int ontimeFailures_ = 0;

    // Stagetimer loop
    QStringList candidates_;
    double offsetMs_ = 0;
    std::optional<QString> lastTimerId_;
    int stagetimerFailures_ = 0;
    quint64 startAfterKey_ = 0;     // a Stagetimer start waiting for the key
    bool redirectRefused_ = false;  // a Stagetimer answer of this run was a redirect
    bool keyUnsafe_ = false;        // the key held a line break: nothing was sent

    // the key
    QString apiKey_;
    bool keyLoaded_ = false;
    bool storeReachable_ = true;
    quint64 keyWrites_ = 0;
    std::optional<QString> keyNote_;
};
