/*
 * Paints flat, prominent and switch buttons by hand, on top of Qt's own button behaviour. Each
 * paintEvent asks Theme for its widget's appearance and works out its colours from that and from
 * the enabled, pressed, hovered, checked or active state, so a change of state needs no more than
 * a repaint. The shared shapes come from ButtonLook, whose painting functions save and restore the
 * painter, so a caller's pen, brush and opacity survive the call. Backgrounds go down first,
 * because symbols, text and knob are drawn over them.
 */
#include "widgets/Buttons.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>

#include "widgets/Symbols.h"
#include "widgets/Theme.h"

// ---------------------------------------------------------------- ButtonLook

namespace ButtonLook {

// Translucent white lifts a dark surface and translucent black deepens a light one, so the wash
// needs no knowledge of the colour beneath it.
QColor wash(Appearance a, bool down) {
    return a == Appearance::dark ? QColor(255, 255, 255, down ? 30 : 18) : QColor(0, 0, 0, down ? 26 : 14);
}

QColor chosenFill(Appearance a) {
    QColor c = Theme::accentFill(a);
    c.setAlphaF(0.9f);
    return c;
}

// The edge is drawn as a second pass over the fill, and only if Theme returns a valid colour for
// this appearance; an invalid one means no edge.
void paintChosen(QPainter& p, const QRectF& r, qreal radius, Appearance a, const QColor& fill) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    if (const QColor edge = Theme::accentFillEdge(a); edge.isValid()) {
        // A pen is centred on its path: with the path 1 px inside the rectangle, the 2-px stroke
        // covers exactly the outermost two pixels and does not spill over the fill.
        p.setPen(QPen(edge, 2));
        p.setBrush(Qt::NoBrush);
        // On whole pixels, so that both of its pixels are whole.
        const QRectF line = QRectF(r.toAlignedRect()).adjusted(1, 1, -1, -1);
        // The corner radius shrinks with the inset to stay parallel to the fill's corner; the
        // minimum keeps it from going negative for a radius below 1.
        const qreal in = std::min(radius, 1.0);
        p.drawRoundedRect(line, radius - in, radius - in);
    }
    p.restore();
}

void paintChosen(QPainter& p, const QRectF& r, qreal radius, Appearance a) {
    paintChosen(p, r, radius, a, chosenFill(a));
}

void paintFocusRing(QPainter& p, const QRectF& r, Appearance a) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::accent(a), 1.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 1.5 pen width, so the stroke's outer edge lies on r and is not cut off at
    // the widget's border. The radius is the namespace constant, as this function has no parameter
    // of that name.
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    p.restore();
}

void paintSwitchTrack(QPainter& p, const QRectF& track, bool on, Appearance a, qreal opacity) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's opacity rather than replacing it: a painter already at 0.5
    // draws a 0.45 switch at 0.225.
    p.setOpacity(p.opacity() * opacity);
    const qreal r = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? Theme::switchTrackOn(a) : Theme::switchTrackOff(a));
    p.drawRoundedRect(track, r, r);
    const QColor edge = on ? Theme::switchTrackOnEdge(a) : Theme::controlBorder(a);
    if (edge.isValid()) {
        const qreal width = on ? 2 : 1;
        p.setPen(QPen(edge, width));
        p.setBrush(Qt::NoBrush);
        // Half the pen width keeps the outline inside the track, and taking the same amount off
        // the radius keeps the ends round: an 18-high track with a 2-px edge gets a path 16 high
        // with radius 8.
        const qreal in = width / 2;
        p.drawRoundedRect(track.adjusted(in, in, -in, -in), r - in, r - in);
    }
    p.restore();
}

}  // namespace ButtonLook

// ---------------------------------------------------------------- KitButton

KitButton::KitButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);  // repainted as the pointer enters and leaves
    // Reached with Tab but not by clicking, so a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void KitButton::paintWash(QPainter& p, const QRectF& r, Appearance a) const {
    // The enabled test comes first because the pointer can also rest on a disabled button.
    // isDown() counts by itself, since the space bar presses a button without the pointer.
    if (!isEnabled() || !(hovered() || isDown())) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ButtonLook::wash(a, isDown()));
    p.drawRoundedRect(r, ButtonLook::radius, ButtonLook::radius);
    p.restore();
}

void KitButton::paintFocus(QPainter& p, const QRectF& r, Appearance a) const {
    if (Theme::showsFocusRing(this)) ButtonLook::paintFocusRing(p, r, a);
}

