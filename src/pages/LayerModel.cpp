/*
 * Turns mixer values into plain answers for the layers page: the stack order, titles, states, fill
 * sources and overview geometry. The functions hold no state; they look values up by parameter id
 * and index on the MixerFace passed in, and a missing value becomes false, empty or 0. The stack
 * is the base for the rest: the selection is checked against it and the slabs are made from it.
 * Group lookup leads to the fill parameter, which in turn gives the current source and the choices
 * for it.
 */
#include "pages/LayerModel.h"

#include <QHashFunctions>

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "connection/Wire.h"

namespace {
bool isKey(const LayerRef& l) { return l.kind == LayerRef::Kind::key; }

// An absent value becomes a default JV, so callers can convert the result without testing for an
// empty list.
JV first(const MixerFace& m, const QString& id, int index) {
    const QList<JV> v = m.val(id, index);
    return v.isEmpty() ? JV() : v.first();
}

bool firstBool(const MixerFace& m, const QString& id, int index) {
    const QList<JV> v = m.val(id, index);
    return !v.isEmpty() && v.first().asBool();
}
}  // namespace

QString LayerRef::identity() const {
    return (isKey(*this) ? QStringLiteral("key") : QStringLiteral("dsk")) + QString::number(index);
}

QString LayerRef::onAirId() const { return isKey(*this) ? Id::keyOnAir : Id::dskOnAir; }

QString LayerRef::tieId() const { return isKey(*this) ? Id::keyEnable : Id::dskEnable; }

// Mixes in both fields that equality compares, so equal refs hash alike and key 0 stays distinct
// from DSK 0.
size_t qHash(const LayerRef& ref, size_t seed) { return qHashMulti(seed, int(ref.kind), ref.index); }

namespace LayerRules {

// Both lists are walked backwards: keys {0, 1} and dsks {0, 1} give dsk1, dsk0, key1, key0.
QList<LayerRef> stack(const QList<int>& keys, const QList<int>& dsks) {
    QList<LayerRef> out;
    out.reserve(keys.size() + dsks.size());
    for (auto it = dsks.crbegin(); it != dsks.crend(); ++it) out.append({LayerRef::Kind::dsk, *it});
    for (auto it = keys.crbegin(); it != keys.crend(); ++it) out.append({LayerRef::Kind::key, *it});
    return out;
}

QList<LayerRef> stack(const MixerFace& m) { return stack(m.indices(Scope::key), m.indices(Scope::dsk)); }

std::optional<LayerRef> effective(const std::optional<LayerRef>& chosen, const QList<LayerRef>& stack) {
    if (chosen && stack.contains(*chosen)) return chosen;
    if (stack.isEmpty()) return std::nullopt;
    return stack.first();
}

bool onAir(const MixerFace& m, const LayerRef& layer) { return firstBool(m, layer.onAirId(), layer.index); }

bool tie(const MixerFace& m, const LayerRef& layer) { return firstBool(m, layer.tieId(), layer.index); }

// On air wins over TIE: a layer with both reads as 2.
int state(const MixerFace& m, const LayerRef& layer) {
    if (onAir(m, layer)) return 2;
    return tie(m, layer) ? 1 : 0;
}

QString type(const MixerFace& m, const LayerRef& layer) {
    // Keys and DSKs both count from 0, so without this test DSK 0 would read the type of key 0.
    if (!isKey(layer)) return {};
    const QList<JV> v = m.val(Id::keyType, layer.index);
    return v.isEmpty() ? QString() : v.first().asString();
}

QString title(const LayerRef& layer, const QString& type) {
    // Titles count from 1: index 1 with an empty type gives "Key 2 – Luma".
    const QString n = QString::number(layer.index + 1);
    if (isKey(layer)) return L10n::trFormat("Key {0} – {1}", {n, type.isEmpty() ? QStringLiteral("Luma") : type});
    // The two DSK words are names of the layer's use, shown as they stand.
    const QString use = layer.index == 0 ? QStringLiteral("Logo / Grafik") : QStringLiteral("Bauchbinde");
    return L10n::trFormat("DSK {0} – {1}", {n, use});
}

QString slabLabel(const LayerRef& layer) {
    return L10n::trFormat(isKey(layer) ? "Key {0}" : "DSK {0}", {QString::number(layer.index + 1)});
}

// Returns a reference into the catalog, not a copy. LayerDetail compares its address to tell
// whether the table changed, so returning by value would break that check.
const QList<ParamGroup>& groups(const LayerRef& layer, const QString& type) {
    return isKey(layer) ? Catalog::keyGroups(type) : Catalog::dsk();
}

std::optional<Param> fill(const QList<ParamGroup>& groups) {
    if (groups.isEmpty() || groups.first().params.isEmpty()) return std::nullopt;
    return groups.first().params.first();
}

std::optional<qint64> fillSource(const MixerFace& m, const LayerRef& layer, const Param& fill) {
    return first(m, fill.id, layer.index).asInt();
}

QList<qint64> sourceOptions(const MixerFace& m, const Param& fill) {
    // The list is read without an index, so every layer with this fill gets the same choices.
    QList<qint64> ids = Wire::ints(m.val(fill.kind.list(), std::nullopt));
    if (!ids.isEmpty()) return ids;
    for (int id : m.rawInputs()) ids.append(id);
    return ids;
}

qint64 programSource(const MixerFace& m) {
    const QList<JV> v = m.val(Id::pgmIndex);
    // Two fallbacks lead to 0: no value at all, and a value that does not read as an integer.
    return v.isEmpty() ? 0 : v.first().asInt().value_or(0);
}

QList<Slab> slabs(const MixerFace& m) {
    QList<Slab> out;
    for (const LayerRef& l : stack(m)) out.append({slabLabel(l), state(m, l), isKey(l) ? Tint::key : Tint::dsk});
    out.append({L10n::tr("Program"), 2, Tint::program});
    return out;
}

QList<Mark> pictureMarks(const MixerFace& m, const QSizeF& size) {
    const double w = size.width(), h = size.height();
    QList<Mark> out;
    for (int n : m.indices(Scope::key)) {
        const int s = state(m, {LayerRef::Kind::key, n});
        if (s == 0) continue;
        // Places are fractions of the picture, with the column taken from n % 3. At 1600 x 900,
        // key index 1 lands at x 576, y 162 and measures 448 x 252; index 4 gets the same
        // rectangle.
        const QRectF r(w * (0.06 + 0.3 * (n % 3)), 0.18 * h, 0.28 * w, 0.28 * h);
        out.append({r, s, Tint::key, QStringLiteral("K") + QString::number(n + 1)});
    }
    // Tests for the index itself rather than the list's length, so each DSK keeps its own fixed
    // place.
    const QList<int> dsks = m.indices(Scope::dsk);
    if (dsks.contains(0))
        out.append({QRectF(0.8 * w, 0.05 * h, 0.16 * w, 0.16 * h), state(m, {LayerRef::Kind::dsk, 0}), Tint::dsk,
                    QStringLiteral("D1")});
    if (dsks.contains(1))
        out.append({QRectF(0.06 * w, 0.76 * h, 0.6 * w, 0.16 * h), state(m, {LayerRef::Kind::dsk, 1}), Tint::dsk,
                    L10n::tr("D2 Bauchbinde")});
    return out;
}

double markFillOpacity(int state) {
    switch (state) {
        case 2:
            return 0.9;
        case 1:
            return 0.12;
        default:
            return 0.05;
    }
}

}  // namespace LayerRules
