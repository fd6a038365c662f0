/*
 * Holds the value logic behind the parameter editors, without any widgets: number ranges and
 * stepping, picker rows, the text draft, and reading or writing one parameter. RowRules::read()
 * takes a parameter's values and options from the mixer, and the picker builders turn such values
 * into rows with a selection. A missing value is kept apart from a real one throughout and appears
 * as a dash.
 */
#include "widgets/ParamModels.h"

#include <algorithm>
#include <cmath>

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/Wire.h"

namespace {
const QString kDash = QStringLiteral("–");
// 2^63: the first double beyond the 64-bit integer range (both ends).
constexpr double kInt64Bound = 9223372036854775808.0;
}  // namespace

// --- Number editor ------------------------------------------------------------

namespace NumberRules {

double roundHalfAway(double x) { return std::isfinite(x) ? std::round(x) : x; }

// Widens the limits so the current value is inside: 120 with limits 0 to 100 gives 0 to 120. The
// top is also at least one step above `lo`, so equal limits of 0 with step 1 give 0 to 1 and never
// an empty range.
Range range(std::optional<double> value, double lo, double hi, double step) {
    const double v = value.value_or(lo);
    return {std::min(v, lo), std::max({v, hi, lo + step})};
}

// Snaps to multiples of the step counted from zero, not from the lower limit. The last rounding to
// thousandths removes binary residue: 0.34 at step 0.1 becomes 3 * 0.1 = 0.30000000000000004, then
// 0.3. A step that is not positive, or a value that is not finite, returns x unchanged.
double snap(double x, double step) {
    if (!(step > 0) || !std::isfinite(x)) return x;
    const double q = x / step;
    if (!std::isfinite(q)) return x;
    const double s = roundHalfAway(q) * step;
    const double m = s * 1000.0;
    if (!std::isfinite(m) || !std::isfinite(s)) return s;
    return roundHalfAway(m) / 1000.0;
}

QString format(double x, double step) {
    if (step >= 1) {
        if (std::isnan(x)) return QStringLiteral("nan");
        if (std::isinf(x)) return x > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
        const double r = roundHalfAway(x);
        // Converting a double outside the 64-bit range is undefined. -2^63 itself fits and 2^63
        // does not, hence the uneven comparison.
        if (r >= -kInt64Bound && r < kInt64Bound) return QString::number(qint64(r));
        return QString::number(r, 'g', 17);
    }
    if (step >= 0.1) return QString::number(x, 'f', 1);
    return QString::number(x, 'f', 2);
}

QString text(std::optional<double> value, double step, const QString& unit) {
    if (!value) return kDash;
    QString t = format(*value, step);
    if (!unit.isEmpty()) t += QLatin1Char(' ') + unit;
    return t;
}

// A missing value starts from `lo`. The second clamp is needed because snapping can leave the
// range: 9 stepped up with limits 0 to 9.6 and step 1 is held at 9.6, snaps to 10 and returns to
// 9.6.
double stepped(std::optional<double> value, double lo, double hi, double step, int direction) {
    const Range r = range(value, lo, hi, step);
    const double v = value.value_or(lo);
    const double moved = std::clamp(v + direction * step, r.lower, r.upper);
    return std::clamp(snap(moved, step), r.lower, r.upper);
}

}  // namespace NumberRules

// --- Menu pickers --------------------------------------------------------------

std::optional<qint64> PickerModel::numberAt(int row) const {
    if (row < 0 || row >= entries.size()) return std::nullopt;
    const PickerEntry& e = entries[row];
    // The dash row carries a placeholder number, which must not pass for a choice.
    if (e.none) return std::nullopt;
    return e.number;
}

std::optional<QString> PickerModel::nameAt(int row) const {
    if (row < 0 || row >= entries.size() || entries[row].none) return std::nullopt;
    return entries[row].name;
}

