/*
 * Places a flat list of views in rows of weighted columns, works out the size of the whole flow
 * and picks the side a dropped section lands on. computeFrames walks the list row by row, carrying
 * a running y; flowSize first settles on a usable width and then takes its height from the same
 * walk. Each row is decided for itself, so one can stack while the next keeps its columns.
 */
#include "switcher/PanelFlowMath.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double weightFloor = 0.3;
constexpr double defaultWidth = 900;
constexpr double smallestWidth = 200;
constexpr double bandMax = 34;
constexpr double bandShare = 0.3;
}  // namespace

FlowResult computeFrames(const QList<FlowKeys>& keys, double width, const FlowMeasure& measure, const FlowMetrics& m) {
    FlowResult out;
    const int n = int(keys.size());
    out.frames.resize(n);
    double y = 0;
    int i = 0;
    QList<int> colStart;  // first view of each column of the current row
    QList<double> colWeight;
    QList<double> colMin;  // the least width a view of the column needs
    while (i < n) {
        // The row: the run of views sharing the first one's row key.
        int end = i + 1;
        while (end < n && keys[end].row == keys[i].row) ++end;
        colStart.clear();
        colWeight.clear();
        colMin.clear();
        for (int k = i; k < end; ++k) {
            // The floor keeps the divisor `sum` above zero even when every weight in the row is 0.
            const double w = std::max(keys[k].weight, weightFloor);
            if (k == i || keys[k].col != keys[k - 1].col) {
                colStart.push_back(k);
                colWeight.push_back(w);
                colMin.push_back(keys[k].minWidth);
            } else {
                colWeight.back() = std::max(colWeight.back(), w);
                colMin.back() = std::max(colMin.back(), keys[k].minWidth);
            }
        }
        // An end mark, so that colStart[c + 1] also closes the last column.
        colStart.push_back(end);
        const int cols = int(colWeight.size());
        double sum = 0;
        for (double w : colWeight) sum += w;
        const double avail = width - (cols - 1) * m.spacing;
        double smallest = avail;
        bool squeezed = false;
        for (int c = 0; c < cols; ++c) {
            const double cw = colWeight[c] * avail / sum;
            smallest = std::min(smallest, cw);
            squeezed = squeezed || cw < colMin[c];
        }
        // With spacing 14 and weights 3.2 and 1, a width of 1000 leaves 986 and a narrower column
        // of 986 / 4.2 = 234.8, so the columns stay. At 970 it is 956 / 4.2 = 227.6, below 230,
        // and the row stacks.
        const bool stacked = cols >= 2 && (width < m.narrow || smallest < m.minItem || squeezed);

        if (cols == 1 || stacked) {
            for (int k = i; k < end; ++k) {
                const double h = measure(k, width);
                out.frames[k] = QRectF(0, y, width, h);
                y += h + m.spacing;
            }
        } else {
            double x = 0;
            double rowHeight = 0;
            for (int c = 0; c < cols; ++c) {
                const double cw = colWeight[c] * avail / sum;
                double yc = y;
                for (int k = colStart[c]; k < colStart[c + 1]; ++k) {
                    const double h = measure(k, cw);
                    out.frames[k] = QRectF(x, yc, cw, h);
                    yc += h + m.spacing;
                }
                // yc already includes a gap below the column's last view, which is not part of the
                // row.
                rowHeight = std::max(rowHeight, yc - y - m.spacing);
                x += cw + m.spacing;
            }
            y += rowHeight + m.spacing;
        }
        i = end;
    }
    // Takes back the gap after the last row; an empty flow has none and would come out negative.
    out.height = n == 0 ? 0 : y - m.spacing;
    return out;
}

QSizeF flowSize(const QList<FlowKeys>& keys, std::optional<double> proposedWidth, const FlowMeasure& measure,
                const FlowMetrics& metrics) {
    double w = proposedWidth.value_or(defaultWidth);
    if (!std::isfinite(w)) w = defaultWidth;
    w = std::max(w, smallestWidth);
    return {w, computeFrames(keys, w, measure, metrics).height};
}

DropZone dropZone(QPointF p, QSizeF size) {
    // A height of 60 gives bands of 18, a height of 200 the cap of 34. At a share of 0.3 the two
    // bands cannot meet.
    const double band = std::min(bandMax, bandShare * size.height());
    if (p.y() < band) return DropZone::Above;
    if (p.y() > size.height() - band) return DropZone::Below;
    return p.x() < size.width() / 2 ? DropZone::Left : DropZone::Right;
}
