#pragma once
// WebRemote: the HTTP service through which a phone switches program and
// preview. Created once by the application object; creation reads the access
// key from the setting "webKey" and makes and stores a new one when the stored
// key has fewer than 8 characters. It listens on nothing until started.
//
// Stand-in: this is the part the application shell uses. The listener, its
// queue, the routes and the published state arrive with the web remote;
// `start` only records that it was asked to.

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class Mixer;

class WebRemote final : public QObject {
    Q_OBJECT
public:
    // The ports tried in order by `start`.
    static constexpr int ports[] = {8712, 8713, 8714, 8080, 8888};

    explicit WebRemote(QObject* parent = nullptr);

    // Non-owning; none until the application object sets it when the window
    // is first shown.
    Mixer* mixer() const { return mixer_; }
    void setMixer(Mixer* mixer) { mixer_ = mixer; }

    // Opens the listener on the port at `index` of `ports`, trying the next
    // one on failure. (Stand-in: records the request only.)
    void start(int index);
    // The index `start` was first called with, none before (stand-in record).
    std::optional<int> startRequested() const { return startRequested_; }

    // A new random access key: 10 characters of "abcdefghjkmnpqrstuvwxyz23456789",
    // from the system's secure generator.
    static QString makeKey();

private:
    QPointer<Mixer> mixer_;
    QString key_;
    std::optional<int> startRequested_;
};
