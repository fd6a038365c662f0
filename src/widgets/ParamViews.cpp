/*
 * Shows switcher parameters as rows of a label and an editor, and carries the operator's changes
 * back to the mixer. A ParamRow picks its editor from the parameter's kind and binds itself to the
 * parameter's key. From then on a publish runs refresh(), which reads the mixer and hands the
 * reading to the editor, while an operator action runs the editor's callback, which ends in send()
 * and the binding. The two directions stay apart because showing a value does not call back. The
 * editors keep only what they display, so a page can also use them without a ParamRow.
 */
#include "widgets/ParamViews.h"

#include <QAbstractListModel>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "base/L10n.h"
#include "connection/Mixer.h"
#include "connection/MixerBinding.h"
#include "connection/NameBook.h"
#include "widgets/Page.h"
#include "widgets/Segments.h"
#include "widgets/TabularText.h"
#include "widgets/Theme.h"
#include "widgets/WheelGuard.h"

namespace {
constexpr int kSliderMin = 120;
constexpr int kSliderMax = 260;
constexpr int kValueWidth = 74;
constexpr int kPickerMax = 200;
constexpr int kFieldMax = 380;

// A slider that asks for its widest size and gives way down to its narrowest.
class RangeSlider : public QSlider {
public:
    using QSlider::QSlider;
    // The hint is the widest size, so the layout starts from 260 and the Preferred policy lets it
    // shrink to the minimum of 120 when the page is narrow.
    QSize sizeHint() const override { return {kSliderMax, QSlider::sizeHint().height()}; }
};

// A stepper arrow: drawn small, but a 24 x 24 target for the pointer.
constexpr int kStepTarget = 24;

QToolButton* stepButton(Qt::ArrowType arrow, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setIconSize(QSize(9, 9));
    b->setFixedSize(kStepTarget, kStepTarget);
    // Without a focus policy a click on an arrow leaves the keyboard focus where it is, so a text
    // field being edited elsewhere is not left and committed by it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
    return b;
}
}  // namespace

// ---------------------------------------------------------------- NumberEditor

NumberEditor::NumberEditor(double lo, double hi, double step, const QString& unit, Change change, QWidget* parent)
    : QWidget(parent), lo_(lo), hi_(hi), step_(step), unit_(unit), change_(std::move(change)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    slider_ = new RangeSlider(Qt::Horizontal, this);
    // QSlider knows whole numbers only, so its positions are a fixed grid over the range. valueAt
    // and positionOf translate, and a change of range never changes the grid.
    slider_->setRange(0, resolution);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setMinimumWidth(kSliderMin);
    slider_->setMaximumWidth(kSliderMax);
    slider_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    slider_->setFocusPolicy(Qt::StrongFocus);
    WheelGuard::install(slider_);
    row->addWidget(slider_, 1);

    // Digits of equal width, as the clock and the transition duration have.
    text_ = new TabularLabel(this);
    const QFont digits = PageStyle::body();
    text_->setFont(digits);
    // A fixed size: a new value text never asks the page to lay out again.
    text_->setFixedSize(kValueWidth, QFontMetrics(digits).height() + 2);
    text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(text_);

    // Down and up side by side, so that each keeps a full-size target
    // within the row's height.
    auto* stepper = new QWidget(this);
    auto* pair = new QHBoxLayout(stepper);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(0);
    down_ = stepButton(Qt::DownArrow, stepper);
    up_ = stepButton(Qt::UpArrow, stepper);
    pair->addWidget(down_);
    pair->addWidget(up_);
    row->addWidget(stepper);

    // Only operator actions send.
    connect(slider_, &QSlider::sliderMoved, this, [this](int pos) {
        // The position under the hand is translated and snapped, but the handle itself is not
        // moved to the snapped place. With a range of 0 to 100 and a step of 0.5, position 3333 is
        // 33.33 and is sent as 33.5.
        value_ = NumberRules::snap(valueAt(pos), step_);
        text_->setText(NumberRules::text(value_, step_, unit_));
        if (change_) change_(*value_, true);
    });
    // value_ still holds what the last sliderMoved stored, so the release repeats that value as
    // the final one, not live.
    connect(slider_, &QSlider::sliderReleased, this, [this] { operatorMove(false); });
    connect(slider_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // A drag reports through sliderMoved; every other move (track click,
        // arrow or page key) is one whole change: one send, not live.
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
        // QAbstractSlider emits actionTriggered after it has set the new slider position but
        // before value() follows. Reading value() here would send the position before the move.
        value_ = valueAt(slider_->sliderPosition());
        operatorMove(false);
    });
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });

    // This first call also fills range_, which is 0 to 0 until then, so that valueAt and
    // positionOf have a span to work with before a value arrives.
    display(std::nullopt);
}

