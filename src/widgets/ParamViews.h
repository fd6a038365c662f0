#pragma once
// The editors of switcher parameters and the row that shows one catalog
// parameter with the editor its kind selects.
//
// Every editor has the same small contract: a refresh call that shows a value
// (never sending anything) and a callback that reports the operator's change.
// Only operator actions call back: programmatic updates run under signal
// blockers, and the editors listen to `activated`, `sliderMoved`,
// `actionTriggered` and `clicked`, never to value-changed signals.
//
// A refresh never surprises the operator: it does not move a slider that is
// held, does not rewrite a field being edited, and leaves a menu whose entries
// did not change alone (its open popup too). Sliders and menus ignore the
// mouse wheel (WheelGuard; the pickers ignore it themselves): a wheel over
// them scrolls the page.

#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/Buttons.h"
#include "widgets/ParamModels.h"

class QLabel;
class QSlider;
class QToolButton;
class Mixer;
class MixerBinding;
class Segments;

// --- NumberEditor ----------------------------------------------------------------

// Slider over the (widened) range, the value text in fixed-width digits and a
// small stepper. The slider sends live while dragged and the final value once
// more, not live, on release; every other operator move of the slider (a click
// on its track, a key while focused) sends once, not live. The stepper sends
// not live and never beyond the range.
class NumberEditor : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(double value, bool live)>;
    static constexpr int resolution = 10000;  // slider positions over the range

    NumberEditor(double lo, double hi, double step, const QString& unit, Change change, QWidget* parent = nullptr);

    // Shows a value (none: "–", the slider at lo). Does not move a held slider.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return value_; }
    void setChange(Change change) { change_ = std::move(change); }
    // The range the slider covers now.
    NumberRules::Range range() const { return range_; }

    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return text_; }
    QToolButton* stepUp() const { return up_; }
    QToolButton* stepDown() const { return down_; }

    // The value a slider position stands for (unsnapped) and back.
    double valueAt(int position) const;
    int positionOf(double value) const;

private:
    void display(std::optional<double> value);
    void operatorMove(bool live);
    void stepBy(int direction);

    double lo_, hi_, step_;
    QString unit_;
    Change change_;
    std::optional<double> value_;
    NumberRules::Range range_;
    QSlider* slider_ = nullptr;
    QLabel* text_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

// --- Menu pickers ------------------------------------------------------------------

class PickerItems;

// A menu of picker entries; the common part of the three pickers.
//
// Its width follows its entries (as QComboBox::AdjustToContents), but the
// menu's popup and its list view are made only when they are first needed
// (opened, or reached by typing or by assistive technology): a page of many
// pickers makes none of them. QComboBox would make the popup at once for
// that policy; the picker measures its entries itself, the way QComboBox
// does, and gives QComboBox the policy when the popup opens. The menu's
// items are the texts of its PickerModel, read where the picker keeps them
// (no item objects of their own).
class PickerBox : public QComboBox {
    Q_OBJECT
public:
    explicit PickerBox(QWidget* parent = nullptr);
    // Shows the entries; the same entries only move the selection (under a
    // blocker), and not at all when it did not change.
    void setModel(const PickerModel& model);
    const PickerModel& pickerModel() const { return model_; }
    // The operator chose `row`: what the subclasses turn into their pick.
    virtual void choose(int row) = 0;

