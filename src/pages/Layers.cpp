#include "pages/Layers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/Mixer.h"
#include "connection/MixerBinding.h"
#include "connection/NameBook.h"
#include "widgets/PageKit.h"
#include "widgets/ParamViews.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"

namespace {


QFont headline() { return PageStyle::semibold(PageStyle::body()); }

// A font of `size` points (one point is one pixel on this surface, as in PageStyle).
QFont pointFont(const QFont& base, int size, QFont::Weight weight) {
    QFont f = base;
    f.setPixelSize(size);
    f.setWeight(weight);
    return f;
}

QLabel* plainLabel(const QString& text, const QFont& font, bool secondary, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (secondary) PageStyle::secondary(l);
    return l;
}

QColor alpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

QColor tintColor(LayerRules::Tint t, Appearance a) {
    switch (t) {
        case LayerRules::Tint::key:
            return Theme::role(RoleColor::orange, a);
        case LayerRules::Tint::dsk:
            return Theme::role(RoleColor::red, a);
        case LayerRules::Tint::program:
            return Theme::role(RoleColor::green, a);
    }
    return Theme::role(RoleColor::gray, a);
}

// The outer layout of a layer row and of the program row.
QHBoxLayout* rowLayout(QWidget* row) {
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
        if (const auto f = LayerRules::fill(groups); f && !out.contains(*f)) out.append(*f);
    };
    if (layer.kind == LayerRef::Kind::dsk) {
        add(Catalog::dsk());
        return out;
    }
    add(Catalog::keyGroups(QString()));
    for (const QString& t : Catalog::keyTypes()) add(Catalog::keyGroups(t));
    return out;
}

// A mark of the overview: rounded, filled by state, with its border inside.
void paintMark(QPainter& p, const QRectF& r, int state, const QColor& colour) {
    constexpr double line = 1.2;
    QPainterPath path;
    path.addRoundedRect(r, 3, 3);
    p.fillPath(path, alpha(colour, LayerRules::markFillOpacity(state)));
    QPen pen(state == 1 ? QColor(Qt::yellow) : QColor(255, 255, 255, state == 2 ? 204 : 51), line);
    if (state == 1) pen.setDashPattern({3 / line, 2 / line});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double in = line / 2;
    p.drawRoundedRect(r.adjusted(in, in, -in, -in), 3 - in, 3 - in);
}

// What a row's frame covers with its shadow (radius 6, 3 below).
QRect frameArea(const QRect& row) { return row.adjusted(-8, -6, 8, 12); }

// The rows of the list, with their frames (gradient, border, shadow) painted
// behind them, so the shadow takes no room in the layout.
class LayerList : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (QObject* o : children())
            if (auto* r = qobject_cast<LayerRow*>(o); r && r->isVisible())
                LayerRow::paintFrame(p, QRectF(r->geometry()), r->selected(), r->onAir(), this);
    }
};

}  // namespace

// ---------------------------------------------------------------- LayerBadge