// Linear over the current range_, not over lo_ and hi_: in a range of 0 to 10, position 2500
// stands for 2.5. The result is not snapped; the callers do that.
double NumberEditor::valueAt(int position) const {
    const double span = range_.upper - range_.lower;
    return range_.lower + span * double(position) / double(resolution);
}

int NumberEditor::positionOf(double value) const {
    const double span = range_.upper - range_.lower;
    // Written as a negated test so that a span that is not a number is caught as well as one of 0
    // or less. Such a span, or a value that is not finite, gives the left end.
    if (!(span > 0) || !std::isfinite(value)) return 0;
    const double p = std::round((value - range_.lower) / span * resolution);
    // The clamp works on the double, before the conversion: a value far outside the range would
    // otherwise not fit an int.
    return int(std::clamp(p, 0.0, double(resolution)));
}

void NumberEditor::setValue(std::optional<double> value) {
    // The value is dropped here, not stored for later. The display catches up with the next
    // setValue after the release.
    if (slider_->isSliderDown()) return;  // the operator holds it: leave it where the hand is
    display(value);
}

void NumberEditor::display(std::optional<double> value) {
    value_ = value;
    // The range depends on the value and has to be set before positionOf is called below, which
    // divides by its span. A value outside lo_ and hi_ widens it, so the handle can stand at that
    // value.
    range_ = NumberRules::range(value, lo_, hi_, step_);
    const double span = range_.upper - range_.lower;
    int single = resolution / 100;
    // One arrow key press should move by about one step. A step of 0.5 over a span of 70 is 71.4
    // positions, so 71, and a page is 710. A step of 0.001 over 100 would round to 0 and the key
    // would do nothing, hence the lower bound of 1. Without a usable step a key moves a hundredth
    // of the range.
    if (step_ > 0 && span > 0 && std::isfinite(step_ / span))
        single = int(std::clamp(std::round(step_ / span * resolution), 1.0, double(resolution)));
    QSignalBlocker block(slider_);
    slider_->setSingleStep(single);
    slider_->setPageStep(std::min(resolution, single * 10));
    slider_->setValue(positionOf(value.value_or(lo_)));
    text_->setText(NumberRules::text(value, step_, unit_));
}

// Sends the snapped value_, or the snapped lo_ while there is no value. value_ and the text are
// set before the callback, so value() called from inside it already returns what is being sent.
void NumberEditor::operatorMove(bool live) {
    const double v = NumberRules::snap(value_.value_or(lo_), step_);
    value_ = v;
    text_->setText(NumberRules::text(value_, step_, unit_));
    if (change_) change_(v, live);
}

// Only reports the stepped value. value_, the text and the slider stay as they are until the owner
// answers with setValue, unlike a slider move, which updates the text itself.
void NumberEditor::stepBy(int direction) {
    const double v = NumberRules::stepped(value_, lo_, hi_, step_, direction);
    if (change_) change_(v, false);
}

// ---------------------------------------------------------------- Pickers

