/*
 * Draws named symbols from vector shapes, either straight onto a painter or as icons. A shared
 * table maps each name to a function that draws in one colour on the grid. Symbols::paint looks
 * the name up, runs its function on a transparent image made for that call, and places the image
 * centred in the target. An icon's engine keeps a name and a colour and comes back to the same
 * paint for each picture. Many shapes erase parts of themselves, which works because they have
 * that image to themselves.
 */
#include "widgets/Symbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <cmath>
#include <functional>
#include <map>

namespace {

// Every symbol is drawn on a 24 x 24 grid; the painter is scaled to the target.
constexpr qreal kGrid = 24.0;
// Measured in grid units, so it grows with the symbol: at a side of 48 the line is 3.4 wide.
constexpr qreal kStroke = 1.7;

// What a drawing function gets: the painter, held by reference, and the colour. stroke and fill
// each set both the pen and the brush, so either one ends the effect of the other. Neither touches
// the composition mode, so a function that erases must go back to SourceOver itself before it
// draws again.
struct Pen {
    QPainter& p;
    QColor c;
    void stroke(qreal w = kStroke) const {
        QPen pen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }
    void fill() const {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
    }
};

// Builds an open head of two arms that meet at the tip; each arm runs back from it, `spread`
// degrees to one side of the reverse direction. Angles grow clockwise on screen, as y points down.
// At angle 0 the arms lie at 140 and 220 degrees, so their ends are 3.6 * cos 40 = 2.76 left of
// the tip. Draw it with stroke set: a brush would fill the space between the arms.
QPainterPath arrowHead(QPointF tip, qreal angleDeg, qreal len = 3.6, qreal spread = 40) {
    QPainterPath path;
    const qreal a1 = qDegreesToRadians(angleDeg + 180 - spread);
    const qreal a2 = qDegreesToRadians(angleDeg + 180 + spread);
    path.moveTo(tip + QPointF(std::cos(a1), std::sin(a1)) * len);
    path.lineTo(tip);
    path.lineTo(tip + QPointF(std::cos(a2), std::sin(a2)) * len);
    return path;
}

void playTriangle(QPainter& p, QPointF centre, qreal size) {
    QPainterPath tri;
    tri.moveTo(centre + QPointF(-size * 0.4, -size * 0.5));
    tri.lineTo(centre + QPointF(size * 0.55, 0));
    tri.lineTo(centre + QPointF(-size * 0.4, size * 0.5));
    tri.closeSubpath();
    p.drawPath(tri);
}

// A flat diamond (a square seen from above at an angle), for the layer symbols.
QPainterPath layer(qreal cx, qreal cy, qreal w, qreal h) {
    QPainterPath path;
    // The width and height are full spans: 18 by 8 around (12, 17) reaches from 3 to 21 across and
    // from 13 to 21 down.
    path.moveTo(cx, cy - h / 2);
    path.lineTo(cx + w / 2, cy);
    path.lineTo(cx, cy + h / 2);
    path.lineTo(cx - w / 2, cy);
    path.closeSubpath();
    return path;
}

// Layers drawn from the first (lowest) to the last (on top); each hides what
// lies under it. With `fillTop` the last layer is solid.
void stackedLayers(const Pen& k, std::initializer_list<QPointF> centres, qreal w, qreal h, bool fillTop) {
    const int n = int(centres.size());
    int i = 0;
    for (const QPointF& c : centres) {
        const QPainterPath shape = layer(c.x(), c.y(), w, h);
        // Clear the area this layer covers (with a hair of margin), then draw it.
        k.p.setCompositionMode(QPainter::CompositionMode_Clear);
        // This pen is 1.7 * 2.2 = 3.74 wide and so erases 1.87 beyond the edge. The outline drawn
        // next is 1.5 wide and reaches 0.75 out, which leaves an empty rim of 1.12 between the
        // layers. In Clear mode the colour does not matter, only the area covered.
        k.p.setPen(QPen(Qt::black, kStroke * 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        k.p.setBrush(Qt::black);
        k.p.drawPath(shape);
        k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (fillTop && i == n - 1) {
            k.stroke(1.5);
            // stroke has just set the brush to none, so the solid brush has to come after it.
            k.p.setBrush(k.c);
        } else {
            k.stroke(1.5);
        }
        k.p.drawPath(shape);
        ++i;
    }
}

// A straight arrow through the centre, pointing at `angleDeg` (0 right, 90 down).
void straightArrow(const Pen& k, qreal angleDeg) {
    k.stroke(2.0);
    const qreal a = qDegreesToRadians(angleDeg);
    const QPointF dir(std::cos(a), std::sin(a));
    const QPointF c(12, 12);
    // Diagonal arrows reach 7 from the centre, level and upright ones 8. The threshold of 0.1 is
    // there because cos of 90 degrees does not come out as exactly 0; a comparison with 0 would
    // take an upright arrow for a diagonal. At 45 degrees the tip lies at 12 + 7 * 0.707 = 16.95
    // both ways.
    const qreal half = std::abs(dir.x()) > 0.1 && std::abs(dir.y()) > 0.1 ? 7.0 : 8.0;
    k.p.drawLine(c - dir * half, c + dir * half);
    k.p.drawPath(arrowHead(c + dir * half, angleDeg, 5.5, 42));
}

using Draw = std::function<void(const Pen&)>;

// The map is built on the first call and shared by all later ones. It is ordered by name, so
// Symbols::names gives that order and not the one written here. A drawing function starts on an
// empty layer with antialiasing and the grid scale set, and has to choose its own pen and brush
// before it draws.
const std::map<QString, Draw>& table() {
    static const std::map<QString, Draw> t = {
        {"square.grid.3x2.fill",
         [](const Pen& k) {
             k.fill();
             // Cells of 5.6 at steps of 6.6 leave gaps of 1. The columns run from 2.5 to 21.3 and
             // the rows from 6 to 18.2.
             for (int r = 0; r < 2; ++r)
                 for (int c = 0; c < 3; ++c)
                     k.p.drawRoundedRect(QRectF(2.5 + c * 6.6, 6 + r * 6.6, 5.6, 5.6), 1.3, 1.3);
         }},
        {"play.square.stack",
         [](const Pen& k) {
             k.stroke();
             // The lines are 11 and 15 long and the box below them is 18 wide, so they look like
             // further cards standing behind it.
             k.p.drawLine(QPointF(6.5, 3.5), QPointF(17.5, 3.5));
             k.p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
             k.p.drawRoundedRect(QRectF(3, 9.5, 18, 12), 2.5, 2.5);
             k.fill();
             playTriangle(k.p, QPointF(12.3, 15.5), 6);
         }},
        {"rectangle.stack.badge.plus",
         [](const Pen& k) {
             k.stroke();
             k.p.drawLine(QPointF(5.5, 4), QPointF(14.5, 4));
             k.p.drawLine(QPointF(3.5, 7), QPointF(16, 7));
             // The outline stays open at the lower right, between (17.5, 13) and (13, 20.5), where
             // the disc of radius 5 around (18.5, 18) sits. Closing it would run a line into the
             // disc.
             QPainterPath body;
             body.moveTo(13, 20.5);
             body.lineTo(4.5, 20.5);
             body.quadTo(2, 20.5, 2, 18);
             body.lineTo(2, 12.5);
             body.quadTo(2, 10, 4.5, 10);
             body.lineTo(15, 10);
             body.quadTo(17.5, 10, 17.5, 12.5);
             body.lineTo(17.5, 13);
             k.p.drawPath(body);
             k.fill();
             k.p.drawEllipse(QPointF(18.5, 18), 5, 5);
             QPen cut(k.c, 1.6, Qt::SolidLine, Qt::RoundCap);
             // The plus is erased from the disc, so the background shows through it. The colour of
             // the pen has no effect here; its width and round caps shape the cut.
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             k.p.setPen(cut);
             k.p.drawLine(QPointF(18.5, 15.6), QPointF(18.5, 20.4));
             k.p.drawLine(QPointF(16.1, 18), QPointF(20.9, 18));
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"rectangle.split.2x2",
         [](const Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2.5, 2.5);
             k.p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
             k.p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
         }},
        {"arrow.left.arrow.right",
         [](const Pen& k) {
             k.stroke();
             k.p.drawLine(QPointF(20, 8), QPointF(5, 8));
             k.p.drawPath(arrowHead(QPointF(4, 8), 180));
             k.p.drawLine(QPointF(4, 16), QPointF(19, 16));
             k.p.drawPath(arrowHead(QPointF(20, 16), 0));
         }},
        {"arrow.up", [](const Pen& k) { straightArrow(k, -90); }},
        {"arrow.down", [](const Pen& k) { straightArrow(k, 90); }},
        {"arrow.left", [](const Pen& k) { straightArrow(k, 180); }},
        {"arrow.up.left", [](const Pen& k) { straightArrow(k, -135); }},
        {"arrow.up.right", [](const Pen& k) { straightArrow(k, -45); }},
        {"arrow.down.left", [](const Pen& k) { straightArrow(k, 135); }},
        {"arrow.down.right", [](const Pen& k) { straightArrow(k, 45); }},
        {"chevron.up",
         [](const Pen& k) {
             k.stroke(3.0);
             QPainterPath v;
             v.moveTo(4.5, 16);
             v.lineTo(12, 8.5);
             v.lineTo(19.5, 16);
             k.p.drawPath(v);
         }},
        {"arrow.right.circle",
         [](const Pen& k) {
             k.stroke();
             k.p.drawEllipse(QPointF(12, 12), 9.2, 9.2);
             k.p.drawLine(QPointF(7.2, 12), QPointF(16.4, 12));
             k.p.drawPath(arrowHead(QPointF(16.8, 12), 0, 4, 45));
         }},
        {"exclamationmark.triangle.fill",
         [](const Pen& k) {
             QPainterPath tri;
             tri.moveTo(12, 2.8);
             tri.lineTo(22, 20.5);
             tri.lineTo(2, 20.5);
             tri.closeSubpath();
             k.fill();
             // fill has to come before this, since it sets the pen to none. The pen has the colour
             // of the fill and rounds the corners with its joins, and it makes the triangle 1.1
             // larger all round: the base at 20.5 ends at 21.6.
             k.p.setPen(QPen(k.c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             k.p.drawPath(tri);
             // The mark is cut out of the filled triangle.
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             k.p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
             k.p.drawLine(QPointF(12, 9), QPointF(12, 14.2));
             // With the pen of the stroke above still on, the dot's radius of 1.35 would grow by
             // 1.1.
             k.p.setPen(Qt::NoPen);
             k.p.setBrush(Qt::black);
             k.p.drawEllipse(QPointF(12, 17.6), 1.35, 1.35);
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"exclamationmark.triangle",
         [](const Pen& k) {
             QPainterPath tri;
             tri.moveTo(12, 3.2);
             tri.lineTo(21.6, 20.2);
             tri.lineTo(2.4, 20.2);
             tri.closeSubpath();
             k.stroke();
             k.p.drawPath(tri);
             k.stroke(2.0);
             k.p.drawLine(QPointF(12, 9.2), QPointF(12, 13.8));
             // In the outlined triangle the mark is drawn, not erased, as there is no fill to cut
             // it from. The dot needs fill, because stroke would leave it a ring.
             k.fill();
             k.p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
         }},
        {"square.3.layers.3d",
         [](const Pen& k) {
             // The centres go from the lowest up. They are 5 apart and each diamond is 8 high, so
             // a later one overlaps the one before by 3 and erases that part of it.
             stackedLayers(k, {QPointF(12, 17), QPointF(12, 12), QPointF(12, 7)}, 18, 8, false);
         }},
        {"square.on.square",
         [](const Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(8, 8, 13, 13), 2.5, 2.5);
             // The square behind is drawn as just its visible part, along the left and the top. It
             // ends at (5, 16) and (16, 5), both outside the front square, which starts at 8, so
             // nothing has to be erased.
             QPainterPath back;
             back.moveTo(5, 16);
             back.lineTo(5, 16);
             back.quadTo(3, 16, 3, 14);
             back.lineTo(3, 5);
             back.quadTo(3, 3, 5, 3);
             back.lineTo(14, 3);
             back.quadTo(16, 3, 16, 5);
             k.p.drawPath(back);
         }},
        {"square.3.layers.3d.down.right",
         [](const Pen& k) {
             // The last centre is both the top layer and the solid one, 4.5 to the right of the
             // other two. Changing the order would fill a different layer.
             stackedLayers(k, {QPointF(9.5, 8), QPointF(9.5, 12.2), QPointF(14, 16.5)}, 15, 7, true);
             // stackedLayers leaves its solid brush set. stroke takes it off, or the open arrow
             // head would be filled in.
             k.stroke(1.6);
             k.p.drawLine(QPointF(17.2, 5.2), QPointF(21, 9));
             k.p.drawPath(arrowHead(QPointF(21.3, 9.3), 45, 3));
         }},
        {"slider.vertical.3",
         [](const Pen& k) {
             k.stroke(1.6);
             // Each track is drawn in two pieces that stop 2.6 from the middle of its knob. The
             // round cap adds 0.8 and so ends at 1.8, right on the knob's edge; the hollow inside
             // of the knob stays free of the line.
             const qreal xs[3] = {6, 12, 18};
             const qreal knobs[3] = {15, 8, 13};
             for (int i = 0; i < 3; ++i) {
                 k.p.drawLine(QPointF(xs[i], 3.5), QPointF(xs[i], knobs[i] - 2.6));
                 k.p.drawLine(QPointF(xs[i], knobs[i] + 2.6), QPointF(xs[i], 20.5));
                 k.p.drawRoundedRect(QRectF(xs[i] - 2.6, knobs[i] - 1.8, 5.2, 3.6), 1.2, 1.2);
             }
         }},
        {"video.fill",
         [](const Pen& k) {
             k.fill();
             k.p.drawRoundedRect(QRectF(2, 6.5, 14, 11), 2.6, 2.6);
             // The lens begins at x 17 while the body ends at 16, which leaves a gap of 1 between
             // the two filled shapes.
             QPainterPath lens;
             lens.moveTo(17, 10.5);
             lens.lineTo(21.2, 7.6);
             lens.quadTo(22, 7.2, 22, 8.2);
             lens.lineTo(22, 15.8);
             lens.quadTo(22, 16.8, 21.2, 16.4);
             lens.lineTo(17, 13.5);
             lens.closeSubpath();
             k.p.drawPath(lens);
         }},
        {"play.rectangle",
         [](const Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2.8, 2.8);
             k.fill();
             playTriangle(k.p, QPointF(12.4, 12), 6.4);
         }},
        {"timer",
         [](const Pen& k) {
             // A stopwatch: the dial, the crown on top and one hand.
             k.stroke();
             k.p.drawEllipse(QPointF(12, 13.5), 8.2, 8.2);
             // The dial's top is at 13.5 - 8.2 = 5.3, where this stem begins. Moving or resizing
             // the dial means moving the stem as well.
             k.p.drawLine(QPointF(12, 5.3), QPointF(12, 3.2));
             k.p.drawLine(QPointF(9.6, 2.6), QPointF(14.4, 2.6));
             k.p.drawLine(QPointF(18.2, 7.2), QPointF(19.6, 5.8));
             k.stroke(2.0);
             k.p.drawLine(QPointF(12, 13.5), QPointF(15.2, 9.6));
             k.fill();
             k.p.drawEllipse(QPointF(12, 13.5), 1.5, 1.5);
         }},
        {"pause.circle",
         [](const Pen& k) {
             k.stroke();
             k.p.drawEllipse(QPointF(12, 12), 9, 9);
             k.fill();
             // The bars run from 8.6 to 11 and from 13 to 15.4, mirrored about x 12, and from 7.6
             // to 16.4 down, centred in the circle.
             k.p.drawRoundedRect(QRectF(8.6, 7.6, 2.4, 8.8), 0.8, 0.8);
             k.p.drawRoundedRect(QRectF(13.0, 7.6, 2.4, 8.8), 0.8, 0.8);
         }},
        {"record.circle",
         [](const Pen& k) {
             k.stroke();
             k.p.drawEllipse(QPointF(12, 12), 9, 9);
             k.fill();
             k.p.drawEllipse(QPointF(12, 12), 4.6, 4.6);
         }},
        {"cable.connector",
         [](const Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(6.5, 8.5, 11, 8), 1.8, 1.8);
             k.p.drawLine(QPointF(9.5, 8.5), QPointF(9.5, 4));
             k.p.drawLine(QPointF(14.5, 8.5), QPointF(14.5, 4));
             k.p.drawLine(QPointF(12, 16.5), QPointF(12, 21));
             k.fill();
             k.p.drawRect(QRectF(9, 11.3, 6, 2.4));
         }},
        {"terminal",
         [](const Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 3, 3);
             QPainterPath chevron;
             chevron.moveTo(6.5, 9);
             chevron.lineTo(9.5, 12);
             chevron.lineTo(6.5, 15);
             k.p.drawPath(chevron);
             k.p.drawLine(QPointF(11.5, 15.5), QPointF(16.5, 15.5));
         }},
        {"gearshape",
         [](const Pen& k) {
             // Eight teeth around a ring with a hole.
             QPainterPath gear;
             const int teeth = 8;
             const qreal rOut = 10.2, rIn = 7.8;
             // Each tooth takes four points, 360 / 32 = 11.25 degrees apart. Phases 1 and 2 lie on
             // the outer radius and make the top of the tooth; phases 3 and 0 lie on the inner one
             // and make the gap. The lines from 0 to 1 and from 2 to 3 are the sloping flanks.
             for (int i = 0; i < teeth * 4; ++i) {
                 const qreal a = (i / qreal(teeth * 4)) * 2 * M_PI - M_PI / 2 - M_PI / (teeth * 4.0);
                 const int phase = i % 4;
                 const qreal r = (phase == 1 || phase == 2) ? rOut : rIn;
                 const QPointF pt(12 + std::cos(a) * r, 12 + std::sin(a) * r);
                 if (i == 0)
                     gear.moveTo(pt);
                 else
                     gear.lineTo(pt);
             }
             gear.closeSubpath();
             QPainterPath hole;
             hole.addEllipse(QPointF(12, 12), 3.3, 3.3);
             k.fill();
             // The hole is taken out of the path itself, so this symbol needs no erasing.
             k.p.drawPath(gear.subtracted(hole));
         }},
        {"sidebar.left",
         [](const Pen& k) {
             k.stroke(1.6);
             k.p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 3, 3);
             k.p.drawLine(QPointF(9, 4.5), QPointF(9, 19.5));
             k.stroke(1.3);
             k.p.drawLine(QPointF(4.8, 8), QPointF(6.8, 8));
             k.p.drawLine(QPointF(4.8, 10.8), QPointF(6.8, 10.8));
             k.p.drawLine(QPointF(4.8, 13.6), QPointF(6.8, 13.6));
         }},
        {"chevron.right",
         [](const Pen& k) {
             k.stroke(2.6);
             QPainterPath chevron;
             chevron.moveTo(9, 5);
             chevron.lineTo(16, 12);
             chevron.lineTo(9, 19);
             k.p.drawPath(chevron);
         }},
        {"ellipsis",
         [](const Pen& k) {
             k.fill();
             for (qreal x : {5.0, 12.0, 19.0}) k.p.drawEllipse(QPointF(x, 12), 2.1, 2.1);
         }},
        {"line.3.horizontal",
         [](const Pen& k) {
             k.stroke(2.2);
             for (qreal y : {6.5, 12.0, 17.5}) k.p.drawLine(QPointF(4, y), QPointF(20, y));
         }},
        {"arrow.clockwise",
         [](const Pen& k) {
             k.stroke(1.8);
             const QRectF circle(4, 4.5, 16, 16);
             const QPointF c = circle.center();
             // From the upper right round by the bottom to the top, then the head
             // points on clockwise, into the gap.
             const qreal from = 55, sweep = -315;
             QPainterPath arc;
             arc.arcMoveTo(circle, from);
             // Path arcs count degrees anticlockwise from the right, so the negative sweep runs
             // clockwise. Without arcMoveTo before it, arcTo would first draw a line from the
             // origin to the start of the arc.
             arc.arcTo(circle, from, sweep);
             k.p.drawPath(arc);
             // Gives 55 - 315 + 360 = 100 degrees, just left of the top. The sine is negated below
             // because arc angles go up while y goes down. With the centre at (12, 12.5) and a
             // radius of 8, the tip lies at about (10.61, 4.62).
             const qreal end = qDegreesToRadians(from + sweep + 360);
             const QPointF tip = c + QPointF(std::cos(end), -std::sin(end)) * 8;
             const QPointF dir(std::sin(end), std::cos(end));  // clockwise tangent on screen
             const QPointF normal(-dir.y(), dir.x());
             QPainterPath head;
             // The arms start 3.4 behind the end of the arc and 3.4 to either side of it. The
             // point itself is pushed 0.6 past that end, so the head leads the line into the gap.
             head.moveTo(tip - dir * 3.4 + normal * 3.4);
             head.lineTo(tip + dir * 0.6);
             head.lineTo(tip - dir * 3.4 - normal * 3.4);
             k.p.drawPath(head);
         }},
        // ---- The scene symbols, and the marks of the scene editor and show page.
        {"laptopcomputer",
         [](const Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(4, 4.5, 16, 11.5), 1.8, 1.8);
             k.fill();
             k.p.drawRoundedRect(QRectF(1.5, 17.6, 21, 2.4), 1.2, 1.2);
         }},
        {"flag.checkered",
         [](const Pen& k) {
             k.stroke(1.8);
             k.p.drawLine(QPointF(4.5, 3), QPointF(4.5, 21.5));
             k.stroke(1.2);
             const QRectF flag(4.5, 3.8, 16, 10);
             k.p.drawRect(flag);
             k.fill();
             // Gives cells of 4 by 5. Filling those whose row and column add up to an even number
             // takes columns 0 and 2 above and 1 and 3 below.
             const qreal cw = flag.width() / 4, ch = flag.height() / 2;
             for (int r = 0; r < 2; ++r)
                 for (int c = 0; c < 4; ++c)
                     if ((r + c) % 2 == 0) k.p.drawRect(QRectF(flag.left() + c * cw, flag.top() + r * ch, cw, ch));
         }},
        {"play.rectangle.fill",
         [](const Pen& k) {
             k.fill();
             k.p.drawRoundedRect(QRectF(2, 4.5, 20, 15), 3.2, 3.2);
             // The solid brush and the missing pen from fill still hold, so the triangle is erased
             // at exactly the size it would otherwise be drawn.
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             playTriangle(k.p, QPointF(12.4, 12), 7);
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"mic.fill",
         [](const Pen& k) {
             k.fill();
             k.p.drawRoundedRect(QRectF(8.3, 2.5, 7.4, 12), 3.7, 3.7);
             k.stroke(1.8);
             QPainterPath stand;
             // The arc starts at the left end of its box and sweeps anticlockwise along the bottom
             // to the right end, which makes a cup under the microphone. Its lowest point is 4.8 +
             // 13.2 = 18, where the stem below begins.
             stand.arcMoveTo(QRectF(5.2, 4.8, 13.6, 13.2), 180);
             stand.arcTo(QRectF(5.2, 4.8, 13.6, 13.2), 180, 180);
             k.p.drawPath(stand);
             k.p.drawLine(QPointF(12, 18), QPointF(12, 21));
             k.p.drawLine(QPointF(8.5, 21.2), QPointF(15.5, 21.2));
         }},
        {"person.2.fill",
         [](const Pen& k) {
             k.fill();
             // The one behind, to the right.
             k.p.drawEllipse(QPointF(16.3, 7.4), 3.1, 3.1);
             k.p.drawRoundedRect(QRectF(11, 12.2, 11.6, 7.8), 3.9, 3.9);
             // Clear a margin round the one in front, then draw it.
             QPainterPath front;
             front.addEllipse(QPointF(8.6, 8.6), 3.6, 3.6);
             front.addRoundedRect(QRectF(1.8, 14, 13.6, 8), 4, 4);
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             // The figure in front is filled without a pen, so this outline of 2.4 makes the
             // erased area 1.2 larger all round and leaves a rim between the two people.
             k.p.setPen(QPen(Qt::black, 2.4));
             k.p.setBrush(Qt::black);
             k.p.drawPath(front);
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
             k.fill();
             k.p.drawPath(front);
         }},
        {"music.note",
         [](const Pen& k) {
             k.fill();
             // The head of the note is drawn around the origin so that it tilts about its own
             // middle. The negative angle turns it anticlockwise and lifts its right end towards
             // the stem. restore brings back the plain grid for the lines that follow.
             k.p.save();
             k.p.translate(8.2, 18.2);
             k.p.rotate(-22);
             k.p.drawEllipse(QPointF(0, 0), 3.8, 2.9);
             k.p.restore();
             k.stroke(1.9);
             k.p.drawLine(QPointF(11.4, 17.6), QPointF(11.4, 3.2));
             QPainterPath flag;
             flag.moveTo(11.4, 3.2);
             flag.cubicTo(QPointF(13.5, 6.2), QPointF(18.5, 6.5), QPointF(17.2, 11.6));
             k.p.drawPath(flag);
         }},
        {"display",
         [](const Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2.5, 3.5, 19, 13), 2.2, 2.2);
             k.p.drawLine(QPointF(12, 16.5), QPointF(12, 19.8));
             k.p.drawLine(QPointF(8, 20.2), QPointF(16, 20.2));
         }},
        {"star.fill",
         [](const Pen& k) {
             QPainterPath star;
             for (int i = 0; i < 10; ++i) {
                 // Ten points, 36 degrees apart from straight up, switch between the outer and the
                 // inner radius and make five tips. The centre is at 12.8 because a star reaches
                 // further up than down: its top lies at 2.6 and its lower tips at about 21.05, so
                 // the space above and below is nearly the same.
                 const qreal r = i % 2 == 0 ? 10.2 : 4.3;
                 const qreal a = -M_PI / 2 + i * M_PI / 5;
                 const QPointF pt(12 + std::cos(a) * r, 12.8 + std::sin(a) * r);
                 if (i == 0)
                     star.moveTo(pt);
                 else
                     star.lineTo(pt);
             }
             star.closeSubpath();
             k.p.setPen(QPen(k.c, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             k.p.setBrush(k.c);
             k.p.drawPath(star);
         }},
        {"sun.max.fill",
         [](const Pen& k) {
             k.fill();
             k.p.drawEllipse(QPointF(12, 12), 4.6, 4.6);
             k.stroke(1.9);
             for (int i = 0; i < 8; ++i) {
                 // The eight rays are 45 degrees apart. They start at 7.4, and with the round cap
                 // of 0.95 that leaves 1.85 free around the disc of radius 4.6.
                 const qreal a = i * M_PI / 4;
                 const QPointF d(std::cos(a), std::sin(a));
                 k.p.drawLine(QPointF(12, 12) + d * 7.4, QPointF(12, 12) + d * 10.2);
             }
         }},
        {"moon.fill",
         [](const Pen& k) {
             QPainterPath disc, bite;
             disc.addEllipse(QPointF(11.2, 12.8), 8.8, 8.8);
             bite.addEllipse(QPointF(16.6, 7.6), 7.2, 7.2);
             k.fill();
             // The crescent is what remains of the disc once the smaller circle, set up and to the
             // right, is taken away. As this is done on the paths, nothing is erased afterwards.
             k.p.drawPath(disc.subtracted(bite));
         }},
        {"speaker.wave.2.fill",
         [](const Pen& k) {
             k.fill();
             QPainterPath speaker;
             speaker.moveTo(2.5, 9.2);
             speaker.lineTo(6.5, 9.2);
             speaker.lineTo(11.5, 4.8);
             speaker.lineTo(11.5, 19.2);
             speaker.lineTo(6.5, 14.8);
             speaker.lineTo(2.5, 14.8);
             speaker.closeSubpath();
             // Replaces the pen alone and keeps the solid brush from fill. The thin outline rounds
             // the corners of the speaker and widens it by 0.5.
             k.p.setPen(QPen(k.c, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             k.p.drawPath(speaker);
             k.stroke(1.8);
             for (const qreal r : {4.2, 8.0}) {
                 // Both waves share the centre (11, 12), so they stay parallel. Each runs
                 // clockwise from 45 degrees above the level line to 45 below, and they reach x
                 // 15.2 and x 19.
                 const QRectF box(11 - r, 12 - r, 2 * r, 2 * r);
                 QPainterPath wave;
                 wave.arcMoveTo(box, 45);
                 wave.arcTo(box, 45, -90);
                 k.p.drawPath(wave);
             }
         }},
        {"film",
         [](const Pen& k) {
             k.fill();
             k.p.drawRoundedRect(QRectF(3, 2.5, 18, 19), 2.2, 2.2);
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             // The window runs from 7.6 to 16.4 and leaves a strip of 4.6 on either side for the
             // holes. Each hole is 2.3 high and they follow in steps of 4.3, so the last ends at
             // 4.4 + 12.9 + 2.3 = 19.6, inside the body that ends at 21.5.
             k.p.drawRect(QRectF(7.6, 4, 8.8, 16));
             for (int i = 0; i < 4; ++i) {
                 const qreal y = 4.4 + i * 4.3;
                 k.p.drawRoundedRect(QRectF(4.4, y, 1.9, 2.3), 0.5, 0.5);
                 k.p.drawRoundedRect(QRectF(17.7, y, 1.9, 2.3), 0.5, 0.5);
             }
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"text.bubble.fill",
         [](const Pen& k) {
             QPainterPath bubble;
             bubble.addRoundedRect(QRectF(2.5, 3.5, 19, 14), 4.2, 4.2);
             QPainterPath tail;
             tail.moveTo(6, 16);
             tail.lineTo(5.6, 21.5);
             tail.lineTo(11.5, 16.5);
             tail.closeSubpath();
             k.fill();
             // The tail overlaps the bubble. United, they make one outline; as two parts of one
             // path they would leave the overlap empty under Qt's default odd-even filling.
             k.p.drawPath(bubble.united(tail));
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             // fill left no pen, and lines without a pen would erase nothing.
             k.p.setPen(QPen(Qt::black, 1.7, Qt::SolidLine, Qt::RoundCap));
             k.p.drawLine(QPointF(7, 8.6), QPointF(17, 8.6));
             k.p.drawLine(QPointF(7, 12.6), QPointF(14, 12.6));
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"tv",
         [](const Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2, 4, 20, 13.5), 2.4, 2.4);
             k.p.drawLine(QPointF(7.5, 20.5), QPointF(16.5, 20.5));
         }},
        {"camera.fill",
         [](const Pen& k) {
             k.fill();
             QPainterPath body;
             body.addRoundedRect(QRectF(2, 7, 20, 13.5), 2.6, 2.6);
             QPainterPath hump;
             hump.moveTo(7.6, 7.5);
             hump.lineTo(9.4, 4.4);
             hump.lineTo(14.6, 4.4);
             hump.lineTo(16.4, 7.5);
             hump.closeSubpath();
             k.p.drawPath(body.united(hump));
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             k.p.drawEllipse(QPointF(12, 13.6), 4.6, 4.6);
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
             // The solid brush from fill is still set, so going back to SourceOver is enough to
             // draw again. The disc of radius 3 inside the hole of 4.6 leaves an empty ring 1.6
             // wide.
             k.p.drawEllipse(QPointF(12, 13.6), 3.0, 3.0);
         }},
        {"stop.circle.fill",
         [](const Pen& k) {
             k.fill();
             k.p.drawEllipse(QPointF(12, 12), 10, 10);
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             // The square runs from 8.4 to 15.6 both ways, which puts it in the middle of the
             // disc.
             k.p.drawRoundedRect(QRectF(8.4, 8.4, 7.2, 7.2), 1.2, 1.2);
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"house.fill",
         [](const Pen& k) {
             QPainterPath house;
             house.moveTo(12, 2.8);
             house.lineTo(22, 11.6);
             house.lineTo(19.2, 11.6);
             house.lineTo(19.2, 20.8);
             house.lineTo(4.8, 20.8);
             house.lineTo(4.8, 11.6);
             house.lineTo(2, 11.6);
             house.closeSubpath();
             k.p.setPen(QPen(k.c, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             k.p.setBrush(k.c);
             k.p.drawPath(house);
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             // The pen that rounded the corners of the house would otherwise widen the erased door
             // by 0.5 on each side.
             k.p.setPen(Qt::NoPen);
             k.p.drawRoundedRect(QRectF(9.9, 14, 4.2, 7.2), 0.8, 0.8);
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"theatermasks.fill",
         [](const Pen& k) {
             // A mask: a flat brow, the cheeks curving down to the chin.
             auto mask = [](QPointF c, qreal angle) {
                 QPainterPath m;
                 const qreal w = 11.5, h = 12.5;
                 m.moveTo(-w / 2, -h / 2);
                 m.quadTo(0, -h / 2 - 1.6, w / 2, -h / 2);
                 m.cubicTo(w / 2, h * 0.22, w * 0.3, h / 2, 0, h / 2);
                 m.cubicTo(-w * 0.3, h / 2, -w / 2, h * 0.22, -w / 2, -h / 2);
                 m.closeSubpath();
                 // Such a transform applies its last step to the points first: the mask turns
                 // about its own centre and then moves to c. Swapping the two calls would swing it
                 // around the grid's corner.
                 QTransform t;
                 t.translate(c.x(), c.y());
                 t.rotate(angle);
                 return t.map(m);
             };
             auto features = [](QPointF c, qreal angle, bool smile) {
                 QPainterPath f;
                 // Eyes and mouth use the same origin and the same transform as the mask. Given
                 // the same centre and angle, they land in the right place on it.
                 f.addEllipse(QPointF(-2.4, -1.8), 1.3, 0.9);
                 f.addEllipse(QPointF(2.4, -1.8), 1.3, 0.9);
                 QPainterPath mouth;
                 if (smile) {
                     mouth.moveTo(-2.6, 1.6);
                     // The mouth is a crescent between two curves with common ends. Such a curve
                     // comes halfway to its control point, so the lower edge reaches (1.6 + 5.4) /
                     // 2 = 3.5 and the upper one (1.6 + 3.2) / 2 = 2.4. The other mouth bends
                     // upwards in the same way.
                     mouth.quadTo(0, 5.4, 2.6, 1.6);
                     mouth.quadTo(0, 3.2, -2.6, 1.6);
                 } else {
                     mouth.moveTo(-2.4, 3.8);
                     mouth.quadTo(0, 0.6, 2.4, 3.8);
                     mouth.quadTo(0, 2.2, -2.4, 3.8);
                 }
                 f.addPath(mouth);
                 QTransform t;
                 t.translate(c.x(), c.y());
                 t.rotate(angle);
                 return t.map(f);
             };
             // The order of the steps matters. The mask behind gets its face first, then the front
             // mask's area is erased from both, and the front mask is drawn into the space. Its
             // own face is cut last, as filling the mask would cover it.
             const QPointF back(15.2, 8.6), front(8.8, 14.6);
             k.fill();
             k.p.drawPath(mask(back, 14));
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             k.p.drawPath(features(back, 14, false));
             k.p.setPen(QPen(Qt::black, 2.4));
             k.p.setBrush(Qt::black);
             k.p.drawPath(mask(front, -12));
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
             // Takes the black pen of 2.4 off again. The front mask is drawn at its true size and
             // keeps the 1.2 that the pen erased around it as a rim.
             k.fill();
             k.p.drawPath(mask(front, -12));
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             k.p.drawPath(features(front, -12, true));
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"hand.wave.fill",
         [](const Pen& k) {
             // A raised open hand, tilted, with two strokes of motion beside it.
             QPainterPath hand;
             hand.addRoundedRect(QRectF(-5.2, -1.5, 10.4, 10.5), 4.2, 4.2);
             const qreal xs[4] = {-4.2, -1.5, 1.3, 4.0};
             const qreal tops[4] = {-7.2, -9.2, -8.6, -6.2};
             for (int i = 0; i < 4; ++i) hand.addRoundedRect(QRectF(xs[i] - 1.25, tops[i], 2.5, 9.0), 1.25, 1.25);
             QPainterPath thumb;
             thumb.addRoundedRect(QRectF(-1.3, -4.6, 2.6, 8.2), 1.3, 1.3);
             // The thumb is made upright, turned anticlockwise by 52 degrees about its own origin
             // and then set at the left side of the palm. This happens in the hand's own
             // coordinates, so the tilt of the whole hand further down carries the thumb along.
             QTransform tt;
             tt.translate(-5.0, 3.0);
             tt.rotate(-52);
             hand = hand.united(tt.map(thumb));
             QTransform t;
             t.translate(10.8, 14.0);
             t.rotate(-18);
             k.fill();
             k.p.drawPath(t.map(hand).simplified());
             k.stroke(1.6);
             QPainterPath waves;
             waves.arcMoveTo(QRectF(15.2, 1.6, 6.4, 6.4), 80);
             waves.arcTo(QRectF(15.2, 1.6, 6.4, 6.4), 80, -80);
             // Starts a new part of the path. Without it the second arc would be joined to the end
             // of the first by a line. Both arcs end at 0 degrees, at the right of their boxes, at
             // x 21.6 and 23.6.
             waves.arcMoveTo(QRectF(13.6, 0.2, 10.0, 10.0), 85);
             waves.arcTo(QRectF(13.6, 0.2, 10.0, 10.0), 85, -85);
             k.p.drawPath(waves);
         }},
        {"pencil.circle",
         [](const Pen& k) {
             k.stroke(1.5);
             k.p.drawEllipse(QPointF(12, 12), 9.8, 9.8);
             k.p.save();
             // The pencil is drawn lying level around the origin with its tip to the left. The
             // turn of -45 degrees then brings the tip to the lower left, from (-7.2, 0) to about
             // (6.9, 17.1) on the grid. The gap of 0.8 between the body and the tip shows where
             // the pencil is sharpened.
             k.p.translate(12, 12);
             k.p.rotate(-45);
             k.fill();
             k.p.drawRoundedRect(QRectF(-3.8, -1.35, 8.6, 2.7), 0.6, 0.6);
             QPainterPath tip;
             tip.moveTo(-4.6, -1.35);
             tip.lineTo(-7.2, 0);
             tip.lineTo(-4.6, 1.35);
             tip.closeSubpath();
             k.p.drawPath(tip);
             k.p.restore();
         }},
        {"chevron.down",
         [](const Pen& k) {
             k.stroke(2.8);
             QPainterPath v;
             v.moveTo(5, 8.5);
             v.lineTo(12, 15.5);
             v.lineTo(19, 8.5);
             k.p.drawPath(v);
         }},
        {"arrow.right",
         [](const Pen& k) {
             k.stroke(2.0);
             // Runs from 3.5 to 20 with a head of 6.5. straightArrow would give 4 to 20 and a head
             // of 5.5, so this arrow comes out bolder than the others.
             k.p.drawLine(QPointF(3.5, 12), QPointF(19.5, 12));
             k.p.drawPath(arrowHead(QPointF(20, 12), 0, 6.5, 42));
         }},
        {"plus",
         [](const Pen& k) {
             k.stroke(2.0);
             k.p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
             k.p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
         }},
        {"minus",
         [](const Pen& k) {
             k.stroke(2.0);
             k.p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
         }},
        {"magnifyingglass",
         [](const Pen& k) {
             // A lens at the upper left, its handle down to the lower right.
             k.stroke(1.9);
             k.p.drawEllipse(QPointF(10.2, 10.2), 6.3, 6.3);
             k.stroke(2.6);
             // The handle starts 6.65 from the centre of the lens. Its round cap of 1.3 reaches in
             // to 5.35, exactly the inner edge of the ring (6.3 - 0.95), so it joins the ring
             // without showing inside the lens.
             k.p.drawLine(QPointF(14.9, 14.9), QPointF(20.2, 20.2));
         }},
        {"checkmark.circle.fill",
         [](const Pen& k) {
             // A filled disc with the check mark cut out of it.
             k.fill();
             k.p.drawEllipse(QRectF(2, 2, 20, 20));
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             k.p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             // The tick is an open path. With the brush from fill still set, the area between its
             // ends would be erased as well.
             k.p.setBrush(Qt::NoBrush);
             QPainterPath tick;
             tick.moveTo(7.2, 12.4);
             tick.lineTo(10.6, 15.6);
             tick.lineTo(16.8, 8.6);
             k.p.drawPath(tick);
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"play.tv",
         [](const Pen& k) {
             // A screen on its stand with a play triangle inside.
             k.stroke();
             k.p.drawRoundedRect(QRectF(2, 4, 20, 13.5), 2.4, 2.4);
             k.p.drawLine(QPointF(7.5, 20.5), QPointF(16.5, 20.5));
             k.fill();
             // The y of 10.75 is the middle of the screen, 4 + 13.5 / 2, and not the middle of the
             // grid.
             playTriangle(k.p, QPointF(12.4, 10.75), 6.0);
         }},
        {"dot.radiowaves.left.and.right",
         [](const Pen& k) {
             // A dot with two arcs of waves on either side.
             k.fill();
             k.p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
             k.stroke();
             for (const qreal r : {5.5, 9.5}) {
                 const QRectF box(12 - r, 12 - r, 2 * r, 2 * r);
                 // drawArc takes sixteenths of a degree, unlike the arcs of a path, hence the
                 // factor 16. This arc covers -45 to 45 degrees on the right, and the next one 135
                 // to 225 on the left.
                 k.p.drawArc(box, -45 * 16, 90 * 16);
                 k.p.drawArc(box, 135 * 16, 90 * 16);
             }
         }},
        {"xmark",
         [](const Pen& k) {
             k.stroke(2.0);
             k.p.drawLine(QPointF(6, 6), QPointF(18, 18));
             k.p.drawLine(QPointF(18, 6), QPointF(6, 18));
         }},
        {"checkmark",
         [](const Pen& k) {
             k.stroke(2.2);
             QPainterPath tick;
             tick.moveTo(5, 12.5);
             tick.lineTo(10, 17.5);
             tick.lineTo(19, 6.5);
             k.p.drawPath(tick);
         }},
        {"arrow.uturn.backward",
         [](const Pen& k) {
             // Back to the left, then round and down again on the right.
             k.stroke(2.0);
             QPainterPath path;
             path.moveTo(5, 9);
             path.lineTo(14, 9);
             // The line before ends at (14, 9), the top of this circle, so the arc joins it
             // without a step. It sweeps clockwise by half a turn around the right side to (14,
             // 19), where the lower line begins.
             path.arcTo(QRectF(9, 9, 10, 10), 90, -180);
             path.lineTo(9, 19);
             k.p.drawPath(path);
             k.p.drawPath(arrowHead(QPointF(4.5, 9), 180, 4.5, 42));
         }},
        {"square.and.arrow.down.fill",
         [](const Pen& k) {
             // An open tray with an arrow dropping into it.
             k.stroke(1.8);
             QPainterPath tray;
             tray.moveTo(8, 9);
             tray.lineTo(5, 9);
             tray.lineTo(5, 21);
             tray.lineTo(19, 21);
             tray.lineTo(19, 9);
             tray.lineTo(16, 9);
             k.p.drawPath(tray);
             k.fill();
             // The filling keeps 0.6 away from the inside of the tray's outline at the left, the
             // right and the bottom, so that the two remain separate shapes.
             k.p.drawRect(QRectF(6.5, 14, 11, 5.5));
             k.stroke(2.0);
             k.p.drawLine(QPointF(12, 2.5), QPointF(12, 14));
             k.p.drawPath(arrowHead(QPointF(12, 14.5), 90, 4.5, 42));
         }},
        {"trash",
         [](const Pen& k) {
             // A bin with its lid and handle, two grooves in the body.
             k.stroke(1.8);
             k.p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
             k.p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 3.8));
             k.p.drawLine(QPointF(9.5, 3.8), QPointF(14.5, 3.8));
             k.p.drawLine(QPointF(14.5, 3.8), QPointF(14.5, 6.5));
             QPainterPath body;
             // The sides lean inwards, from 12 apart under the lid to 9.6 at the bottom. The two
             // grooves lean the same way, by 0.3 each.
             body.moveTo(6, 6.5);
             body.lineTo(7.2, 20.5);
             body.lineTo(16.8, 20.5);
             body.lineTo(18, 6.5);
             k.p.drawPath(body);
             k.stroke(1.5);
             k.p.drawLine(QPointF(10.3, 10), QPointF(10.6, 17.2));
             k.p.drawLine(QPointF(13.7, 10), QPointF(13.4, 17.2));
         }},
    };
    return t;
}

// Lets a QIcon draw its symbol afresh at the size it is asked for, where a stored picture would
// have to be scaled. The name is not checked here: an unknown one simply leaves the picture empty.
class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(QString name, QColor color) : name_(std::move(name)), color_(color) {}
    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = color_;
        // Scales the alpha the colour already has: 0.5 becomes 0.2. The other modes and both
        // states look the same as the normal icon.
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4f);
        Symbols::paint(*p, rect, name_, c);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pix(size);
        // A new pixmap has undefined contents, and a symbol does not cover all of it; without this
        // the gaps would show whatever was there.
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pix;
    }
    // QIcon asks for a copy when a shared icon is about to change. Name and colour are all the
    // engine holds, so a new engine with both is a full copy, and it belongs to the caller.
    QIconEngine* clone() const override { return new SymbolEngine(name_, color_); }

private:
    QString name_;
    QColor color_;
};

}  // namespace

namespace Symbols {

bool has(const QString& name) { return table().count(name) > 0; }

QStringList names() {
    QStringList out;
    for (const auto& [name, draw] : table()) out.append(name);
    return out;
}

bool paint(QPainter& p, const QRectF& rect, const QString& name, const QColor& color) {
    const auto it = table().find(name);
    // False means that the name is unknown and nothing was drawn. An empty target further down
    // also draws nothing but returns true, since the name itself was found.
    if (it == table().end()) return false;
    // The symbol stays square: in a rectangle of 40 by 20 at the origin the side is 20 and the
    // left edge lies at 10.
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0) return true;
    // Draw into a layer of its own so cut-outs never punch through what lies below.
    const qreal dpr = p.device() ? std::max<qreal>(1.0, p.device()->devicePixelRatioF()) : 1.0;
    // Rounded up, so the layer is never coarser than the target: a side of 15 at a ratio of 1.5
    // needs 22.5 and gets 23 pixels, which makes one grid unit 23 / 24 of a pixel.
    const int px = int(std::ceil(side * dpr));
    QImage layerImg(px, px, QImage::Format_ARGB32_Premultiplied);
    // An image starts with undefined contents, and the drawing functions count on an empty layer.
    layerImg.fill(Qt::transparent);
    {
        // This painter lives in a block of its own, so that it has finished with the image before
        // the image is drawn below.
        QPainter lp(&layerImg);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.scale(px / kGrid, px / kGrid);
        it->second(Pen{lp, color});
    }
    layerImg.setDevicePixelRatio(dpr);
    const QPointF topLeft(rect.center().x() - side / 2, rect.center().y() - side / 2);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target rectangle brings the rounded size back to the exact side, 23 pixels into 15 units
    // in the case above. That can scale the image slightly, which is why smooth scaling is
    // switched on; save and restore keep the change from the caller's painter.
    p.drawImage(QRectF(topLeft, QSizeF(side, side)), layerImg);
    p.restore();
    return true;
}

// The icon takes ownership of the engine. An unknown name is not reported here and shows up later
// as an icon that paints nothing; `has` tells beforehand.
QIcon icon(const QString& name, const QColor& color) { return QIcon(new SymbolEngine(name, color)); }

}  // namespace Symbols
