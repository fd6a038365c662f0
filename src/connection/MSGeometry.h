#pragma once
// The maths behind the MultiSource views, free of widgets so tests reach it
// directly: where a window lies on a picture of any size, how a drag moves or
// resizes it, where a dropped source goes, which sources the canvas offers,
// how the fill is previewed, and what a layout thumbnail draws.
//
// Picture coordinates: W × H points, x to the right, y downwards from the
// top-left corner. Switcher coordinates: X from −16 (left edge) to 16 (right
// edge), Y from −9 to 9, positive Y up unless `yDown` is set; size in percent
// of the picture; crops in percent of the window.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "connection/MSPreset.h"

class MixerFace;

namespace MSGeometry {

// One window's values as the views read them, with their defaults.
struct WindowValues {
    double size = 50;
    double x = 0;
    double y = 0;
    double cropLeft = 0;
    double cropRight = 0;
    double cropTop = 0;
    double cropBottom = 0;
};

// `full`: the uncropped box; `vis`: the visible part (the full box again when
// a crop pair on either axis reaches 98 %).
struct WindowRects {
    QRectF full;
    QRectF vis;
};

// The first value of (id, i) as a double (lenient reader), else `fallback`.
double num(const MixerFace& m, const QString& id, std::optional<int> i, double fallback);
// The same on a layout keyed like the mixer's state.
std::optional<double> num(const MSPreset::Values& values, const QString& id, std::optional<int> i = std::nullopt);
// Whether (id, i) reads as on with the boolean reader.
bool isOn(const MixerFace& m, int window);

WindowValues readWindow(const MixerFace& m, int window);
WindowRects rects(const WindowValues& w, QSizeF picture, bool yDown);
WindowRects rects(const MixerFace& m, int window, QSizeF picture, bool yDown);

// True when the picture is too small to map a pointer onto (under 1 point
// on either side, or not finite): moves, resizes and drops then send nothing.
bool unusable(QSizeF picture);

// Rounded to one decimal, halves away from zero.
double round1(double v);

// The window values a drag works from.
struct Grab {
    int i = 0;
    double x = 0;
    double y = 0;
    double size = 50;
};

// A move drag: the new X and Y for a translation (points, from where the drag
// began); none on an unusable picture.
std::optional<QPointF> moved(const Grab& g, QPointF translation, QSizeF picture, bool yDown);
// A resize drag: the new size for a translation of the handle; none on an
// unusable picture.
std::optional<double> resized(const Grab& g, QPointF translation, QSizeF picture, double minSize);

// The switcher X and Y of a point on the picture (each to one decimal).
std::optional<QPointF> switcherPoint(QPointF p, QSizeF picture, bool yDown);

// Puts source `id` where it was dropped: onto the window under `p` (the
// selected one when it is among them, else the topmost), or, on free space,
// into the first window that is off (or the selected / first one when all
// are on), moved to the drop point and switched on. Writes through
// MixerFace::set (ordered); returns the window to select, none when nothing
// was placed (no windows, or an unusable picture).
std::optional<int> place(MixerFace& m, qint64 id, QPointF p, QSizeF picture, const QList<int>& wins, int selected,
                         bool yDown);

// The source ids offered below the picture: the switcher's window source
// list without repeats, else the inputs without the MultiSource picture.
QList<qint64> sources(const MixerFace& m);

// "src|" and a decimal source id (an optional sign, digits only, within 64
// bits); anything else gives none.
std::optional<qint64> parseSourcePayload(const QString& text);
QString sourcePayload(qint64 id);

// How the fill under the canvas and the miniature is drawn.
struct FillPreview {
    enum class Kind { black, colour, bars, plate };
    Kind kind = Kind::black;
    double hue = 0;         // 0..1 (colour)
    double saturation = 0;  // 0..1
    double brightness = 0;  // 0..1
    qint64 source = 0;      // the source named on the plate
};
FillPreview fillPreview(const MixerFace& m);

// The flat background of a layout thumbnail.
struct ThumbBack {
    enum class Kind { colour, bars, dark };
    Kind kind = Kind::dark;
    double hue = 0;  // 0..1
    double saturation = 0;
    double brightness = 0;  // at least 0.25
};
ThumbBack thumbBack(const MSPreset::Values& values);

// The windows a thumbnail draws: indices 0 to 7 whose enable value reads as a
// number other than 0, ascending, each with its uncropped box.
struct ThumbWindow {
    int i = 0;
    QRectF box;
};
QList<ThumbWindow> thumbWindows(const MSPreset::Values& values, QSizeF picture, bool yDown);

// The miniature's outline width for a window: min(b / 4, 3), 0 when the border
// width is missing, unreadable or negative.
double miniOutline(const MixerFace& m, int window);

}  // namespace MSGeometry
