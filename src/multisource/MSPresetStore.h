#pragma once
// MSPresetStore: the operator's named MultiSource layouts, stored under
// "multiSourcePresets"; the ones on program and preview; the one open in the
// presets card; the glide settings; and the editing of one preset against
// the live switcher through the mixer's edit buffer (MSEditBuffer), with
// undo. Created once by the application object after the Mixer. It holds no
// Mixer: every operation that needs one takes it as an argument.
//
// Every change of the list rewrites the whole stored text and syncs the
// settings file at once, so a crash right after loses nothing. A stored text
// that did not load whole, and a list the demo replaces, are first copied to
// a backup file in the app data folder (key and time in its name).
//
// Transitions (MSPresetTransitions.cpp): preset keys pressed on the buses,
// the program/preview swap around Cut and Auto, the glide from one layout to
// the next after the cut, and the start-up demo.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

#include "base/Setting.h"
#include "connection/MSPreset.h"

// The MultiSource settings, declared once.
namespace MSSettings {
inline const Setting<QString> presets{QStringLiteral("multiSourcePresets")};  // JSON list of the presets
inline const Setting<bool> glide{QStringLiteral("multiSourceGlide"), true};
inline const Setting<double> glideSeconds{QStringLiteral("multiSourceGlideSeconds"), 0.5};
}  // namespace MSSettings

class GlideRunner;
class MSEditBuffer;
class MixerFace;
struct ParamGroup;

class MSPresetStore final : public QObject {
    Q_OBJECT
public:
    // Monotonic milliseconds; the undo spacing is measured on it.
    using Clock = std::function<qint64()>;

    static constexpr int undoLimit = 50;
    static constexpr qint64 multiSource = 5001;   // the MultiSource picture's source id
    static constexpr qint64 undoSpacingMs = 800;  // strictly more than this between snapshots

    // Delay of the glide after a transition and pause after each in-between
    // step, seconds (tests shorten them).
    struct GlideTiming {
        double delay = 0.1;
        double step = 1.0 / 12;
    };

    explicit MSPresetStore(QObject* parent = nullptr);
    MSPresetStore(Clock clock, QObject* parent = nullptr);
    ~MSPresetStore() override;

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

    const GlideTiming& glideTiming() const { return glideTiming_; }
    void setGlideTiming(const GlideTiming& timing);

    // Replaces the preset list without storing it (tests).
    void setPresets(const QList<MSPreset>& presets);

    // --- The presets card -------------------------------------------------
    // Appends a preset holding the mirror's layout, selects it, persists.
    void add(const QString& name, MixerFace& m);
    // Renames the listed preset equal to `preset`; persists.
    void rename(const MSPreset& preset, const QString& name);
    // Deletes the listed preset equal to `preset`, moves the selection and
    // the program/preview marks that carry its id, persists.
    void remove(const MSPreset& preset);
    // Clears the undo history, selects the preset and opens the mixer's edit
    // buffer for it (closes it without a preset or while not connected).
    void edit(const std::optional<MSPreset>& preset, MixerFace& m);
    // Closes the edit buffer and stops following its edits (the page left).
    void close(MixerFace& m);
    // Whether the edits of an open buffer are followed for undo.
    bool followsEdits() const { return bool(editWatch_); }
    bool isDirty(const MixerFace& m) const;
    bool isOnAir(const MSPreset& preset, const MixerFace& m) const;
    // Stores the edit buffer into the selected preset.
    void save(MixerFace& m);
    void undo(MixerFace& m);

    // --- Layout helpers ---------------------------------------------------
    // Writes every key of the layout as an ordinary write, in byte order of
    // the keys, past the mixer's edit buffer.
    static void apply(const MSPreset::Values& layout, MixerFace& m);
    // The switcher's MultiSource layout as the mirror holds it.
    static MSPreset::Values capture(MixerFace& m);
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
    // A preset key pressed on a bus. Program row: clears the edit buffer's
    // pause, puts the preset on program and writes its layout to the switcher.
    // Preview row: puts the preset on preview and writes its layout unless
    // program already shows MultiSource (5001); the layout then waits for the
    // next transition. Selecting 5001 on the bus is the caller's part.
    void press(const MSPreset& preset, MixerFace& m, bool programRow);
    // Runs `willTransition` and `didTransition` around every cut and auto of
    // `m` from now on, for as long as this store lives (once per mixer).
    void followTransitions(MixerFace& m);
    bool followsTransitions() const { return bool(transitionWatch_[0]) && bool(transitionWatch_[1]); }
    // Inside cut/auto before the command goes to the link, connected or not.
    void willTransition(MixerFace& m);
    // After the command went. Does nothing without a snapshot.
    void didTransition(MixerFace& m);
    // Glides the switcher's layout to the preset's after `delay` seconds:
    // nothing while not connected; otherwise cancels a running glide, holds
    // the edit buffer's pause and `gliding` until the final write.
    void glide(const MSPreset& preset, MixerFace& m, double delay);
    // Replaces the presets with "Speaker left", "Speaker right" and "Full
    // screen", each written to the switcher and captured, and opens the first.
    // A non-empty stored list is backed up first.
    void demo(MixerFace& m);
    // The runner of the glides (measurements).
    GlideRunner& glideRunner() { return *runner_; }

signals:
    void presetsChanged();
    void programIDChanged();
    void previewIDChanged();
    void selectedIDChanged();
    void glidingChanged();
    void undoDepthChanged();
    void glideOnChanged();
    void glideSecondsChanged();

private:
    struct Snapshot {
        std::optional<qint64> program;
        std::optional<qint64> preview;
    };

    // The stored text of a preset as its last save wrote it.
    struct EncodedPreset {
        QString name;
        MSPreset::Values values;
        QByteArray text;
    };

    void load();
    void persist();
    QByteArray encodeKept();
    void backupRaw(const char* why);
    std::optional<MSPreset> preset(const std::optional<QUuid>& id) const;
    void pushUndo(const MSEditBuffer& buffer);
    void clearUndo();
    void setSelectedID(const std::optional<QUuid>& id);
    void setProgramID(const std::optional<QUuid>& id);
    void setPreviewID(const std::optional<QUuid>& id);
    void setPresetList(const QList<MSPreset>& presets);
    void setGliding(bool on);
    // `pgmIndex` reads as 5001.
    static bool multiSourceOnProgram(const MixerFace& m);
    qint64 now() const;

    Clock clock_;
    QList<MSPreset> presets_;
    QHash<QUuid, EncodedPreset> encoded_;  // by preset id
    std::optional<QUuid> programID_;
    std::optional<QUuid> previewID_;
    std::optional<QUuid> selectedID_;
    bool gliding_ = false;
    QList<MSPreset::Values> undoStack_;
    QMetaObject::Connection editWatch_;           // the open buffer's edits
    QMetaObject::Connection transitionWatch_[2];  // before, after
    std::optional<qint64> lastPush_;              // none: the distant past
    QSet<QUuid> stale_;
    std::optional<Snapshot> snapshot_;
    GlideTiming glideTiming_;
    GlideRunner* runner_ = nullptr;  // child

    // The stored text did not load whole: copy it aside before replacing it.
    bool rawAtRisk_ = false;
    QString lastBackup_;
};