// The texts of a picker's entries as the rows of QComboBox's item model.
class PickerItems final : public QAbstractListModel {
public:
    PickerItems(const PickerModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {}

    // The entries are replaced while `replace` runs.
    void reset(const std::function<void()>& replace) {
        // The list must change between the two calls: views and the combo box hold indexes into
        // the old rows and drop them on this notice.
        beginResetModel();
        replace();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: an entry has no rows below it, so a valid parent has none.
        return parent.isValid() ? 0 : int(model_.entries.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= model_.entries.size()) return {};
        // Both roles give the same text. No other role is answered, so the entries have no icons
        // and their width is the text alone.
        if (role == Qt::DisplayRole || role == Qt::EditRole) return model_.entries[index.row()].text;
        return {};
    }
    // As the items QComboBox makes itself.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
               Qt::ItemIsEnabled;
    }

private:
    // Refers to the picker's own model_, so an assignment there changes the rows at once. If the
    // entries differ, it has to happen inside reset().
    const PickerModel& model_;
};

PickerBox::PickerBox(QWidget* parent) : QComboBox(parent), items_(new PickerItems(model_, this)) {
    // The class name is needed: PickerBox::setModel hides this one and takes a PickerModel. model_
    // is declared before items_, so it already exists when items_ takes its reference.
    QComboBox::setModel(items_);  // drops the combo box's own item model
    setMaximumWidth(kPickerMax);
    setFocusPolicy(Qt::StrongFocus);
    // `activated` also comes when the operator chooses the row that is already selected, so the
    // same pick can be reported again. choose() is reached only through this signal, not during
    // construction, when the subclass does not exist yet.
    connect(this, &QComboBox::activated, this, [this](int row) { choose(row); });
}

// As WheelGuard: the wheel scrolls the page and changes nothing.
void PickerBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

void PickerBox::setSizeRule(SizeAdjustPolicy rule) {
    if (rule == rule_) return;
    rule_ = rule;
    // The cached minimum was measured under the former rule.
    minimumWithIcon_ = QSize();
    // QComboBox starts with AdjustToContentsOnFirstShow. Another policy means that showPopup has
    // already handed over the rule, so the new one has to be passed on too; before that it waits
    // in rule_.
    if (sizeAdjustPolicy() != AdjustToContentsOnFirstShow) setSizeAdjustPolicy(rule);  // the popup is made
    updateGeometry();
}

namespace {
// The widths of entry texts as QFontMetrics::boundingRect measures them, by
// font and resolution: many pickers show the same entries, and shaping a text
// costs far more than looking it up.
int pickerTextWidth(const QWidget* picker, const QFontMetrics& fm, const QString& text) {
    static QHash<QString, QHash<QString, int>> widths;
    static int stored = 0;
    // Bounds the memory by starting over instead of evicting single texts. This must come before
    // the reference into the table is taken below, since clearing would leave it dangling.
    if (stored > 20000) {
        widths.clear();
        stored = 0;
    }
    // The resolution is part of the key because the same font has other pixel widths on a screen
    // with another resolution.
    QHash<QString, int>& ofFont =
        widths[picker->font().key() + QLatin1Char('@') + QString::number(picker->logicalDpiY())];
    const auto it = ofFont.constFind(text);
    if (it != ofFont.constEnd()) return *it;
    const int w = fm.boundingRect(text).width();
    ofFont.insert(text, w);
    ++stored;
    return w;
}
}  // namespace

