/*
 * Keeps the list of MultiSource presets: loads it from the settings, stores it there as JSON,
 * takes layouts from a mixer and writes them back. One preset at a time is edited through the
 * mixer's edit buffer: `edit` fills the buffer, its `edited` signal feeds the undo stack, and
 * `save` copies the draft into the selected preset. Changes made by `add`, `rename`, `remove` and
 * `save` are stored through `persist`. `capture` and `apply` pause the buffer, so they deal with
 * the mixer's own state and not with the draft.
 */
#include "multisource/MSPresetStore.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/Settings.h"
#include "base/StoredJson.h"
#include "connection/Catalog.h"
#include "connection/DebugLog.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "multisource/GlideRunner.h"
#include "multisource/MSEditBuffer.h"

namespace {

// Digits only after an optional sign, and a value that fits an int.
std::optional<int> decimalIndex(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A sign counts only in first place and with something after it: "-1" and "+3" pass, a
        // lone "-" does not.
        const bool sign = i == 0 && (c == u'-' || c == u'+') && text.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9')) return std::nullopt;
    }
    bool ok = false;
    // Digits alone do not ensure a fit: 99999999999 gets this far and is refused through `ok`.
    const int n = text.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

JV decodeValue(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Bool:
            return JV(v.toBool());
        case QJsonValue::Double:
            return JV(v.toDouble());
        case QJsonValue::String:
            return JV(v.toString());
        // A nested array or object becomes null here and does not make the whole preset
        // unreadable.
        default:
            return JV::null();
    }
}

// Unicode spaces and tabs, not line breaks.
bool trimmable(QChar c) {
    if (c == u'\n' || c == u'\r' || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85) ||
        c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
        return false;
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Moves both ends inwards past trimmable characters. A text of nothing but spaces ends with a
// equal to b and gives an empty string, which `add` takes as no name.
QString trimSpaces(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && trimmable(s[a])) ++a;
    while (b > a && trimmable(s[b - 1])) --b;
    return s.mid(a, b - a);
}

// A steady clock, so that changing the system time does not disturb the undo spacing measured with
// it.
qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// An empty clock makes `now` fall back to `steadyMs`.
MSPresetStore::MSPresetStore(QObject* parent) : MSPresetStore(Clock{}, parent) {}

MSPresetStore::MSPresetStore(Clock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), runner_(new GlideRunner(this)) {
    runner_->setStepSeconds(glideTiming_.step);
    load();
    // Set directly, without the setter's signal, because nothing can be connected to the store
    // during construction.
    if (!presets_.isEmpty()) selectedID_ = presets_.first().id;
    // The glide setters below only write the setting; their signals come from here, so a change
    // made elsewhere in the settings is announced too.
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == MSSettings::glide) emit glideOnChanged();
        if (key == MSSettings::glideSeconds) emit glideSecondsChanged();
    });
}

MSPresetStore::~MSPresetStore() = default;

void MSPresetStore::setGlideTiming(const GlideTiming& timing) {
    glideTiming_ = timing;
    // The runner keeps its own copy of the step, so both have to change together.
    runner_->setStepSeconds(timing.step);
}

qint64 MSPresetStore::now() const { return clock_ ? clock_() : steadyMs(); }

// --- Settings -------------------------------------------------------------

bool MSPresetStore::glideOn() const { return Settings::shared().get(MSSettings::glide); }
void MSPresetStore::setGlideOn(bool on) { Settings::shared().set(MSSettings::glide, on); }
double MSPresetStore::glideSeconds() const { return Settings::shared().get(MSSettings::glideSeconds); }
void MSPresetStore::setGlideSeconds(double seconds) { Settings::shared().set(MSSettings::glideSeconds, seconds); }

// --- Stored format ----------------------------------------------------------

