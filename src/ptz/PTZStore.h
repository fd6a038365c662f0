#pragma once
// PTZStore: the PTZ cameras. Created once by the application object; creation
// loads the camera list ("ptzCameras", JSON data) and the flag
// "ptzPushToMixer" and selects the first camera.
//
// Stand-in: this is the part the application shell uses. The camera records,
// their transports and the camera operations arrive with the PTZ subsystem.

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class Mixer;

class PTZStore final : public QObject {
    Q_OBJECT
public:
    explicit PTZStore(QObject* parent = nullptr);

    // Non-owning; none until the application object sets it when the window
    // is first shown.
    Mixer* mixer() const { return mixer_; }
    void setMixer(Mixer* mixer) { mixer_ = mixer; }

private:
    QPointer<Mixer> mixer_;
    QJsonArray cameras_;              // the stored records, as stored
    bool pushToMixer_ = false;
    std::optional<QString> selected_;  // id of the selected camera
};
