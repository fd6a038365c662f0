#include "show/ShowStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/Text.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "base/StoredJson.h"
#include "connection/DebugLog.h"
#include "connection/HttpFetch.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"

namespace {
const QString kLogCategory = QStringLiteral("scenes");
}

ShowStore::Options ShowStore::Options::fromEnvironment() {
    Options o;
    if (qEnvironmentVariableIsSet("TAVINOR_SCENES_FILE")) o.scenesFile = qEnvironmentVariable("TAVINOR_SCENES_FILE");
    return o;
}

ShowStore::ShowStore(QObject* parent) : ShowStore(Options::fromEnvironment(), parent) {}

ShowStore::ShowStore(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == ShowSettings::columns)
            emit columnsChanged();
        else if (key == ShowSettings::table)
            emit tableChanged();
        else if (key == ShowSettings::reelmarkHost)
            emit reelmarkHostChanged();
        else if (key == ShowSettings::reelmarkAutoStart)
            emit reelmarkAutoStartChanged();
    });
    startUp();
}

ShowStore::~ShowStore() {
    // Requests still out end with the store, before its network manager goes.
    for (HttpFetch* f : findChildren<HttpFetch*>(Qt::FindDirectChildrenOnly)) delete f;
}

// --- Settings -----------------------------------------------------------------

QString ShowStore::raw() const { return Settings::shared().get(ShowSettings::scenes); }
int ShowStore::columns() const { return int(Settings::shared().get(ShowSettings::columns)); }
void ShowStore::setColumns(int n) { Settings::shared().set(ShowSettings::columns, n); }
bool ShowStore::defaultsV2() const { return Settings::shared().get(ShowSettings::defaultsV2); }
bool ShowStore::reelmarkWasConnected() const { return Settings::shared().get(ShowSettings::reelmarkWasConnected); }
bool ShowStore::reelmarkAutoStart() const { return Settings::shared().get(ShowSettings::reelmarkAutoStart); }
void ShowStore::setReelmarkAutoStart(bool on) { Settings::shared().set(ShowSettings::reelmarkAutoStart, on); }
bool ShowStore::table() const { return Settings::shared().get(ShowSettings::table); }
void ShowStore::setTable(bool on) { Settings::shared().set(ShowSettings::table, on); }
// Kept and read without blanks and line breaks at its ends (a paste often
// brings one, and an older version kept it as pasted).
QString ShowStore::reelmarkHost() const { return trimEnds(Settings::shared().get(ShowSettings::reelmarkHost)); }
void ShowStore::setReelmarkHost(const QString& host) {
    Settings::shared().set(ShowSettings::reelmarkHost, trimEnds(host));
}

// --- Start-up -----------------------------------------------------------------

void ShowStore::startUp() {
    // The stored list. Empty or unreadable: no scenes, and the text stays
    // until the first save overwrites it (a copy is kept first, see save()).
    const QString stored = raw();
    if (auto list = SceneCodec::decode(stored.toUtf8())) {
        scenes_ = std::move(*list);
    } else if (!stored.isEmpty()) {
        unreadable_ = stored;
    }

    // The scene file, when one is named; anything that does not read is ignored.
    if (options_.scenesFile) {
        QFile file(*options_.scenesFile);
        if (file.open(QIODevice::ReadOnly)) {
            // One byte past the bound: a longer file does not read.
            if (auto list = SceneCodec::decode(file.read(StoredJson::maxBytes + 1))) scenes_ = std::move(*list);
        }
    }

    // The one-time output-defaults migration.
    if (!defaultsV2()) {
        for (ShowScene& s : scenes_) s = SceneCodec::migrated(std::move(s));
        Settings::shared().set(ShowSettings::defaultsV2, true);
        save();
    }

    if (reelmarkWasConnected()) loadCues();
}

// --- Published ----------------------------------------------------------------

void ShowStore::setEditing(const std::optional<QUuid>& id) {
    if (editing_ == id) return;
    editing_ = id;
    emit editingChanged();
}

void ShowStore::setActiveID(const QUuid& id) {
    if (activeID_ == id) return;
    activeID_ = id;
    emit activeIDChanged();
}

void ShowStore::setScenes(QList<ShowScene> scenes) {
    scenes_ = std::move(scenes);
    save();
    emit scenesChanged();
}

// --- Saving -------------------------------------------------------------------

void ShowStore::save() {
    if (unreadable_) backUpUnreadable();
    Settings& settings = Settings::shared();
    settings.set(ShowSettings::scenes, encodedScenes());
    const bool ok = settings.sync();
    if (!ok && !syncFailing_)
        DebugLog::shared().log(kLogCategory,
                               QStringLiteral("Einstellungen konnten nicht gesichert werden: ") + settings.fileName());
    syncFailing_ = !ok;
}

