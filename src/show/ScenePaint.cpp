/*
 * Draws the fills, borders, panels, badges and symbols of the show's scenes and times the blinking
 * of live borders. The paint functions work on the caller's painter and put its state back, while
 * the colour functions stack the same translucent layers as the paint functions, so text can be
 * corrected against what lies under it. LiveBlink follows two conditions, its live flag and its
 * host's visibility; while both hold, a single-shot timer asks the host for a redraw and arms
 * itself again. The opacity is worked out from the clock when it is asked for, not stored.
 */
#include "show/ScenePaint.h"

#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "widgets/Capsule.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace ShowColors {
QColor red() { return QColor(255, 59, 48); }
QColor green() { return QColor(52, 199, 89); }
QColor blue() { return QColor(10, 132, 255); }
QColor orange() { return QColor(255, 149, 0); }
QColor reelmark() { return QColor::fromRgbF(0.9f, 0.7f, 0.3f); }
}  // namespace ShowColors

namespace ScenePaint {

QColor color(ShowStyle::Rgb rgb, double alpha) {
    QColor c(rgb.r, rgb.g, rgb.b);
    c.setAlphaF(float(alpha));
    return c;
}

QColor base(qint64 sceneColor, double alpha) { return color(SceneLook::baseColor(sceneColor), alpha); }

// Blends over the first window surface only; tableGrounds works with two of them.
QColor cardBackdrop(qint64 sceneColor, Appearance a) {
    return Theme::over(base(sceneColor, cardFillAlpha), Theme::surfaces(a).first());
}

void fillRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& color) {
    // The radius is cut to half the shorter side, so opposite corners can't overlap. A 100 by 20
    // rectangle with radius 16 gets radius 10: the side strips shrink to no height and the corners
    // alone form the round ends.
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // A card may stand two thousand points tall: only the corners need the
    // smoothing, the straight body is filled plainly (the same pixels, much
    // less work). The pieces meet on whole pixels, so no seam shows.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The middle column and the two side strips must not overlap each other or the corner squares,
    // because a translucent colour would turn darker wherever it was laid down twice.
    p.drawRect(rect.adjusted(r, 0, -r, 0));
    p.drawRect(QRectF(rect.left(), rect.top() + r, r, rect.height() - 2 * r));
    p.drawRect(QRectF(rect.right() - r, rect.top() + r, r, rect.height() - 2 * r));
    p.setRenderHint(QPainter::Antialiasing, true);
    const QSizeF corner(r, r);
    const QPointF corners[4] = {rect.topLeft(),
                                {rect.right() - r, rect.top()},
                                {rect.left(), rect.bottom() - r},
                                {rect.right() - r, rect.bottom() - r}};
    QPainterPath whole;
    whole.addRoundedRect(rect, r, r);
    for (const QPointF& at : corners) {
        QPainterPath square;
        square.addRect(QRectF(at, corner));
        // Each corner is the part of the whole rounded shape that lies in its square, so the curve
        // is that of a single rounded rectangle.
        p.drawPath(whole.intersected(square));
    }
    p.restore();
}

void paintFill(QPainter& p, const QRectF& rect, qint64 sceneColor, double fillAlpha) {
    fillRounded(p, rect, cornerRadius, base(sceneColor, fillAlpha));
}

void paintBorder(QPainter& p, const QRectF& rect, const SceneLook::Border& border, double blinkOpacity) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double w = border.width;
    QPen pen(color(border.color, border.alpha * (border.blinks ? blinkOpacity : 1.0)), w);
    pen.setJoinStyle(Qt::RoundJoin);
    if (border.dashOn > 0) {
        // A flat cap ends a dash at its exact length; the pen's default square cap would add half
        // a width at either end and narrow the gaps.
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({border.dashOn / w, border.dashOff / w});  // in units of the pen's width
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving the path in by half the width keeps the outer
    // edge on the rectangle. With a width of 4 the path lies 2 inside and its radius drops from 16
    // to 14, which keeps the outer corner at 16.
    const qreal half = w / 2;
    p.drawRoundedRect(rect.adjusted(half, half, -half, -half), cornerRadius - half, cornerRadius - half);
    p.restore();
}

namespace {
QColor scenePanelFill() { return QColor(0, 0, 0, int(255 * 0.18)); }
}  // namespace

QList<QColor> tableGrounds(qint64 sceneColor, Appearance a) {
    const QList<QColor> window = Theme::surfaces(a);
    QList<QColor> out;
    for (const QColor& under : {window.value(0), window.value(1)})
        out.append(Theme::over(scenePanelFill(), Theme::over(base(sceneColor, cardFillAlpha), under)));
    return out;
}

// The grounds are taken in turn, and a change made for the second can alter the contrast on the
// first. The second round therefore checks both again, starting from the colour the first round
// produced.
QColor tableText(const QColor& wanted, qint64 sceneColor, Appearance a) {
    QColor text = wanted;
    for (int round = 0; round < 2; ++round)
        for (const QColor& ground : tableGrounds(sceneColor, a)) text = Theme::readableOn(text, ground);
    return text;
}