namespace {

// The text of a string as the JSON writer writes it: quote, backslash and
// control characters escaped (\b \f \n \r \t, others as \u00xx), the rest
// as UTF-8, a lone surrogate as \uxxxx.
void putPresetString(QByteArray& out, const QString& s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Works through the UTF-16 units one by one, which is why surrogate pairs have to be joined by
    // hand further down.
    const char16_t* src = reinterpret_cast<const char16_t*>(s.utf16());
    const char16_t* const end = src + s.size();
    while (src != end) {
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                out += char(u);
                continue;
            }
            out += '\\';
            switch (u) {
                case u'"':
                    out += '"';
                    break;
                case u'\\':
                    out += '\\';
                    break;
                case 0x8:
                    out += 'b';
                    break;
                case 0xc:
                    out += 'f';
                    break;
                case 0xa:
                    out += 'n';
                    break;
                case 0xd:
                    out += 'r';
                    break;
                case 0x9:
                    out += 't';
                    break;
                default:
                    out += "u00";
                    out += hex[u >> 4];
                    out += hex[u & 0xf];
            }
        } else if (u < 0x800) {
            // Two bytes: U+00E9 becomes c3 a9.
            out += char(0xc0 | (u >> 6));
            out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            // Takes the second unit of the pair as well, so the loop moves on by two. U+1F600,
            // stored as d83d de00, becomes f0 9f 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xf];
        } else {
            // Three bytes: U+20AC becomes e2 82 ac.
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        }
    }
    out += '"';
}

// A fraction as the JSON writer writes it: whole ones up to 2^53 in digits,
// any other in the shortest form that reads back the same; one that is no
// finite number (a huge one rounded to thousandths overflows) as null, as
// the JSON writer does: JSON has no infinity.
void putPresetDouble(QByteArray& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    const double magnitude = std::fabs(d);
    if (magnitude == std::trunc(magnitude) && magnitude <= 9007199254740992.0) {
        // -0.0004 rounded to thousandths arrives here as minus zero, which is not below 0, so it
        // is written as a plain 0.
        if (d < 0) out += '-';
        out += QByteArray::number(quint64(magnitude));
        return;
    }
    out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

// A value: a number that is no finite number as 0, a whole number below
// 1e15 as an integer, any other rounded to thousandths; texts, flags and null
// as they are.
void putPresetValue(QByteArray& out, const JV& v) {
    switch (v.kind()) {
        case JV::Kind::num: {
            const double x = v.num();
            // Has to be tested first: infinity or NaN would otherwise reach `putPresetDouble` and
            // come out as null, not as 0.
            if (!std::isfinite(x))
                out += '0';
            else if (x == std::trunc(x) && std::fabs(x) < 1e15)
                out += QByteArray::number(qint64(x));
            else
                putPresetDouble(out, std::round(x * 1000.0) / 1000.0);
            return;
        }
        case JV::Kind::str:
            putPresetString(out, v.str());
            return;
        case JV::Kind::boolean:
            out += v.boolean() ? "true" : "false";
            return;
        case JV::Kind::null:
            break;
    }
    out += "null";
}

}  // namespace

// Written straight out, byte for byte what QJsonDocument writes for the same
// list in compact form (keys in order, the same escapes and numbers), at a
// fraction of its cost: a save runs on the main thread.
namespace {

// One preset's object: its name, then its values by key in order.
void putPreset(QByteArray& out, const MSPreset& p) {
    out += "{\"name\":";
    putPresetString(out, p.name);
    out += ",\"values\":{";
    QStringList keys = p.values.keys();
    std::sort(keys.begin(), keys.end());
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (k) out += ',';
        putPresetString(out, keys[k]);
        out += ":[";
        const QList<JV>& list = *p.values.constFind(keys[k]);
        for (qsizetype j = 0; j < list.size(); ++j) {
            if (j) out += ',';
            putPresetValue(out, list[j]);
        }
        out += ']';
    }
    out += "}}";
}

}  // namespace

