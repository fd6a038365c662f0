// The section flow's arithmetic without a screen: frames, stacking, sizing and
// the drop zones.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "switcher/PanelFlowMath.h"

namespace {

// Every view the same height, whatever the width.
FlowMeasure fixed(QList<double> heights) {
    // Indexes beyond the list fall back to 50, so fixed({}) makes every view 50 high. The list is
    // captured by copy and outlives the call.
    return [heights](int i, double) { return heights.value(i, 50); };
}

TEST(PanelFlowMath, SideBySideAndStackedRows) {
    // One layout to compute. The keys are row, column, weight and, where given, the least width
    // the view needs.
    struct Case {
        const char* name;
        QList<FlowKeys> keys;
        double width;
        QList<QRectF> frames;  // expected, to 0.01
        double height;
    };
    // Two columns at 1000 leave 1000 - 14 = 986 to share. Weights 3.2 and 1.0 give about 751.2 and
    // 234.8. At 975 the thin column would get only 961 / 4.2, about 228.8, and the row stacks.
    const double a1000 = 986.0;
    const double w1 = 3.2 * a1000 / 4.2;
    // Stacked views are 50 high with a gap of 14, so they start at 0, 64 and 128. For least
    // widths, two equal columns at 1000 get 493 each: a view needing 493 keeps the row, one
    // needing 494 stacks it.
    const QList<Case> cases{
        {"two columns side by side at 1000",
         {{0, 0, 3.2}, {0, 1, 1.0}},
         1000,
         {{0, 0, w1, 50}, {w1 + 14, 0, a1000 - w1, 50}},
         50},
        {"thin column stacks the row at 975",
         {{0, 0, 3.2}, {0, 1, 1.0}},
         975,
         {{0, 0, 975, 50}, {0, 64, 975, 50}},
         114},
        {"any two columns stack below 700", {{0, 0, 1}, {0, 1, 1}}, 699, {{0, 0, 699, 50}, {0, 64, 699, 50}}, 114},
        {"a single column never stacks, even at 200",
         {{0, 0, 1}, {0, 0, 1}},
         200,
         {{0, 0, 200, 50}, {0, 64, 200, 50}},
         114},
        {"three equal columns at 760",
         {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}},
         760,
         {{0, 0, 244, 50}, {258, 0, 244, 50}, {516, 0, 244, 50}},
         50},
        {"weight floor 0.3 and missing weight 1.0",
         {{0, 0, 0.1}, {0, 1, 1.0}},
         1300,
         {{0, 0, 0.3 * 1286 / 1.3, 50}, {0.3 * 1286 / 1.3 + 14, 0, 1286 / 1.3, 50}},
         50},
        {"column weight is its largest",
         {{0, 0, 1.0}, {0, 0, 2.0}, {0, 1, 1.0}},
         914,
         {{0, 0, 600, 50}, {0, 64, 600, 50}, {614, 0, 300, 50}},
         114},
        {"non-adjacent equal rows are separate rows",
         {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
         1000,
         {{0, 0, 1000, 50}, {0, 64, 1000, 50}, {0, 128, 1000, 50}},
         178},
        {"a view that needs more than its column stacks the row",
         {{0, 0, 1, 0}, {0, 1, 1, 600}},
         1000,
         {{0, 0, 1000, 50}, {0, 64, 1000, 50}},
         114},
        {"the column's least width is its widest view's",
         {{0, 0, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 494}},
         1000,
         {{0, 0, 1000, 50}, {0, 64, 1000, 50}, {0, 128, 1000, 50}},
         178},
        {"a view that fits its column keeps the row",
         {{0, 0, 1, 493}, {0, 1, 1, 493}},
         1000,
         {{0, 0, 493, 50}, {507, 0, 493, 50}},
         50},
        {"no views", {}, 1000, {}, 0},
    };
    for (const Case& c : cases) {
        const FlowResult r = computeFrames(c.keys, c.width, fixed({}));
        // Has to abort on a mismatch, since the loop below indexes the result by the expected
        // count.
        ASSERT_EQ(r.frames.size(), c.frames.size()) << c.name;
        for (int i = 0; i < c.frames.size(); ++i) {
            EXPECT_NEAR(r.frames[i].x(), c.frames[i].x(), 0.01) << c.name << " view " << i;
            EXPECT_NEAR(r.frames[i].y(), c.frames[i].y(), 0.01) << c.name << " view " << i;
            EXPECT_NEAR(r.frames[i].width(), c.frames[i].width(), 0.01) << c.name << " view " << i;
            EXPECT_NEAR(r.frames[i].height(), c.frames[i].height(), 0.01) << c.name << " view " << i;
        }
        EXPECT_NEAR(r.height, c.height, 0.01) << c.name;
    }
}

// Row 0 has a column of 100 + 14 + 50 = 164 beside one of 200, so the taller sets the row height
// and the next row starts at 200 + 14 = 214. Its single view of 30 brings the total to 244.
TEST(PanelFlowMath, TallerColumnSetsTheRowAndEachViewIsMeasuredOnceAtItsWidth) {
    // -1 marks a view that was never measured, as no real width is negative.
    QList<double> widths(4, -1);
    int calls = 0;
    const QList<double> heights{100, 50, 200, 30};
    const FlowMeasure m = [&](int i, double w) {
        ++calls;
        widths[i] = w;
        return heights[i];
    };
    const FlowResult r = computeFrames({{0, 0, 1}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}}, 1000, m);
    // Four views and four calls: measuring a view again at another width would show here.
    EXPECT_EQ(calls, 4);
    EXPECT_NEAR(r.frames[1].y(), 114, 1e-9);  // 100 + 14 in column one
    EXPECT_NEAR(r.frames[3].y(), 214, 1e-9);  // next row after the 200 high column
    EXPECT_NEAR(widths[0], 493, 1e-9);        // (1000 - 14) / 2
    EXPECT_NEAR(widths[3], 1000, 1e-9);
    EXPECT_NEAR(r.height, 244, 1e-9);
}

