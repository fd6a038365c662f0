/*
 * Paints a soft shadow as a vertical black gradient and lets mouse input and focus pass it by.
 */
#include "shell/BarShadow.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "widgets/Theme.h"

BarShadow::BarShadow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void BarShadow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    const double offset = 2.0, sigma = 2.5;
    // Eleven stops approximate the blur curve; at height 10, stop 2 has y = 2 and passes 0 to
    // blurFade().
    for (int i = 0; i <= 10; ++i) {
        const double y = height() * i / 10.0;
        const double alpha = 0.4 * (1.0 - Theme::blurFade((y - offset) / sigma));
        g.setColorAt(i / 10.0, QColor(0, 0, 0, int(std::lround(255 * alpha))));
    }
    p.fillRect(rect(), g);
}
