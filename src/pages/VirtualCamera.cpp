/*
 * Edits the crops that serve as virtual cameras and switches the inputs between them and their
 * normal source. The card holds the feature switch, one key per crop and a single editor; picking
 * a key gives the editor another index, and it binds that crop's mixer keys anew. Sketch and
 * sliders only send what the operator does. The values they show come back through the bindings
 * into CropEditor::refresh, so both stay in step with the mixer's state.
 */
#include "pages/VirtualCamera.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"
#include "widgets/WheelGuard.h"

namespace VCR = VirtualCameraRules;

namespace {
bool isConnected(const MixerFace& m) { return m.link().kind() == LinkState::Kind::connected; }

// Fixed label and value widths keep the tracks of the sliders aligned under each other.
constexpr int kLabelWidth = 110;
constexpr int kValueWidth = 62;
constexpr int kKeyHeight = 44;

// A symbol in a role colour, as high as a line of `font`.
class RoleSymbol : public QWidget {
public:
    RoleSymbol(const QString& symbol, RoleColor role, const QFont& font, QWidget* parent)
        : QWidget(parent), symbol_(symbol), role_(role) {
        // The font only gives the size: the symbol is a square as high as one text line.
        const int side = QFontMetrics(font).height();
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The colour is looked up at each paint, so a changed appearance shows with the next one.
        Symbols::paint(p, QRectF(rect()), symbol_, Theme::role(role_, Theme::appearanceOf(this)));
    }

private:
    QString symbol_;
    RoleColor role_;
};

// A switch with its label in front, as one row.
QWidget* switchRow(const QString& label, ToggleSwitch* sw, QWidget* parent) {
    // Takes over the switch: the row becomes its parent and deletes it along with itself.
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* text = new QLabel(label, row);
    text->setTextFormat(Qt::PlainText);
    text->setFont(PageStyle::body());
    h->addWidget(text, 0, Qt::AlignVCenter);
    sw->setParent(row);
    h->addWidget(sw, 0, Qt::AlignVCenter);
    h->addStretch(1);
    return row;
}
}  // namespace

// ---------------------------------------------------------------- CropSketch

CropSketch::CropSketch(MixerFace& m, QWidget* parent) : QWidget(parent), m_(&m) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout does not ask heightForWidth, and the sketch would lose its 16:9
    // shape.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setMaximumWidth(maxWidth);
    setCursor(Qt::CrossCursor);
}

// A layout may ask with more width than the sketch takes.
int CropSketch::heightForWidth(int width) const {
    // Without the cap, a cell wider than the sketch may grow would give a height too large for its
    // real width.
    return int(std::lround(std::min(width, maximumWidth()) * 9.0 / 16.0));
}
QSize CropSketch::sizeHint() const { return {maxWidth, heightForWidth(maxWidth)}; }
// Also 16:9: 160 * 9 / 16 = 90.
QSize CropSketch::minimumSizeHint() const { return {160, 90}; }

void CropSketch::setCrop(int index, const VCR::Crop& crop) {
    // The index counts as a change even with equal values, because the label in the crop shows it.
    if (index == index_ && crop == crop_) return;
    index_ = index;
    crop_ = crop;
    update();
}

// Worked out from the current size on each call, so a resize needs no update of stored geometry.
QRectF CropSketch::cropRect() const { return VCR::cropRect(QSizeF(size()), crop_.size, crop_.x, crop_.y); }

// Sends the position for a point in the sketch and leaves crop_ alone; the frame moves once the
// new values arrive through setCrop. The last argument is true for the stream of values a drag
// produces, while the single clicks in this file pass false.
void CropSketch::placeAt(const QPointF& at) {
    if (!m_) return;
    const QPointF xy = VCR::placeAt(at, QSizeF(size()), crop_.size);
    m_->set(Id::hdmiScalingXPosition, index_, {JV(xy.x())}, true);
    m_->set(Id::hdmiScalingYPosition, index_, {JV(xy.y())}, true);
}

void CropSketch::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    placeAt(event->position());
}

void CropSketch::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no button of its own, so the held buttons are tested. Qt keeps
    // delivering moves outside the widget while the button is down, so the point may be negative
    // or beyond the edge.
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    placeAt(event->position());
}

