/*
 * Paints a layout in one pass: the background, then each window's box with its number, then the
 * outline. MSGeometry supplies the boxes and the kind of background; this code adds colours,
 * position and clipping. The numbers come from a cache of prepared texts, the box colours from a
 * list that repeats after eight windows.
 */
#include "widgets/LayoutThumb.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include "base/Settings.h"
#include "connection/MSGeometry.h"
#include "widgets/Theme.h"

namespace LayoutThumb {

void drawCentred(QPainter& p, const QRectF& r, const QString& text, const QFont& font) {
    static QHash<QString, QStaticText> cache;
    // The separator keeps the font key and the text from running together in the cache key.
    const QString key = font.key() + QChar(0x1f) + text;
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 1024) cache.clear();
        QStaticText st(text);
        st.setTextFormat(Qt::PlainText);
        st.setPerformanceHint(QStaticText::AggressiveCaching);
        // Laid out for this font so that size() below measures the text as it will be drawn.
        st.prepare(QTransform(), font);
        it = cache.insert(key, st);
    }
    p.setFont(font);
    const QSizeF size = it->size();
    p.drawStaticText(QPointF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2), *it);
}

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
    // Intersecting keeps a clip the caller has already set.
    p.setClipRect(rect, Qt::IntersectClip);
    p.fillRect(rect, backColor(values));
    const Appearance a = Theme::current();
    static const QFont f = [] {
        QFont font;
        font.setPixelSize(9);
        font.setBold(true);
        return font;
    }();
    for (const MSGeometry::ThumbWindow& w : MSGeometry::thumbWindows(values, rect.size(), yDown)) {
        // The boxes are relative to the picture's corner, as only its size was passed in: with the
        // picture at (10, 20), a box at (4, 3) lands at (14, 23).
        const QRectF box = w.box.translated(rect.topLeft());
        QColor tint = Theme::role(MultiSourceLook::tint(w.i), a);
        tint.setAlphaF(0.75f);
        QPainterPath shape;
        shape.addRoundedRect(box, 2, 2);
        p.fillPath(shape, tint);
        p.setPen(Qt::white);
        drawCentred(p, box, QString::number(w.i + 1), f);
    }
    // Also lifts the clip, which would cut off the outer half of the outline.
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

namespace MultiSourceLook {

const QList<RoleColor>& tints() {
    static const QList<RoleColor> list{RoleColor::blue, RoleColor::orange, RoleColor::purple, RoleColor::teal,
                                       RoleColor::pink, RoleColor::yellow, RoleColor::mint,   RoleColor::indigo};
    return list;
}

// The second modulo brings negative numbers into range: -1 gives -1 + 8 = 7, while 9 gives 1. The
// 8 must match the length of tints().
RoleColor tint(int window) { return tints()[((window % 8) + 8) % 8]; }

bool yDown() { return Settings::shared().get(LayoutThumb::yDown); }

}  // namespace MultiSourceLook
