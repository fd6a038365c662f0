#pragma once
// The program's own small line symbols, drawn with QPainter at any size so they
// stay sharp on every screen. Names follow the page list ("gearshape",
// "terminal", ...), the top bar ("sidebar.left", "arrow.clockwise") and the
// scenes ("star.fill", "pencil.circle", "chevron.down", ...).

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace Symbols {
// Draws the symbol centred in `rect` (a square fits best) in `color`.
// Unknown names draw nothing and return false.
bool paint(QPainter& p, const QRectF& rect, const QString& name, const QColor& color);
bool has(const QString& name);
QStringList names();
// The symbol as an icon of the given colour (for menus and plain buttons).
QIcon icon(const QString& name, const QColor& color);
}  // namespace Symbols
