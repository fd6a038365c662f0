/*
 * Draws a ring of spokes that fade with age, and moves the strongest one on clockwise with each
 * tick of a timer. The timer is started on show and stopped on hide, so a hidden spinner asks for
 * no repaints; step_ keeps its place in between.
 */
#include "widgets/Spinner.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr int spokes = 12;
constexpr int stepMs = 80;
}  // namespace

Spinner::Spinner(int side, QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    timer_.setInterval(stepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const qreal outer = std::min(width(), height()) / 2.0 - 0.5;
    const qreal inner = outer * 0.45;
    const qreal pen = std::min(width(), height()) * 0.113;  // 1.6 at 14 points, 1.8 at 16
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < spokes; ++i) {
        // Adding spokes keeps the remainder from going negative: at step_ 1, spoke 3 gives (1 - 3
        // + 12) % 12 = 10.
        const int age = (step_ - i + spokes) % spokes;  // 0: the newest spoke
        QColor ink = base;
        // Age 10 still gets 0.25 of the colour's alpha; age 11 would get 0.175 and is held at 0.2.
        ink.setAlphaF(float(base.alphaF() * std::max(0.2, 1.0 - age * 0.075)));
        p.setPen(QPen(ink, pen, Qt::SolidLine, Qt::RoundCap));
        const double a = i * 2 * M_PI / spokes - M_PI / 2;
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(c + dir * inner, c + dir * outer);
    }
}
