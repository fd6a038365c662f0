#pragma once
// MSPresetStore: the stored MultiSource layouts, the ones on program and
// preview, the one open in the editor, the glide settings and the undo stack.
// Created once by the application object as the last of its stores; creation
// reads "multiSourcePresets", "multiSourceGlide" (default on) and
// "multiSourceGlideSeconds" (default 0.5).
//
// Stand-in: this is the part the application shell and the bus grids use.
// Loading and storing presets, the program/preview swap, the glide and the
// edit buffer arrive with the MultiSource subsystem. Until then:
// - the preset list stays empty unless `setPresets` fills it;
// - `press` marks a preset as on program or on preview and writes its layout;
// - willTransition keeps the buses' sources as the transition snapshot;
// - didTransition consumes it (nothing moves);
// - demo writes the three demo layouts to the switcher without storing them.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUuid>
#include <optional>

#include "multisource/MSPreset.h"

class Mixer;

class MSPresetStore final : public QObject {
    Q_OBJECT
public:
    explicit MSPresetStore(QObject* parent = nullptr);

    // --- Published fields -------------------------------------------------
    const QList<MSPreset>& presets() const { return presets_; }
    const std::optional<QUuid>& programID() const { return programID_; }
    const std::optional<QUuid>& previewID() const { return previewID_; }
    // The preset open in the MultiSource editor.
    const std::optional<QUuid>& selectedID() const { return selectedID_; }

    // Replaces the preset list (what loading the stored presets will do).
    void setPresets(const QList<MSPreset>& presets);

    // A preset key pressed on a bus. Program row: clears the mixer's draft
    // pause, puts the preset on program and writes its layout to the switcher.
    // Preview row: puts the preset on preview and writes its layout unless
    // program already shows MultiSource (5001); the layout then waits for the
    // next transition. Selecting 5001 on the bus is the caller's part.
    void press(const MSPreset& preset, Mixer& m, bool programRow);

    // Mixer's before-transition hook: runs inside cut/auto before the command
    // goes to the link, connected or not.
    void willTransition(Mixer& m);
    // Mixer's after-transition hook: runs right after cut/auto handed the
    // command to the link. Does nothing without a snapshot.
    void didTransition(Mixer& m);
    // Writes the demo layouts "Speaker left", "Speaker right" and "Full screen"
    // one after the other (writes are dropped while not connected).
    void demo(Mixer& m);

signals:
    void presetsChanged();
    void programIDChanged();
    void previewIDChanged();
    void selectedIDChanged();

private:
    struct Snapshot {
        int program = 0;
        int preview = 0;
    };

    // Writes a whole layout as ordinary writes, in ascending key order, past
    // the edit buffer.
    static void apply(const MSPreset::Values& layout, Mixer& m);
    void setProgramID(const std::optional<QUuid>& id);
    void setPreviewID(const std::optional<QUuid>& id);

    QList<MSPreset> presets_;
    std::optional<QUuid> programID_;
    std::optional<QUuid> previewID_;
    std::optional<QUuid> selectedID_;

    QByteArray raw_;  // the stored presets, as stored
    bool glide_ = true;
    double glideSeconds_ = 0.5;
    std::optional<Snapshot> snapshot_;
};
