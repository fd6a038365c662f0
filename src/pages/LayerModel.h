#pragma once
// The rules of the layers page, without a screen: which layers lie over the
// program picture and in which order, their numbers, the effective selection,
// row titles, the fill parameter and its source choices, each layer's state,
// and where the overview draws its slabs and its marks on the picture.
//
// Everything is read from the Mixer on every call; nothing here keeps
// switcher state.

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

#include "connection/Catalog.h"

class MixerFace;

// One compositing layer: an upstream key or a downstream key (DSK).
struct LayerRef {
    enum class Kind { key, dsk };
    Kind kind = Kind::key;
    int index = 0;  // 0-based, as the switcher counts

    // "key0", "dsk1" ...
    QString identity() const;
    // The on-air and TIE parameter ids of the kind.
    QString onAirId() const;
    QString tieId() const;
    friend bool operator==(const LayerRef&, const LayerRef&) = default;
};
size_t qHash(const LayerRef& ref, size_t seed = 0);

namespace LayerRules {

// Top to bottom: the DSKs from the last index to the first, then the keys
// from the last to the first (the first key lies right over the background).
QList<LayerRef> stack(const QList<int>& keys, const QList<int>& dsks);
QList<LayerRef> stack(const MixerFace& m);
// The chosen layer while it is in the stack, else the top one, else none.
// The fallback is the caller's to show, never to keep.
std::optional<LayerRef> effective(const std::optional<LayerRef>& chosen, const QList<LayerRef>& stack);
// The badge number of the row at `position` (0 at the top) of `count` rows.
inline int number(int position, int count) { return count - position; }

// "keyOnAir"/"dskOnAir" and "keyEnable"/"dskEnable" as booleans (absent: false).
bool onAir(const MixerFace& m, const LayerRef& layer);
bool tie(const MixerFace& m, const LayerRef& layer);
// 2 on air, else 1 armed (TIE), else 0.
int state(const MixerFace& m, const LayerRef& layer);
// The key's "keyType" as text; always empty for a DSK.
QString type(const MixerFace& m, const LayerRef& layer);

// The row title, translated: "Key {0} – {1}" with the type ("Luma" when
// empty), or "DSK {0} – {1}" with "Logo / Grafik" for the first DSK and
// "Bauchbinde" for every other one; those two words stay untranslated.
QString title(const LayerRef& layer, const QString& type);
// The slab label of the overview, translated: "Key {0}" / "DSK {0}".
QString slabLabel(const LayerRef& layer);

// The catalog groups the layer's detail shows.
const QList<ParamGroup>& groups(const LayerRef& layer, const QString& type);
// The fill: the first parameter of the first group, if any.
std::optional<Param> fill(const QList<ParamGroup>& groups);
// The fill's current source id (its first value read as an integer).
std::optional<qint64> fillSource(const MixerFace& m, const LayerRef& layer, const Param& fill);
// The fill picker's choices: the ids of its list parameter, or the raw
// inputs when the list gives none.
QList<qint64> sourceOptions(const MixerFace& m, const Param& fill);
// The program source: "pgmIndex" as an integer, 0 when absent or unreadable.
qint64 programSource(const MixerFace& m);

// --- The overview ----------------------------------------------------------------

enum class Tint { key, dsk, program };  // orange, red, red (program is red on every screen)

struct Slab {
    QString label;  // translated
    int state = 0;
    Tint tint = Tint::key;
    bool operator==(const Slab&) const = default;
};
// The slabs of the stack, top to bottom, ending in the program slab (state 2).
QList<Slab> slabs(const MixerFace& m);

struct Mark {
    QRectF rect;    // in the picture's coordinates, top-left based
    int state = 0;  // 0, 1 or 2
    Tint tint = Tint::key;
    QString label;  // "K1", "D1", translated "D2 Bauchbinde"
    bool operator==(const Mark&) const = default;
};
// The marks on a picture of `size`, bottom to top: every key that is armed
// or on air (three places, reused from the fourth key on), then the first
// and second DSK whatever their state.
QList<Mark> pictureMarks(const MixerFace& m, const QSizeF& size);

// Fill opacity of a mark by state (0.05, 0.12, 0.9).
double markFillOpacity(int state);

}  // namespace LayerRules
