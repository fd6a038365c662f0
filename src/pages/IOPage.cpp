/*
 * Builds the input and output page as cards and keeps them in step with the mixer. What the
 * operator picks or types goes to MixerFace at once, and the rows are filled from the mixer's
 * values when a binding or signal calls a refresh method. refreshSlots keeps existing key rows and
 * hands each its source again, while refreshOutputs deletes and recreates its rows when the output
 * indices differ. A name field tracks the typed and the stored text and settles on the stored one
 * when the focus leaves.
 */
#include "pages/IOPage.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"
#include "media/NetInputsCard.h"
#include "pages/IORules.h"
#include "widgets/PageKit.h"
#include "widgets/ParamViews.h"
#include "widgets/TabularText.h"
#include "widgets/Theme.h"

namespace {

constexpr int kKeyWidth = 56;
constexpr int kSlotPickerWidth = 160;

// The key name of a row ("INP 12"): callout, semibold, digits of equal width.
class KeyName : public QWidget {
public:
    KeyName(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        setFont(PageStyle::semibold(PageStyle::callout()));
        setFixedWidth(kKeyWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {kKeyWidth, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Theme::primaryText(Theme::appearanceOf(this)));
        const QFontMetricsF fm(font());
        // Floored so that the text starts on a whole pixel: a widget 20 high with text 17 high
        // leaves 1.5 above, drawn from 1.
        const QRectF line(0, std::floor((height() - fm.height()) / 2), width(), fm.height());
        TabularText::draw(p, fm, line, text_, Qt::AlignLeft);
    }

private:
    QString text_;
};

QLabel* secondaryText(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(PageStyle::body());
    PageStyle::secondary(l);
    return l;
}

QHBoxLayout* rowLayout(QWidget* row) {
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(ParamRow::gap);
    row->setMinimumHeight(ParamRow::minHeight);
    return h;
}

QWidget* ioStack(QWidget* parent = nullptr) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Card::spacing);
    return box;
}
}  // namespace

// ---------------------------------------------------------------- InputNameField

InputNameField::InputNameField(QWidget* parent) : QLineEdit(parent) {
    setMaximumWidth(maxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFrame(true);
}

void InputNameField::setStored(const QString& name) {
    // Recorded before the focus check, because focusOutEvent needs the newest stored name even
    // when it arrived while the operator was typing. Equal text is left alone, since setText would
    // reset the cursor and the undo history.
    stored_ = name;
    if (hasFocus() || text() == name) return;
    const QSignalBlocker block(this);
    setText(name);
}

void InputNameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A context menu takes the focus with PopupFocusReason and gives it back, so the edit is still
    // going on and the typed text stays. On a real exit, "Kamera " typed with "Kamera" stored
    // turns into "Kamera".
    if (event->reason() == Qt::PopupFocusReason || text() == stored_) return;
    const QSignalBlocker block(this);
    setText(stored_);
}

// ---------------------------------------------------------------- SlotRow

SlotRow::SlotRow(MixerFace& m, int position, QWidget* parent) : QWidget(parent), m_(m), position_(position) {
    auto* h = rowLayout(this);
    h->addWidget(new KeyName(L10n::trFormat("INP {0}", position + 1), this), 0, Qt::AlignVCenter);
    h->addWidget(secondaryText(utf8("="), this), 0, Qt::AlignVCenter);
    // The pick only tells the mixer; source_ and the name field change when IOPage calls setSource
    // for the new order.
    picker_ = new SourcePicker(
        std::nullopt, {}, [this](qint64 id) { m_.setSlot(position_, int(id)); }, this);
    picker_->setFixedWidth(kSlotPickerWidth);
    // Its width is fixed: no need to measure every entry for a size hint.
    picker_->setSizeRule(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    h->addWidget(picker_, 0, Qt::AlignVCenter);
    h->addWidget(secondaryText(utf8("="), this), 0, Qt::AlignVCenter);
    name_ = new InputNameField(this);
    h->addWidget(name_, 1, Qt::AlignVCenter);
    h->addStretch(0);
    // Every edit stores the whole text; Mixer trims and cuts it.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // source_ is -1 until the first setSource; there is no source to name yet.
        if (source_ < 0) return;
        m_.setName(source_, text);
        refreshName();  // unfocused (a paste from elsewhere): shows what was stored
    });
}

void SlotRow::setSource(int source, const QList<int>& rawInputs, const QHash<qint64, QString>& defaults) {
    // Set even for an unchanged source, because the list of inputs may differ while this key keeps
    // its source.
    picker_->setModel(IORules::slotPicker(source, rawInputs, defaults));
    if (source == source_) return refreshName();
    source_ = source;
    // The default name shows through while the operator's name is empty; the fallback serves a
    // source that is not among the raw inputs.
    name_->setPlaceholderText(defaults.value(source, IORules::defaultName(source)));
    // Another source on this key: its own name, whatever the focus.
    const QString name = m_.names().value(source);
    // The text is written directly because setStored leaves a focused field alone. The setStored
    // call that follows finds equal text and just records the name; without it, leaving the field
    // would bring back the previous source's name.
    const QSignalBlocker block(name_);
    name_->setText(name);
    name_->setStored(name);
}

