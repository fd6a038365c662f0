/*
 * Keeps the operator's cameras, the selected one and each camera's last preset, stores the list in
 * Settings and hands numbered cameras to the switcher. The constructor loads the list; assign() is
 * where it changes, in the order publish, save, select, push. The setters emit their signal only
 * when the value really changes. Stored text that was not read in full waits in unreadable_, and
 * the next save() puts a copy aside before it overwrites the setting.
 */
#include "ptz/PTZStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <climits>

#include "base/L10n.h"
#include "base/Settings.h"
#include "base/StoredJson.h"
#include "connection/DebugLog.h"
#include "connection/MixerFace.h"
#include "ptz/SwitcherCamera.h"
#include "ptz/ViscaTransport.h"

namespace {

// The fallback applies only when nothing is stored; any stored text other than "false" counts as
// on.
bool storedPushFlag() {
    const Settings& s = Settings::shared();
    if (!s.contains(PTZSettings::pushToMixer)) return PTZSettings::pushToMixer.fallback;
    return s.text(PTZSettings::pushToMixer) != QLatin1String("false");
}

// A camera without a number (slot 0) sorts as 99, so it comes after 1 to 98.
qint64 sortKey(const PTZCamera& c) { return c.slot == 0 ? 99 : c.slot; }

// The offset just past the first `n` elements of the JSON array in `raw`, or
// -1 when the array holds no more than `n` (or the text is no array). Only
// brackets, braces, strings and commas are looked at; JSON reads the rest.
qsizetype pastElements(const QByteArray& raw, qsizetype n) {
    // Finds the comma that follows element n. In [1,[2,3],4] with n = 2 the comma inside the inner
    // array is passed over at depth 1, and the result is 8, the comma before the 4.
    qsizetype i = 0;
    while (i < raw.size() && QChar::isSpace(uchar(raw[i]))) ++i;
    if (i >= raw.size() || raw[i] != '[') return -1;
    int depth = 0;
    bool inString = false, escaped = false;
    qsizetype elements = 0;
    for (++i; i < raw.size(); ++i) {
        const char c = raw[i];
        // Inside a string, brackets and commas are plain text. The character after a backslash is
        // skipped, so \" does not end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            // The outer array closes before comma n was met, so it holds at most n elements and
            // nothing needs cutting.
            if (depth == 0) return -1;  // the array's end
            --depth;
        } else if (c == ',' && depth == 0 && ++elements == n) {
            return i;
        }
    }
    return -1;
}

}  // namespace

PTZStore::PTZStore(QObject* parent) : PTZStore(std::make_unique<ViscaTransport>(), PTZTiming{}, parent) {}

PTZStore::PTZStore(std::unique_ptr<CameraTransport> transport, PTZTiming timing, QObject* parent)
    : QObject(parent), transport_(std::move(transport)), timing_(timing) {
    // The fields are set directly, without the setters: nobody can be connected to the signals
    // yet. load() has to come before the selection, which takes the first camera of the loaded
    // list.
    pushToMixer_ = storedPushFlag();
    load();
    if (!cameras_.isEmpty()) selected_ = cameras_.first().id;
}

PTZStore::~PTZStore() = default;

// ---- Stored cameras ---------------------------------------------------------

void PTZStore::load() {
    Settings& s = Settings::shared();
    // With nothing stored the list stays empty and nothing is written.
    if (!s.contains(PTZSettings::cameras)) return;
    const QByteArray raw = s.get(PTZSettings::cameras);
    // Far more cameras than anyone runs are not read: the first ones are
    // taken, the stored text stays as it is until the operator changes the list.
    const qsizetype cut = pastElements(raw, kMaxStoredCameras);
    // `cut` is the offset of a comma, so the text before it ends with the last camera taken, and
    // the added bracket closes the array again.
    const QByteArray taken = cut < 0 ? raw : raw.left(cut) + ']';
    QJsonParseError error{};
    // Beyond the bounds of size and nesting the text is not read at all.
    const QJsonDocument doc = StoredJson::readable(taken) ? QJsonDocument::fromJson(taken, &error) : QJsonDocument();
    // Text refused by StoredJson::readable() ends here as well: its error is still NoError, but
    // the empty document is no array.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        unreadable_ = raw;
        return;
    }
    QList<PTZCamera> list;
    const QJsonArray array = doc.array();
    list.reserve(array.size());
    for (const QJsonValue& v : array) {
        // One element that is no object rejects the whole list. Cameras are gathered in a local
        // list, so cameras_ stays empty rather than half filled.
        if (!v.isObject()) {
            unreadable_ = raw;
            return;
        }
        list.append(PTZCamera::fromJson(v.toObject()));
    }
    cameras_ = list;
    if (cut >= 0) {
        // The cameras past the cut go with the first save: it keeps a copy first.
        unreadable_ = raw;
        cutOnRead_ = true;
        DebugLog::shared().log(QStringLiteral("ptz"),
                               QStringLiteral("stored cameras: more than %1, only the first %1 taken (%2 bytes stored)")
                                   .arg(kMaxStoredCameras)
                                   .arg(raw.size()));
        // Returns without save(), which would replace the full stored text with the shortened list
        // at mere start-up.
        return;
    }
    save();  // every default filled in, a new id above all, is kept from now on
}

