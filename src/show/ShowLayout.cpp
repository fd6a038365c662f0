/*
 * Works out the scene grid in pure functions without state: columns() picks a count, columnSpans()
 * turns a count into edges and widths, and sceneForKey() maps a digit to a scene index.
 */
#include "show/ShowLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ShowLayout {

int columns(double width, bool table, int showColumns) {
    const int per = table ? cardColumnWidth : tileColumnWidth;
    const double room = (width - 2 * inset) / per;
    // Truncated toward zero; a width below the insets fits none.
    const int fit = std::isfinite(room) ? int(std::clamp(std::trunc(room), -1.0, 1e6)) : 0;
    // The floor is applied last, so it wins over a setting of 0. For width 1000 and a setting of
    // 4, tiles have room for 976 / 160 = 6 and get 4; cards have room for 3 and get 3.
    return std::max(minColumns, std::min(showColumns, fit));
}

// Clamped as 64 bits before narrowing, so a huge stored value ends at 8 instead of wrapping.
int clampColumns(qint64 stored) { return int(std::clamp<qint64>(stored, minColumns, maxColumns)); }

QList<Column> columnSpans(int width, int columns) {
    columns = std::max(1, columns);
    const int inner = width - 2 * inset - gap * (columns - 1);
    const int each = std::max(10, inner / columns);
    // For width 1000 and 4 columns, inner is 934 and each 233, with 2 left over: the widths are
    // 234, 234, 233, 233, and the last column ends at 988, the inset short of 1000.
    int extra = std::max(0, inner - each * columns);  // spread the remainder from the left
    QList<Column> out;
    out.reserve(columns);
    int x = inset;
    for (int c = 0; c < columns; ++c) {
        const int w = each + (extra > 0 ? 1 : 0);
        if (extra > 0) --extra;
        out.append({x, w});
        x += w + gap;
    }
    return out;
}

std::optional<int> sceneForKey(int digit, int sceneCount, bool arrange) {
    if (arrange || digit < 1 || digit > 9 || digit > sceneCount) return std::nullopt;
    return digit - 1;
}

}  // namespace ShowLayout