QByteArray MSPresetStore::encode(const QList<MSPreset>& presets) {
    QByteArray out;
    // Only a reservation to save reallocations; the array still grows when the presets need more.
    out.reserve(presets.size() * 4096);
    out += '[';
    for (qsizetype i = 0; i < presets.size(); ++i) {
        if (i) out += ',';
        putPreset(out, presets[i]);
    }
    out += ']';
    return out;
}

// The same text as encode(presets_); a preset whose name and values are
// those of its last save keeps the text written then, so a save writes only
// what changed anew.
QByteArray MSPresetStore::encodeKept() {
    // Built afresh from the current list and then put in place of `encoded_`, so the texts of
    // removed presets drop out.
    QHash<QUuid, EncodedPreset> kept;
    kept.reserve(presets_.size());
    QList<QByteArray> texts;
    texts.reserve(presets_.size());
    // Two bytes for the brackets, then each text with a comma. Texts of 10 and 20 bytes reserve 34
    // and need 33, since no comma follows the last.
    qsizetype size = 2;
    for (const MSPreset& p : presets_) {
        const auto before = encoded_.constFind(p.id);
        // Values that still share their data with the copy from the last save are equal without
        // being walked through; only when they no longer share it are they compared in full.
        if (before != encoded_.cend() && before->name == p.name &&
            (before->values.isSharedWith(p.values) || before->values == p.values)) {
            texts.append(before->text);
        } else {
            QByteArray text;
            putPreset(text, p);
            texts.append(text);
        }
        kept.insert(p.id, EncodedPreset{p.name, p.values, texts.last()});
        size += texts.last().size() + 1;
    }
    encoded_ = std::move(kept);
    QByteArray out;
    out.reserve(size);
    out += '[';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        out += texts[i];
    }
    out += ']';
    return out;
}

std::optional<QList<MSPreset>> MSPresetStore::decode(const QByteArray& text, bool* whole) {
    // Starts as false, so that every early return reports a list that was not read whole.
    if (whole) *whole = false;
    if (!StoredJson::readable(text)) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    const QJsonArray top = doc.array();
    // Damage is handled at two levels. An entry that is no object rejects the whole text, while an
    // object with a bad name or bad values is only left out. A good preset followed by {"name": 5}
    // therefore gives one preset and `whole` false, but a good one followed by 5 gives no list at
    // all.
    for (const QJsonValue& e : top)
        if (!e.isObject()) return std::nullopt;
    QList<MSPreset> out;
    bool all = true;
    for (const QJsonValue& e : top) {
        const QJsonObject o = e.toObject();
        const QJsonValue name = o.value(QStringLiteral("name"));
        const QJsonValue values = o.value(QStringLiteral("values"));
        bool ok = name.isString() && values.isObject();
        MSPreset p;
        if (ok) {
            const QJsonObject vo = values.toObject();
            for (auto it = vo.begin(); it != vo.end() && ok; ++it) {
                if (!it.value().isArray()) {
                    ok = false;
                    break;
                }
                QList<JV> list;
                for (const QJsonValue& x : it.value().toArray()) list.append(decodeValue(x));
                p.values.insert(it.key(), list);
            }
        }
        if (!ok) {
            all = false;
            continue;
        }
        // The stored text holds no ids, so each decode gives out new ones. An id must not be kept
        // beyond the list it came from, for example across a restart.
        p.id = QUuid::createUuid();
        p.name = name.toString();
        out.append(std::move(p));
    }
    if (whole) *whole = all;
    return out;
}

void MSPresetStore::load() {
    const QByteArray raw = Settings::shared().get(MSSettings::presets).toUtf8();
    bool whole = false;
    const auto list = decode(raw, &whole);
    // Set when the settings hold text that could not be read in full. The next save would replace
    // that text, so `persist` calls `backupRaw` first. An empty setting has nothing to lose.
    rawAtRisk_ = !raw.isEmpty() && (!list || !whole);
    if (list) setPresetList(*list);
}

