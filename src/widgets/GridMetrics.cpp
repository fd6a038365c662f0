/*
 * Works out an adaptive grid from a width: first the column count, then the column width, then the
 * left edge.
 */
#include "widgets/GridMetrics.h"

#include <algorithm>
#include <cmath>

double GridMetrics::columnX(int c) const { return left + c * (columnWidth + gap); }

namespace AdaptiveGrid {

int columnCount(double width, const GridSpec& spec) {
    const double step = spec.minColumn + spec.columnGap;
    // Written as negations so that NaN also ends up as one column.
    if (!(width > 0) || !(step > 0)) return 1;
    // The last column needs no gap after it, hence the added gap: 400 wide gives 406 / 90, so 4
    // columns.
    return std::max(1, int(std::floor((width + spec.columnGap) / step)));
}

GridMetrics metrics(double width, const GridSpec& spec) {
    GridMetrics m;
    m.gap = spec.columnGap;
    m.columns = columnCount(width, spec);
    const double room = std::max(0.0, width);
    const double share = (room - (m.columns - 1) * spec.columnGap) / m.columns;
    m.columnWidth = std::max(0.0, std::min(spec.maxColumn, share));
    const double used = m.columns * m.columnWidth + (m.columns - 1) * spec.columnGap;
    m.left = spec.leading ? 0.0 : std::max(0.0, (room - used) / 2.0);
    return m;
}

int rowCount(int items, int columns, int minRows) {
    const int rows = columns > 0 && items > 0 ? (items + columns - 1) / columns : 0;
    return std::max(rows, minRows);
}

double height(const std::vector<double>& rowHeights, const GridSpec& spec) {
    if (rowHeights.empty()) return 0;
    double h = 0;
    for (double r : rowHeights) h += r;
    // The empty case returned above, as the unsigned size minus one would wrap.
    return h + double(rowHeights.size() - 1) * spec.rowGap;
}

}  // namespace AdaptiveGrid
