#pragma once
// The maths of an adaptive key grid: as many columns as fit, each between a
// minimum and a maximum width, fixed gaps between columns and rows, the
// columns centred in the width they are given (or from the leading edge). Pure functions; the layout
// (AdaptiveGridLayout) and the tests use them.

#include <vector>

struct GridSpec {
    double minColumn = 84;
    double maxColumn = 130;
    double columnGap = 6;
    double rowGap = 8;
    bool leading = false;  // columns start at the leading edge instead of centred
};

struct GridMetrics {
    int columns = 1;
    double columnWidth = 0;
    double left = 0;  // where the first column starts (the grid is centred)
    double gap = 0;   // between columns

    // The left edge of column c.
    double columnX(int c) const;
};

namespace AdaptiveGrid {

// How many columns fit into `width`: floor((width + gap) / (min + gap)), at least 1.
int columnCount(double width, const GridSpec& spec);
// Columns, their width (never above the maximum, never wider than the room)
// and the left edge that centres them.
GridMetrics metrics(double width, const GridSpec& spec);
// Rows needed for `items` keys; at least `minRows`.
int rowCount(int items, int columns, int minRows = 0);
// Height of rows of the given heights with the row gap between them.
double height(const std::vector<double>& rowHeights, const GridSpec& spec);

}  // namespace AdaptiveGrid