void CropSketch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    QLinearGradient fill(area.topLeft(), area.bottomLeft());
    fill.setColorAt(0, QColor::fromRgbF(0.15f, 0.22f, 0.30f));
    fill.setColorAt(1, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    QPainterPath frame;
    frame.addRoundedRect(area, 6, 6);
    p.fillPath(frame, fill);

    QFont small = PageStyle::caption();
    // A caption of 11 pixels gives 10. The floor of 8 also covers a font sized in points, whose
    // pixelSize is -1.
    small.setPixelSize(std::max(8, small.pixelSize() - 1));  // one step below the caption
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 128));
    p.drawText(area.adjusted(6, 6, -6, -6), Qt::AlignLeft | Qt::AlignTop, L10n::tr(utf8("4K · HDMI 1")));

    const QRectF crop = cropRect();
    QColor blue = Theme::role(RoleColor::blue, Theme::appearanceOf(this));
    blue.setAlphaF(0.25f);
    // Painted after the corner text, so a crop reaching into that corner tints the text as well.
    p.fillRect(crop, blue);
    p.setPen(QPen(QColor(255, 255, 255, 230), 2));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the edge, so where the crop touches the border of the sketch the outer
    // half of the line is cut off.
    p.drawRect(crop);
    QFont bold = PageStyle::caption();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::white);
    p.drawText(crop, Qt::AlignCenter, L10n::trFormat("IN {0}", index_ + 1));
}

// ---------------------------------------------------------------- CropSlider

CropSlider::CropSlider(MixerFace& m, const VCR::Slider& row, QWidget* parent)
    : QWidget(parent), m_(&m), row_(row), value_(row.fallback) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* label = new QLabel(L10n::tr(utf8(row.label)), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(PageStyle::body());
    label->setFixedWidth(kLabelWidth);
    PageStyle::secondary(label);
    h->addWidget(label, 0, Qt::AlignVCenter);

    slider_ = new QSlider(Qt::Horizontal, this);
    // QSlider handles whole numbers only, so it runs from 0 to resolution, and valueAt and
    // positionOf convert to and from the row's range.
    slider_->setRange(0, resolution);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setFocusPolicy(Qt::StrongFocus);
    slider_->setMinimumWidth(120);
    WheelGuard::install(slider_);
    h->addWidget(slider_, 1, Qt::AlignVCenter);

    text_ = new QLabel(this);
    // Digits of equal width, aligned right in a fixed field, keep the number from jumping while it
    // changes.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(PageStyle::body().pixelSize());
    text_->setFont(digits);
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text_->setFixedWidth(kValueWidth);
    h->addWidget(text_, 0, Qt::AlignVCenter);

    // Every operator move sends live; the release sends nothing more.
    connect(slider_, &QSlider::sliderMoved, this, [this](int pos) { operatorValue(valueAt(pos)); });
    // Covers steps by keyboard and by clicks on the track, for which sliderMoved is not emitted.
    // Drags are left out here because sliderMoved has already sent them. The new position is read
    // from sliderPosition, as value() still holds the old one when this signal arrives.
    connect(slider_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
        operatorValue(valueAt(slider_->sliderPosition()));
    });
    // Let go: the slider shows the value the switcher holds (offline nothing
    // was sent, so it returns to where it was).
    connect(slider_, &QSlider::sliderReleased, this, [this] { setValue(value_); });
    setValue(value_);
}

// Linear from lo to hi: halfway along a row from -50 to 50 gives 0.
double CropSlider::valueAt(int position) const {
    return row_.lo + (row_.hi - row_.lo) * double(position) / double(resolution);
}

// Inverse of valueAt. A value outside the range lands on the nearer end, and rounding keeps a tiny
// floating-point error from costing a whole step. The row needs hi greater than lo, or this
// divides by zero.
int CropSlider::positionOf(double value) const {
    const double p = std::round((std::clamp(value, row_.lo, row_.hi) - row_.lo) / (row_.hi - row_.lo) * resolution);
    return int(p);
}

void CropSlider::setValue(double value) {
    // Stored and shown even while the slider is held, so the release can jump to the latest value.
    value_ = value;
    text_->setText(VCR::sliderText(value, row_.step, utf8(row_.unit)));
    if (slider_->isSliderDown()) return;  // held: leave it where the hand is
    // A value coming from the state must not leave the slider as a signal.
    const QSignalBlocker block(slider_);
    slider_->setValue(positionOf(value));
}

// Changes neither value_ nor the text; both follow when the state comes back through setValue.
void CropSlider::operatorValue(double v) {
    if (m_) m_->set(row_.id, index_, {JV(VCR::sliderSend(v, row_.step))}, true);
}