void PTZStore::save() {
    QJsonArray array;
    for (const PTZCamera& c : cameras_) array.append(c.toJson());
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // Must come before the write below, which replaces the stored text. After it unreadable_ is
    // empty, so later saves make no further copy.
    if (unreadable_) backUpUnreadable();
    Settings::shared().set(PTZSettings::cameras, bytes);
}

// Call only while unreadable_ holds a text; it is dereferenced unchecked.
void PTZStore::backUpUnreadable() {
    const StoredJson::KeptCopy kept =
        StoredJson::keepUnreadable(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                   QStringLiteral("ptzCameras"), QStringLiteral(".json"), *unreadable_,
                                   QStringLiteral("yyyyMMdd-HHmmss"));
    const QString what = cutOnRead_ ? QStringLiteral("stored cameras were not all read")
                                    : QStringLiteral("stored cameras could not be read");
    DebugLog::shared().log(QStringLiteral("ptz"), kept.ok ? what + QStringLiteral("; kept as ") + kept.path
                                                          : what + QStringLiteral(", nor kept as ") + kept.path +
                                                                QStringLiteral(": ") + kept.error);
    unreadable_.reset();
    cutOnRead_ = false;
}

// ---- Published fields --------------------------------------------------------

std::optional<qint64> PTZStore::activePreset() const {
    // Worked out from selected_ and lastPreset_, not stored. Whatever changes either of them has
    // to compare the value before and after to know whether activePresetChanged is due.
    if (!selected_) return std::nullopt;
    const auto it = lastPreset_.constFind(*selected_);
    if (it == lastPreset_.constEnd()) return std::nullopt;
    return *it;
}

void PTZStore::setCameras(const QList<PTZCamera>& cameras) {
    if (cameras == cameras_) return;
    cameras_ = cameras;
    emit camerasChanged();
}

void PTZStore::setSelected(const std::optional<QUuid>& id) {
    if (id == selected_) return;
    // Read before selected_ changes. Going from one camera on preset 3 to another on preset 3
    // emits selectedChanged but not activePresetChanged.
    const auto before = activePreset();
    selected_ = id;
    emit selectedChanged();
    if (activePreset() != before) emit activePresetChanged();
}

void PTZStore::setPushToMixer(bool on) {
    // Written even when the value is unchanged, so that an explicit choice equal to the fallback
    // is stored too.
    Settings::shared().set(PTZSettings::pushToMixer, on);
    if (on == pushToMixer_) return;
    pushToMixer_ = on;
    emit pushToMixerChanged();
}

void PTZStore::setNote(const std::optional<QString>& text) {
    if (text == note_) return;
    note_ = text;
    emit noteChanged();
}

void PTZStore::setMixerNote(const std::optional<QString>& text) {
    if (text == mixerNote_) return;
    mixerNote_ = text;
    emit mixerNoteChanged();
}

// No number removes the camera's entry. For a camera that is not selected only lastPresetChanged
// is emitted, since the active preset stays the same.
void PTZStore::setPreset(const QUuid& id, std::optional<qint64> n) {
    const auto before = activePreset();
    const auto it = lastPreset_.find(id);
    if (n) {
        if (it != lastPreset_.end() && *it == *n) return;
        lastPreset_.insert(id, *n);
    } else {
        if (it == lastPreset_.end()) return;
        lastPreset_.erase(it);
    }
    emit lastPresetChanged();
    if (activePreset() != before) emit activePresetChanged();
}