LayerBadge::LayerBadge(const QString& text, const QFont& font, QWidget* parent) : QWidget(parent), text_(text) {
    setFont(font);
    setFixedSize(28, 28);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LayerBadge::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void LayerBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, text_);
    p.setPen(QPen(QColor(255, 255, 255, 153), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---------------------------------------------------------------- LayerRow

LayerRow::LayerRow(Mixer& m, const LayerRef& layer, int number, bool selected, QWidget* parent)
    : QWidget(parent), m_(&m), layer_(layer), number_(number), selected_(selected) {
    QHBoxLayout* h = rowLayout(this);
    QFont callout = PageStyle::callout();
    callout.setWeight(QFont::Bold);
    badge_ = new LayerBadge(QString::number(number), callout, this);
    h->addWidget(badge_, 0, Qt::AlignVCenter);
    QVBoxLayout* col = textColumn(h);
    title_ = plainLabel({}, headline(), false, this);
    source_ = plainLabel({}, PageStyle::caption(), true, this);
    source_->hide();
    col->addWidget(title_);
    col->addWidget(source_);
    h->addStretch(1);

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
    if (layer_.kind == LayerRef::Kind::key) bind(QStringLiteral("keyType"), layer_.index);
    for (const Param& f : fillsOf(layer_)) {
        bind(f.id, layer_.index);
        bind(f.kind.list(), std::nullopt);
    }
    bind(QStringLiteral("inputList"), std::nullopt);
    connect(&m, &Mixer::namesChanged, this, [this] { refresh(); });
}

void LayerRow::refresh() {
    if (!m_) return;
    const Mixer& m = *m_;
    const bool air = LayerRules::onAir(m, layer_);
    const bool armed = LayerRules::tie(m, layer_);
    const QString type = LayerRules::type(m, layer_);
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
    source_->setVisible(source.has_value());
    const bool picks = fill_ && fill_->kind.is(Kind::Case::source);
    if (picks) picker_->setState(source, LayerRules::sourceOptions(m, *fill_));
    picker_->setVisible(picks);
    onAirKey_->setOn(air);
    tieKey_->setOn(armed);
    tie_ = armed;
    if (air != onAir_) {
        onAir_ = air;
        emit frameChanged();
    }
}

void LayerRow::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    emit frameChanged();
}

void LayerRow::setNumber(int number) {
    number_ = number;
    badge_->setText(QString::number(number));
}

void LayerRow::mousePressEvent(QMouseEvent* event) {
    // Taken here so the release comes back to the row.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void LayerRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit selectRequested(layer_);
}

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
    if (onAir) {
        border = red;
        width = 2;
    } else if (selected) {
        border = Theme::role(RoleColor::blue, a);
        width = 2;
    }
    const double in = width / 2;
    p.setPen(QPen(border, width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(in, in, -in, -in), radius - in, radius - in);
}

// ---------------------------------------------------------------- BaseLayerRow

BaseLayerRow::BaseLayerRow(Mixer& m, QWidget* parent) : QWidget(parent), m_(&m) {
    QHBoxLayout* h = rowLayout(this);
    h->addWidget(new LayerBadge(QStringLiteral("PGM"), pointFont(font(), 9, QFont::Bold), this), 0, Qt::AlignVCenter);
    QVBoxLayout* col = textColumn(h);
    col->addWidget(plainLabel(L10n::tr("Hintergrund – Program"), headline(), false, this));
    source_ = plainLabel({}, PageStyle::caption(), true, this);
    col->addWidget(source_);
    h->addStretch(1);
    h->addWidget(plainLabel(L10n::tr("Quelle über die Program-Reihe im Mischer"), PageStyle::caption(), true, this), 0,
                 Qt::AlignVCenter);
    MixerBinding::bind(m, QStringLiteral("pgmIndex"), std::nullopt, this, [this] { refresh(); });
    connect(&m, &Mixer::namesChanged, this, [this] { refresh(); });
}

void BaseLayerRow::refresh() {
    if (!m_) return;
    const QString line = L10n::trFormat("Auf Sendung: {0}", {NameBook::displayName(LayerRules::programSource(*m_))});
    if (source_->text() != line) source_->setText(line);
}

void BaseLayerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green = Theme::role(RoleColor::green, Theme::appearanceOf(this));
    const QRectF r = QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    p.fillPath(path, alpha(green, 0.25));
    p.setPen(QPen(alpha(green, 0.7), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
}

// ---------------------------------------------------------------- LayerDetail

LayerDetail::LayerDetail(Mixer& m, const LayerRef& layer, QWidget* parent) : QWidget(parent), m_(m), layer_(layer) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Page::spacing);
    if (layer_.kind == LayerRef::Kind::dsk) {
        groups_ = new GroupsView(m_, Catalog::dsk(), layer_.index, this);
        col->addWidget(groups_);
        return;
    }
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ParamRow::gap);
    row->addWidget(rowLabel(L10n::tr(utf8("Typ"))), 0, Qt::AlignVCenter);
    type_ = new NamePicker(LayerRules::type(m_, layer_), Catalog::keyTypes(), nullptr);
    row->addWidget(type_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    card_ = new Card(L10n::trFormat("Key {0} – Einstellungen", {QString::number(layer_.index + 1)}), content, this);
    col->addWidget(card_);
    NamePicker* picker = type_;
    MixerBinding* bound = MixerBinding::bind(m_, utf8("keyType"), layer_.index, picker, [this, picker] {
        picker->setState(LayerRules::type(m_, layer_), Catalog::keyTypes());
        // Only another type table replaces the cards below.
        if (&LayerRules::groups(layer_, LayerRules::type(m_, layer_)) != table_) replaceGroups();
    });
    connect(picker, &QComboBox::activated, bound, [bound, picker](int r) {
        if (const auto name = picker->pickerModel().nameAt(r)) bound->set({JV(*name)});
    });
}

void LayerDetail::replaceGroups() {
    const QList<ParamGroup>& table = LayerRules::groups(layer_, LayerRules::type(m_, layer_));
    table_ = &table;
    delete groups_;
    groups_ = new GroupsView(m_, table, layer_.index, this);
    layout()->addWidget(groups_);
}

// ---------------------------------------------------------------- LayerGraphic