// What QComboBox's size hint (or, with `minimum`, its minimum size hint) is for
// the rule and the entries.
QSize PickerBox::measured(bool minimum) const {
    QSize sh;
    bool hasIcon = rule_ == AdjustToMinimumContentsLengthWithIcon;
    const int count = this->count();
    const QSize icon = iconSize();
    const QFontMetrics fm = fontMetrics();
    if (!minimum || minimumContentsLength() == 0) {
        if (rule_ != AdjustToMinimumContentsLengthWithIcon) {
            if (count == 0) sh.setWidth(7 * fm.horizontalAdvance(u'x'));
            for (int i = 0; i < count; ++i) {
                const int text = pickerTextWidth(this, fm, itemText(i));
                if (itemIcon(i).isNull()) {
                    sh.setWidth(std::max(sh.width(), text));
                } else {
                    hasIcon = true;
                    sh.setWidth(std::max(sh.width(), text + icon.width() + 4));
                }
            }
        }
    } else {
        // For a minimum size with a set contents length the entries do not count towards the
        // width. They are only searched for an icon, which needs room beside the text.
        for (int i = 0; i < count && !hasIcon; ++i) hasIcon = !itemIcon(i).isNull();
    }
    if (minimumContentsLength() > 0) {
        // Computed in 64 bits and capped before it becomes an int, so a huge contents length
        // cannot overflow. Ten characters of 9 pixels give 90, and with an icon 16 wide 90 + 16 +
        // 4 = 110.
        qint64 chars = qint64(minimumContentsLength()) * fm.horizontalAdvance(u'X');
        if (hasIcon) chars += icon.width() + 4;
        sh.setWidth(std::max(sh.width(), int(std::min<qint64>(chars, QWIDGETSIZE_MAX))));
    }
    if (!placeholderText().isEmpty()) sh.setWidth(std::max(sh.width(), fm.boundingRect(placeholderText()).width()));
    // A text line counts as at least 14 high, plus 2: a font height of 16.4 gives 19, one of 12
    // gives 16.
    sh.setHeight(std::max(int(std::ceil(QFontMetricsF(fm).height())), 14) + 2);
    if (hasIcon) sh.setHeight(std::max(sh.height(), icon.height() + 2));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, sh, this);
}

QSize PickerBox::sizeHint() const { return measured(false); }

QSize PickerBox::minimumSizeHint() const {
    // QComboBox measures its minimum once (again only when the style
    // changes), the same way for its own policy and AdjustToContents.
    if (rule_ == AdjustToContents) return QComboBox::minimumSizeHint();
    // Measured once and kept when the entries change, which is right because under this rule they
    // do not influence the size. An invalid size means not measured yet; setSizeRule and a style
    // change set it back to that.
    if (!minimumWithIcon_.isValid()) minimumWithIcon_ = measured(true);
    return minimumWithIcon_;
}

void PickerBox::showPopup() {
    // The popup is about to be made anyway, so the policy no longer costs anything extra. From
    // here on QComboBox follows the entries itself.
    if (sizeAdjustPolicy() != rule_) setSizeAdjustPolicy(rule_);
    QComboBox::showPopup();
}

void PickerBox::changeEvent(QEvent* event) {
    // Cleared before the base class reacts, so a size asked for during its handling is measured
    // with the new style.
    if (event->type() == QEvent::StyleChange) minimumWithIcon_ = QSize();
    QComboBox::changeEvent(event);
}

void PickerBox::setModel(const PickerModel& model) {
    if (model.sameEntries(model_)) {
        // No reset is needed, since the rows read the same as before. An open popup stays as it
        // is, and only `selected` can be new.
        model_ = model;
        if (currentIndex() != model.selected) {
            const QSignalBlocker block(this);
            setCurrentIndex(model.selected);
        }
        return;
    }
    // Blocks the signals of the picker, not those of items_: the combo box still hears of the
    // reset, while its listeners hear nothing of the new selection.
    const QSignalBlocker block(this);
    items_->reset([&] { model_ = model; });
    // Has to follow the reset, which makes the old current index invalid.
    setCurrentIndex(model.selected);
    // The size follows the entries (QComboBox would see to it only with its policy set).
    if (rule_ == AdjustToContents && sizeAdjustPolicy() != rule_) updateGeometry();
}

SourcePicker::SourcePicker(std::optional<qint64> current, const QList<qint64>& options, Pick pick, QWidget* parent)
    : PickerBox(parent), pick_(std::move(pick)) {
    setState(current, options);
}

