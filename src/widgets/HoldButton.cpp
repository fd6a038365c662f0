/*
 * Turns left-button holds on a widget into paired calls of two callbacks. Mouse events lead to
 * press() and release(), and pressed_ ties them together: it admits one down_ and then one up_,
 * whether the mouse, the watch, disabling or destruction ends the hold. The watch is armed just
 * for the length of a hold, and painting reads the same flag.
 */
#include "widgets/HoldButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "base/L10n.h"
#include "widgets/HoldWatch.h"
#include "widgets/KeyFace.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

HoldButton::HoldButton(const QString& title, const std::optional<QString>& system, std::function<void()> down,
                       std::function<void()> up, QWidget* parent)
    : QWidget(parent), title_(title), system_(system), down_(std::move(down)), up_(std::move(up)) {
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(keyHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title_);
    watch_ = new HoldWatch(this, [this] { release(); });
}

HoldButton::~HoldButton() {
    // Destroyed while held: the movement still ends.
    if (pressed_) {
        pressed_ = false;
        if (up_) up_();
    }
}

QSize HoldButton::sizeHint() const {
    if (system_) return QSize(keyHeight, keyHeight);
    QFont f = font();
    f.setPointSizeF(12);
    f.setWeight(QFont::DemiBold);
    // Measured in the font paintEvent uses. A title 60 wide asks for 80; painting keeps 8 free, so
    // at this width it is not elided.
    return QSize(QFontMetrics(f).horizontalAdvance(L10n::tr(title_)) + 20, keyHeight);
}

QSize HoldButton::minimumSizeHint() const { return QSize(24, keyHeight); }

void HoldButton::press() {
    if (pressed_) return;
    // Set before down_ runs: if down_ disables the key, changeEvent calls release(), which needs
    // the flag to run up_. The check at the end then leaves the watch unarmed.
    pressed_ = true;
    update();
    if (down_) down_();
    // Armed after `down`: whatever `down` itself shows must not count as lost.
    if (pressed_) watch_->arm();
}

void HoldButton::release() {
    // Comes before up_, so that a dialog up_ opens is not taken for a lost hold. When the watch
    // itself called, it is already disarmed and this does nothing.
    watch_->disarm();
    if (!pressed_) return;
    pressed_ = false;
    update();
    if (up_) up_();
}

void HoldButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) press();
}

void HoldButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) release();
}

void HoldButton::changeEvent(QEvent* event) {
    // Also disarmed by the watch; here for a key disabled before it was armed.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) release();
    QWidget::changeEvent(event);
}

void HoldButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Appearance a = Theme::appearanceOf(this);
    KeyLookInput in;
    in.on = pressed_;
    in.color = RoleColor::blue;
    in.level = 1;
    in.pressed = pressed_;
    in.height = keyHeight;
    const KeyLook look = KeyLookRules::look(in);
    p.setOpacity(KeyLookRules::opacity(isEnabled()));
    // Just the cap: a glow would reach past this widget's rectangle, where its painting is
    // clipped.
    KeyFace::paintCap(p, QRectF(rect()), look, RoleColor::blue, KeyLookRules::radius, a);

    const QColor ink = KeyFace::ink(look, a);
    const QRectF area = QRectF(rect()).translated(0, look.labelOffsetY);
    if (system_) {
        const double side = 18;  // a 16-point symbol with its stroke
        const QRectF box(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
        Symbols::paint(p, box, *system_, ink);
        return;
    }
    QFont f = font();
    f.setPointSizeF(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(ink);
    const QString text = QFontMetricsF(f).elidedText(L10n::tr(title_), Qt::ElideRight, area.width() - 8);
    p.drawText(area, Qt::AlignCenter, text);
}
