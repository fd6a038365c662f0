#pragma once
// LayoutThumb: a MultiSource layout drawn as a small read-only 16:9 picture
// over its background colour, with a 1-point white outline at 25 % opacity.
// It draws from values keyed like MixerFace::state (a preset's values, the edit
// buffer), never from the switcher. `yDown` (the setting "multiSourceYDown")
// flips the vertical axis of the windows. Windows 0 to 7 that are switched
// on are drawn uncropped as numbered boxes in the window colours; the picture
// clips them. The maths is in MSGeometry (thumbBack, thumbWindows).

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>

#include "base/Setting.h"
#include "connection/MSPreset.h"
#include "widgets/Appearance.h"

class QPainter;

namespace LayoutThumb {

// The setting that flips the vertical axis of the windows.
inline const Setting<bool> yDown{QStringLiteral("multiSourceYDown"), false};

// The picture's height for a width: 9/16 of it.
inline double height(double width) { return width * 9.0 / 16.0; }

// The background colour from the fill source: colour generator 1 or 2 (2001,
// 2002) with its hue, saturation and at least 25 % brightness; colour bars
// (1000) grey at 70 %; anything else black at 55 %.
QColor backColor(const MSPreset::Values& values);

// Draws `text` centred on `r` in `font` with the painter's pen, from a cache of
// laid-out texts (the window labels repeat on every frame of a drag).
void drawCentred(QPainter& p, const QRectF& r, const QString& text, const QFont& font);

// Draws the layout into `rect` (16:9, `width` × `height(width)`): the
// background, the windows, and the outline over the clipped picture.
void paint(QPainter& p, const QRectF& rect, const MSPreset::Values& values, bool yDown);

}  // namespace LayoutThumb

namespace MultiSourceLook {
// The eight window colours; window i takes colour i mod 8.
const QList<RoleColor>& tints();
RoleColor tint(int window);
// The setting "multiSourceYDown".
bool yDown();
}  // namespace MultiSourceLook
