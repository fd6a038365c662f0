/*
 * Every frame is computed from the clock alone: paintEvent turns the time into seconds,
 * DemoStream::at gives hues and disc offset, and the gradient, the disc and a cached text layer
 * are painted in that order. The timer only asks for repaints and carries no animation state, so a
 * late tick makes the picture jump to its proper place instead of lagging. Showing and hiding the
 * widget starts and stops that timer.
 */
#include "media/DemoStreamView.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

#include "base/L10n.h"
#include "media/DemoStream.h"
#include "widgets/Page.h"

DemoStreamView::DemoStreamView(QWidget* parent) : QWidget(parent) {
    timer_ = new QTimer(this);
    timer_->setInterval(frameMs);
    // QWidget::update has several overloads; qOverload<>() picks the one without arguments, which
    // the argument-free slot call needs.
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Qt then skips erasing the background before a paint. This holds only as long as paintEvent
    // fills the whole rectangle, which the gradient does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool DemoStreamView::animating() const { return timer_->isActive(); }

void DemoStreamView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void DemoStreamView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void DemoStreamView::paintEvent(QPaintEvent*) {
    const qint64 now = clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
    const double t = DemoStream::seconds(now);
    const DemoStream::Frame f = DemoStream::at(t);
    const QRectF r = rect();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor::fromHsvF(float(f.hueFrom), 0.6f, 0.55f));
    g.setColorAt(1, QColor::fromHsvF(float(f.hueTo), 0.7f, 0.3f));
    p.fillRect(r, g);

    // The disc's diameter is half the height: a view 360 high gives d = 180 and a radius of 90.
    // With discY at most 0.2, the centre moves up to 72 from the middle, so the disc reaches 342
    // at the lowest and stays inside vertically.
    const double d = r.height() / 2;
    const QPointF c = r.center() + QPointF(r.width() * f.discX, r.height() * f.discY);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(0.18 * 255)));
    p.drawEllipse(c, d / 2, d / 2);

    // The texts and the badge change only with the size and the language:
    // drawn once into a transparent layer, laid over every frame.
    const QString note = L10n::tr("Rückkanal-Demo (Simulator)");
    const qreal dpr = devicePixelRatioF();
    if (overlay_.isNull() || overlaySize_ != size() || overlayNote_ != note || overlay_.devicePixelRatio() != dpr) {
        // The pixmap is sized in device pixels: 400 × 200 at a ratio of 1.5 becomes 600 × 300. Its
        // ratio is set before the painter opens, so paintOverlay can work in the widget's own
        // coordinates.
        overlay_ = QPixmap((QSizeF(size()) * dpr).toSize());
        overlay_.setDevicePixelRatio(dpr);
        overlay_.fill(Qt::transparent);
        overlaySize_ = size();
        overlayNote_ = note;
        QPainter o(&overlay_);
        o.setRenderHint(QPainter::Antialiasing);
        paintOverlay(o, r, note);
    }
    p.drawPixmap(0, 0, overlay_);
}

void DemoStreamView::paintOverlay(QPainter& p, const QRectF& r, const QString& note) const {
    QFont big = font();
    big.setPixelSize(22);
    big.setWeight(QFont::Black);
    const QFont small = PageStyle::caption();
    const QString title = QStringLiteral("DEMO STREAM");
    const QFontMetricsF bigM(big), smallM(small);
    // Title, a gap of 4 and note are centred as one block, so y starts half the block's height
    // above the middle.
    const double block = bigM.height() + 4 + smallM.height();
    double y = r.center().y() - block / 2;
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(QRectF(r.left(), y, r.width(), bigM.height()), Qt::AlignCenter, title);
    y += bigM.height() + 4;
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, int(0.8 * 255)));
    p.drawText(QRectF(r.left(), y, r.width(), smallM.height()), Qt::AlignCenter, note);

    QFont badge = PageStyle::caption();
    // One step below the caption, whichever unit the caption font is set in.
    if (badge.pointSizeF() > 0)
        badge.setPointSizeF(badge.pointSizeF() * 0.9);
    else if (badge.pixelSize() > 0)
        badge.setPixelSize(std::max(1, int(badge.pixelSize() * 0.9)));
    badge.setBold(true);
    const QString live = QStringLiteral("● LIVE");
    const QFontMetricsF bm(badge);
    // The 12 extra in width leave 6 on each side of the centred text, the 4 in height 2 above and
    // below.
    const QRectF pill(r.left() + 8, r.top() + 8, bm.horizontalAdvance(live) + 12, bm.height() + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 38, 38));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setFont(badge);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, live);
}
