#pragma once
// MSPresetStore: the operator's named MultiSource layouts, stored under
// "multiSourcePresets"; the ones on program and preview; the one open in the
// presets card; the glide settings; and the edit buffer through which one
// preset is edited against the live switcher, with undo. Created once by the
// application object after the Mixer. It holds no Mixer: every operation that
// needs one takes it as an argument.
//
// Transitions: `press` marks a preset as on program or on preview and writes
// its layout; willTransition keeps the buses' sources as the transition
// snapshot and didTransition consumes it; demo writes the three demo layouts.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

#include "multisource/MSPreset.h"

class Mixer;
struct ParamGroup;

class MSPresetStore final : public QObject {
    Q_OBJECT
public:
    // Monotonic milliseconds; the undo spacing is measured on it.
    using Clock = std::function<qint64()>;

    static constexpr int undoLimit = 50;
    static constexpr qint64 undoSpacingMs = 800;  // strictly more than this between snapshots

    explicit MSPresetStore(QObject* parent = nullptr);
    MSPresetStore(Clock clock, QObject* parent = nullptr);

    // --- Published fields -------------------------------------------------
    const QList<MSPreset>& presets() const { return presets_; }
    const std::optional<QUuid>& programID() const { return programID_; }
    const std::optional<QUuid>& previewID() const { return previewID_; }
    // The preset open in the presets card.
    const std::optional<QUuid>& selectedID() const { return selectedID_; }
    bool gliding() const { return gliding_; }
    int undoDepth() const { return int(undoStack_.size()); }

    // Bound to "multiSourceGlide" (default on) and "multiSourceGlideSeconds"
    // (default 0.5): read from and written to the settings at once.
    bool glideOn() const;
    void setGlideOn(bool on);
    double glideSeconds() const;
    void setGlideSeconds(double seconds);

    // Replaces the preset list without storing it (tests).
    void setPresets(const QList<MSPreset>& presets);

    // --- The presets card -------------------------------------------------
    // Appends a preset holding the mirror's layout, selects it, persists.
    void add(const QString& name, Mixer& m);
    // Renames the listed preset equal to `preset`; persists.
    void rename(const MSPreset& preset, const QString& name);
    // Deletes the listed preset equal to `preset`, moves the selection and
    // the program/preview marks that carry its id, persists.
    void remove(const MSPreset& preset);
    // Clears the undo history, selects the preset and opens the edit buffer
    // for it (closes it without a preset or while not connected).
    void edit(const std::optional<MSPreset>& preset, Mixer& m);
    bool isDirty(const Mixer& m) const;
    bool isOnAir(const MSPreset& preset, const Mixer& m) const;
    // Stores the edit buffer into the selected preset.
    void save(Mixer& m);
    void undo(Mixer& m);

    // --- Layout helpers ---------------------------------------------------
    // Writes every key of the layout as an ordinary write, in byte order of
    // the keys, past the edit buffer.
    static void apply(const MSPreset::Values& layout, Mixer& m);
    // The switcher's MultiSource layout as the mirror holds it.
    static MSPreset::Values capture(Mixer& m);
    static QStringList ids(const QList<ParamGroup>& groups);
    // A layout key split into id and index: the index only when the key
    // splits into exactly two non-empty pieces at "#" and the second is a
    // decimal integer that fits an int.
    static std::pair<QString, std::optional<int>> splitKey(const QString& key);

    // The stored text of a list, and the list read from a text (new ids).
    // `whole` tells whether every element was taken.
    static QByteArray encode(const QList<MSPreset>& presets);
    static std::optional<QList<MSPreset>> decode(const QByteArray& text, bool* whole = nullptr);

    // Where the last backup of an unreadable stored list went (empty: none).
    const QString& lastBackup() const { return lastBackup_; }

    // --- Transitions ------------------------------------------------------
    // A preset key pressed on a bus. Program row: clears the mixer's draft
    // pause, puts the preset on program and writes its layout to the switcher.
    // Preview row: puts the preset on preview and writes its layout unless
    // program already shows MultiSource (5001); the layout then waits for the
    // next transition. Selecting 5001 on the bus is the caller's part.
    void press(const MSPreset& preset, Mixer& m, bool programRow);
    // Mixer's before-transition hook: runs inside cut/auto before the command
    // goes to the link, connected or not.
    void willTransition(Mixer& m);
    // Mixer's after-transition hook. Does nothing without a snapshot.
    void didTransition(Mixer& m);
    // Writes the demo layouts "Speaker left", "Speaker right" and "Full screen"
    // one after the other (writes are dropped while not connected).
    void demo(Mixer& m);

signals:
    void presetsChanged();
    void programIDChanged();
    void previewIDChanged();
    void selectedIDChanged();
    void glidingChanged();
    void undoDepthChanged();

private:
    struct Snapshot {
        int program = 0;
        int preview = 0;
    };

    void load();
    void persist();
    void backupRaw(const char* why);
    std::optional<MSPreset> preset(const std::optional<QUuid>& id) const;
    void pushUndo(Mixer* m);
    void clearUndo();
    void setSelectedID(const std::optional<QUuid>& id);
    void setProgramID(const std::optional<QUuid>& id);
    void setPreviewID(const std::optional<QUuid>& id);
    void setPresetList(const QList<MSPreset>& presets);
    qint64 now() const;

    Clock clock_;
    QList<MSPreset> presets_;
    std::optional<QUuid> programID_;
    std::optional<QUuid> previewID_;
    std::optional<QUuid> selectedID_;
    bool gliding_ = false;
    QList<MSPreset::Values> undoStack_;
    std::optional<qint64> lastPush_;  // none: the distant past
    QSet<QUuid> stale_;
    std::optional<Snapshot> snapshot_;

    // The stored text did not load whole: copy it aside before replacing it.
    bool rawAtRisk_ = false;
    QString lastBackup_;
};
