/*
 * Turns one snapshot of inputs, presets and setting texts into the cells a key grid draws. The
 * constructor gives every key a place, inputs first and presets after them, and the later steps
 * work with places instead of strings. `cells` runs through `orderedPlaces`, `shownPlaces` and
 * `cellAt`, so a key's digit follows from its position after hiding. The setting writers only
 * return text; the snapshot stays as it was, and a new model is needed to see their effect.
 */
#include "switcher/BusKeyModel.h"

#include <algorithm>
#include <limits>

#include "connection/NameBook.h"

namespace {

// Every preset key picks this same source, so the source alone cannot tell which preset is lit;
// `cellAt` also compares preset ids.
constexpr int kMultiSource = 5001;
const QString kNext = QStringLiteral("Nächstes");

// Decimal digits with an optional leading minus that fit an int.
std::optional<int> decimal(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    const bool negative = text[0] == u'-';
    if (negative) ++i;
    if (i >= text.size()) return std::nullopt;
    qint64 n = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c - u'0');
        // Checked after each digit, so `n` cannot overflow. The limit is one above the largest int
        // to let the digits of "-2147483648" through; the range check below still refuses
        // "2147483648" without the minus.
        if (n > qint64(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) n = -n;
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return int(n);
}

}  // namespace

BusKeyModel::BusKeyModel(Input in, std::function<QString(int)> displayName)
    : in_(std::move(in)), name_(std::move(displayName)) {
    if (!name_) name_ = [](int id) { return NameBook::displayName(id); };
    const qsizetype total = in_.inputs.size() + in_.presets.size();
    all_.reserve(total);
    info_.reserve(size_t(total));
    // `all_` and `info_` grow together, so one place indexes both.
    auto add = [this](QString key, KeyInfo info) {
        all_.append(std::move(key));
        info_.push_back(info);
    };
    // Inputs must come first: `placeOf` takes an index in `inputs` as the place itself and looks
    // for presets only behind them.
    for (int id : in_.inputs) add(inputKey(id), KeyInfo{id, -1, id >= 1 && id <= 8});
    for (qsizetype i = 0; i < in_.presets.size(); ++i) add(presetKey(in_.presets[i].id), KeyInfo{0, int(i), false});
}

// --- Key strings ----------------------------------------------------------------

QString BusKeyModel::inputKey(int source) {
    QString s;
    // "s" and the 11 characters of "-2147483648" make 12, the longest input key.
    s.reserve(12);
    s.append(u's');
    Wire::appendDecimal(s, source);
    return s;
}

