#pragma once
// WebRemote: the HTTP service through which a phone on the same network
// switches program and preview and triggers cut and auto. Created once by the
// application object, which hands it the Mixer and starts it at launch when
// "webEnabled" is on. It reads and writes the switcher only through the Mixer.
//
// The listener and its connections live on the thread "tavinor.web"
// (WebService); every request is answered here, on the main thread, by
// `respond`. One request per connection, then the connection is closed.
//
// The access key lives in the secret store. A key still found in the old
// setting "webKey" is moved there and the setting removed once the store has
// confirmed the write. Without a secret store the key is never written to the
// settings: an old "webKey" stays in use, else a new key holds for this run
// only, and `keyNote` says so. Until the key is known every request is refused
// and `url` is empty. The key never reaches a log.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <optional>

#include "base/Setting.h"
#include "webremote/WebService.h"

class MixerFace;
class SecretStore;

// The web remote's settings, declared once.
namespace WebSettings {
inline const Setting<bool> enabled{QStringLiteral("webEnabled"), false};
// An old copy of the access key in the clear: read once, then removed.
inline const Setting<QString> key{QStringLiteral("webKey")};
}  // namespace WebSettings

class WebRemote final : public QObject {
    Q_OBJECT
public:
    // The ports tried in order by `start`.
    static constexpr quint16 defaultPorts[] = {8712, 8713, 8714, 8080, 8888};

    struct Options {
        QList<quint16> ports{std::begin(defaultPorts), std::end(defaultPorts)};  // 0: any free port
        QHostAddress listenAddress = QHostAddress::Any;                          // all local interfaces
        WebServiceLimits limits;
        SecretStore* secrets = nullptr;  // null: SecretStore::shared()
        // The address for the link; null: LocalAddress::find().
        std::function<std::optional<QString>()> localAddress;
    };

    // An answer of `respond`.
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };

    explicit WebRemote(QObject* parent = nullptr);
    explicit WebRemote(Options options, QObject* parent = nullptr);
    ~WebRemote() override;

    // --- Published fields ---------------------------------------------------
    bool running() const { return running_; }
    quint16 port() const { return port_; }
    const std::optional<QString>& problem() const { return problem_; }
    const QString& address() const { return address_; }
    void setAddress(const QString& address);
    // Empty until the key is known.
    const QString& key() const { return key_; }
    // A German note about where the key is kept, when it is not in the secret store.
    const std::optional<QString>& keyNote() const { return keyNote_; }
    // "http://<address>:<port>/?k=<key>" while running with an address and a key; else empty.
    QString url() const;

    // Non-owning; requests answer 503 until it is set.
    MixerFace* mixer() const;
    void setMixer(MixerFace* mixer);

    const Options& options() const { return options_; }

    // --- Operations -----------------------------------------------------------
    // Opens a listener on entry `index` of the port list, trying the next on failure.
    void start(int index);
    // Stores "webEnabled"; on: start(0); off: closes the listener.
    void setEnabled(bool on);
    // A new key, in use from the next request on, stored in the secret store.
    void renewKey();
    // The address for the link, read from the system now.
    std::optional<QString> localAddress() const;
    // address = localAddress(), or "" when there is none (nothing else changes).
    void refreshAddress();

    // The answer to a request target (main thread).
    Answer respond(const QString& target);
    // The switcher state as the page reads it, compact JSON.
    QByteArray state() const;

    // A new random access key: 10 characters of "abcdefghjkmnpqrstuvwxyz23456789",
    // from the system's secure generator.
    static QString makeKey();

    // The service thread (tests and benchmark).
    QThread* serviceThread() { return &thread_; }

signals:
    void runningChanged();
    void portChanged();
    void problemChanged();
    void addressChanged();
    void keyChanged();
    void keyNoteChanged();
    void urlChanged();

private:
    void loadKey();
    void keyRead(int found, const QString& value);
    void storeKey(const QString& key, bool fromSetting);
    void useKey(const QString& key);
    void setKeyNote(const std::optional<QString>& note);
    void setRunning(bool on);
    void setPort(quint16 port);
    void setProblem(const std::optional<QString>& text);
    void listenerReady(quint64 generation, quint16 port);
    void listenerFailed(quint64 generation);
    void handle(quint64 connection, const QString& target);
    template <typename Change>
    void publishing(Change&& change);

    Options options_;
    SecretStore* secrets_ = nullptr;
    QPointer<MixerFace> mixer_;

    bool running_ = false;
    quint16 port_ = 0;
    std::optional<QString> problem_;
    QString address_;
    QString key_;
    std::optional<QString> keyNote_;

    QThread thread_;
    WebService* service_ = nullptr;
    quint64 generation_ = 0;  // the current listener; 0: none
    quint64 lastGeneration_ = 0;
    int tryingIndex_ = 0;
    bool keyLoaded_ = false;
    quint64 keyWrites_ = 0;
    int urlDepth_ = 0;  // nesting of changes that may change `url`
};