// ---------------------------------------------------------------- SymbolButton

SymbolButton::SymbolButton(const QString& symbol, Look look, QWidget* parent)
    : KitButton(parent), symbol_(symbol), look_(look) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const { return look_ == Look::plain ? QSize(26, 24) : QSize(30, 24); }

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const bool dark = a == Appearance::dark;
    // Half a pixel in, so that a 1-px pen centred on this path fills whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();
    QColor ink = look_ == Look::plain ? Theme::secondaryText(a) : Theme::primaryText(a);
    if (look_ == Look::bordered) {
        // A small push button: a soft gradient, lifted under the pointer.
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        // The first match wins: disabled before pressed before hovered. In the dark appearance the
        // top grey of 0.36 becomes 0.33, 0.32 or 0.39.
        const double lift = !enabled ? -0.03 : isDown() ? -0.04 : hovered() ? 0.03 : 0.0;
        fill.setColorAt(0, Color::dyn(0.36 + lift, 0.985 + lift).resolve(a));
        fill.setColorAt(1, Color::dyn(0.31 + lift, 0.94 + lift).resolve(a));
        QColor edge = Theme::controlBorder(a);  // 3:1 over the card, as Fusion's buttons
        if (!enabled) edge.setAlphaF(0.45f);
        p.setPen(QPen(edge, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, ButtonLook::radius, ButtonLook::radius);
        // A faint light upper edge.
        p.setPen(QPen(QColor(255, 255, 255, dark ? 28 : 160), 1));
        p.drawLine(QPointF(r.left() + 5, r.top() + 1), QPointF(r.right() - 5, r.top() + 1));
    } else if (enabled && (hovered() || isDown())) {
        // A plain button has no face of its own, so under the pointer its symbol also changes from
        // the secondary text colour to a stronger ink.
        paintWash(p, r, a);
        ink = dark ? QColor(255, 255, 255, 210) : QColor(0, 0, 0, 200);
    }
    // Scales the alpha instead of setting it, so an ink that is already translucent fades in
    // proportion.
    if (!enabled) ink.setAlphaF(ink.alphaF() * 0.35f);
    const qreal side = 16;
    Symbols::paint(p, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), symbol_, ink);
    paintFocus(p, QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), a);
}

// ---------------------------------------------------------------- RowButton

RowButton::RowButton(const QString& symbol, const QString& title, QWidget* parent)
    : RowButton(symbol, title, QString(), Metrics{}, SymbolTint::accent, parent) {}

RowButton::RowButton(const QString& symbol, const QString& title, const QString& detail, const Metrics& metrics,
                     SymbolTint tint, QWidget* parent)
    : KitButton(parent), symbol_(symbol), detail_(detail), metrics_(metrics), tint_(tint) {
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The detail is painted by hand and is not part of text(), so a screen reader learns of it
    // only through this name.
    setAccessibleName(detail.isEmpty() ? title : title + u' ' + detail);
}

void RowButton::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    // A repaint is enough: the size does not depend on the active state.
    update();
}

// The natural size, with the title in full. With the default metrics and a font 16 high, the
// symbol decides the height: 10 + 17 + 10 = 37.
QSize RowButton::sizeHint() const {
    const QFontMetrics fm(font());
    const Metrics& m = metrics_;
    int w = m.padding + m.symbolSize + m.gap + fm.horizontalAdvance(text()) + m.padding;
    if (!detail_.isEmpty()) w += m.detailGap + fm.horizontalAdvance(detail_);
    return QSize(w, m.padTopBottom + std::max(fm.height(), m.symbolSize) + m.padTopBottom);
}

// A layout may squeeze the row to 120 wide, as paintEvent elides the title; the height is not
// negotiable.
QSize RowButton::minimumSizeHint() const {
    const QSize full = sizeHint();
    return QSize(std::min(full.width(), 120), full.height());
}

void RowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const Metrics& m = metrics_;
    const QRectF r = QRectF(rect());
    QColor ink = Theme::primaryText(a);
    QColor symbolInk = tint_ == SymbolTint::accent ? Theme::accent(a) : ink;
    QColor detailInk = Theme::secondaryText(a);
    if (active_) {
        ButtonLook::paintChosen(p, r, ButtonLook::radius, a);
        ink = symbolInk = Qt::white;
        detailInk = QColor(255, 255, 255, 190);
    } else {
        paintWash(p, r, a);
    }
    if (!isEnabled()) {
        // Applied after the active colours are chosen, so a disabled active row fades too: its
        // detail goes from alpha 190 to 76.
        for (QColor* c : {&ink, &symbolInk, &detailInk}) c->setAlphaF(c->alphaF() * 0.4f);
    }

    const QRectF symbol(m.padding, (height() - m.symbolSize) / 2.0, m.symbolSize, m.symbolSize);
    Symbols::paint(p, symbol, symbol_, symbolInk);

    const QFontMetrics fm(font());
    const int titleLeft = int(symbol.right()) + m.gap;
    int titleRight = width() - m.padding;
    // The detail takes its full width at the trailing edge first and the title gets what is left.
    // For a row 300 wide with default metrics and a detail 40 wide, the detail starts at 248 and
    // the title runs from 37 to 236.
    if (!detail_.isEmpty()) {
        const int detailWidth = fm.horizontalAdvance(detail_);
        const QRect detailRect(width() - m.padding - detailWidth, 0, detailWidth, height());
        p.setPen(detailInk);
        p.drawText(detailRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, detail_);
        titleRight = detailRect.left() - m.detailGap;
    }
    // A long detail can leave no room at all; the width then stops at 0 instead of turning
    // negative.
    const QRect titleRect(titleLeft, 0, std::max(0, titleRight - titleLeft), height());
    p.setPen(ink);
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fm.elidedText(text(), Qt::ElideRight, titleRect.width()));
    if (!active_) paintFocus(p, r, a);
}

// ---------------------------------------------------------------- ProminentButton

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // paintEvent reads underMouse(), so the button must be repainted when the pointer enters or
    // leaves.
    setAttribute(Qt::WA_Hover);
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    // The deepened accent, so that the white text reads at 4.5:1 (also
    // under the pointer, lifted only a little).
    QColor fill = Theme::accentFill(a);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (!isEnabled()) {
        fill = palette().color(QPalette::Disabled, QPalette::Button);
        p.setPen(QPen(fill.darker(115), 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, 4, 4);
    } else {
        if (isDown())
            fill = fill.darker(120);
        else if (underMouse())
            fill = fill.lighter(106);
        // Grown by half a pixel, with the radius to match, because this fill has no outline: it
        // then reaches as far out as the disabled face with its 1-px pen, and the button keeps its
        // size when it is enabled.
        ButtonLook::paintChosen(p, r.adjusted(-0.5, -0.5, 0.5, 0.5), 4.5, a, fill);
    }
    if (Theme::showsFocusRing(this)) {
        // On a filled button the ring lies inside the fill: 2 px of white,
        // 3:1 against the accent it covers (a halo outside the fill had
        // room for 1 px at 1.9:1 on a light card).
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        // On whole pixels, so that both of its pixels are whole.
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 2.5, 2.5);
    }
    p.setPen(isEnabled() ? QColor(Qt::white) : palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.setFont(font());
    // The mnemonic flag underlines the letter after an ampersand instead of drawing the ampersand.
    p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

// ---------------------------------------------------------------- ToggleSwitch

ToggleSwitch::ToggleSwitch(QWidget* parent) : KitButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::setOn(bool on) {
    if (isChecked() == on) return;
    // Blocks toggled() for this change only; the blocker lifts at the end of the scope. The
    // repaint does not go through a signal, so the new state still shows.
    const QSignalBlocker block(this);
    setChecked(on);
}

// A 32 x 20 track in a target 24 high.
QSize ToggleSwitch::sizeHint() const { return {32, 24}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    // The track keeps its height and is centred if the widget is taller. At 32 x 24 the box spans
    // 2 to 22, the track is 30 x 18 and the knob 14 across, its left edge at 3 when off and 15
    // when on.
    const QRectF box(0, (height() - 20) / 2.0, width(), 20);
    const QRectF track = box.adjusted(1, 1, -1, -1);
    ButtonLook::paintSwitchTrack(p, track, isChecked(), a, isEnabled() ? 1.0 : 0.45);
    p.setPen(Qt::NoPen);
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    // paintSwitchTrack has restored the opacity by now, so the knob needs its own dimming.
    p.setBrush(QColor(255, 255, 255, isEnabled() ? 255 : 160));
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    paintFocus(p, track, a);
}