QString BusKeyModel::presetKey(const QUuid& id) {
    // `toString` gives lower case, while `placeOf` compares spelling exactly, so keys for the
    // settings and drags have to be built here.
    return QStringLiteral("p") + id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<int> BusKeyModel::inputSource(QStringView key) {
    if (!key.startsWith(u's')) return std::nullopt;
    return decimal(key.mid(1));
}

std::optional<QUuid> BusKeyModel::presetId(QStringView key) {
    if (!key.startsWith(u'p')) return std::nullopt;
    const QUuid id = QUuid::fromString(key.mid(1));
    if (id.isNull()) return std::nullopt;
    return id;
}

bool BusKeyModel::isFixed(QStringView key) {
    // Judges the number alone, not whether the input exists; "s01" counts as fixed too.
    const std::optional<int> n = inputSource(key);
    return n && *n >= 1 && *n <= 8;
}

// Pieces are not trimmed: in "s9, s10" the second piece starts with a space and names no key.
QStringList BusKeyModel::splitList(const QString& raw) { return raw.split(u',', Qt::SkipEmptyParts); }

QString BusKeyModel::joinSorted(const QSet<QString>& keys) {
    QStringList list(keys.cbegin(), keys.cend());
    // A set has no stable order; sorting gives equal sets the same text. The order is that of
    // text, so "s10" stands before "s9".
    std::sort(list.begin(), list.end());
    return list.join(u',');
}

// --- Derived lists --------------------------------------------------------------

std::vector<int> BusKeyModel::orderedPlaces() const {
    // Fixed keys come first, then the movable keys the setting names, then the remaining ones in
    // their own order. With inputs 1, 2, 9, 10 and the setting "s10,s1", the result is s1, s2,
    // s10, s9: "s1" is skipped as fixed, and s9, which is not named, goes to the end.
    const int n = int(all_.size());
    std::vector<int> out;
    out.reserve(size_t(n));
    std::vector<char> placed(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        if (info_[size_t(i)].fixed) out.push_back(i);
    if (!in_.orderRaw.isEmpty()) {
        for (const QStringView piece : QStringView(in_.orderRaw).split(u',', Qt::SkipEmptyParts)) {
            const int at = placeOf(piece);
            // Skips pieces that name no present key, fixed keys and repeats, so an outdated
            // setting does no harm to the order.
            if (at < 0 || info_[size_t(at)].fixed || placed[size_t(at)]) continue;
            placed[size_t(at)] = 1;
            out.push_back(at);
        }
    }
    // A key that stands twice in allKeys (two presets with one id) is shown once.
    for (int i = 0; i < n; ++i)
        if (!info_[size_t(i)].fixed && !placed[size_t(i)] && placeOf(all_[i]) == i) out.push_back(i);
    return out;
}

int BusKeyModel::placeOf(QStringView key) const {
    if (key.startsWith(u's')) {
        const std::optional<int> n = inputSource(key);
        if (!n) return -1;
        for (qsizetype i = 0; i < in_.inputs.size(); ++i)
            if (in_.inputs[i] == *n) return all_[i] == key ? int(i) : -1;  // "s01" is no key
        return -1;
    }
    if (key.startsWith(u'p')) {
        for (int i = int(in_.inputs.size()); i < int(all_.size()); ++i)
            if (all_[i] == key) return i;
    }
    return -1;
}

std::vector<char> BusKeyModel::placesNamed(const QString& raw) const {
    std::vector<char> named(size_t(all_.size()), 0);
    if (raw.isEmpty()) return named;
    for (const QStringView piece : QStringView(raw).split(u',', Qt::SkipEmptyParts)) {
        const int at = placeOf(piece);
        if (at >= 0) named[size_t(at)] = 1;
    }
    return named;
}

std::vector<int> BusKeyModel::shownPlaces() const {
    std::vector<int> out = orderedPlaces();
    if (in_.hiddenRaw.isEmpty()) return out;
    const std::vector<char> h = placesNamed(in_.hiddenRaw);
    // `remove_if` keeps the order of what remains. Fixed keys are hidden like any other.
    out.erase(std::remove_if(out.begin(), out.end(), [&](int i) { return h[size_t(i)] != 0; }), out.end());
    return out;
}

QStringList BusKeyModel::ordered() const {
    QStringList out;
    const std::vector<int> places = orderedPlaces();
    out.reserve(qsizetype(places.size()));
    for (int i : places) out.append(all_[i]);
    return out;
}

QSet<QString> BusKeyModel::hidden() const {
    // Keeps pieces that name no present key. `hide` and `showOne` write them back, so an input
    // that is missing for a while is still hidden when it returns.
    const QStringList pieces = splitList(in_.hiddenRaw);
    return QSet<QString>(pieces.cbegin(), pieces.cend());
}

QStringList BusKeyModel::shown() const {
    QStringList out;
    const std::vector<int> places = shownPlaces();
    out.reserve(qsizetype(places.size()));
    for (int i : places) out.append(all_[i]);
    return out;
}

// --- Setting writers ------------------------------------------------------------

std::optional<QString> BusKeyModel::move(const QString& dragged, const QString& target) const {
    if (dragged == target || isFixed(dragged) || isFixed(target) || placeOf(dragged) < 0) return std::nullopt;
    QStringList list = ordered();
    // Taken out first, so the target's index is that of the shortened list. Moving s9 before s12
    // in s9, s10, s12 leaves s10, s12, finds index 1 and gives s10, s9, s12. A target that is not
    // in the list puts the key at the end.
    list.removeAll(dragged);
    const qsizetype at = list.indexOf(target);
    list.insert(at < 0 ? list.size() : at, dragged);
    return list.join(u',');
}

QString BusKeyModel::hide(const QString& key) const {
    QSet<QString> h = hidden();
    h.insert(key);
    return joinSorted(h);
}

QString BusKeyModel::showOne(const QString& key) const {
    QSet<QString> h = hidden();
    h.remove(key);
    return joinSorted(h);
}

QList<BusKeyModel::RestoreEntry> BusKeyModel::restoreEntries() const {
    const QSet<QString> h = hidden();
    QList<RestoreEntry> out;
    if (h.isEmpty()) return out;
    // Walking the display order gives the entries the grid's sequence and leaves out hidden names
    // that no longer exist.
    for (const QString& k : ordered())
        if (h.contains(k)) out.append({k, title(k)});
    return out;
}

// --- One key --------------------------------------------------------------------

const MSPreset* BusKeyModel::preset(const QString& key) const {
    // An input key has preset index -1 and gives null. The pointer leads into this model's own
    // list, so it must not outlive the model.
    if (const int at = placeOf(key); at >= 0) {
        const int p = info_[size_t(at)].preset;
        return p >= 0 ? &in_.presets[p] : nullptr;
    }
    // A key in another spelling of the same id (lower case, braces).
    const std::optional<QUuid> id = presetId(key);
    if (!id) return nullptr;
    for (const MSPreset& p : in_.presets)
        if (p.id == *id) return &p;
    return nullptr;
}

QString BusKeyModel::title(const QString& key) const {
    if (key.startsWith(u's')) {
        const std::optional<int> n = inputSource(key);
        // Any well-formed input key gets a name, even when the mixer has no such input.
        return n ? name_(*n) : QStringLiteral("?");
    }
    if (const MSPreset* p = preset(key)) return QStringLiteral("MultiSource – ") + p->name;
    return QStringLiteral("?");
}

std::optional<QString> BusKeyModel::digit(int position) const {
    static const QString digits[10] = {
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")};
    if (!in_.hints || position < 0 || position > 9) return std::nullopt;
    // Position 0 gives (0 + 1) % 10 = 1, position 9 gives 10 % 10 = 0, as on a keyboard's digit
    // row.
    return digits[(position + 1) % 10];
}

BusKeyModel::Lighting BusKeyModel::lighting(int source) const {
    // At a fade of 0.25 the active source stands at 0.75 and the incoming one at 0.25. A source on
    // both buses stays at 1, since it would otherwise dim during a mix that does not change it.
    if (in_.active == source) return {true, in_.incoming == source ? 1.0 : 1.0 - in_.fade};
    if (in_.fade > 0 && in_.incoming == source) return {true, in_.fade};
    return {false, 0};
}

BusKeyModel::Cell BusKeyModel::cellAt(int place, int position) const {
    const KeyInfo& info = info_[size_t(place)];
    Cell c;
    c.key = all_[place];
    c.position = position;
    c.movable = !info.fixed;
    if (info.preset < 0) {
        c.kind = Cell::Kind::input;
        c.title = name_(info.source);
        c.hint = digit(position);
        const Lighting l = lighting(info.source);
        c.on = l.on;
        c.level = l.level;
        c.meter = info.source;
        c.source = info.source;
        return c;
    }
    const MSPreset& p = in_.presets[info.preset];
    c.kind = Cell::Kind::preset;
    c.title = p.name;
    const std::optional<QUuid>& rowID = in_.programRow ? in_.programID : in_.previewID;
    // The bus must carry source 5001 and this row's preset must be this one. The fade plays no
    // part: a preset key is fully lit or off.
    c.on = in_.active == kMultiSource && rowID == p.id;
    c.level = 1;
    // Marks, on the preview row only, the preset that waits in preview while program shows a
    // different one through the same source 5001.
    if (!in_.programRow && in_.program == kMultiSource && in_.previewID == p.id && in_.programID != p.id)
        c.hint = kNext;
    // The selected preset shows the edit buffer when there is one, so the thumbnail follows edits;
    // the others show their stored values.
    c.thumb = in_.selectedID == p.id && in_.draft ? *in_.draft : p.values;
    c.source = kMultiSource;
    c.preset = p.id;
    return c;
}

std::vector<BusKeyModel::Cell> BusKeyModel::cells() const {
    const std::vector<int> places = shownPlaces();
    std::vector<Cell> out;
    out.reserve(places.size());
    // The position is counted after hiding: with s2 hidden from s1, s2, s3, the key s3 moves to
    // position 1 and takes the hint "2".
    for (int i = 0; i < int(places.size()); ++i) out.push_back(cellAt(places[size_t(i)], i));
    return out;
}
