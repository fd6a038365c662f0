#pragma once
// ShowStore: the operator's scenes, their order and persistence, the scene
// fired last, the scene whose style sheet is open, and the link to Reelmark's
// cues. Created once by the application object; lives on the main thread.
//
// Every operation that changes `scenes` saves the whole list at once: JSON in
// the setting "showScenes", then the settings file is synced, so a crash right
// after a keystroke loses nothing.
//
// Reelmark is reached over plain HTTP with a network manager of the store's
// own (no disk cache, no cookies kept): `loadCues` reads "api/cues" when the
// operator asks (or at start when the last read succeeded), `playCue` asks for
// "api/play/<id>" and ignores the answer. "Connected" means only that the last
// read succeeded. Every request is bounded in size and time and ends with the
// store; a newer read ends the one before it.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <optional>

#include "base/Setting.h"
#include "show/ReelmarkCues.h"
#include "show/ShowScene.h"

class HttpFetch;
class MixerFace;

// The settings of the show, declared once: key, type and default.
namespace ShowSettings {
inline constexpr int defaultColumns = 4;
inline constexpr bool defaultAutoStart = true;
inline constexpr bool defaultTable = true;
inline const QString defaultHost = QStringLiteral("127.0.0.1:8090");

inline const Setting<QString> scenes{QStringLiteral("showScenes")};
inline const Setting<qint64> columns{QStringLiteral("showColumns"), defaultColumns};
inline const Setting<bool> defaultsV2{QStringLiteral("scenesDefaultsV2"), false};
inline const Setting<bool> reelmarkWasConnected{QStringLiteral("reelmarkWasConnected"), false};
inline const Setting<bool> reelmarkAutoStart{QStringLiteral("reelmarkAutoStart"), defaultAutoStart};
inline const Setting<bool> table{QStringLiteral("showTable"), defaultTable};
inline const Setting<QString> reelmarkHost{QStringLiteral("reelmarkHost"), defaultHost};
}  // namespace ShowSettings

// The fixed times of the Reelmark link, in milliseconds.
struct ShowTiming {
    int cuesTimeoutMs = 3000;   // cue read: given up this long after its start
    int playTimeoutMs = 60000;  // cue start: given up this long after its start
};

class ShowStore final : public QObject {
    Q_OBJECT
public:
    struct Options {
        ShowTiming timing;
        // A longer answer of Reelmark is dropped: a failed read, an ended cue start.
        qint64 maxAnswerBytes = 4 * 1024 * 1024;
        // The scene file read at start; none: no file.
        std::optional<QString> scenesFile;
        // Where an unreadable stored list is copied before it is overwritten;
        // empty: the application's data folder.
        QString backupDir;

        // The scene file named by TAVINOR_SCENES_FILE (when the variable is
        // present, its value taken literally).
        static Options fromEnvironment();
    };

    explicit ShowStore(QObject* parent = nullptr);  // Options::fromEnvironment()
    explicit ShowStore(Options options, QObject* parent = nullptr);
    ~ShowStore() override;

    // --- Settings -----------------------------------------------------------
    QString raw() const;  // the list as last saved
    int columns() const;
    void setColumns(int n);
    bool defaultsV2() const;
    bool reelmarkWasConnected() const;
    bool reelmarkAutoStart() const;
    void setReelmarkAutoStart(bool on);
    bool table() const;
    void setTable(bool on);
    QString reelmarkHost() const;
    void setReelmarkHost(const QString& host);

    // --- Published ----------------------------------------------------------
    const QList<ShowScene>& scenes() const { return scenes_; }
    const std::optional<QUuid>& activeID() const { return activeID_; }
    const std::optional<QUuid>& editing() const { return editing_; }
    void setEditing(const std::optional<QUuid>& id);
    const QList<ReelmarkCue>& cues() const { return cues_; }
    const QString& cueStatus() const { return cueStatus_; }          // German source text
    const QString& reelmarkState() const { return reelmarkState_; }  // "", "busy", "ok" or "fail"

    // --- Scene operations (each saves when it changes the list) ---------------
    void add();
    void duplicate(const ShowScene& scene);     // found by equality
    void move(const ShowScene& scene, int by);  // found by equality
    void swap(const QUuid& a, const QUuid& b);  // found by id
    void update(const ShowScene& scene);        // found by id
    void remove(const ShowScene& scene);        // every scene with its id
    // Switches the given scene through the mixer; nothing at all while the
    // switcher link is not connected.
    void fire(const ShowScene& scene, MixerFace& mixer);
    void save();

    // --- Reelmark -----------------------------------------------------------
    void loadCues();
    void playCue(const QString& id);
    void reelmarkDisconnect();

    const ShowTiming& timing() const { return options_.timing; }
    // The file the unreadable stored list was copied to this run, if any.
    const QString& backupFile() const { return backupFile_; }

signals:
    void scenesChanged();
    void activeIDChanged();
    void editingChanged();
    void cuesChanged();
    void cueStatusChanged();
    void reelmarkStateChanged();
    // A setting of the show was written (also by another part of the program).
    void columnsChanged();
    void tableChanged();
    void reelmarkHostChanged();
    void reelmarkAutoStartChanged();

private:
    void startUp();
    void setScenes(QList<ShowScene> scenes);  // publish and save
    void setActiveID(const QUuid& id);
    void setCues(const QList<ReelmarkCue>& cues);
    void setCueStatus(const QString& text);
    void setReelmarkState(const QString& state);
    void backUpUnreadable();
    QString encodedScenes();  // the list's text, as SceneCodec::encode writes it
    std::optional<QUrl> url(const QString& path) const;
    qsizetype findEqual(const ShowScene& scene) const;
    qsizetype findId(const QUuid& id) const;

    Options options_;
    QList<ShowScene> scenes_;
    std::optional<QUuid> activeID_;
    std::optional<QUuid> editing_;
    QList<ReelmarkCue> cues_;
    QString cueStatus_;
    QString reelmarkState_;

    // Each scene's text as last saved, by id, with the scene it was written
    // from: a save writes again only the scenes that changed since.
    struct SavedScene {
        ShowScene scene;
        QString text;
    };
    QHash<QUuid, SavedScene> saved_;

    std::optional<QString> unreadable_;  // the stored text that did not read, until first overwritten
    QString backupFile_;
    bool syncFailing_ = false;
    quint64 readSerial_ = 0;       // the newest cue read; older ones apply nothing
    QPointer<HttpFetch> cueRead_;  // the cue read under way
};