    // How the size follows the entries: AdjustToContents (the default) or
    // AdjustToMinimumContentsLengthWithIcon (for a picker of fixed width: no
    // entry is measured). Use this, not setSizeAdjustPolicy, which makes the popup.
    void setSizeRule(SizeAdjustPolicy rule);
    SizeAdjustPolicy sizeRule() const { return rule_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;

protected:
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QSize measured(bool minimum) const;

    PickerModel model_;
    PickerItems* items_ = nullptr;
    SizeAdjustPolicy rule_ = AdjustToContents;
    mutable QSize minimumWithIcon_;
};

// Source ids by their display names; "–" while there is no current id.
class SourcePicker : public PickerBox {
    Q_OBJECT
public:
    using Pick = std::function<void(qint64 id)>;
    SourcePicker(std::optional<qint64> current, const QList<qint64>& options, Pick pick, QWidget* parent = nullptr);
    void setState(std::optional<qint64> current, const QList<qint64>& options);
    void choose(int row) override;

private:
    Pick pick_;
    // What the shown texts were made of: while the options, the operator's
    // names and the language stay, a new current source among the options
    // only moves the selection.
    QList<qint64> options_;
    QHash<qint64, QString> names_;
    int lang_ = -1;
    bool plain_ = false;  // the entries are the options, one for one
};

// Names shown translated, sent as spelled in the list.
class NamePicker : public PickerBox {
    Q_OBJECT
public:
    using Pick = std::function<void(const QString& name)>;
    NamePicker(const QString& current, const QStringList& options, Pick pick, QWidget* parent = nullptr);
    void setState(const QString& current, const QStringList& options);
    void choose(int row) override;

private:
    Pick pick_;
};

// Labels by position; "Wert {0}" for a position beyond them.
class IndexPicker : public PickerBox {
    Q_OBJECT
public:
    using Pick = std::function<void(int position)>;
    IndexPicker(std::optional<qint64> current, const QStringList& labels, Pick pick, QWidget* parent = nullptr);
    void setState(std::optional<qint64> current, const QStringList& labels);
    void choose(int row) override;

private:
    Pick pick_;
};

// The index picker drawn as segments (the audio channel's mode); the "–"
// entry shows as no segment chosen.
class SegmentedIndexPicker : public QWidget {
    Q_OBJECT
public:
    using Pick = std::function<void(int position)>;
    SegmentedIndexPicker(std::optional<qint64> current, const QStringList& labels, Pick pick,
                         QWidget* parent = nullptr);
    void setState(std::optional<qint64> current, const QStringList& labels);
    void setPick(Pick pick) { pick_ = std::move(pick); }
    Segments* segments() const { return segments_; }
    const PickerModel& pickerModel() const { return model_; }

private:
    PickerModel model_;
    QList<int> rows_;  // segment -> entry row
    Segments* segments_ = nullptr;
    Pick pick_;
};

// --- Text field ----------------------------------------------------------------------

// A field that commits its draft on Return, on focus loss, and when it is
// hidden or destroyed (leaving the page deletes it without moving the focus).
// A secure field shows bullets only and lets no text out: no copy, no drag,
// no tooltip, no accessible value.
class TextEditorRow : public QLineEdit {
    Q_OBJECT
public:
    using Commit = std::function<void(const QString& text)>;
    TextEditorRow(const QString& value, bool secure, Commit commit, QWidget* parent = nullptr);
    ~TextEditorRow() override;

    void setValue(const QString& value);
    // Leaves editing: commits a draft that differs from the value, once.
    void finish();
    const TextDraft& draft() const { return draft_; }
    bool secure() const { return secure_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void done(std::optional<QString> text);

    TextDraft draft_;
    bool secure_;
    Commit commit_;
};

// The toggle's switch is the kit's ToggleSwitch (widgets/Buttons.h).

// --- ParamRow ----------------------------------------------------------------------------

// One catalog parameter at one index: its label (130 wide, wrapping) and its
// editor, bound to the parameter's key so a publish refreshes it only when
// that key (or its list of choices) changed. Writes go through Mixer::set as
// one value, live only from a number editor's drag.
class ParamRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 130;
    static constexpr int gap = 10;
    static constexpr int minHeight = 26;

    ParamRow(Mixer& m, const Param& p, std::optional<int> i, QWidget* parent = nullptr);
    ~ParamRow() override;

    const Param& param() const { return p_; }
    std::optional<int> index() const { return i_; }
    QLabel* label() const { return label_; }
    QWidget* editor() const { return editor_; }

    // At least 26 high, and never lower than its label and editor: a
    // squeezed page must not cut a label's second line.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

private:
    void refresh();
    void send(const JV& value, bool live);

    Param p_;
    std::optional<int> i_;
    QPointer<Mixer> m_;
    QLabel* label_ = nullptr;
    QWidget* editor_ = nullptr;
    MixerBinding* binding_ = nullptr;
};

// The label column of a row: `text` (already translated) wrapping inside 130
// in the secondary colour, at a fixed size.
QLabel* rowLabel(const QString& text, QWidget* parent = nullptr);

// A row a page builds itself, like ParamRow: the label column, the editor,
// then a flexible space. `label` is the German source text.
QWidget* labelledRow(const QString& label, QWidget* editor, QWidget* parent = nullptr);
