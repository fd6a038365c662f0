#pragma once
// How a state a control shows (on, chosen, saved) reads on the screen, from
// two grabs of the same place: one with the state shown, one without. Both
// figures look along the middle row of the control from its leading edge
// inwards (clear of its text) and count a contrast only where it holds over
// two pixels side by side, so an antialiased fringe is not a mark.
//
// - againstOther: the state's pixels against the same pixels without it.
// - againstSurround: the state's pixels against what lies 3 px before the
//   control's edge while the state is shown.
// - inkOnFill: the strongest ink in the middle of the control (rows within
//   3 px of its middle, clear of 8 px at either end) against the fill 5 px
//   inside its leading edge.

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <vector>

#include "widgets/Theme.h"

namespace StateContrast {

inline double bestRunOfTwo(const std::vector<double>& c) {
    double best = 1;
    for (size_t i = 0; i + 1 < c.size(); ++i) best = std::max(best, std::min(c[i], c[i + 1]));
    return best;
}

struct Figures {
    double againstOther = 1;
    double againstSurround = 1;
    double inkOnFill = 1;
    QColor fill, ground;
};

// `r`: the control in the grabs' coordinates; `depth`: how far in to look.
inline Figures measure(const QImage& shown, const QImage& plain, const QRect& r, int depth = 8) {
    Figures f;
    const int y = r.center().y();
    f.ground = shown.pixelColor(r.left() - 3, y);
    f.fill = shown.pixelColor(r.left() + 5, y);
    for (int yy = y - 2; yy <= y + 2; ++yy) {
        std::vector<double> other, surround;
        const QColor ground = shown.pixelColor(r.left() - 3, yy);
        for (int x = r.left(); x <= std::min(r.right(), r.left() + depth); ++x) {
            other.push_back(Theme::contrast(shown.pixelColor(x, yy), plain.pixelColor(x, yy)));
            surround.push_back(Theme::contrast(shown.pixelColor(x, yy), ground));
        }
        f.againstOther = std::max(f.againstOther, bestRunOfTwo(other));
        f.againstSurround = std::max(f.againstSurround, bestRunOfTwo(surround));
    }
    for (int yy = y - 3; yy <= y + 3; ++yy)
        for (int x = r.left() + 8; x <= r.right() - 8; ++x)
            f.inkOnFill = std::max(f.inkOnFill, Theme::contrast(shown.pixelColor(x, yy), f.fill));
    return f;
}

}  // namespace StateContrast