// A keystroke in a name field saves the whole list: the scenes that did not
// change keep their text from the save before, so a save mostly joins texts.
// Every scene's text is whole UTF-8 from the codec, so each is read apart and
// the joined text is the one the whole list's bytes read as.
QString ShowStore::encodedScenes() {
    QHash<QUuid, SavedScene> kept;
    kept.reserve(scenes_.size());
    QStringList parts;  // shared, not copied
    parts.reserve(scenes_.size());
    qsizetype length = 2 + scenes_.size();
    for (const ShowScene& s : scenes_) {
        auto it = kept.find(s.id);
        if (it == kept.end() || !(it->scene == s)) {
            // Not written in this save yet under this id (ids repeat only in odd lists).
            const auto before = saved_.constFind(s.id);
            if (before != saved_.cend() && before->scene == s) {
                it = kept.insert(s.id, *before);
            } else {
                it = kept.insert(s.id, SavedScene{s, QString::fromUtf8(SceneCodec::encodeScene(s))});
            }
        }
        parts.append(it->text);
        length += it->text.size();
    }
    QString out;
    out.reserve(length);
    out += u'[';
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i) out += u',';
        out += parts[i];
    }
    out += u']';
    saved_ = std::move(kept);
    return out;
}

void ShowStore::backUpUnreadable() {
    const QString text = *unreadable_;
    unreadable_.reset();  // once per run, also when the copy fails
    QString dir = options_.backupDir;
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const StoredJson::KeptCopy kept =
        StoredJson::keepUnreadable(dir, QStringLiteral("showScenes"), QStringLiteral(".txt"), text.toUtf8());
    const QString& path = kept.path;
    if (kept.ok) {
        backupFile_ = path;
        DebugLog::shared().log(kLogCategory,
                               QStringLiteral("Gespeicherte Szenenliste war nicht lesbar, gesichert in ") + path);
    } else {
        DebugLog::shared().log(kLogCategory,
                               QStringLiteral("Gespeicherte Szenenliste war nicht lesbar und konnte nicht gesichert "
                                              "werden: ") +
                                   path);
    }
}

// --- Scene operations -----------------------------------------------------------

qsizetype ShowStore::findEqual(const ShowScene& scene) const {
    for (qsizetype i = 0; i < scenes_.size(); ++i)
        if (scenes_[i] == scene) return i;
    return -1;
}

qsizetype ShowStore::findId(const QUuid& id) const {
    for (qsizetype i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].id == id) return i;
    return -1;
}

void ShowStore::add() {
    const qsizetype n = scenes_.size();
    ShowScene s;
    s.name = L10n::trFormat("Szene {0}", qint64(n + 1));
    s.color = n % 8;
    QList<ShowScene> next = scenes_;
    next.append(std::move(s));
    setScenes(std::move(next));
}

void ShowStore::duplicate(const ShowScene& scene) {
    const qsizetype i = findEqual(scene);
    if (i < 0) return;
    ShowScene copy = scenes_[i];
    copy.id = QUuid::createUuid();
    copy.name += QStringLiteral(" 2");
    QList<ShowScene> next = scenes_;
    next.insert(i + 1, std::move(copy));
    setScenes(std::move(next));
}

void ShowStore::move(const ShowScene& scene, int by) {
    const qsizetype i = findEqual(scene);
    if (i < 0) return;
    const qint64 j = qint64(i) + by;
    if (j < 0 || j >= scenes_.size()) return;
    QList<ShowScene> next = scenes_;
    next.swapItemsAt(i, qsizetype(j));
    setScenes(std::move(next));
}

void ShowStore::swap(const QUuid& a, const QUuid& b) {
    const qsizetype i = findId(a), j = findId(b);
    if (i < 0 || j < 0 || i == j) return;
    QList<ShowScene> next = scenes_;
    next.swapItemsAt(i, j);
    setScenes(std::move(next));
}

void ShowStore::update(const ShowScene& scene) {
    const qsizetype i = findId(scene.id);
    if (i < 0) return;
    QList<ShowScene> next = scenes_;
    next[i] = scene;
    setScenes(std::move(next));
}

void ShowStore::remove(const ShowScene& scene) {
    QList<ShowScene> next = scenes_;
    next.removeIf([&](const ShowScene& s) { return s.id == scene.id; });
    setScenes(std::move(next));
}

void ShowStore::fire(const ShowScene& scene, MixerFace& mixer) {
    if (mixer.link().kind() != LinkState::Kind::connected) return;
    if (scene.program) {
        const QList<JV> v{JV(*scene.program)};
        if (scene.mix) {
            mixer.set(Id::pvwIndex, std::nullopt, v, false);
            mixer.fire(Command::autoTransition, {}, {});
        } else {
            mixer.set(Id::pgmIndex, std::nullopt, v, false);
        }
    }
    for (auto it = scene.outputs.cbegin(); it != scene.outputs.cend(); ++it) {
        const auto output = SceneCodec::outputIndex(it.key());
        if (!output) continue;
        mixer.set(Id::outSource, *output, {JV(it.value())}, false);
    }
    setActiveID(scene.id);
    if (reelmarkAutoStart() && scene.cue) playCue(*scene.cue);
}