void SlotRow::refreshName() { name_->setStored(m_.names().value(source_)); }

// ---------------------------------------------------------------- OutputRow

OutputRow::OutputRow(MixerFace& m, int output, QWidget* parent) : QWidget(parent), m_(m), output_(output) {
    auto* h = rowLayout(this);
    name_ = rowLabel(NameBook::displayName(output), this);
    h->addWidget(name_, 0, Qt::AlignVCenter);
    // Only the operator's pick reaches the pickers' callbacks.
    source_ = new SourcePicker(
        std::nullopt, {}, [this](qint64 id) { m_.set(Id::outSource, output_, {JV(double(id))}, false); }, this);
    h->addWidget(source_, 0, Qt::AlignVCenter);
    soundLabel_ = secondaryText(L10n::tr(utf8("Ton")), this);
    h->addWidget(soundLabel_, 0, Qt::AlignVCenter);
    sound_ = new SourcePicker(
        std::nullopt, {}, [this](qint64 id) { m_.set(Id::audioMixerOutSource, output_, {JV(double(id))}, false); },
        this);
    h->addWidget(sound_, 0, Qt::AlignVCenter);
    h->addStretch(1);
    soundLabel_->hide();
    sound_->hide();

    // The source menu needs both the current value and the permitted range, so a change of either
    // key leads to the same refresh.
    MixerBinding::bind(m, Id::outSource, output, this, [this] { refreshSource(); });
    MixerBinding::bind(m, Id::outSourceRange, output, this, [this] { refreshSource(); });
    MixerBinding::bind(m, Id::audioMixerOutSource, output, this, [this] { refreshSound(); });
}

void OutputRow::setSoundOptions(const QList<qint64>& options) {
    // isHidden reports the explicit hide, not whether the row is on screen, so the test also holds
    // while the page is closed. A first call with an empty list returns here, as the constructor
    // already hid the menu.
    if (options == soundOptions_ && (sound_->isHidden() == options.isEmpty())) return;
    soundOptions_ = options;
    soundLabel_->setVisible(!options.isEmpty());
    sound_->setVisible(!options.isEmpty());
    refreshSound();
}

void OutputRow::refreshNames() {
    name_->setText(NameBook::displayName(output_));
    // The label column has a fixed size: a longer name may need another line.
    name_->setFixedHeight(std::max(name_->heightForWidth(ParamRow::labelWidth), name_->fontMetrics().height()));
    refreshSource();
    refreshSound();
}

void OutputRow::refreshSource() {
    source_->setState(IORules::currentOf(m_, Id::outSource, output_), Wire::ints(m_.val(Id::outSourceRange, output_)));
}

void OutputRow::refreshSound() {
    // A value that arrives before the options is not lost: setSoundOptions calls this again and it
    // is read from the mixer then.
    if (soundOptions_.isEmpty()) return;
    sound_->setState(IORules::currentOf(m_, Id::audioMixerOutSource, output_), soundOptions_);
}

// ---------------------------------------------------------------- IOPage

IOPage::IOPage(const AppStores& stores, QWidget* parent) : IOPage(stores, VirtualCameraTiming{}, parent) {}

