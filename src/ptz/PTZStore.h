#pragma once
// PTZStore: the operator's PTZ cameras. It keeps the camera list and stores it
// ("ptzCameras"), numbers cameras CAM 1 to CAM 7, knows which camera the
// controls act on (`selected`), writes numbered cameras into the switcher's
// PTZ menu (through Mixer, see SwitcherCamera.h), and turns the operator's
// camera actions into VISCA commands for its transport (the operations below
// `send`).
//
// Created once by the application object right after Mixer; creation reads
// "ptzCameras" and "ptzPushToMixer" and selects the first camera. It sends
// nothing at start-up. Everything runs on the main thread; the transport's
// failure reports come back to it queued and do nothing once it is gone.
//
// Stored cameras that cannot be decoded as a whole stay in the setting until
// the first save(), which first copies them to a file beside the debug log
// ("ptzCameras-unreadable-<time>.json") and notes that in the debug log.
// Of a stored list longer than kMaxStoredCameras only the first ones are read
// (noted once in the debug log), and it is not written back at start; the
// first save() copies the whole stored list the same way before it replaces it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

#include "base/Setting.h"
#include "ptz/CameraTransport.h"
#include "ptz/PTZCamera.h"

class MixerFace;

struct PTZTiming {
    int onePushDelayMs = 300;  // white-balance trigger after the one-push mode
};

// The camera settings, declared once.
namespace PTZSettings {
inline const Setting<QByteArray> cameras{QStringLiteral("ptzCameras")};  // JSON array of the cameras
// Stored as the INI texts "true" and "false"; anything else, or no value at
// all, counts as not a boolean and reads as on.
inline const Setting<bool> pushToMixer{QStringLiteral("ptzPushToMixer"), true};
}  // namespace PTZSettings

class PTZStore final : public QObject {
    Q_OBJECT
public:
    // More stored cameras than this are not read (real lists hold a few dozen).
    static constexpr int kMaxStoredCameras = 4096;

    // White-balance modes; the mode byte is the position.
    enum class WhiteBalance { autoMode, indoor, outdoor, onePush, autoTracking, manual };

    // The real transport.
    explicit PTZStore(QObject* parent = nullptr);
    // Tests: a transport of their own, shorter delays.
    explicit PTZStore(std::unique_ptr<CameraTransport> transport, PTZTiming timing = {}, QObject* parent = nullptr);
    ~PTZStore() override;

    // --- Published fields ---------------------------------------------------
    const QList<PTZCamera>& cameras() const { return cameras_; }
    const std::optional<QUuid>& selected() const { return selected_; }
    const std::optional<QString>& note() const { return note_; }
    const QHash<QUuid, qint64>& lastPreset() const { return lastPreset_; }
    // lastPreset of the selected camera.
    std::optional<qint64> activePreset() const;
    bool pushToMixer() const { return pushToMixer_; }
    const std::optional<QString>& mixerNote() const { return mixerNote_; }
    // The last joystick drive command sent.
    const std::optional<QByteArray>& lastDrive() const { return lastDrive_; }

    // Editors (the camera page) change the list directly and call save()
    // themselves; nothing is validated or re-sorted.
    void setCameras(const QList<PTZCamera>& cameras);
    // Not checked against the list: a selection may name a camera that is gone.
    void setSelected(const std::optional<QUuid>& id);
    // Stored under "ptzPushToMixer" on every write.
    void setPushToMixer(bool on);

    // Non-owning; none until the application object sets it.
    MixerFace* mixer() const;
    void setMixer(MixerFace* mixer);

    CameraTransport& transport() { return *transport_; }

    // --- Records --------------------------------------------------------------
    // Stores `cameras` as "ptzCameras".
    void save();
    // The first camera numbered n; none for n <= 0.
    std::optional<PTZCamera> camera(qint64 slot) const;
    // Takes a camera into the list under number n (0: none): drops every
    // camera with the same address text and, for n > 0, the one holding n;
    // appends the new one, sorts by number (unnumbered last), saves, selects
    // it and, with pushToMixer on and n > 0, pushes it to the switcher.
    void assign(qint64 slot, const QString& name, const QString& ip, PTZCamera::Proto proto, qint64 port);
    // Writes one numbered camera into the switcher's PTZ menu; the result goes
    // to mixerNote.
    void sendToMixer(const PTZCamera& cam);
    // Writes every numbered camera with an address.
    void sendAllToMixer();

    // --- Camera commands (main thread) -----------------------------------------
    // To `cam`, else to the selected camera. Problems go to `note`; a command
    // handed to the transport clears it.
    void send(const QByteArray& bytes, const std::optional<PTZCamera>& cam = std::nullopt);
    // Pad: x, y negative, zero or positive (y -1 up); speed 0.05 … 1.
    void move(int x, int y, double speed);
    // Joystick: x, y in -1 … 1 (y positive down); repeats of the same command
    // are not sent; at rest it stops once.
    void drive(double x, double y);
    void stopMove();
    // Direction: positive tele/far, negative wide/near, 0 stop; speed 0 … 1.
    void zoom(int direction, double speed);
    void focus(int direction, double speed);
    void brightness(int step, const PTZCamera& cam);
    void exposureAuto(const PTZCamera& cam);
    void whiteBalance(WhiteBalance mode, const PTZCamera& cam);
    void whiteGain(bool red, bool up, const PTZCamera& cam);
    void recall(qint64 n);
    void store(qint64 n);
    void forgetPreset();

signals:
    void camerasChanged();
    void selectedChanged();
    void noteChanged();
    void lastPresetChanged();
    void activePresetChanged();
    void pushToMixerChanged();
    void mixerNoteChanged();

private:
    void load();
    void backUpUnreadable();
    std::optional<PTZCamera> selectedCamera() const;
    void setNote(const std::optional<QString>& text);
    void setMixerNote(const std::optional<QString>& text);
    void setPreset(const QUuid& id, std::optional<qint64> n);
    void presetsChanged(std::optional<qint64> activeBefore);

    std::unique_ptr<CameraTransport> transport_;
    PTZTiming timing_;
    QList<PTZCamera> cameras_;
    std::optional<QUuid> selected_;
    std::optional<QString> note_;
    QHash<QUuid, qint64> lastPreset_;
    QPointer<MixerFace> mixer_;
    bool pushToMixer_ = true;
    std::optional<QString> mixerNote_;
    std::optional<QByteArray> lastDrive_;
    std::optional<QByteArray> unreadable_;  // stored cameras that could not be decoded, until backed up
    bool cutOnRead_ = false;                // `unreadable_` read, but only its first cameras taken
};
