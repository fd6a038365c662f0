#pragma once
// The arithmetic of the Master page's section flow: rows of weighted columns
// that stack when they get too narrow, the size the flow needs, and on which
// side of a section a dragged section lands. Plain functions, no widgets, so
// tests and the benchmark reach them without a screen.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

// The three lengths of a flow, in points.
struct FlowMetrics {
    double spacing = 14;   // between rows, columns and the sections of a column
    double narrow = 700;   // below this width every row of two or more columns stacks
    double minItem = 230;  // a row stacks when one of its columns would be narrower
};

// The layout keys of one view: its row, its column within the row, its weight
// and the least width its content needs (a row whose column would be narrower
// than one of its views needs stacks too, instead of squeezing the view).
struct FlowKeys {
    int row = 0;
    int col = 0;
    double weight = 1.0;
    double minWidth = 0;
};

struct FlowResult {
    QList<QRectF> frames;  // one per view, in view order
    double height = 0;     // total height
};

// Height of view `index` when laid out at `width`, with no height limit.
using FlowMeasure = std::function<double(int index, double width)>;

// Frames for the views in their order at width `width`. Rows and columns are
// runs of equal keys along the order; each view is measured once.
FlowResult computeFrames(const QList<FlowKeys>& keys, double width, const FlowMeasure& measure,
                         const FlowMetrics& metrics = {});

// The size the flow needs: the proposed width (900 when none, at least 200)
// and the total height of the frames at that width.
QSizeF flowSize(const QList<FlowKeys>& keys, std::optional<double> proposedWidth, const FlowMeasure& measure,
                const FlowMetrics& metrics = {});

// Where a dragged section goes relative to the one it is dropped on.
enum class DropZone { Left, Right, Above, Below };

// The zone of point `p` (section coordinates, origin top left) on a section of
// size `size`: a band of min(34, 0.3 × height) at the top and the bottom wins,
// otherwise the half the point is in (the exact middle counts as right).
DropZone dropZone(QPointF p, QSizeF size);