// ---------------------------------------------------------------- CropEditor

CropEditor::CropEditor(MixerFace& m, int index, QWidget* parent) : QWidget(parent), m_(m), index_(index) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    sketch_ = new CropSketch(m, this);
    col->addWidget(sketch_);
    for (size_t k = 0; k < sliders_.size(); ++k) {
        sliders_[k] = new CropSlider(m, VCR::sliders()[k], this);
        col->addWidget(sliders_[k]);
    }

    auto* options = new QWidget(this);
    auto* h = new QHBoxLayout(options);
    h->setContentsMargins(0, 0, 0, 0);
    edit_ = new ToggleSwitch;
    h->addWidget(switchRow(L10n::tr(utf8("Im Preview bearbeiten")), edit_, options), 0, Qt::AlignVCenter);
    h->addStretch(1);
    reset_ = new QPushButton(L10n::tr(utf8("Zurücksetzen")), options);
    reset_->setFocusPolicy(Qt::TabFocus);
    h->addWidget(reset_, 0, Qt::AlignVCenter);
    col->addWidget(options);

    connect(edit_, &QAbstractButton::clicked, this, [this](bool on) {
        m_.set(Id::hdmiScalingEdit, index_, {JV(on ? 1 : 0)}, false);
        refresh();  // offline nothing was stored: the switch shows the state again
    });
    // The edit switch is left as it is.
    connect(reset_, &QPushButton::clicked, this, [this] {
        // Only sends: sketch and sliders follow when the bindings report the new values.
        m_.set(Id::hdmiScalingSize, index_, {JV(100)}, false);
        m_.set(Id::hdmiScalingXPosition, index_, {JV(0)}, false);
        m_.set(Id::hdmiScalingYPosition, index_, {JV(0)}, false);
    });
    // Comes last, because refresh reaches into the sketch, the sliders and the switch.
    bindKeys();
}

void CropEditor::setIndex(int index) {
    if (index == index_) return;
    index_ = index;
    bindKeys();
}

// The bindings hang on keys_, which is replaced as a whole so that those of the previous crop do
// not pile up. The sliders get the new index first; otherwise a move would still write to the old
// crop.
void CropEditor::bindKeys() {
    delete keys_;
    keys_ = new QObject(this);
    for (CropSlider* sl : sliders_) sl->setIndex(index_);
    for (const QString& id :
         {Id::hdmiScalingSize, Id::hdmiScalingXPosition, Id::hdmiScalingYPosition, Id::hdmiScalingEdit})
        MixerBinding::bind(m_, id, index_, keys_, [this] { refresh(); });
}

void CropEditor::refresh() {
    // Reads the whole crop whichever key changed, so sketch, sliders and switch show one common
    // state.
    const VCR::Crop c = VCR::read(m_, index_);
    sketch_->setCrop(index_, c);
    // Filled by position, so VCR::sliders() has to list size, X and Y in this order.
    sliders_[0]->setValue(c.size);
    sliders_[1]->setValue(c.x);
    sliders_[2]->setValue(c.y);
    edit_->setOn(c.edit);
}

// ---------------------------------------------------------------- VirtualCameraCard