void MSPresetStore::backupRaw(const char* why) {
    const QByteArray raw = Settings::shared().get(MSSettings::presets).toUtf8();
    if (raw.isEmpty()) return;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    // The UTC time down to the millisecond keeps the names of successive backups apart.
    const QString path = QDir(dir).filePath(
        MSSettings::presets + QLatin1Char('-') +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QStringLiteral(".json"));
    QSaveFile file(path);
    // QSaveFile puts the file in place only on `commit`, so a failed or short write leaves no
    // partial backup under that name.
    if (!file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size() || !file.commit()) {
        DebugLog::shared().log(
            QStringLiteral("presets"),
            QStringLiteral("backup of the stored presets failed (%1): %2").arg(QLatin1String(why), path));
        return;
    }
    lastBackup_ = path;
    DebugLog::shared().log(QStringLiteral("presets"),
                           QStringLiteral("stored presets backed up (%1): %2").arg(QLatin1String(why), path));
}

void MSPresetStore::persist() {
    const QByteArray text = encodeKept();
    if (text.isEmpty()) return;
    // Has to come before `set`, because `backupRaw` reads the old text from the same setting.
    // Clearing the flag limits this to the first save after loading.
    if (rawAtRisk_) {
        backupRaw("not read whole");
        rawAtRisk_ = false;
    }
    Settings::shared().set(MSSettings::presets, QString::fromUtf8(text));
    Settings::shared().sync();
}

// --- Fields -----------------------------------------------------------------

void MSPresetStore::setPresets(const QList<MSPreset>& presets) { setPresetList(presets); }

void MSPresetStore::setPresetList(const QList<MSPreset>& presets) {
    // Like the setters below, this emits only on a real change and after storing it, so a listener
    // reads the new value.
    if (presets_ == presets) return;
    presets_ = presets;
    emit presetsChanged();
}

void MSPresetStore::setSelectedID(const std::optional<QUuid>& id) {
    if (selectedID_ == id) return;
    selectedID_ = id;
    emit selectedIDChanged();
}

void MSPresetStore::setProgramID(const std::optional<QUuid>& id) {
    if (programID_ == id) return;
    programID_ = id;
    emit programIDChanged();
}

void MSPresetStore::setGliding(bool on) {
    if (gliding_ == on) return;
    gliding_ = on;
    emit glidingChanged();
}

bool MSPresetStore::multiSourceOnProgram(const MixerFace& m) {
    const QList<JV> pgm = m.val(Id::pgmIndex);
    // An empty value, with no program source known, counts as not on program.
    return !pgm.isEmpty() && pgm.first().asInt() == multiSource;
}

void MSPresetStore::setPreviewID(const std::optional<QUuid>& id) {
    if (previewID_ == id) return;
    previewID_ = id;
    emit previewIDChanged();
}

// Returns a copy, so later changes to the list do not reach the caller. No id and an unknown id
// both give none.
std::optional<MSPreset> MSPresetStore::preset(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    for (const MSPreset& p : presets_)
        if (p.id == *id) return p;
    return std::nullopt;
}

// --- Layouts ----------------------------------------------------------------

QStringList MSPresetStore::ids(const QList<ParamGroup>& groups) {
    QStringList out;
    for (const ParamGroup& g : groups)
        for (const Param& p : g.params) out << p.id;
    return out;
}

std::pair<QString, std::optional<int>> MSPresetStore::splitKey(const QString& key) {
    const QStringList pieces = key.split(u'#', Qt::SkipEmptyParts);
    // "a#2" gives "a" with index 2. A key without #, with more than two pieces or with a suffix
    // that is no number, such as "a#b", comes back whole and without an index.
    if (pieces.size() == 2)
        if (const auto index = decimalIndex(pieces[1])) return {pieces[0], index};
    return {key, std::nullopt};
}

