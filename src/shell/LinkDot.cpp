/*
 * Paints a small coloured disc and, from the widget around it, a soft halo in the same colour. The
 * dot holds the colour; the row reads that colour and the dot's geometry each time it paints, so a
 * colour change has to repaint both widgets. The row keeps only a plain pointer to the dot and
 * does not own it through that pointer.
 */
#include "shell/LinkDot.h"

#include <QPainter>
#include <QRadialGradient>

#include "widgets/Theme.h"

LinkDot::LinkDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }

QColor LinkDot::colorOf(DotColor c) {
    switch (c) {
        case DotColor::yellow:
            return QColor(255, 214, 10);
        case DotColor::green:
            return QColor(48, 209, 88);
        case DotColor::orange:
            return QColor(255, 159, 10);
        case DotColor::gray:
            return QColor(142, 142, 147);
    }
    return QColor(142, 142, 147);
}

void LinkDot::setDotColor(DotColor c) {
    if (color_ == c) return;
    color_ = c;
    update();
    if (parentWidget()) parentWidget()->update();  // the glow
}

void LinkDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colorOf(color_));
    p.drawEllipse(QRectF(rect()));
}

void DotGlowRow::paintEvent(QPaintEvent*) {
    if (!dot_ || !dot_->isVisible()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(dot_->geometry()).center();
    // The dot's own colour at 80 %, blur radius 4 (sigma 2), no offset.
    const double r = 5.0, sigma = 2.0, reach = r + 3 * sigma;
    QRadialGradient g(c, reach);
    QColor colour = LinkDot::colorOf(dot_->dotColor());
    // Thirteen stops sample the fade from the centre to 11 points out. The value passed to
    // blurFade is the distance from the dot's edge in sigmas: -2.5 at the centre, 0 at radius 5, 3
    // at the rim.
    for (int i = 0; i <= 12; ++i) {
        const double d = reach * i / 12.0;
        colour.setAlphaF(float(0.8 * (1.0 - Theme::blurFade((d - r) / sigma))));
        g.setColorAt(d / reach, colour);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, reach, reach);
}