MixerFace* PTZStore::mixer() const { return mixer_; }
// May be null; sendToMixer() then only leaves a note.
void PTZStore::setMixer(MixerFace* mixer) { mixer_ = mixer; }

// ---- Numbering ---------------------------------------------------------------

std::optional<PTZCamera> PTZStore::camera(qint64 slot) const {
    // Slot 0 means no number and several cameras can share it, so it never finds one.
    if (slot <= 0) return std::nullopt;
    for (const PTZCamera& c : cameras_)
        if (c.slot == slot) return c;
    return std::nullopt;
}

std::optional<PTZCamera> PTZStore::selectedCamera() const {
    if (!selected_) return std::nullopt;
    for (const PTZCamera& c : cameras_)
        if (c.id == *selected_) return c;
    return std::nullopt;
}

// An address and a positive slot each belong to one camera, so entries that hold either are
// dropped first. With camera A on slot 1 and B on slot 2, giving A's address slot 2 removes both
// and leaves the new entry. A slot of 0 replaces only the entry with the same address.
void PTZStore::assign(qint64 slot, const QString& name, const QString& ip, PTZCamera::Proto proto, qint64 port) {
    QList<PTZCamera> list;
    for (const PTZCamera& c : cameras_)
        if (c.ip != ip && (slot <= 0 || c.slot != slot)) list.append(c);
    PTZCamera cam;
    cam.name = name;
    cam.ip = ip;
    cam.proto = proto;
    cam.port = port;
    cam.slot = slot;
    list.append(cam);
    // Stable, so cameras without a number keep their order among themselves.
    std::stable_sort(list.begin(), list.end(),
                     [](const PTZCamera& a, const PTZCamera& b) { return sortKey(a) < sortKey(b); });
    // The list goes first: save() writes cameras_, and whoever hears selectedChanged must already
    // find the new camera in it.
    setCameras(list);
    save();
    setSelected(cam.id);
    if (pushToMixer_ && slot > 0) sendToMixer(cam);
}

// ---- The switcher's PTZ menu -------------------------------------------------------

void PTZStore::sendToMixer(const PTZCamera& cam) {
    // Checked before the slot, so without a connection even a camera that has no number leaves
    // this note.
    if (!mixer_ || mixer_->link().kind() != LinkState::Kind::connected) {
        setMixerNote(L10n::tr("Nicht mit dem Mischer verbunden – Kamera nur in der App zugewiesen."));
        return;
    }
    if (cam.slot <= 0) return;
    if (cam.proto == PTZCamera::Proto::tcp) {
        // Put together without translation.
        setMixerNote(cam.name +
                     QStringLiteral(": Der Mischer kennt nur VISCA UDP und Sony – bitte eines davon wählen."));
        return;
    }
    // Slots are 64-bit; the bound keeps a huge one from wrapping in the cast to int. When the call
    // returns false the previous note stays.
    if (!setSwitcherCamera(*mixer_, int(std::min<qint64>(cam.slot, INT_MAX)), cam.ip, cam.proto)) return;
    setMixerNote(L10n::trFormat("CAM {0} ({1}) an den Mischer gesendet.", cam.slot, cam.ip));
}

void PTZStore::sendAllToMixer() {
    // Cameras without an address are left out here, because sendToMixer() does not check for one.
    QList<PTZCamera> numbered;
    for (const PTZCamera& c : cameras_)
        if (c.slot >= 1 && !c.ip.isEmpty()) numbered.append(c);
    if (numbered.isEmpty()) {
        setMixerNote(L10n::tr("Keine Kamera mit Nummer zugewiesen."));
        return;
    }
    for (const PTZCamera& c : numbered) sendToMixer(c);
    // The switcher takes no TCP camera, yet `numbered` can contain some, so with one present the
    // total below would be too high and is not announced.
    const bool tcpNumbered = std::any_of(cameras_.cbegin(), cameras_.cend(), [](const PTZCamera& c) {
        return c.proto == PTZCamera::Proto::tcp && c.slot != 0;
    });
    if (tcpNumbered) return;  // the last push's note stays
    // Put together without translation.
    setMixerNote(QString::number(numbered.size()) + QStringLiteral(" Kamera(s) an den Mischer gesendet."));
}