LayerGraphic::LayerGraphic(Mixer& m, QWidget* parent) : QWidget(parent), m_(&m) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m, &Mixer::stateChanged, this, [this] {
        if (!m_) return;
        const Mixer& mx = *m_;
        if (mx.allKeysChanged()) return refresh();
        static const QStringList fixed{utf8("pgmIndex"), utf8("keyCount"), utf8("dskCount")};
        for (const QString& id : fixed)
            if (mx.changedKeys().contains(id)) return refresh();
        for (const LayerRef& l : LayerRules::stack(mx))
            if (mx.changedKeys().contains(Mixer::key(l.onAirId(), l.index)) ||
                mx.changedKeys().contains(Mixer::key(l.tieId(), l.index)))
                return refresh();
    });
    connect(&m, &Mixer::namesChanged, this, &LayerGraphic::refresh);
    refresh();
}

void LayerGraphic::refresh() {
    if (!m_) return;
    QList<LayerRules::Slab> slabs = LayerRules::slabs(*m_);
    QList<LayerRules::Mark> marks = LayerRules::pictureMarks(*m_, pictureSize);
    const QString title = L10n::trFormat("PGM {0}", {NameBook::displayName(LayerRules::programSource(*m_))});
    if (slabs == slabs_ && marks == marks_ && title == title_) return;
    const bool taller = slabs.size() != slabs_.size();
    slabs_ = std::move(slabs);
    marks_ = std::move(marks);
    title_ = title;
    if (taller) updateGeometry();
    // The picture and the stack; the space beside them holds nothing.
    update(QRect(0, 0, int(pictureSize.width() + gap + stackSize.width()) + 1, height()));
}

QSize LayerGraphic::sizeHint() const {
    // Many layers make the stack taller than its frame: the graphic grows
    // with it rather than cut slabs off.
    const int n = int(slabs_.size());
    const int stack = n * slabHeight + (n - 1) * slabSpacing + 8;
    return {int(pictureSize.width() + gap + stackSize.width()), std::max(int(stackSize.height()), stack)};
}

QSize LayerGraphic::minimumSizeHint() const { return sizeHint(); }

QTransform LayerGraphic::slabTransform(const QRectF& rect) {
    const double a = qDegreesToRadians(tilt);
    const double k = perspective / std::max(rect.width(), rect.height());
    // About the centre: y shrinks by cos, and the far (upper) edge recedes.
    const QTransform tiltAbout(1, 0, 0, 0, std::cos(a), -std::sin(a) * k, 0, 0, 1);
    const QPointF c = rect.center();
    return QTransform::fromTranslate(-c.x(), -c.y()) * tiltAbout * QTransform::fromTranslate(c.x(), c.y());
}

void LayerGraphic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintPicture(p, QRectF(QPointF(0, (height() - pictureSize.height()) / 2), pictureSize));
    paintStack(p, QRectF(QPointF(pictureSize.width() + gap, (height() - stackSize.height()) / 2), stackSize));
}

