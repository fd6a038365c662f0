/*
 * Paints a small picture of a layout: the background, a tinted and numbered box for each window,
 * then an edge line. MSGeometry works out the boxes and the kind of background, and the theme
 * supplies the tints. `paint` leaves the painter's state as it found it.
 */
#include "multisource/LayoutThumb.h"

#include <QPainter>
#include <QPainterPath>

#include "multisource/MSGeometry.h"
#include "multisource/MultiSourceCanvas.h"
#include "widgets/Theme.h"

namespace LayoutThumb {

QColor backColor(const MSPreset::Values& values) {
    const MSGeometry::ThumbBack b = MSGeometry::thumbBack(values);
    switch (b.kind) {
        case MSGeometry::ThumbBack::Kind::colour:
            return QColor::fromHsvF(float(b.hue), float(b.saturation), float(b.brightness));
        case MSGeometry::ThumbBack::Kind::bars: {
            QColor grey(142, 142, 147);
            grey.setAlphaF(0.7f);
            return grey;
        }
        // Leaves the switch for the translucent black below.
        case MSGeometry::ThumbBack::Kind::dark:
            break;
    }
    QColor black = Qt::black;
    black.setAlphaF(0.55f);
    return black;
}

void paint(QPainter& p, const QRectF& rect, const MSPreset::Values& values, bool yDown) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps a clip the caller has set, and cuts boxes that reach beyond the picture.
    p.setClipRect(rect, Qt::IntersectClip);
    p.fillRect(rect, backColor(values));
    const Appearance a = Theme::current();
    QFont f = p.font();
    f.setPointSizeF(9);
    f.setBold(true);
    p.setFont(f);
    for (const MSGeometry::ThumbWindow& w : MSGeometry::thumbWindows(values, rect.size(), yDown)) {
        // The boxes are laid out from the picture's own corner, so they are moved to where `rect`
        // lies.
        const QRectF box = w.box.translated(rect.topLeft());
        QColor tint = Theme::role(MultiSourceLook::tint(w.i), a);
        tint.setAlphaF(0.75f);
        QPainterPath shape;
        shape.addRoundedRect(box, 2, 2);
        p.fillPath(shape, tint);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, QString::number(w.i + 1));
    }
    // Lifts the clip before the edge is drawn; otherwise the outer half of the line would be cut
    // away.
    p.restore();
    // The edge line is centred on the picture's edge, half of it outside.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 64), 1.0));
    p.drawRect(rect);
    p.restore();
}

}  // namespace LayoutThumb
