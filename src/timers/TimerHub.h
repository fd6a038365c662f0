#pragma once
// TimerHub: the one store of the show timers. It follows the running timer of
// an Ontime server or a Stagetimer room, or, while the simulator is connected
// and no service is in use, plays a cycle of demo timers, and publishes what
// the top-bar chip and the setup card show.
//
// The hub holds at most one timer source at a time (OntimeClient,
// StagetimerClient or DemoTimers, behind TimerSource) and publishes what it
// reports; `connect`, `disconnect` and `setDemo(false)` cancel the source it
// holds, so a superseded source never writes again. The network search
// (OntimeSearch) runs beside it, not held as the source.
//
// The settings are read anew at every use. The Stagetimer API key lives in the
// secret store (StagetimerKey); it is sent only in the Authorization header and
// never logged or shown.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "base/Setting.h"
#include "timers/TimerSource.h"

class OntimeSearch;
class SecretStore;
class StagetimerKey;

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

class TimerHub final : public QObject, private TimerSource::Sink {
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
    QString apiKey() const;
    QString server() const { return field(Field::server); }
    // A two-way text binding of one field for an input.
    struct Binding {
        std::function<QString()> get;
        std::function<void(const QString&)> set;
    };
    Binding binding(Field f);

    // Whether the key has been read from the secret store; a note (German
    // source text) when there is no secret store to keep it in.
    bool keyLoaded() const;
    std::optional<QString> keyNote() const;

    // ---- published state
    bool connected() const override { return connected_; }
    bool connecting() const { return connecting_; }
    bool demoRunning() const { return demoOn_; }
    const QString& status() const { return status_; }  // German source text
    const QString& title() const { return title_; }
    std::optional<double> remainingMs() const override { return remainingMs_; }
    std::optional<double> durationMs() const override { return durationMs_; }
    QString playback() const override { return playback_; }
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
        explicit Batch(TimerHub* hub) : hub_(hub) { hub_->beginStep(); }
        ~Batch() { hub_->endStep(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TimerHub* hub_;
    };

    // published-state writers (each emits its signal only on a real change);
    // the sources write through them
    void setConnected(bool v) override;
    void setConnecting(bool v) override;
    void setStatus(const QString& text) override;
    void setTitle(const QString& v) override;
    void setRemaining(std::optional<double> v) override;
    void setDuration(std::optional<double> v) override;
    void setPlayback(const QString& v) override;
    void setMessage(const QString& v) override;
    void delivered() override;
    void beginStep() override;
    void endStep() override;
    void setFound(const QStringList& v);
    void setSearching(bool v);
    void touched();
    void reset();

    // the source
    void cancelSource();
    void startSource(TimerSource* source);
    void startChosenSource();
    void startStagetimer();
    void searchDone(const QStringList& hits);
    double nowMs() const;

    Options options_;
    StagetimerKey* key_ = nullptr;
    QPointer<TimerSource> source_;
    class QTimer* startTurn_ = nullptr;  // the turn on which connect()'s source begins
    bool stagetimerAfterKey_ = false;    // a Stagetimer start waiting for the key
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
};
