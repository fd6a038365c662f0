#pragma once
// KeyFace: the key cap of the panel keys, a painter function so that any view
// (the panel keys, the camera slots) draws the same cap into the rectangle it
// is given. Rounded layers (base, lit layer, gloss, rim, and on a lit key its
// state mark inside the rim) over a glow.
// The glow reaches beyond the rectangle by `glowMargins()`; a host that cannot
// paint outside its own rectangle paints the glow and the cap separately.

#include <QColor>
#include <QMargins>
#include <QRectF>

#include "widgets/KeyLook.h"

class QPainter;

namespace KeyFace {

// Glow and cap, as (on, color, level, pressed, radius) give them.
void paint(QPainter& p, const QRectF& rect, bool on, RoleColor color, double level, bool pressed, double radius,
           Appearance a);

// The two halves, from a look already worked out. `capFollows`: the cap is
// painted opaque over `rect` right after (by this painter or a widget above),
// so the glow leaves out what it hides.
void paintGlow(QPainter& p, const QRectF& rect, const KeyLook& look, RoleColor color, double radius, Appearance a,
               bool capFollows = false);
void paintCap(QPainter& p, const QRectF& rect, const KeyLook& look, RoleColor color, double radius, Appearance a);

// The label colour of a key cap in this look.
QColor ink(const KeyLook& look, Appearance a);

// Room around a key that its glow (lit or not, pressed or not) may cover.
QMargins glowMargins();

}  // namespace KeyFace
