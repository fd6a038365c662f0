#pragma once
// The show page's grid as plain arithmetic: how many columns fit the scene
// area, where each cell stands, and which scene a number key names.

#include <QList>
#include <QRect>
#include <optional>

namespace ShowLayout {

inline constexpr int tileColumnWidth = 160;  // per-column width of tiles
inline constexpr int cardColumnWidth = 310;  // per-column width of cards
inline constexpr int inset = 12;             // grid inset left, right and bottom
inline constexpr int gap = 14;               // between columns and between rows
inline constexpr int minColumns = 1;
inline constexpr int maxColumns = 8;  // the stepper's range is 1 to 8

// The column count for a scene area `width` points wide: the setting
// "showColumns" is an upper bound that a narrow area lowers; at least one.
int columns(double width, bool table, int showColumns);
// The stepper's value for a stored "showColumns": kept within 1 to 8.
int clampColumns(qint64 stored);

// The left edge and width of each column when `columns` equal columns share
// `width` (the inset on both sides, the gap between them; each at least 10).
struct Column {
    int x = 0;
    int width = 0;
};
QList<Column> columnSpans(int width, int columns);

// The scene a number key fires: key 1 the first scene up to key 9 the ninth;
// none for other keys, for a position without a scene, or while arranging.
std::optional<int> sceneForKey(int digit, int sceneCount, bool arrange);

}  // namespace ShowLayout
