#pragma once
// Small drawing helpers the layer rows and the overview share.

#include <QColor>
#include <QFont>

namespace LayerLook {

// A font of `size` points (one point is one pixel on this surface, as in PageStyle).
inline QFont pointFont(const QFont& base, int size, QFont::Weight weight) {
    QFont f = base;
    f.setPixelSize(size);
    f.setWeight(weight);
    return f;
}

inline QColor alpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

}  // namespace LayerLook