void SourcePicker::setState(std::optional<qint64> current, const QList<qint64>& options) {
    NameBook::Table names = NameBook::names();
    const int lang = int(L10n::current());
    // The short way for a changed source. While plain_ holds, entry rows and option positions are
    // the same: with options 1, 2, 3 a new current 3 is row 2. After a build with a leading "–"
    // the rows would be shifted by one, so that case is built anew, as is a new name or language.
    if (plain_ && current && lang == lang_ && options == options_ && names == names_) {
        // A current id outside the options falls through to the full build, which adds an entry
        // for it.
        if (const qsizetype row = options.indexOf(*current); row >= 0) {
            PickerModel m;
            m.entries = pickerModel().entries;  // the same list: compared at no cost
            m.selected = int(row);
            setModel(m);
            return;
        }
    }
    setModel(PickerRules::sources(current, options));
    // Remembered only after a full build, because they describe the entries now shown. On the
    // short way they are equal already.
    options_ = options;
    names_ = std::move(names);
    lang_ = lang;
    plain_ = current && options.contains(*current);
}

void SourcePicker::choose(int row) {
    const auto id = pickerModel().numberAt(row);
    // The "–" entry has no number, so choosing it sends nothing.
    if (id && pick_) pick_(*id);
}

NamePicker::NamePicker(const QString& current, const QStringList& options, Pick pick, QWidget* parent)
    : PickerBox(parent), pick_(std::move(pick)) {
    setState(current, options);
}

void NamePicker::setState(const QString& current, const QStringList& options) {
    setModel(PickerRules::names(current, options));
}

void NamePicker::choose(int row) {
    // The row is turned back into the untranslated name, so what is sent does not depend on the
    // language of the menu.
    const auto name = pickerModel().nameAt(row);
    if (name && pick_) pick_(*name);
}

IndexPicker::IndexPicker(std::optional<qint64> current, const QStringList& labels, Pick pick, QWidget* parent)
    : PickerBox(parent), pick_(std::move(pick)) {
    setState(current, labels);
}

void IndexPicker::setState(std::optional<qint64> current, const QStringList& labels) {
    setModel(PickerRules::indices(current, labels));
}

void IndexPicker::choose(int row) {
    const auto n = pickerModel().numberAt(row);
    // Position 0 is a valid pick. A negative number, such as kNoIndex, is not a position and is
    // never reported.
    if (n && *n >= 0 && pick_) pick_(int(*n));
}

SegmentedIndexPicker::SegmentedIndexPicker(std::optional<qint64> current, const QStringList& labels, Pick pick,
                                           QWidget* parent)
    : QWidget(parent), pick_(std::move(pick)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    segments_ = new Segments(this);
    row->addWidget(segments_);
    connect(segments_, &Segments::chosen, this, [this](int seg) {
        // Segments are counted without the "–" entry, so the segment number goes through rows_ to
        // find its entry. Both tables are read at the moment of the click and match the last
        // setState.
        const auto n = model_.numberAt(rows_.value(seg, -1));
        if (n && *n >= 0 && pick_) pick_(int(*n));
    });
    setState(current, labels);
}

void SegmentedIndexPicker::setState(std::optional<qint64> current, const QStringList& labels) {
    model_ = PickerRules::indices(current, labels);
    QStringList texts;
    rows_.clear();
    int chosen = -1;
    for (int r = 0; r < model_.entries.size(); ++r) {
        if (model_.entries[r].none) continue;
        // rows_.size() is the number this entry's segment is about to get, so this must stand
        // before the append. With the entries "–", A, B and "–" selected, rows_ becomes 1, 2 and
        // chosen stays -1: no segment is marked.
        if (r == model_.selected) chosen = int(rows_.size());
        rows_.append(r);
        texts.append(model_.entries[r].text);
    }
    // Items first: chosen counts within the new list.
    segments_->setItems(texts);
    segments_->setChosen(chosen);
}

// ---------------------------------------------------------------- TextEditorRow

TextEditorRow::TextEditorRow(const QString& value, bool secure, Commit commit, QWidget* parent)
    : QLineEdit(parent), draft_(value), secure_(secure), commit_(std::move(commit)) {
    setMaximumWidth(kFieldMax);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFrame(true);
    if (secure) {
        // Bullets only; a password field refuses copy, cut and drag out.
        setEchoMode(QLineEdit::Password);
        setDragEnabled(false);
        setContextMenuPolicy(Qt::NoContextMenu);
        setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    }
    setText(value);
    // textEdited reports typing only, not setText, so a value shown by the program does not pass
    // for an edit.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { draft_.edit(t); });
    connect(this, &QLineEdit::returnPressed, this, [this] { done(draft_.submit()); });
}