// The page and its rows hold the mixer by reference, so stores.mixer must not be null and must
// outlive the page.
IOPage::IOPage(const AppStores& stores, VirtualCameraTiming timing, QWidget* parent) : Page(parent), m_(*stores.mixer) {
    // Keys and names.
    auto* keys = ioStack();
    keys->layout()->addWidget(PageStyle::wrappingLabel(
        L10n::tr(utf8("Welche Quelle auf welcher Taste liegt und wie sie heißt. Gilt für Program, Preview, Web-Control "
                      "und die Zifferntasten 1–0. Wird nur in dieser App gespeichert, nicht im Mischer.")),
        PageStyle::caption(), true, keys));
    slotBox_ = ioStack(keys);
    keys->layout()->addWidget(slotBox_);
    auto* resetRow = new QWidget(keys);
    auto* rh = new QHBoxLayout(resetRow);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->addStretch(1);
    reset_ = new QPushButton(L10n::tr(utf8("Tasten und Namen zurücksetzen")), resetRow);
    rh->addWidget(reset_);
    keys->layout()->addWidget(resetRow);
    // As asked for: no confirmation.
    connect(reset_, &QPushButton::clicked, this, [this] { m_.resetInputLayout(); });
    addWidget(new Card(utf8("Tasten & Namen"), keys));

    netInputs_ = new NetInputsCard(&m_, {4003, 4004});
    addWidget(netInputs_);
    cameras_ = new VirtualCameraCard(m_, {1, 2, 3}, timing);
    addWidget(cameras_);

    // Device information: selectable plain text, "–" until read.
    auto* device = ioStack();
    for (const IORules::InfoRow& r : IORules::deviceRows()) {
        auto* row = new QWidget(device);
        auto* h = rowLayout(row);
        h->addWidget(rowLabel(L10n::tr(utf8(r.label)), row), 0, Qt::AlignVCenter);
        auto* value = new QLabel(row);
        value->setTextFormat(Qt::PlainText);
        value->setFont(PageStyle::body());
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        h->addWidget(value, 0, Qt::AlignVCenter);
        h->addStretch(1);
        device->layout()->addWidget(row);
        infoValues_.append(value);
        const QString& id = r.id;
        MixerBinding::bind(m_, id, std::nullopt, value,
                           [this, value, id] { value->setText(IORules::infoText(IORules::infoValue(m_, id))); });
    }
    addWidget(new Card(utf8("Gerät"), device));

    addWidget(new Card(utf8("Video"), cardRows({new ParamRow(m_, Catalog::g(Id::outFormat), std::nullopt),
                                                new ParamRow(m_, Catalog::g(Id::multiViewLayout), std::nullopt)})));

    // Outputs.
    auto* outs = ioStack();
    noOutputs_ = PageStyle::wrappingLabel(L10n::tr(utf8("Der Mischer hat noch keine Ausgänge gemeldet.")),
                                          PageStyle::body(), true, outs);
    outs->layout()->addWidget(noOutputs_);
    outputBox_ = ioStack(outs);
    outs->layout()->addWidget(outputBox_);
    addWidget(new Card(utf8("Ausgänge"), outs));

    // The callbacks use slotBox_, noOutputs_ and outputBox_, so these are created before anything
    // is bound.
    MixerBinding::bind(m_, Id::inputList, std::nullopt, this, [this] { refreshSlots(); });
    connect(&m_, &MixerFace::buttonMapChanged, this, &IOPage::refreshSlots);
    connect(&m_, &MixerFace::namesChanged, this, [this] {
        for (SlotRow* r : slotRows_) r->refreshName();
        for (OutputRow* r : outputRows_) r->refreshNames();
    });
    MixerBinding::bind(m_, Id::outSourceList, std::nullopt, this, [this] { refreshOutputs(); });
    MixerBinding::bind(m_, Id::audioMixerOutSourceRange, std::nullopt, this, [this] {
        // The choices are the same for every output, so they are read once; rows built later get
        // them in refreshOutputs.
        const QList<qint64> options = IORules::soundOptions(m_);
        for (OutputRow* r : outputRows_) r->setSoundOptions(options);
    });
}

void IOPage::refreshSlots() {
    const QList<int> inputs = m_.inputs();
    const QList<int> raw = m_.rawInputs();
    const QHash<qint64, QString> defaults = IORules::defaultNames(raw);
    while (slotRows_.size() > inputs.size()) delete slotRows_.takeLast();
    while (slotRows_.size() < inputs.size()) {
        // Rows are added and removed at the end only, so a row's fixed position equals its list
        // index. Growing from 8 to 10 inputs gives the new rows positions 8 and 9, shown as "INP
        // 9" and "INP 10".
        auto* row = new SlotRow(m_, int(slotRows_.size()), slotBox_);
        slotBox_->layout()->addWidget(row);
        slotRows_.append(row);
    }
    for (int i = 0; i < inputs.size(); ++i) slotRows_[i]->setSource(inputs[i], raw, defaults);
}

void IOPage::refreshOutputs() {
    const QList<int> now = m_.indices(Scope::output);
    // Set before the early return: outputs_ starts empty, so a first empty report returns below
    // and must still show the note.
    noOutputs_->setVisible(now.isEmpty());
    if (now == outputs_ && outputRows_.size() == now.size()) return;
    outputs_ = now;
    // Painting stops while rows are deleted and rebuilt, so no half-filled card shows; nothing
    // between here and the matching call may return early.
    setUpdatesEnabled(false);
    // qDeleteAll frees the rows but leaves their pointers in the list; clear must follow before
    // the names or sound callbacks walk it.
    qDeleteAll(outputRows_);
    outputRows_.clear();
    outputRows_.reserve(now.size());
    const QList<qint64> sound = IORules::soundOptions(m_);
    for (int o : now) {
        auto* row = new OutputRow(m_, o, outputBox_);
        // A new row starts with its sound menu hidden; without this call it would stay so until
        // the sound range is next reported.
        row->setSoundOptions(sound);
        outputBox_->layout()->addWidget(row);
        outputRows_.append(row);
    }
    setUpdatesEnabled(true);
}
