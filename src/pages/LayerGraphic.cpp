#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>

#include "base/L10n.h"
#include "base/Text.h"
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

// The soft shadow under each slab: its blur and how far it reaches beyond
// the slab's outline (three times the blur's spread, as Theme draws it).
constexpr double kSlabShadowBlur = 2;
constexpr double kSlabShadowReach = 3;

QColor tintColor(LayerRules::Tint t, Appearance a) {
    switch (t) {
        case LayerRules::Tint::key:
            return Theme::role(RoleColor::orange, a);
        case LayerRules::Tint::dsk:
            return Theme::role(RoleColor::red, a);
        case LayerRules::Tint::program:
            return Theme::role(RoleColor::red, a);  // program is red on every screen
    }
    return Theme::role(RoleColor::gray, a);
}

// A mark of the overview: rounded, filled by state, with its border inside.
// The colour of a slab's label: white, dimmed on a slab that is off, moved
// just far enough to read at 4.5:1 on what the label stands on (the slab's
// fill over its shadow over the card), in either appearance.
QColor slabLabelColor(int state, const QColor& tint, Appearance a) {
    const QColor wanted(255, 255, 255, state == 0 ? 128 : 255);
    QColor text;
    const QList<QColor> under = Theme::surfaces(a);
    for (const QColor& card : {under.value(2), under.value(3)}) {
        const QColor shadowed = Theme::over(QColor(0, 0, 0, 102), card);
        const QColor ground = Theme::over(alpha(tint, LayerRules::markFillOpacity(state)), shadowed);
        text = Theme::readableOn(text.isValid() ? text : wanted, ground);
    }
    return text;
}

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

}  // namespace

// ---------------------------------------------------------------- LayerGraphic

LayerGraphic::LayerGraphic(MixerFace& m, QWidget* parent) : QWidget(parent), m_(&m) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m, &MixerFace::stateChanged, this, [this] {
        if (!m_) return;
        const MixerFace& mx = *m_;
        if (mx.allKeysChanged()) return refresh();
        static const QStringList fixed{Id::pgmIndex, Id::keyCount, Id::dskCount};
        for (const QString& id : fixed)
            if (mx.changedKeys().contains(id)) return refresh();
        for (const LayerRef& l : LayerRules::stack(mx))
            if (mx.changedKeys().contains(MixerFace::key(l.onAirId(), l.index)) ||
                mx.changedKeys().contains(MixerFace::key(l.tieId(), l.index)))
                return refresh();
    });
    connect(&m, &MixerFace::namesChanged, this, &LayerGraphic::refresh);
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
    const QList<QRectF> boxes = slabBoxes(r);
    for (qsizetype i = 0; i < slabs_.size() && i < boxes.size(); ++i) {
        const LayerRules::Slab& slab = slabs_[i];
        const QRectF& box = boxes[i];
        // The shadow falls 2 below the tilted slab; drawn flat under its
        // outline (the tilted slab is all but a rectangle).
        Theme::paintShadow(p, slabTransform(box).mapRect(box), 3, QColor(0, 0, 0, 102), kSlabShadowBlur,
                           QPointF(0, 2));
        p.drawPixmap(QPointF(box.left() - slabBleed, box.top()), slabImage(slab, box.width(), a, dpr));
    }
}

QList<QRectF> LayerGraphic::slabBoxes() const {
    return slabBoxes(QRectF(QPointF(pictureSize.width() + gap, (height() - stackSize.height()) / 2), stackSize));
}

QList<QRectF> LayerGraphic::slabBoxes(const QRectF& r) const {
    const int n = int(slabs_.size());
    const double pitch = slabHeight + slabSpacing;
    const double total = n * slabHeight + (n - 1) * slabSpacing;
    double y = r.top() + (r.height() - total) / 2;
    // The tilted slab's near edge is wider than the slab (more so the
    // narrower the slab), and its shadow reaches past that: step the inset
    // in until both fit; a whole pixel, so that the slabs' images land on
    // whole pixels.
    double inset = 0;
    for (int i = 0; i < 4; ++i) {
        const QRectF box = QRectF(r.left(), 0, r.width(), slabHeight).adjusted(inset, 0, -inset, 0);
        const double halfDrawn = slabTransform(box).mapRect(box).width() / 2 + kSlabShadowReach;
        inset += halfDrawn - r.width() / 2;
    }
    inset = std::ceil(inset - 1e-6);
    QList<QRectF> out;
    for (int i = 0; i < n; ++i, y += pitch) out.append(QRectF(r.left() + inset, y, r.width() - 2 * inset, slabHeight));
    return out;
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
    // The label upright over the tilted slab's middle: tilted with it, its
    // glyphs would be squashed to half their height.
    p.resetTransform();
    p.setFont(pointFont(font(), labelSize, QFont::DemiBold));
    p.setPen(slabLabelColor(slab.state, tintColor(slab.tint, a), a));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, slab.label);
    p.end();
    return *slabCache_.insert(key, pm);
}