// Runs while draft_ and commit_ still exist. The commit can therefore be called during
// destruction, and whatever the callback captured must still be alive then; ParamRow ends the
// editing earlier for this reason.
TextEditorRow::~TextEditorRow() { finish(); }

// leave() hands out a changed draft once and takes it as the value, so a focus loss followed by
// hiding and destruction commits a single time.
void TextEditorRow::finish() { done(draft_.leave()); }

void TextEditorRow::setValue(const QString& value) {
    draft_.setValue(value);
    // While the field is focused only the stored value changes and the typed text stays. An equal
    // text is not set again, since setText would move the cursor and drop the undo history.
    if (!draft_.focused() && text() != draft_.draft()) {
        const QSignalBlocker block(this);
        setText(draft_.draft());
    }
}

void TextEditorRow::focusInEvent(QFocusEvent* event) {
    draft_.focusIn();
    QLineEdit::focusInEvent(event);
}

void TextEditorRow::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup (the context menu) takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason) finish();
}

void TextEditorRow::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    // On screen again: the draft starts from the value.
    if (!draft_.focused()) setValue(draft_.value());
}

void TextEditorRow::hideEvent(QHideEvent* event) {
    finish();
    QLineEdit::hideEvent(event);
}

void TextEditorRow::done(std::optional<QString> text) {
    // Tests whether there is a text, not whether it is empty: clearing a field is a change and is
    // committed as an empty string.
    if (text && commit_) commit_(*text);
}

// ---------------------------------------------------------------- ParamRow

QLabel* rowLabel(const QString& text, QWidget* parent) {
    auto* l = PageStyle::wrappingLabel(text, PageStyle::body(), true, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The column has a fixed width, so its height is known now: the label
    // takes it as a fixed size and does not make the whole page lay out by
    // height-for-width (costly with many rows).
    const int h = l->heightForWidth(ParamRow::labelWidth);
    QSizePolicy sp(QSizePolicy::Fixed, QSizePolicy::Fixed);
    l->setSizePolicy(sp);
    // At least one line high, also for an empty text. The size is fixed for the text given here,
    // so a later setText on the label would not make it grow.
    l->setFixedSize(ParamRow::labelWidth, std::max(h, l->fontMetrics().height()));
    return l;
}

namespace {
// A row never lower than 26, nor than what it holds.
class ParamRowHost : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override {
        // Raises the height only: a row measured 80 x 22 becomes 80 x 26, one of 80 x 40 stays.
        return QWidget::minimumSizeHint().expandedTo(QSize(0, ParamRow::minHeight));
    }
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(QSize(0, ParamRow::minHeight)); }
};
}  // namespace