void LayerGraphic::paintPicture(QPainter& p, const QRectF& r) const {
    p.save();
    p.translate(r.topLeft());
    const QRectF frame(QPointF(0, 0), r.size());
    QLinearGradient g(frame.topLeft(), frame.bottomLeft());
    g.setColorAt(0, QColor::fromRgbF(0.12f, 0.25f, 0.4f));
    g.setColorAt(1, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    QPainterPath path;
    path.addRoundedRect(frame, 6, 6);
    p.fillPath(path, g);

    // One step below the caption.
    p.setFont(pointFont(PageStyle::caption(), std::max(1, PageStyle::caption().pixelSize() - 1), QFont::DemiBold));
    p.setPen(QColor(255, 255, 255, 178));
    p.drawText(frame.adjusted(6, 6, -6, -6), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title_);

    const Appearance a = Theme::appearanceOf(this);
    p.setFont(pointFont(font(), 9, QFont::Bold));
    for (const LayerRules::Mark& mk : marks_) {
        paintMark(p, mk.rect, mk.state, tintColor(mk.tint, a));
        p.setPen(Qt::white);
        p.drawText(mk.rect, Qt::AlignCenter | Qt::TextSingleLine, mk.label);
    }
    p.setPen(QPen(QColor(255, 255, 255, 64), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    p.restore();
}

void LayerGraphic::paintStack(QPainter& p, const QRectF& r) const {
    const Appearance a = Theme::appearanceOf(this);
    const qreal dpr = devicePixelRatioF();
    const int n = int(slabs_.size());
    const double pitch = slabHeight + slabSpacing;
    const double total = n * slabHeight + (n - 1) * slabSpacing;
    double y = r.top() + (r.height() - total) / 2;
    for (const LayerRules::Slab& slab : slabs_) {
        const QRectF box(r.left(), y, r.width(), slabHeight);
        // The shadow falls 2 below the tilted slab; drawn flat under its
        // outline (the tilted slab is all but a rectangle).
        Theme::paintShadow(p, slabTransform(box).mapRect(box), 3, QColor(0, 0, 0, 102), 2, QPointF(0, 2));
        p.drawPixmap(QPointF(box.left() - slabBleed, box.top()), slabImage(slab, r.width(), a, dpr));
        y += pitch;
    }
}

const QPixmap& LayerGraphic::slabImage(const LayerRules::Slab& slab, double width, Appearance a, qreal dpr) const {
    // Text and outline under a perspective transform are drawn as paths,
    // which is slow: each look of a slab is drawn once and kept.
    const QString key = slab.label + u'|' + QString::number(slab.state) + u'|' + QString::number(int(slab.tint)) +
                        u'|' + QString::number(int(a)) + u'|' + QString::number(dpr) + u'|' + QString::number(width);
    if (const auto it = slabCache_.constFind(key); it != slabCache_.cend()) return *it;
    if (slabCache_.size() > 64) slabCache_.clear();
    QPixmap pm((QSizeF(width + 2 * slabBleed, slabHeight) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(slabBleed, 0, width, slabHeight);
    p.setTransform(slabTransform(box));
    paintMark(p, box, slab.state, tintColor(slab.tint, a));
    p.setFont(pointFont(font(), 9, QFont::DemiBold));
    p.setPen(QColor(255, 255, 255, slab.state == 0 ? 128 : 255));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, slab.label);
    p.end();
    return *slabCache_.insert(key, pm);
}

// ---------------------------------------------------------------- LayersPage

LayersPage::LayersPage(const AppStores& stores, QWidget* parent) : Page(parent), m_(*stores.mixer) {
    addWidget(PageParts::heading(utf8("Ebenen")));
    addWidget(PageStyle::wrappingLabel(L10n::tr("Oben liegt, was zuletzt darübergelegt wird. Rot = im Programmbild "
                                                "sichtbar, gelb = beim nächsten Übergang (TIE)."),
                                       PageStyle::caption(), true));
    graphic_ = new LayerGraphic(m_);
    addWidget(new Card(utf8("Übersicht"), graphic_));

    list_ = new LayerList;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 4, 0, 4);
    listLayout_->setSpacing(10);
    base_ = new BaseLayerRow(m_, list_);
    listLayout_->addWidget(base_);
    addWidget(list_);

    divider_ = PageParts::divider();
    addWidget(divider_);

    stack_ = LayerRules::stack(m_);
    buildRows();
    refreshDetail();
    // The stack follows the reported counts.
    for (const char* count : {"keyCount", "dskCount"})
        MixerBinding::bind(m_, utf8(count), std::nullopt, this, [this] { refreshStack(); });
}

std::optional<LayerRef> LayersPage::effective() const { return LayerRules::effective(selected_, stack_); }

void LayersPage::select(const LayerRef& layer) {
    selected_ = layer;
    const auto e = effective();
    for (LayerRow* r : rows_) r->setSelected(e && r->layer() == *e);
    refreshDetail();
}

void LayersPage::refreshStack() {
    const QList<LayerRef> now = LayerRules::stack(m_);
    if (now == stack_) return;
    stack_ = now;
    buildRows();
    refreshDetail();
}

void LayersPage::buildRows() {
    setUpdatesEnabled(false);
    qDeleteAll(rows_);
    rows_.clear();
    const auto e = effective();
    const int n = int(stack_.size());
    for (int p = 0; p < n; ++p) {
        const LayerRef& l = stack_[p];
        auto* row = new LayerRow(m_, l, LayerRules::number(p, n), e && l == *e, list_);
        connect(row, &LayerRow::selectRequested, this, &LayersPage::select);
        // Only that row's frame and its shadow are painted again.
        connect(row, &LayerRow::frameChanged, list_, [this, row] { list_->update(frameArea(row->geometry())); });
        listLayout_->insertWidget(p, row);
        rows_.append(row);
    }
    list_->update();
    setUpdatesEnabled(true);
}

void LayersPage::refreshDetail() {
    const auto e = effective();
    for (LayerRow* r : rows_) r->setSelected(e && r->layer() == *e);
    if (detail_ && e && detail_->layer() == *e) return;
    setUpdatesEnabled(false);
    delete detail_;
    detail_ = nullptr;
    divider_->setVisible(e.has_value());
    if (e) {
        detail_ = new LayerDetail(m_, *e);
        addWidget(detail_);
    }
    setUpdatesEnabled(true);
}
