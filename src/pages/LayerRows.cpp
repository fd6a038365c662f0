/*
 * Builds and paints the rows of the layer list: one per key or DSK, and a fixed one for the
 * program background. A layer row binds to the mixer parameters it shows, and each change runs
 * refresh(), which reads the values again and updates labels, picker and buttons. Clicks on the
 * buttons and the picker go straight to the mixer, while a click on the row itself only asks for
 * selection through a signal. The frame of a layer row is painted by its parent, so the row
 * reports frame changes with frameChanged; the program row paints its own.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/MeterHub.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"
#include "pages/LayerLook.h"
#include "pages/Layers.h"
#include "widgets/PageKit.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"
#include "widgets/Theme.h"

using LayerLook::alpha;
using LayerLook::pointFont;

namespace {

QFont headline() { return PageStyle::semibold(PageStyle::body()); }

QLabel* plainLabel(const QString& text, const QFont& font, bool secondary, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // Without this, QLabel guesses the format, and a source name that looks like markup would be
    // rendered as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (secondary) PageStyle::secondary(l);
    return l;
}

// The outer layout of a layer row and of the program row.
QHBoxLayout* layerRowLayout(QWidget* row) {
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(LayerRow::spacing);
    return h;
}

QVBoxLayout* textColumn(QHBoxLayout* row) {
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    row->addLayout(col, 0);
    return col;
}

// The fill parameters a key row can show, one per key type: the row listens
// to all of them so a change of type needs no new bindings.
QList<Param> fillsOf(const LayerRef& layer) {
    QList<Param> out;
    auto add = [&out](const QList<ParamGroup>& groups) {
        // Types can share a fill; the contains() test keeps it from being listed, and later bound,
        // twice.
        if (const auto f = LayerRules::fill(groups); f && !out.contains(*f)) out.append(*f);
    };
    if (layer.kind == LayerRef::Kind::dsk) {
        add(Catalog::dsk());
        return out;
    }
    // The empty type comes first because a key without a reported type looks up its groups with an
    // empty string.
    add(Catalog::keyGroups(QString()));
    for (const QString& t : Catalog::keyTypes()) add(Catalog::keyGroups(t));
    return out;
}

}  // namespace

// ---------------------------------------------------------------- LayerBadge

LayerBadge::LayerBadge(const QString& text, const QFont& font, QWidget* parent) : QWidget(parent), text_(text) {
    setFont(font);
    setFixedSize(28, 28);
    // Lets clicks on the badge reach the row below it, so they select the layer like any other
    // spot.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LayerBadge::setText(const QString& text) {
    // An unchanged text causes no repaint, so callers may set it as often as they like.
    if (text == text_) return;
    text_ = text;
    update();
}

void LayerBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, text_);
    // The ring follows the text: white in the dark appearance, dark in the light one.
    QColor ring = palette().color(QPalette::WindowText);
    ring.setAlphaF(0.6f);
    p.setPen(QPen(ring, 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel inset keeps the whole one pixel ring inside the 28 x 28 widget: the ellipse
    // runs from 0.5 to 27.5.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---------------------------------------------------------------- LayerRow

LayerRow::LayerRow(MixerFace& m, const LayerRef& layer, int number, bool selected, QWidget* parent)
    : QWidget(parent), m_(&m), layer_(layer), number_(number), selected_(selected) {
    QHBoxLayout* h = layerRowLayout(this);
    QFont callout = PageStyle::callout();
    callout.setWeight(QFont::Bold);
    badge_ = new LayerBadge(QString::number(number), callout, this);
    h->addWidget(badge_, 0, Qt::AlignVCenter);
    QVBoxLayout* col = textColumn(h);
    // Title and source start empty; refresh() fills them in.
    title_ = plainLabel({}, headline(), false, this);
    source_ = plainLabel({}, PageStyle::caption(), true, this);
    source_->hide();
    col->addWidget(title_);
    col->addWidget(source_);
    h->addStretch(1);

    // Starts with no source and no choices; refresh() supplies both. The callback looks at fill_
    // when the user picks, not when the row is built, so after a change of key type the pick goes
    // to the new type's fill.
    picker_ = new SourcePicker(std::nullopt, {}, [this](qint64 id) {
        if (m_ && fill_) m_->set(fill_->id, layer_.index, {JV(double(id))}, false);
    });
    picker_->setParent(this);
    picker_->setFixedWidth(pickerWidth);
    picker_->hide();
    h->addWidget(picker_, 0, Qt::AlignVCenter);

    auto key = [this, &m, h](const QString& title, RoleColor colour, int width, const QString& id) {
        auto* b = new PanelButton(&m.meters(), this);
        b->setTitle(title);
        b->setColor(colour);
        b->setLevel(1);
        b->setKeyHeight(30);
        b->setFixedWidth(width);
        // The id is captured by value because the button's action outlives this lambda's reference
        // parameter. The click only asks the mixer to toggle; the lit state is set in refresh()
        // from what the mixer reports.
        b->setAction([this, id] {
            if (m_) m_->toggle(id, layer_.index);
        });
        h->addWidget(b, 0, Qt::AlignVCenter);
        return b;
    };
    onAirKey_ = key(QStringLiteral("ON AIR"), RoleColor::red, onAirWidth, layer_.onAirId());
    tieKey_ = key(QStringLiteral("TIE"), RoleColor::yellow, tieWidth, layer_.tieId());

    // Every key the row shows; each publish of one of them refreshes the row.
    auto bind = [this, &m](const QString& id, std::optional<int> index) {
        MixerBinding::bind(m, id, index, this, [this] { refresh(); });
    };
    bind(layer_.onAirId(), layer_.index);
    bind(layer_.tieId(), layer_.index);
    if (layer_.kind == LayerRef::Kind::key) bind(Id::keyType, layer_.index);
    // For each possible fill, the current source belongs to this layer's index, while the list of
    // choices has no index.
    for (const Param& f : fillsOf(layer_)) {
        bind(f.id, layer_.index);
        bind(f.kind.list(), std::nullopt);
    }
    bind(Id::inputList, std::nullopt);
    // The source line contains a display name, so a rename must refresh the row even when no
    // parameter changed.
    connect(&m, &MixerFace::namesChanged, this, [this] { refresh(); });
}

// Brings the whole row in line with the mixer. It reads everything again whichever binding fired,
// so it can run any number of times and in any order of reports. The type is handled first because
// it decides fill_, which the source line and the picker depend on.
void LayerRow::refresh() {
    if (!m_) return;
    const MixerFace& m = *m_;
    const bool air = LayerRules::onAir(m, layer_);
    const bool armed = LayerRules::tie(m, layer_);
    const QString type = LayerRules::type(m, layer_);
    // typeRead_ forces the first pass through: a DSK's type is always empty and would otherwise
    // never differ from an empty type_, leaving the row without title and fill.
    if (!typeRead_ || type != type_) {
        typeRead_ = true;
        type_ = type;
        title_->setText(LayerRules::title(layer_, type_));
        fill_ = LayerRules::fill(LayerRules::groups(layer_, type_));
    }
    std::optional<qint64> source;
    if (fill_) source = LayerRules::fillSource(m, layer_, *fill_);
    if (source) {
        const QString line = L10n::trFormat("Quelle: {0}", {NameBook::displayName(*source)});
        if (source_->text() != line) source_->setText(line);
    }
    // With no readable source the label keeps its old text but is hidden, so the stale name does
    // not show.
    source_->setVisible(source.has_value());
    // A fill of another kind gets no picker, though its value can still appear in the source line
    // if it reads as an integer.
    const bool picks = fill_ && fill_->kind.is(Kind::Case::source);
    if (picks) picker_->setState(source, LayerRules::sourceOptions(m, *fill_));
    picker_->setVisible(picks);
    onAirKey_->setOn(air);
    tieKey_->setOn(armed);
    tie_ = armed;
    // Only on air alters the frame, so a TIE change does not signal. onAir_ is stored before the
    // signal because the list reads onAir() when it repaints.
    if (air != onAir_) {
        onAir_ = air;
        emit frameChanged();
    }
}

// The early return lets the page call this on all rows after each selection; only those that
// really change cause a repaint.
void LayerRow::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    emit frameChanged();
}

void LayerRow::setNumber(int number) {
    number_ = number;
    badge_->setText(QString::number(number));
}

// Other buttons are left unaccepted and pass on to the parent.
void LayerRow::mousePressEvent(QMouseEvent* event) {
    // Taken here so the release comes back to the row.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void LayerRow::mouseReleaseEvent(QMouseEvent* event) {
    // Selection happens on release inside the row, so dragging off before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit selectRequested(layer_);
}

// Paints shadow, gradient and border, in that order, so the fill covers the shadow's inner part
// and the border stays on top. It takes all state as arguments, since the list calls it with its
// own painter; w only supplies the appearance.
void LayerRow::paintFrame(QPainter& p, const QRectF& rect, bool selected, bool onAir, const QWidget* w) {
    const Appearance a = Theme::appearanceOf(w);
    constexpr double radius = 10;
    const QColor red = Theme::role(RoleColor::red, a);
    Theme::paintShadow(p, rect, radius, onAir ? alpha(red, 0.4) : QColor(0, 0, 0, 128), 6, QPointF(0, 3));
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, (selected ? Color::dyn(0.3, 0.855) : Color::dyn(0.24, 0.888)).resolve(a));
    g.setColorAt(1, (selected ? Color::dyn(0.2, 0.91) : Color::dyn(0.16, 0.932)).resolve(a));
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, g);
    QColor border(255, 255, 255, 38);
    double width = 1;
    // On air is tested before selected: a row that is both gets the red border, and its selection
    // shows only in the gradient.
    if (onAir) {
        border = red;
        width = 2;
    } else if (selected) {
        border = Theme::role(RoleColor::blue, a);
        width = 2;
    }
    // The pen is centred on its path, so moving in by half the width keeps the stroke inside rect.
    // A 2 pixel border moves in by 1 and its radius drops from 10 to 9, which keeps the corners
    // concentric with the fill.
    const double in = width / 2;
    p.setPen(QPen(border, width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(in, in, -in, -in), radius - in, radius - in);
}

// ---------------------------------------------------------------- BaseLayerRow

BaseLayerRow::BaseLayerRow(MixerFace& m, QWidget* parent) : QWidget(parent), m_(&m) {
    QHBoxLayout* h = layerRowLayout(this);
    h->addWidget(new LayerBadge(QStringLiteral("PGM"), pointFont(font(), 9, QFont::Bold), this), 0, Qt::AlignVCenter);
    QVBoxLayout* col = textColumn(h);
    col->addWidget(plainLabel(L10n::tr("Hintergrund – Program"), headline(), false, this));
    source_ = plainLabel({}, PageStyle::caption(), true, this);
    col->addWidget(source_);
    h->addStretch(1);
    h->addWidget(plainLabel(L10n::tr("Quelle über die Program-Reihe im Mischer"), PageStyle::caption(), true, this), 0,
                 Qt::AlignVCenter);
    // The row has no controls of its own; it only follows the program source and the names.
    MixerBinding::bind(m, Id::pgmIndex, std::nullopt, this, [this] { refresh(); });
    connect(&m, &MixerFace::namesChanged, this, [this] { refresh(); });
}

void BaseLayerRow::refresh() {
    if (!m_) return;
    // programSource() gives 0 when nothing is reported, so the line then shows the display name of
    // source 0.
    const QString line = L10n::trFormat("Auf Sendung: {0}", {NameBook::displayName(LayerRules::programSource(*m_))});
    if (source_->text() != line) source_->setText(line);
}

void BaseLayerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Program is red here as everywhere else.
    const QColor red = Theme::role(RoleColor::red, Theme::appearanceOf(this));
    // There is no shadow here, so the frame fits the widget's own rectangle and needs no help from
    // the list.
    const QRectF r = QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    p.fillPath(path, alpha(red, 0.25));
    p.setPen(QPen(alpha(red, 0.7), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
}
