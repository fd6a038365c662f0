/*
 * Resize events of the key, seen through an event filter, keep the overlay on its full rectangle,
 * and a flag decides whether painting draws anything.
 */
#include "ptz/PresetOutline.h"

#include <QEvent>
#include <QPainter>

#include "widgets/Theme.h"

PresetOutline::PresetOutline(QWidget* key, qreal radius) : QWidget(key), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    key->installEventFilter(this);
    setGeometry(key->rect());
}

void PresetOutline::setShown(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

bool PresetOutline::eventFilter(QObject*, QEvent* e) {
    if (e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void PresetOutline::paintEvent(QPaintEvent*) {
    if (!on_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::role(RoleColor::orange, Theme::appearanceOf(this)), 1.5));
    p.setBrush(Qt::NoBrush);
    // Half of the 1.5 pen width is 0.75, so this inset keeps the whole stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius_, radius_);
}
