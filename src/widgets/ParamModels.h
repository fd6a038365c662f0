#pragma once
// The rules behind the parameter editors, without a screen: the number
// editor's range, snapping, text and stepper; the entry lists of the three
// menu pickers; the text field's commit state; the parameter row's reading
// and writing by kind. The rules of the pages themselves are in
// pages/PageRules.h.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <optional>

#include "connection/Catalog.h"
#include "connection/Json.h"

class MixerFace;

// --- Number editor ------------------------------------------------------------

namespace NumberRules {

struct Range {
    double lower = 0, upper = 0;
    bool operator==(const Range&) const = default;
};

// Halves away from zero; a value that is not finite is returned unchanged.
double roundHalfAway(double x);
// lower = min(v, lo), upper = max(v, hi, lo + step); v is `value` or lo.
Range range(std::optional<double> value, double lo, double hi, double step);
// The nearest multiple of step (halves away from zero), then to 3 decimals;
// unchanged for a step of 0 or less or a value without a finite result.
double snap(double x, double step);
// The value's text by step: whole number, one or two decimals. Never fails:
// a value that is not finite or beyond the 64-bit range is written as a
// plain decimal without an integer conversion.
QString format(double x, double step);
// "–" for no value, else format(value) and the unit after one blank.
QString text(std::optional<double> value, double step, const QString& unit);
// One stepper move (direction +1 or -1) from v: clamp into the range, snap,
// clamp again so a bound that is no multiple of the step is never passed.
double stepped(std::optional<double> value, double lo, double hi, double step, int direction);

}  // namespace NumberRules

// --- Menu pickers --------------------------------------------------------------

// One menu entry: the shown text and the value it stands for.
struct PickerEntry {
    QString text;
    qint64 number = 0;  // source id or position
    QString name;       // the untranslated name of a name entry
    bool none = false;  // the "–" entry: choosing it sends nothing
    bool operator==(const PickerEntry&) const = default;
};

struct PickerModel {
    QList<PickerEntry> entries;
    int selected = -1;  // row in entries; -1: nothing selected
    // The value an entry sends, or none for the "–" entry.
    std::optional<qint64> numberAt(int row) const;
    std::optional<QString> nameAt(int row) const;
    // Same entries (texts and values): a menu whose list did not change is left alone.
    bool sameEntries(const PickerModel& o) const { return entries == o.entries; }
};

namespace PickerRules {
inline constexpr qint64 kNoSource = std::numeric_limits<qint64>::min();
inline constexpr qint64 kNoIndex = -1;

// Source ids shown by their display names; the current id is added when
// missing; "–" first when there is no current id.
PickerModel sources(std::optional<qint64> current, const QList<qint64>& options,
                    const std::function<QString(qint64)>& displayName = {});
// Names shown translated; the case-insensitive match is selected.
PickerModel names(const QString& current, const QStringList& options);
// Labels by position; "Wert {0}" for a position beyond the labels.
PickerModel indices(std::optional<qint64> current, const QStringList& labels);
}  // namespace PickerRules

// --- Text field ----------------------------------------------------------------

// The draft of a text field and when it commits. Every way out of editing
// (Return, focus loss, the field hidden or destroyed) goes through leave()
// or submit(); each commits a draft that differs from the value, once.
class TextDraft {
public:
    explicit TextDraft(QString value = {}) : value_(std::move(value)), draft_(value_) {}

    const QString& draft() const { return draft_; }
    const QString& value() const { return value_; }
    bool focused() const { return focused_; }

    // The switcher's value; overwrites the draft only while not focused.
    void setValue(const QString& v);
    void edit(const QString& text) { draft_ = text; }
    void focusIn() { focused_ = true; }
    // Return: the text to commit, if any. The value is taken as the draft so
    // a later focus loss does not send it again.
    std::optional<QString> submit();
    // Focus loss, hide or destroy: as submit, and the field is no longer focused.
    std::optional<QString> leave();

private:
    QString value_;
    QString draft_;
    bool focused_ = false;
};

// --- Parameter row -------------------------------------------------------------

// What a row shows for one parameter at one index, read from the Mixer.
struct RowReading {
    Kind::Case kind = Kind::Case::toggle;
    std::optional<double> number;   // number
    std::optional<qint64> integer;  // source, sourceScoped, index
    QString text;                   // names, deviceNames, text
    bool on = false;                // toggle
    QList<qint64> sourceOptions;    // source, sourceScoped
    QStringList nameOptions;        // names, deviceNames
    QStringList labels;             // index
};

namespace RowRules {
RowReading read(const MixerFace& m, const Param& p, std::optional<int> i);
// The one write of a row: MixerFace::set(p.id, i, [value], live).
void write(MixerFace& m, const Param& p, std::optional<int> i, const JV& value, bool live = false);
inline JV number(double x) { return JV(x); }
inline JV id(qint64 x) { return JV(double(x)); }
inline JV toggle(bool on) { return JV(on ? 1.0 : 0.0); }
}  // namespace RowRules
