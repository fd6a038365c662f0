#pragma once
// MSPresetStore: the stored MultiSource layouts, the ones on program and
// preview, the glide settings and the undo stack. Created once by the
// application object as the last of its stores; creation reads
// "multiSourcePresets", "multiSourceGlide" (default on) and
// "multiSourceGlideSeconds" (default 0.5).
//
// Stand-in: this is the part the application shell uses. The preset list, the
// program/preview swap, the glide and the edit buffer arrive with the
// MultiSource subsystem. Until then:
// - willTransition keeps the buses' sources as the transition snapshot;
// - didTransition consumes it (no preset is ever on a bus, so nothing moves);
// - demo writes the three demo layouts to the switcher without storing them.

#include <QByteArray>
#include <QObject>
#include <optional>

class Mixer;

class MSPresetStore final : public QObject {
    Q_OBJECT
public:
    explicit MSPresetStore(QObject* parent = nullptr);

    // Mixer's before-transition hook: runs inside cut/auto before the command
    // goes to the link, connected or not.
    void willTransition(Mixer& m);
    // Mixer's after-transition hook: runs right after cut/auto handed the
    // command to the link. Does nothing without a snapshot.
    void didTransition(Mixer& m);
    // Writes the demo layouts "Speaker left", "Speaker right" and "Full screen"
    // one after the other (writes are dropped while not connected).
    void demo(Mixer& m);

private:
    struct Snapshot {
        int program = 0;
        int preview = 0;
    };

    QByteArray raw_;  // the stored presets, as stored
    bool glide_ = true;
    double glideSeconds_ = 0.5;
    std::optional<Snapshot> snapshot_;
};