MSPreset::Values MSPresetStore::capture(MixerFace& m) {
    // Held until the function returns, so every `val` below reads the mixer's state and not an
    // open draft. A mixer without a buffer gives null, which `Pause` accepts.
    const MSEditBuffer::Pause past(MSEditBuffer::find(m));
    MSPreset::Values out;
    auto take = [&](const QString& id, std::optional<int> index) {
        const QList<JV> v = m.val(id, index);
        // Values the mixer does not have are left out, so a later `apply` does not write empty
        // lists for them.
        if (!v.isEmpty()) out.insert(MixerFace::key(id, index), v);
    };
    for (const QString& id : ids(Catalog::multiSourceBackground())) take(id, std::nullopt);
    const QStringList colour = ids(Catalog::colorBack());
    for (int c = 0; c < 2; ++c)
        for (const QString& id : colour) take(id, c);
    const QStringList window = ids(Catalog::multiSourceWindow());
    QList<int> windows = m.indices(Scope::window);
    std::sort(windows.begin(), windows.end());
    for (int w : windows)
        for (const QString& id : window) take(id, w);
    return out;
}

void MSPresetStore::apply(const MSPreset::Values& layout, MixerFace& m) {
    // Without the pause an open buffer would take these writes into its draft, and each of them
    // would emit `edited`, which feeds the undo stack.
    const MSEditBuffer::Pause past(MSEditBuffer::find(m));
    QStringList keys = layout.keys();
    std::sort(keys.begin(), keys.end());  // UTF-16 code-unit order: byte order for ASCII keys
    for (const QString& key : keys) {
        const auto [id, index] = splitKey(key);
        m.set(id, index, layout.value(key), false);
    }
}

// --- Presets card -----------------------------------------------------------

void MSPresetStore::add(const QString& name, MixerFace& m) {
    QString n = trimSpaces(name);
    // With three presets in the list an empty name becomes "Preset 4". Names may repeat, since
    // presets are told apart by id.
    if (n.isEmpty()) n = QStringLiteral("Preset ") + QString::number(presets_.size() + 1);
    MSPreset p{QUuid::createUuid(), n, capture(m)};
    presets_.append(p);
    emit presetsChanged();
    // Follows the append, so that a listener to the selection finds the new preset in the list.
    setSelectedID(p.id);
    persist();
}

void MSPresetStore::rename(const MSPreset& preset, const QString& name) {
    for (MSPreset& p : presets_) {
        if (p == preset) {
            if (p.name != name) {
                p.name = name;
                emit presetsChanged();
            }
            // A preset that is not found in the list changes nothing and causes no save.
            persist();
            return;
        }
    }
}

void MSPresetStore::remove(const MSPreset& preset) {
    const qsizetype removed = presets_.removeIf([&](const MSPreset& p) { return p == preset; });
    if (removed) emit presetsChanged();
    // Runs after the removal, so the new selection comes from the presets that remain, or is none
    // when the last one has gone.
    if (selectedID_ == preset.id)
        setSelectedID(presets_.isEmpty() ? std::nullopt : std::optional<QUuid>(presets_.first().id));
    if (programID_ == preset.id) setProgramID(std::nullopt);
    if (previewID_ == preset.id) setPreviewID(std::nullopt);
    persist();
}

void MSPresetStore::clearUndo() {
    if (undoStack_.isEmpty()) return;
    undoStack_.clear();
    emit undoDepthChanged();
}

void MSPresetStore::edit(const std::optional<MSPreset>& preset, MixerFace& m) {
    clearUndo();
    setSelectedID(preset ? std::optional<QUuid>(preset->id) : std::nullopt);
    MSEditBuffer& buffer = MSEditBuffer::of(m);
    // Without a connected mixer the preset is still selected, but the buffer is closed and nothing
    // can be edited.
    if (!preset || m.link().kind() != LinkState::Kind::connected) {
        buffer.setDraft(std::nullopt);
        return;
    }
    const bool onProgram = multiSourceOnProgram(m);
    // With MultiSource on program, edits stay in the buffer and viewers do not see them. Otherwise
    // they go to the switcher as they are made, and the preset itself is applied below.
    buffer.setLive(!onProgram);
    // Ends the watch of the previous edit; a second connection would call `pushUndo` twice for
    // each write.
    disconnect(editWatch_);
    editWatch_ = connect(&buffer, &MSEditBuffer::edited, this, [this, b = &buffer] { pushUndo(*b); });
    if (!onProgram) apply(preset->values, m);
    // The mixer's values fill in the keys the preset lacks, and the preset's own then win: with
    // size 40 on the mixer and 60 in the preset, the draft holds 60.
    MSPreset::Values values = capture(m);
    for (auto it = preset->values.cbegin(); it != preset->values.cend(); ++it) values.insert(it.key(), it.value());
    buffer.setDraft(values);
}