QWidget* labelledRow(const QString& label, QWidget* editor, QWidget* parent) {
    auto* row = new ParamRowHost(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(ParamRow::gap);
    h->addWidget(rowLabel(L10n::tr(label), row), 0, Qt::AlignVCenter);
    editor->setParent(row);
    // A text field gets the spare width itself and the space behind it none; for another editor it
    // is the other way round. The label is translated here, so callers pass the source text.
    const bool field = qobject_cast<QLineEdit*>(editor) != nullptr;
    h->addWidget(editor, field ? 1 : 0, Qt::AlignVCenter);
    h->addStretch(field ? 0 : 1);
    return row;
}

ParamRow::ParamRow(Mixer& m, const Param& p, std::optional<int> i, QWidget* parent)
    : QWidget(parent), p_(p), i_(i), m_(&m) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(gap);
    label_ = rowLabel(L10n::tr(p.label), this);
    h->addWidget(label_, 0, Qt::AlignVCenter);

    const Kind& k = p.kind;
    // The editors start empty and are filled by refresh(). Their callbacks capture only the row
    // and all end in send(). The editor type chosen for a kind here is the one refresh() casts to,
    // so the two switches must be changed together.
    switch (k.which()) {
        case Kind::Case::number: {
            const Kind::Number& n = *k.get<Kind::Number>();
            editor_ = new NumberEditor(
                n.min, n.max, n.step, n.unit, [this](double v, bool live) { send(RowRules::number(v), live); }, this);
            break;
        }
        case Kind::Case::source:
        case Kind::Case::sourceScoped:
            editor_ = new SourcePicker(
                std::nullopt, {}, [this](qint64 id) { send(RowRules::id(id), false); }, this);
            break;
        case Kind::Case::names:
        case Kind::Case::deviceNames:
            editor_ = new NamePicker(
                {}, {}, [this](const QString& s) { send(JV(s), false); }, this);
            break;
        case Kind::Case::index:
            editor_ = new IndexPicker(
                std::nullopt, k.options(), [this](int n) { send(RowRules::id(n), false); }, this);
            break;
        case Kind::Case::text:
            editor_ = new TextEditorRow(
                {}, k.isSecure(), [this](const QString& s) { send(JV(s), false); }, this);
            break;
        case Kind::Case::toggle: {
            auto* sw = new ToggleSwitch(this);
            connect(sw, &QAbstractButton::clicked, this, [this](bool on) { send(RowRules::toggle(on), false); });
            editor_ = sw;
            break;
        }
    }
    // A text field takes the width the row gives it (up to its own maximum);
    // every other editor keeps its own width and the row stays left-aligned.
    const bool field = k.which() == Kind::Case::text;
    h->addWidget(editor_, field ? 1 : 0, Qt::AlignVCenter);
    h->addStretch(field ? 0 : 1);

    // The editor exists before the bindings: it ends first (see the destructor).
    binding_ = MixerBinding::bind(m, p.id, i, this, [this] { refresh(); });
    switch (k.which()) {
        case Kind::Case::source:
        case Kind::Case::deviceNames:
            MixerBinding::bind(m, k.list(), std::nullopt, this, [this] { refresh(); });
            break;
        // A scoped list is read at the row's own index, the other lists without one.
        case Kind::Case::sourceScoped:
            MixerBinding::bind(m, k.list(), i, this, [this] { refresh(); });
            break;
        default:
            break;
    }
}

QSize ParamRow::minimumSizeHint() const { return QWidget::minimumSizeHint().expandedTo(QSize(0, minHeight)); }
QSize ParamRow::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(0, minHeight)); }

ParamRow::~ParamRow() {
    // A draft still being edited goes out while the row can still send it.
    if (auto* t = qobject_cast<TextEditorRow*>(editor_)) t->finish();
}

void ParamRow::refresh() {
    // m_ becomes null when the mixer is destroyed before the row; the editor then keeps its last
    // reading.
    if (!m_) return;
    const RowReading r = RowRules::read(*m_, p_, i_);
    switch (r.kind) {
        case Kind::Case::number:
            // The casts are unchecked and rely on the constructor having made this editor type for
            // the same kind.
            static_cast<NumberEditor*>(editor_)->setValue(r.number);
            break;
        case Kind::Case::source:
        case Kind::Case::sourceScoped:
            static_cast<SourcePicker*>(editor_)->setState(r.integer, r.sourceOptions);
            break;
        case Kind::Case::names:
        case Kind::Case::deviceNames:
            static_cast<NamePicker*>(editor_)->setState(r.text, r.nameOptions);
            break;
        case Kind::Case::index:
            static_cast<IndexPicker*>(editor_)->setState(r.integer, r.labels);
            break;
        case Kind::Case::text:
            static_cast<TextEditorRow*>(editor_)->setValue(r.text);
            break;
        case Kind::Case::toggle:
            static_cast<ToggleSwitch*>(editor_)->setOn(r.on);
            break;
    }
}

void ParamRow::send(const JV& value, bool live) {
    // binding_ is null until the constructor has bound the key, so a change reported before that
    // goes nowhere.
    if (binding_) binding_->set({value}, live);
}
