/*
 * Draws a line of text on a fully rounded fill and sizes the widget to fit it. Measuring and
 * painting both go through shownText(), so the size hint and the drawn text agree even when a
 * maximum width elides it. The tone picks fill and ink only, while text and maximum width also
 * change the geometry. A click is a left press followed by a release inside the capsule.
 */
#include "widgets/Capsule.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/Buttons.h"
#include "widgets/PlainText.h"
#include "widgets/Theme.h"

namespace {
const QColor alertRed(255, 59, 48);
}

Capsule::Capsule(const QString& text, Tone tone, QMargins padding, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone), padding_(padding) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void Capsule::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    setAccessibleName(text);
    // The size hint follows the text, so the layout has to ask again; setTone() changes colours
    // alone and skips this.
    updateGeometry();
    update();
}

void Capsule::setTone(Tone tone) {
    if (tone_ == tone) return;
    tone_ = tone;
    update();
}

void Capsule::setClickable(bool on) {
    clickable_ = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Capsule::setMaxWidth(std::optional<int> width) {
    if (maxWidth_ == width) return;
    maxWidth_ = width;
    updateGeometry();
    update();
}

QString Capsule::shownText() const {
    if (!maxWidth_) return text_;
    // Candidates are measured with the padding included, so the limit holds for the whole capsule
    // and not just its text.
    return PlainText::elided(text_, *maxWidth_, [this](const QString& t) { return widthFor(t); });
}

int Capsule::widthFor(const QString& text) const {
    // The text as it is laid out, to the whole pixel it reaches into.
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text))) + padding_.left() + padding_.right();
}

QSize Capsule::sizeHint() const {
    return QSize(widthFor(shownText()), QFontMetrics(font()).height() + padding_.top() + padding_.bottom());
}

QColor Capsule::fillOf(Tone tone, Appearance a) {
    switch (tone) {
        case Tone::alert:
            return alertRed;
        case Tone::warning:
            return Theme::role(RoleColor::orange, a);
        case Tone::accent:
            return Theme::accentFill(a);  // white text at 4.5:1
        case Tone::neutral:
            break;
    }
    // Neutral leaves the switch to get this grey, which is resolved per appearance.
    return Color::dyn(0.3, 0.855).resolve(a);
}

QColor Capsule::inkOf(Tone tone, Appearance a) {
    switch (tone) {
        case Tone::warning:
            return QColor(20, 20, 20);  // dark on orange: white would read at 2:1
        case Tone::neutral:
            return Theme::primaryText(a);
        case Tone::alert:
        case Tone::accent:
            break;
    }
    return Qt::white;
}

void Capsule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const QRectF r = QRectF(rect());
    QColor fill = fillOf(tone_, a);
    const QColor ink = inkOf(tone_, a);
    if (pressed_) fill = fill.darker(120);
    if (tone_ == Tone::accent) {
        // The chosen one among neutral capsules: its edge shows in dark too.
        ButtonLook::paintChosen(p, r, r.height() / 2, a, fill);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    p.setFont(font());
    p.setPen(ink);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

void Capsule::mousePressEvent(QMouseEvent* event) {
    // The base class ignores the event, so a press on a plain capsule goes on to the parent
    // widget.
    if (!clickable_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
    event->accept();
}

void Capsule::mouseReleaseEvent(QMouseEvent* event) {
    if (!clickable_ || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    update();
    event->accept();
    // Emitted last, when the pressed look is already cleared. Letting go outside the capsule
    // cancels the click.
    if (rect().contains(event->position().toPoint())) emit clicked();
}

// ---------------------------------------------------------------- StatusTag

StatusTag::StatusTag(const QString& text, QWidget* parent) : Capsule(text, Tone::alert, QMargins(7, 3, 7, 3), parent) {
    // Starts from the widget's own font, so the family is kept and only size and weight change.
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(QFont::Bold);
    setFont(f);
}