namespace PickerRules {

PickerModel sources(std::optional<qint64> current, const QList<qint64>& options,
                    const std::function<QString(qint64)>& displayName) {
    QList<qint64> shown = options;
    // A current source outside the options gets its own row at the end: current 7 with options 1
    // and 2 gives rows 1, 2, 7 with row 2 selected.
    if (current && !shown.contains(*current)) shown.append(*current);
    PickerModel m;
    m.entries.reserve(shown.size() + 1);
    if (!current) {
        m.entries.append({kDash, kNoSource, {}, true});
        m.selected = 0;
    }
    for (qint64 id : shown) {
        const QString t = displayName ? displayName(id) : NameBook::displayName(id);
        // With duplicate options the first match stays selected.
        if (current && *current == id && m.selected < 0) m.selected = int(m.entries.size());
        m.entries.append({t, id, {}});
    }
    return m;
}

PickerModel names(const QString& current, const QStringList& options) {
    // Adopts the spelling of the first option that matches regardless of case, so "CAM 1" selects
    // an existing "Cam 1" instead of adding a second row.
    QString selection = current;
    for (const QString& n : options)
        if (n.compare(current, Qt::CaseInsensitive) == 0) {
            selection = n;
            break;
        }
    QStringList shown = options;
    if (!selection.isEmpty() && !shown.contains(selection)) shown.append(selection);
    PickerModel m;
    m.entries.reserve(shown.size() + 1);
    if (selection.isEmpty()) {
        m.entries.append({kDash, 0, {}, true});
        m.selected = 0;
    }
    for (const QString& n : shown) {
        if (!selection.isEmpty() && n == selection && m.selected < 0) m.selected = int(m.entries.size());
        // Only the shown text is translated; the entry keeps the original name for nameAt().
        m.entries.append({L10n::tr(n), 0, n});
    }
    return m;
}

PickerModel indices(std::optional<qint64> current, const QStringList& labels) {
    PickerModel m;
    m.entries.reserve(labels.size() + 1);
    if (!current) {
        m.entries.append({kDash, kNoIndex, {}, true});
        m.selected = 0;
    }
    for (int k = 0; k < labels.size(); ++k) {
        if (current && *current == k) m.selected = int(m.entries.size());
        m.entries.append({L10n::tr(labels[k]), k, {}});
    }
    // An index past the labels still gets a row: 5 with three labels adds "Wert 5" as row 3,
    // carrying the number 5.
    if (current && *current >= labels.size()) {
        m.selected = int(m.entries.size());
        m.entries.append({L10n::trFormat(QStringLiteral("Wert {0}"), {QString::number(*current)}), *current, {}});
    }
    return m;
}

}  // namespace PickerRules

// --- Text field ----------------------------------------------------------------

void TextDraft::setValue(const QString& v) {
    value_ = v;
    // While the field has focus, an incoming value leaves the user's draft alone.
    if (!focused_) draft_ = v;
}

std::optional<QString> TextDraft::submit() {
    if (draft_ == value_) return std::nullopt;
    // Taking over the draft makes a second submit return nothing, so submitting and then leaving
    // the field reports the text once.
    value_ = draft_;
    return draft_;
}

std::optional<QString> TextDraft::leave() {
    focused_ = false;
    return submit();
}

// --- Parameter row -------------------------------------------------------------

namespace RowRules {

// Only the first value counts. An empty answer leaves the value fields at their defaults, while
// the options are still filled in.
RowReading read(const MixerFace& m, const Param& p, std::optional<int> i) {
    RowReading r;
    r.kind = p.kind.which();
    const QList<JV> vals = m.val(p.id, i);
    const std::optional<JV> first = vals.isEmpty() ? std::nullopt : std::optional<JV>(vals.first());
    switch (r.kind) {
        case Kind::Case::number:
            if (first) r.number = first->asDouble();
            break;
        case Kind::Case::source:
            if (first) r.integer = first->asInt();
            r.sourceOptions = Wire::ints(m.val(p.kind.list(), std::nullopt));
            break;
        case Kind::Case::sourceScoped:
            if (first) r.integer = first->asInt();
            // Here the option list is read at the row's own index, unlike the plain source case,
            // which reads it at none.
            r.sourceOptions = Wire::ints(m.val(p.kind.list(), i));
            break;
        case Kind::Case::names:
            if (first) r.text = first->asString();
            r.nameOptions = p.kind.options();
            break;
        case Kind::Case::index:
            if (first) r.integer = first->asInt();
            r.labels = p.kind.options();
            break;
        case Kind::Case::deviceNames:
            if (first) r.text = first->asString();
            r.nameOptions = Wire::strings(m.val(p.kind.list(), std::nullopt));
            break;
        case Kind::Case::text:
            if (first) r.text = first->asString();
            break;
        case Kind::Case::toggle:
            // A missing value reads as off.
            r.on = first && first->asBool();
            break;
    }
    return r;
}

void write(MixerFace& m, const Param& p, std::optional<int> i, const JV& value, bool live) {
    m.set(p.id, i, {value}, live);
}

}  // namespace RowRules