TEST(PanelFlowMath, Sizing) {
    const QList<FlowKeys> keys{{0, 0, 1}, {1, 0, 1}};
    // Without a proposed width the flow takes 900. Two rows of 50 and one gap make 114.
    EXPECT_EQ(flowSize(keys, std::nullopt, fixed({})), QSizeF(900, 114));
    // Widths below 200 are raised to 200.
    EXPECT_EQ(flowSize(keys, 150, fixed({})), QSizeF(200, 114));
    // NaN counts as no width; ordinary comparisons with it are false, so a plain minimum might let
    // it through.
    EXPECT_EQ(flowSize(keys, std::numeric_limits<double>::quiet_NaN(), fixed({})), QSizeF(900, 114));
    // An empty flow keeps the proposed width and has no height, not even a gap.
    EXPECT_EQ(flowSize({}, 500, fixed({})), QSizeF(500, 0));
}

TEST(PanelFlowMath, DropZones) {
    struct Case {
        QPointF p;
        QSizeF size;
        DropZone zone;
    };
    // The top and bottom bands win over the halves. At height 300 the band is 34, so 33.9 is still
    // Above and 34 already falls to the side. At height 60 it shrinks to 18, three tenths of the
    // height, which leaves 18 to 42 for left and right.
    const QList<Case> cases{
        {{100, 20}, {400, 300}, DropZone::Above},   {{100, 280}, {400, 300}, DropZone::Below},
        {{100, 150}, {400, 300}, DropZone::Left},   {{300, 150}, {400, 300}, DropZone::Right},
        {{200, 150}, {400, 300}, DropZone::Right},  // exactly half: right
        {{100, 33.9}, {400, 300}, DropZone::Above}, {{100, 34}, {400, 300}, DropZone::Left},
        {{1, 1}, {400, 300}, DropZone::Above},    // corners belong to the bands
        {{100, 50}, {400, 60}, DropZone::Below},  // band 18: 50 > 42
        {{100, 30}, {400, 60}, DropZone::Left},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dropZone(c.p, c.size), c.zone) << c.p.x() << "," << c.p.y() << " on " << c.size.height();
}

}  // namespace