VirtualCameraCard::VirtualCameraCard(MixerFace& m, QList<int> inputs, VirtualCameraTiming timing, QWidget* parent)
    : Card(utf8("Virtuelle Kameras (HDMI Scaling)"), nullptr, parent),
      m_(m),
      inputs_(std::move(inputs)),
      timing_(timing) {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Card::spacing);

    col->addWidget(PageStyle::wrappingLabel(
        L10n::tr(utf8("Ein 4K-Signal an HDMI 1 wird in drei eigene Full-HD-Bilder zerlegt, die als IN 1 – IN 3 zur "
                      "Verfügung stehen: eine Totale und zwei Nahaufnahmen mit nur einer Kamera.")),
        PageStyle::caption(), true, content));

    auto* warning = new QWidget(content);
    auto* wh = new QHBoxLayout(warning);
    wh->setContentsMargins(0, 0, 0, 0);
    wh->setSpacing(8);
    wh->addWidget(new RoleSymbol(utf8("exclamationmark.triangle"), RoleColor::orange, PageStyle::caption(), warning), 0,
                  Qt::AlignVCenter);
    wh->addWidget(PageStyle::wrappingLabel(L10n::tr(utf8("Voraussetzung: HDMI 1 liefert 3840×2160 mit 60p. Vor der "
                                                         "Sendung einstellen, nicht währenddessen.")),
                                           PageStyle::caption(), true, warning),
                  1, Qt::AlignVCenter);
    col->addWidget(warning);

    feature_ = new ToggleSwitch;
    col->addWidget(switchRow(L10n::tr(utf8("IN 1 – IN 3 als virtuelle Kameras nutzen")), feature_, content));
    connect(feature_, &QAbstractButton::clicked, this, [this](bool on) {
        setActive(on);
        refreshFeature();  // offline nothing was stored: the switch shows the state again
    });

    // Keys, editor and note share one parent, so refreshFeature can show or hide them together.
    block_ = new QWidget(content);
    auto* bc = new QVBoxLayout(block_);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(Card::spacing);
    auto* keyRow = new QWidget(block_);
    auto* kh = new QHBoxLayout(keyRow);
    kh->setContentsMargins(0, 0, 0, 0);
    kh->setSpacing(8);
    for (int k = 0; k < VCR::crops; ++k) {
        auto* key = new PanelButton(nullptr, keyRow);
        key->setTitle(L10n::trFormat("Virtuelle Kamera {0}", k + 1));
        key->setHint(L10n::trFormat("= IN {0}", k + 1));
        key->setColor(RoleColor::blue);
        key->setLevel(1);
        key->setKeyHeight(kKeyHeight);
        // k is captured by value, since the loop variable is gone by the time the key is pressed.
        key->setAction([this, k] { setSelected(k); });
        kh->addWidget(key, 1);
        keys_[size_t(k)] = key;
    }
    bc->addWidget(keyRow);
    editor_ = new CropEditor(m, selected_, block_);
    bc->addWidget(editor_);
    note_ = PageStyle::wrappingLabel(L10n::tr(utf8("Das Raster zeigt das 4K-Bild schematisch. Mit „Im Preview "
                                                   "bearbeiten“ siehst du den echten Ausschnitt am Mischer.")),
                                     PageStyle::caption(), true, block_);
    bc->addWidget(note_);
    col->addWidget(block_);
    setContent(content);
    // Lights the first key; needs keys and editor to be in place.
    setSelected(0);

    // Whether the feature counts as active depends on the port types of these inputs, so each one
    // is watched. The link is watched too, because it decides whether the switch can be used.
    for (int input : inputs_)
        MixerBinding::bind(m_, Id::inputExternalPortType, input, this, [this] { refreshFeature(); });
    connect(&m_, &MixerFace::linkChanged, this, &VirtualCameraCard::refreshFeature);
    refreshFeature();
}

// Out-of-range numbers go to the nearest crop, so -1 selects 0. The keys act as a group: one is
// lit, and pressing it again leaves it lit.
void VirtualCameraCard::setSelected(int crop) {
    selected_ = std::clamp(crop, 0, VCR::crops - 1);
    for (int k = 0; k < VCR::crops; ++k) keys_[size_t(k)]->setOn(k == selected_);
    editor_->setIndex(selected_);
}

bool VirtualCameraCard::active() const { return VCR::featureActive(m_, inputs_); }

void VirtualCameraCard::setActive(bool on) {
    // Worked out once before the first write, so all inputs get the same choice.
    const QString choice = VCR::portChoice(VCR::portTypes(m_), on);
    for (int input : inputs_) m_.set(Id::inputExternalPortType, input, {JV(choice)}, false);
    // Asks for the state again after a delay, once the new port types have been sent.
    refresh(timing_.switchMs);
}

// Does nothing offline. The timer has the card as its context, so it is dropped if the card is
// destroyed first. Calls are not merged: two in a row send the requests twice.
void VirtualCameraCard::refresh(int afterMs) {
    if (!isConnected(m_)) return;
    QTimer::singleShot(std::max(0, afterMs), this, [this] {
        // Each request checks the link again as it goes out.
        for (const Cmd& c : VCR::refreshRequests(inputs_)) m_.sendRaw(c);
    });
}

void VirtualCameraCard::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; only a show from within the program asks for fresh state.
    if (!event->spontaneous()) refresh(timing_.shownMs);
}

// Offline the switch is disabled but still shows the state last known. Editor visibility depends
// on both the feature and the link.
void VirtualCameraCard::refreshFeature() {
    const bool connected = isConnected(m_);
    const bool on = active();
    feature_->setEnabled(connected);
    feature_->setOn(on);
    block_->setVisible(VCR::editorShown(on, connected));
}