void paintPanel(QPainter& p, const QRectF& rect) {
    fillRounded(p, rect, 12, scenePanelFill());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.12)), 1));
    p.setBrush(Qt::NoBrush);
    // Half a point in, a line one point wide fills exactly the outermost point of the panel; the
    // radius shrinks from 12 to 11.5 to stay parallel to the fill.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    p.restore();
}

void paintBadge(QPainter& p, const QRectF& circle, int number, int pixelSize, const QColor& ink) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(255 * 0.30)));
    p.drawEllipse(circle);
    QFont f = p.font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(circle, Qt::AlignCenter, QString::number(number));
    p.restore();
}

void symbol(QPainter& p, const QRectF& rect, const QString& name, const QColor& color) {
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0) return;
    const qreal dpr = p.device() ? std::max<qreal>(1.0, p.device()->devicePixelRatioF()) : 1.0;
    // The picture is rendered in device pixels and rounded up, so it isn't stretched on a dense
    // screen: a side of 11 at a ratio of 1.25 gives 13.75, hence 14 pixels.
    const int px = int(std::ceil(side * dpr));
    // Everything that changes the pixels has to be part of the key, or one symbol would be shown
    // with the size or colour of another.
    const QString key = QStringLiteral("tavinor-show-symbol-%1-%2-%3").arg(name).arg(px).arg(color.rgba(), 8, 16);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(px, px);
        picture.fill(Qt::transparent);
        {
            // The inner block ends this painter before the picture is put into the cache and
            // drawn.
            QPainter pp(&picture);
            Symbols::paint(pp, QRectF(0, 0, px, px), name, color);
        }
        QPixmapCache::insert(key, picture);
    }
    picture.setDevicePixelRatio(dpr);
    const QPointF topLeft(rect.center().x() - side / 2, rect.center().y() - side / 2);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRectF(topLeft, QSizeF(side, side)), picture, QRectF(0, 0, px, px));
    p.restore();
}

Capsule* liveCapsule(QWidget* parent) {
    auto* live = new Capsule(QStringLiteral("LIVE"), Capsule::Tone::alert, QMargins(6, 2, 6, 2), parent);
    QFont f = live->font();
    f.setPixelSize(10);
    f.setBold(true);
    live->setFont(f);
    return live;
}

}  // namespace ScenePaint

// ---------------------------------------------------------------- LiveBlink

namespace {
int gRunning = 0;
}

LiveBlink::LiveBlink(QWidget* host) : QObject(host), host_(host) {
    // Single shot, because each wait is computed anew from the wall clock; a repeating timer would
    // carry its delays along and drift out of phase.
    timer_.setSingleShot(true);
    // A coarse timer may be off by five per cent, enough to fire before the step and redraw the
    // old opacity.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        redraw();
        arm();
    });
    host->installEventFilter(this);
}

LiveBlink::~LiveBlink() {
    // A schedule destroyed while it runs still has its place in the shared count, which is given
    // back here.
    if (counted_) --gRunning;
}

int LiveBlink::runningCount() { return gRunning; }

// Starts or stops the schedule but asks for no redraw itself.
void LiveBlink::setLive(bool live) {
    if (live_ == live) return;
    live_ = live;
    reconsider();
}

double LiveBlink::opacity() const { return live_ ? SceneLook::blinkOpacity(QDateTime::currentMSecsSinceEpoch()) : 1.0; }

bool LiveBlink::eventFilter(QObject* watched, QEvent* event) {
    // The filter only watches: it returns false so that the host still gets its events.
    if (watched == host_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) reconsider();
    return false;
}

void LiveBlink::reconsider() {
    const bool run = live_ && host_ && host_->isVisible();
    if (run && !timer_.isActive())
        arm();
    else if (!run)
        timer_.stop();
    // The count moves only when the state changes, so repeated calls are harmless. Hiding a live
    // host takes one off; a setLive(false) after that finds counted_ already false and takes off
    // nothing.
    if (run != counted_) {
        gRunning += run ? 1 : -1;
        counted_ = run;
    }
}

void LiveBlink::redraw() {
    if (!host_) return;
    if (band_ <= 0) return host_->update();
    const QRect r = host_->rect();
    // The ring is the whole rectangle minus its inset: a band of 10 on a 200 by 100 widget leaves
    // the inner 180 by 80 alone. When the widget is too small for an inset, nothing is subtracted
    // and all of it is redrawn.
    host_->update(QRegion(r) - QRegion(r.adjusted(band_, band_, -band_, -band_)));
}

void LiveBlink::arm() {
    // A few milliseconds past the step, so the redraw lands inside the new one.
    timer_.start(SceneLook::msToNextBlinkStep(QDateTime::currentMSecsSinceEpoch()) + 4);
}