void MSPresetStore::close(MixerFace& m) {
    // Uses `find` and not `of`, so closing does not create a buffer on a mixer that has none.
    if (MSEditBuffer* buffer = MSEditBuffer::find(m)) buffer->setDraft(std::nullopt);
    disconnect(editWatch_);
    editWatch_ = {};
}

void MSPresetStore::pushUndo(const MSEditBuffer& buffer) {
    // The buffer emits `edited` for writes while it is closed too, and then there is no draft to
    // keep.
    if (!buffer.draft()) return;
    const qint64 t = now();
    // Gathers quick successive writes into one undo step. `edited` comes before the value is
    // stored, so the snapshot kept is the one from before the first write; later ones up to and
    // including `undoSpacingMs` after it are skipped.
    if (lastPush_ && t - *lastPush_ <= undoSpacingMs) return;
    lastPush_ = t;
    const qsizetype before = undoStack_.size();
    undoStack_.append(*buffer.draft());
    while (undoStack_.size() > undoLimit) undoStack_.removeFirst();
    // Once the stack is full, each new snapshot pushes out the oldest; the depth stays the same
    // and no signal is sent.
    if (undoStack_.size() != before) emit undoDepthChanged();
}

void MSPresetStore::undo(MixerFace& m) {
    if (undoStack_.isEmpty()) return;
    const MSPreset::Values snapshot = undoStack_.takeLast();
    emit undoDepthChanged();
    MSEditBuffer& buffer = MSEditBuffer::of(m);
    // `setDraft` does not go through `write`, so no `edited` is emitted and the undo does not
    // record itself.
    buffer.setDraft(snapshot);
    // A live buffer has already sent the undone edits to the switcher, so the snapshot has to
    // follow them there.
    if (buffer.live()) apply(snapshot, m);
}

bool MSPresetStore::isDirty(const MixerFace& m) const {
    const MSEditBuffer* buffer = MSEditBuffer::find(m);
    if (!buffer || !buffer->draft()) return false;
    // With no selection, or when the selected preset has left the list, there is nothing to
    // compare with and the draft counts as unchanged.
    const auto p = preset(selectedID_);
    return p && *buffer->draft() != p->values;
}

bool MSPresetStore::isOnAir(const MSPreset& preset, const MixerFace& m) const {
    // Both parts are needed: `programID_` can still name a preset while another source is on
    // program.
    return multiSourceOnProgram(m) && programID_ == preset.id;
}

void MSPresetStore::save(MixerFace& m) {
    const MSEditBuffer* buffer = MSEditBuffer::find(m);
    // Needs an open draft and a selection; otherwise nothing is stored and the undo stack stays.
    if (!buffer || !buffer->draft() || !selectedID_) return;
    const MSPreset::Values& draft = *buffer->draft();
    for (MSPreset& p : presets_) {
        if (p.id != *selectedID_) continue;
        if (p.values != draft) {
            p.values = draft;
            emit presetsChanged();
        }
        // Stores the list even when the draft equals the preset; the kept texts make that cheap.
        persist();
        clearUndo();
        // An edit begun with MultiSource on program is not live, so the switcher can still show
        // the old values of the preset just saved; its id is noted for that reason.
        if (programID_ == p.id && multiSourceOnProgram(m)) stale_.insert(p.id);
        return;
    }
}
