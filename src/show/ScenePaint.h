#pragma once
// The drawing shared by scene tiles, scene cards and the show page: the scene
// colours as QColor, the border of a tile or card, the dark "panel" under a
// card's header and table, the "LIVE" capsule, and LiveBlink, which redraws a
// live border on the blink steps while its widget is shown.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include "show/SceneLook.h"
#include "widgets/Appearance.h"

class Capsule;
class QPainter;
class QWidget;

// The role colours the show uses (Program red, Preview green, outputs blue,
// Reelmark orange). Kept here, in one place, until the widget kit offers role
// colours of its own.
namespace ShowColors {
QColor red();
QColor green();
QColor blue();
QColor orange();
// The title colour of the cue row: red 0.9, green 0.7, blue 0.3.
QColor reelmark();
}  // namespace ShowColors

namespace ScenePaint {

inline constexpr qreal cornerRadius = 16;  // tiles and cards

QColor color(ShowStyle::Rgb rgb, double alpha = 1.0);
// The scene's base colour (its colour index modulo 8) at `alpha`.
QColor base(qint64 sceneColor, double alpha = 1.0);
// A scene card's fill: the base colour at this opacity.
inline constexpr double cardFillAlpha = 0.28;
// What the text of a scene card stands on: its fill over the window background.
QColor cardBackdrop(qint64 sceneColor, Appearance a);

// A rounded rectangle filled with `color` (smoothed at the corners only).
void fillRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& color);
// The rounded rectangle of a tile or card filled with its base colour at `fillAlpha`.
void paintFill(QPainter& p, const QRectF& rect, qint64 sceneColor, double fillAlpha);
// The border, stroked inside `rect`; a blinking one at `blinkOpacity`.
void paintBorder(QPainter& p, const QRectF& rect, const SceneLook::Border& border, double blinkOpacity);
// The panel style: black at 18 % on a 12 pt rounded rectangle with a 1 pt
// line of white at 12 % inside its outline.
void paintPanel(QPainter& p, const QRectF& rect);
// What a table's text stands on: its panel over the card's backdrop over
// either end of the window's gradient.
QList<QColor> tableGrounds(qint64 sceneColor, Appearance a);
// `wanted` moved just far enough to read at 4.5:1 on every one of them.
QColor tableText(const QColor& wanted, qint64 sceneColor, Appearance a);
// A number badge: the digits centred in a circle of black at 30 %.
void paintBadge(QPainter& p, const QRectF& circle, int number, int pixelSize, const QColor& ink);

// A symbol drawn through a cache of rendered pictures (per name, size, colour
// and pixel ratio): a card shows two symbols on each of its up to 65 rows,
// and rendering each anew on every repaint is most of what a card costs.
void symbol(QPainter& p, const QRectF& rect, const QString& name, const QColor& color);

// "LIVE" in bold caption type, white on a red capsule (6 pt left and right,
// 2 pt above and below); shown as written.
Capsule* liveCapsule(QWidget* parent);

}  // namespace ScenePaint

// Redraws a widget on every blink step (0.5 s) while the widget is live and
// shown; no timer exists in any other state. The steps follow the wall clock,
// so every live border in the window blinks in the same phase.
class LiveBlink : public QObject {
    Q_OBJECT
public:
    explicit LiveBlink(QWidget* host);
    ~LiveBlink() override;

    void setLive(bool live);
    // Only the border needs redrawing on a blink step: a band this wide along
    // the edges (0: the whole widget). Every point of a border on a 16-point
    // corner lies within 10 points of an edge (4.7 for the arc, 4 for the
    // stroke, 1 for the smoothing).
    void setBand(int width) { band_ = width; }
    bool live() const { return live_; }
    // Whether the redraw schedule runs now.
    bool running() const { return timer_.isActive(); }
    // The border's opacity at this moment: 1 or 0.2 while live, 1 otherwise.
    double opacity() const;
    // Schedules running in the whole program (for checks and figures).
    static int runningCount();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reconsider();
    void arm();

    QPointer<QWidget> host_;
    QTimer timer_;
    void redraw();

    bool live_ = false;
    bool counted_ = false;
    int band_ = 0;
};
