// The maths of the MultiSource views: window boxes, drags, drops, the offered
// sources, the drag text, the fill preview and the thumbnail's picture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "connection/MSGeometry.h"
#include "multisource/PresetTestSupport.h"

using namespace MSGeometry;

namespace {

// At 320 x 180 one switcher unit is 10 pixels on both axes, since X runs from -16 to 16 across the
// width and Y from -9 to 9 over the height. The expected values below can be checked by hand with
// that.
const QSizeF kPic(320, 180);

// Compares with a small tolerance because cropped sizes such as 160 * 0.03 are not exact in
// binary. The trace names the failing table row.
void expectRect(const QRectF& got, const QRectF& want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.left(), want.left(), 1e-9);
    EXPECT_NEAR(got.top(), want.top(), 1e-9);
    EXPECT_NEAR(got.width(), want.width(), 1e-9);
    EXPECT_NEAR(got.height(), want.height(), 1e-9);
}

TEST(MSGeometry, WindowBoxesAndTheCropRule) {
    // The values of w are size, X, Y, then the left, right, top and bottom crops in percent of the
    // window. Unset ones keep their defaults, a centred window of size 50 without crops.
    struct Case {
        const char* what;
        WindowValues w;
        bool yDown;
        QRectF full, vis;
    };
    // The centre lies at 160 + 10 * X and 90 - 10 * Y, with the Y sign flipped by yDown. X 16 puts
    // it at 320, so a window 160 wide starts at 240. Crops cut from the full box: 25 % off the top
    // of 90 moves the edge from 45 to 67.5. Once one opposite pair adds up to 98 %, the crops of
    // both axes are dropped.
    const Case cases[] = {
        {"size 100 covers the picture", {100, 0, 0}, false, {0, 0, 320, 180}, {0, 0, 320, 180}},
        {"defaults: half size, centred", {}, false, {80, 45, 160, 90}, {80, 45, 160, 90}},
        {"X 16 centres on the right edge", {50, 16, 0}, false, {240, 45, 160, 90}, {240, 45, 160, 90}},
        {"Y 9 centres on the top edge", {50, 0, 9}, false, {80, -45, 160, 90}, {80, -45, 160, 90}},
        {"Y 9 with yDown: the bottom edge", {50, 0, 9}, true, {80, 135, 160, 90}, {80, 135, 160, 90}},
        {"crops 50/48 reach 98 %: ignored", {50, 0, 0, 50, 48, 10, 0}, false, {80, 45, 160, 90}, {80, 45, 160, 90}},
        {"crops 50/47 leave a strip from the middle",
         {50, 0, 0, 50, 47, 0, 0},
         false,
         {80, 45, 160, 90},
         {160, 45, 160 * 0.03, 90}},
        {"top and bottom 98 % switch off every crop",
         {50, 0, 0, 10, 0, 60, 38},
         false,
         {80, 45, 160, 90},
         {80, 45, 160, 90}},
        {"top crop 25 %", {50, 0, 0, 0, 0, 25, 0}, false, {80, 45, 160, 90}, {80, 67.5, 160, 67.5}},
    };
    for (const Case& c : cases) {
        const WindowRects r = rects(c.w, kPic, c.yDown);
        // The full box must stay the same whatever the crops are; only the visible one shrinks.
        expectRect(r.full, c.full, c.what);
        expectRect(r.vis, c.vis, c.what);
    }
}

TEST(MSGeometry, MoveFollowsThePointerFromTheGrab) {
    // The last three values are the X, Y and size the window had when the drag began.
    const Grab g{0, 0, 0, 50};
    struct Case {
        const char* what;
        QPointF t;
        bool yDown;
        QPointF want;
    };
    // Here t is the whole pointer travel in picture pixels. Screen y grows downwards while the
    // switcher's Y grows upwards, so -10 pixels give Y + 1 unless yDown is set. Half a pixel is
    // 0.05 units and rounds to 0.1.
    const Case cases[] = {
        {"up by H/18 raises Y by 1", {0, -10}, false, {0, 1.0}},
        {"the same with yDown lowers it", {0, -10}, true, {0, -1.0}},
        {"right by W/32 is X + 1", {10, 0}, false, {1.0, 0}},
        {"far past the edges holds ±16/±9", {5000, 5000}, false, {16, -9}},
        {"far the other way", {-5000, -5000}, false, {-16, 9}},
        {"rounded to one decimal, halves away", {0.5, 0}, false, {0.1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto at = moved(g, c.t, kPic, c.yDown);
        // An empty result must stop the test here, as the next lines dereference it.
        ASSERT_TRUE(at);
        EXPECT_DOUBLE_EQ(at->x(), c.want.x());
        EXPECT_DOUBLE_EQ(at->y(), c.want.y());
    }
    // 50 small steps of one drag end exactly where one big step lands: every
    // step is computed from the grab, never from the last value.
    const Grab start{0, 3.3, -2.7, 50};
    std::optional<QPointF> last;
    for (int k = 1; k <= 50; ++k) last = moved(start, QPointF(k * 0.37, -k * 0.41), kPic, false);
    const auto once = moved(start, QPointF(50 * 0.37, -50 * 0.41), kPic, false);
    ASSERT_TRUE(last && once);
    // Exact equality is fair here because the last step passes the very same products as the
    // single big one.
    EXPECT_EQ(*last, *once);
    // The sum is 3.3 + 1.85 = 5.15, right on a rounding half. The expected value therefore goes
    // through round1 too, instead of being written out as 5.1 or 5.2.
    EXPECT_DOUBLE_EQ(once->x(), round1(3.3 + 32 * 18.5 / 320));
}

TEST(MSGeometry, ResizeTakesTheLargerMovementWithinItsBounds) {
    const Grab g{1, 0, 0, 50};
    struct Case {
        const char* what;
        QPointF t;
        double want;
    };
    // The larger of t.x / 320 and t.y / 180 counts, times 200, because a centred window grows on
    // both sides at once. For {16, 18} that is 0.1 * 200 = 20 on top of 50. With {-5000, 0} the
    // vertical share 0 beats the negative one, so the size stays.
    const Case cases[] = {
        {"W/4 to the right: 100", {80, 0}, 100},
        {"far left and up: the smallest size", {-5000, -5000}, 25},
        {"far left alone: the vertical share (0) is larger", {-5000, 0}, 50},
        {"past 100 is held there", {500, 0}, 100},
        {"a diagonal takes the larger share", {16, 18}, 70},  // 16/320 = 0.05, 18/180 = 0.1
        {"rounded to a whole number", {1, 0}, 51},            // 50.625
        {"no movement", {0, 0}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the smallest size allowed; the upper limit of 100 is not passed in.
        const auto s = resized(g, c.t, kPic, 25);
        ASSERT_TRUE(s);
        EXPECT_DOUBLE_EQ(*s, c.want);
    }
}

TEST(MSGeometry, ZeroSizePicturesGiveNothing) {
    // One side below 1 is enough to rule a picture out. NaN needs its own row because it compares
    // false with everything, so a plain "smaller than 1" check would let it through.
    const QSizeF sizes[] = {
        {0, 0}, {0.5, 100}, {100, 0}, {std::numeric_limits<double>::infinity(), 50}, {std::nan(""), 50}};
    for (const QSizeF& s : sizes) {
        // Each function that divides by the picture size must give an empty result for these, not
        // a position made of infinities or NaN.
        EXPECT_TRUE(unusable(s));
        EXPECT_FALSE(moved({}, {10, 10}, s, false));
        EXPECT_FALSE(resized({}, {10, 10}, s, 25));
        EXPECT_FALSE(switcherPoint({10, 10}, s, false));
    }
    // The limit itself, one by one pixel, still counts as usable.
    EXPECT_FALSE(unusable({1, 1}));
}

TEST(MSGeometry, DropPointInSwitcherCoordinates) {
    struct Case {
        QPointF p;
        bool yDown;
        QPointF want;
    };
    // This is the inverse of the window box maths: (160, 45) lies 45 pixels above the middle,
    // which is Y 4.5, or -4.5 with yDown. The corners give the ends of both ranges.
    const Case cases[] = {
        {{160, 90}, false, {0, 0}},   {{160, 45}, false, {0, 4.5}}, {{160, 45}, true, {0, -4.5}},
        {{0, 180}, false, {-16, -9}}, {{320, 0}, false, {16, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(*switcherPoint(c.p, kPic, c.yDown), c.want);
}

TEST(MSGeometry, DragTextParse) {
    struct Case {
        QString text;
        std::optional<qint64> want;
    };
    // The prefix must match exactly, case included, and all that follows must be one whole number
    // with at most a minus sign in front. Trailing letters, a space or a value too big for qint64
    // void the text instead of giving a partial number. Other drag texts, such as the camera one,
    // must not pass as a source.
    const Case cases[] = {
        {"src|7", 7},
        {"src|5001", 5001},
        {"src|-3", -3},
        {"src|", std::nullopt},
        {"src|abc", std::nullopt},
        {"src|7a", std::nullopt},
        {"src| 7", std::nullopt},
        {"src|-", std::nullopt},
        {"src|9223372036854775807", std::numeric_limits<qint64>::max()},
        {"src|9223372036854775808", std::nullopt},  // one past 64 bits
        {"src|99999999999999999999999", std::nullopt},
        {"SRC|7", std::nullopt},
        {"7", std::nullopt},
        {"ptzcam|10.0.0.5|udp|1259|Cam", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSourcePayload(c.text), c.want) << c.text.toStdString();
    // Writing and reading must agree on the format, so an id survives the round trip.
    EXPECT_EQ(parseSourcePayload(sourcePayload(3010)), 3010);
}

TEST(MSGeometry, ThumbnailBackground) {
    using K = ThumbBack::Kind;
    struct Case {
        const char* what;
        MSPreset::Values values;
        K kind;
        double brightness;
    };
    // Builds preset values that hold the fill source and nothing else.
    auto fill = [](JV v) { return MSPreset::Values{{QStringLiteral("multiSourceFillSource"), {v}}}; };
    MSPreset::Values g1 = fill(JV(2001.9));
    // Colour keys count from 0 while the generators start at source 2001, so generator 1 reads
    // index #0. Its 80 percent become 0.8.
    g1.insert(QStringLiteral("colorBrightness#0"), {JV(80)});
    // Source 2002 would read index #1, which is absent, so the default brightness 0.25 shows. The
    // huge, infinite and NaN rows matter because converting such a double to an integer is
    // undefined in C++; they have to end up dark without that conversion.
    const Case cases[] = {
        {"no fill", {}, K::dark, 0},
        {"2002 without colour keys: brightness 0.25", fill(JV(2002)), K::colour, 0.25},
        {"2001.9 truncates to generator 1", g1, K::colour, 0.8},
        {"bars", fill(JV(1000)), K::bars, 0},
        {"MultiSource itself", fill(JV(5001)), K::dark, 0},
        {"a text", fill(JV(QStringLiteral("x"))), K::dark, 0},
        {"1e300 is beyond 64 bits", fill(JV(1e300)), K::dark, 0},
        {"-1e300", fill(JV(-1e300)), K::dark, 0},
        {"NaN", fill(JV(std::nan(""))), K::dark, 0},
        {"infinity", fill(JV(std::numeric_limits<double>::infinity())), K::dark, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ThumbBack b = thumbBack(c.values);
        EXPECT_EQ(b.kind, c.kind);
        // Brightness has a meaning for the colour kind alone, so other kinds are not held to a
        // value.
        if (c.kind == K::colour) {
            EXPECT_DOUBLE_EQ(b.brightness, c.brightness);
        }
    }
}

TEST(MSGeometry, ThumbnailWindows) {
    MSPreset::Values v;
    // Stores a single value under a full key, index included.
    auto put = [&](const QString& key, JV x) { v.insert(key, {x}); };
    // Text that reads as a number switches a window on just like a number or a bool does.
    put("multiSourceWindowEnable#0", JV(QStringLiteral("1")));
    put("multiSourceWindowSize#0", JV(100));
    put("multiSourceWindowEnable#1", JV(true));
    put("multiSourceWindowXPosition#1", JV(16));
    put("multiSourceWindowEnable#2", JV(-1));  // negative counts as on
    put("multiSourceWindowYPosition#2", JV(9));
    put("multiSourceWindowEnable#3", JV(0));
    put("multiSourceWindowEnable#4", JV(false));
    // Null, an empty list (window 6) and no key at all (window 7) are three different ways of
    // having no value, and each leaves the window out.
    put("multiSourceWindowEnable#5", JV::null());
    v.insert("multiSourceWindowEnable#6", {});
    put("multiSourceWindowEnable#8", JV(1));     // past the eight windows
    put("multiSourceWindowCropLeft#0", JV(40));  // crops are not drawn
    const auto wins = thumbWindows(v, kPic, false);
    // Only windows 0, 1 and 2 are on. This has to be an assertion because the lines below index
    // the list.
    ASSERT_EQ(wins.size(), 3);
    EXPECT_EQ(wins[0].i, 0);
    // The whole picture, although a left crop of 40 is stored for this window.
    EXPECT_EQ(wins[0].box, QRectF(0, 0, 320, 180));
    EXPECT_EQ(wins[1].i, 1);
    EXPECT_EQ(wins[1].box, QRectF(240, 45, 160, 90));
    EXPECT_EQ(wins[2].i, 2);
    EXPECT_EQ(wins[2].box, QRectF(80, -45, 160, 90));
    const auto down = thumbWindows(v, kPic, true);
    EXPECT_EQ(down[2].box, QRectF(80, 135, 160, 90));  // mirrored about the middle line
}

// --- Reading from the mixer ---------------------------------------------------------

class MSGeometryOnMixer : public presettest::PresetFixture {
protected:
    // Delivers a window's state as if the switcher had reported it, in one batch. The first value
    // of each command is the window index.
    void window(int i, bool on, double x, double y, double size) {
        link->deliver(
            {pus("multiSourceWindowEnable", {JV(i), JV(on ? 1 : 0)}), pus("multiSourceWindowXPosition", {JV(i), JV(x)}),
             pus("multiSourceWindowYPosition", {JV(i), JV(y)}), pus("multiSourceWindowSize", {JV(i), JV(size)})});
    }
    // Runs one drop with windows 0 to 3 on offer and returns the commands it sent as text. Earlier
    // sends are cleared first, so the list holds this drop's commands alone; the chosen window
    // comes back through target.
    QStringList placed(qint64 id, QPointF p, int selected, std::optional<int>* target, bool yDown = false) {
        link->sends.clear();
        *target = place(*mixer, id, p, kPic, {0, 1, 2, 3}, selected, yDown);
        QStringList out;
        for (const Cmd& c : link->sentCmds()) out << c.text();
        return out;
    }
};

TEST_F(MSGeometryOnMixer, PlaceOnWindowsAndOnFreeSpace) {
    // Windows 1 and 3 overlap at the left; 0 and 2 lie at the right.
    window(0, true, 10, 5, 20);
    // Window 1 covers x 16 to 144 and y 54 to 126, and window 3 lies inside it, so the point (80,
    // 90) hits both.
    window(1, true, -8, 0, 40);
    window(2, false, 10, -5, 20);
    window(3, true, -8, 0, 30);
    const QPointF overlap(80, 90);
    std::optional<int> t;
    // A drop on a window that is on changes its source and leaves its place alone. Window 1 wins
    // although window 3 lies above it.
    EXPECT_EQ(placed(7, overlap, 1, &t), QStringList{"multiSourceWindowSource [1, 7]"});
    EXPECT_EQ(t, 1);  // the selected window among the hits
    placed(7, overlap, 0, &t);
    EXPECT_EQ(t, 3);  // else the topmost
    // Free space (bottom right): window 2 is off and takes it.
    const QPointF free(320 * 0.75, 180 * 0.75);
    // The point (240, 135) is inside the box stored for window 2, but a window that is off is not
    // hit. It is 80 pixels right of and 45 below the middle, hence X 8 and Y -4.5. Enable goes
    // last, so the window appears with its source and place already set.
    EXPECT_EQ(placed(4, free, 0, &t),
              (QStringList{"multiSourceWindowSource [2, 4]", "multiSourceWindowXPosition [2, 8]",
                           "multiSourceWindowYPosition [2, -4.5]", "multiSourceWindowEnable [2, 1]"}));
    EXPECT_EQ(t, 2);
    // All on now: the selected window jumps there; a selection outside the list gives the first.
    EXPECT_EQ(placed(5, QPointF(300, 10), 3, &t).first(), "multiSourceWindowSource [3, 5]");
    EXPECT_EQ(t, 3);
    placed(5, QPointF(300, 170), 9, &t);
    EXPECT_EQ(t, 0);
    // No windows, or a zero-size picture: nothing.
    link->sends.clear();
    EXPECT_FALSE(place(*mixer, 5, {1, 1}, kPic, {}, 0, false));
    EXPECT_FALSE(place(*mixer, 5, {0, 0}, QSizeF(0, 0), {0, 1}, 0, false));
    EXPECT_TRUE(link->sentCmds().isEmpty());
}

TEST_F(MSGeometryOnMixer, OfferedSources) {
    // Repeats are dropped and the order of first appearance is kept.
    link->deliver({pus("multiSourceWindowSourceList", {JV(3), JV(1), JV(3), JV(2)})});
    EXPECT_EQ(sources(*mixer), (QList<qint64>{3, 1, 2}));
    // With the window source list empty, the general input list is used instead, without 5001, the
    // MultiSource itself.
    link->deliver({pus("multiSourceWindowSourceList", {}), pus("inputList", {JV(2), JV(5001), JV(1)})});
    EXPECT_EQ(sources(*mixer), (QList<qint64>{2, 1}));
}

TEST_F(MSGeometryOnMixer, FillPreviewAndMiniOutline) {
    using K = FillPreview::Kind;
    // Nothing has been delivered yet, so there is no fill source to show.
    EXPECT_EQ(fillPreview(*mixer).kind, K::black);
    // Source 2002 reads its colour at index 1. Hue is scaled from degrees, 120 / 360, and
    // brightness from percent.
    link->deliver({pus("multiSourceFillSource", {JV(2002)}), pus("colorHue", {JV(1), JV(120)}),
                   pus("colorSaturation", {JV(1), JV(100)}), pus("colorBrightness", {JV(1), JV(100)})});
    FillPreview f = fillPreview(*mixer);
    EXPECT_EQ(f.kind, K::colour);
    EXPECT_DOUBLE_EQ(f.hue, 1.0 / 3);
    EXPECT_DOUBLE_EQ(f.brightness, 1.0);
    link->deliver({pus("multiSourceFillSource", {JV(2001)})});
    // The thumbnail differs here: it takes 0.25 for a colour generator without values.
    EXPECT_DOUBLE_EQ(fillPreview(*mixer).brightness, 0.0);  // no colour values: black
    link->deliver({pus("multiSourceFillSource", {JV(1000)})});
    EXPECT_EQ(fillPreview(*mixer).kind, K::bars);
    link->deliver({pus("multiSourceFillSource", {JV(5001)})});
    f = fillPreview(*mixer);
    // Any other source is shown as a plate carrying its number, while the thumbnail stays dark for
    // 5001.
    EXPECT_EQ(f.kind, K::plate);
    EXPECT_EQ(f.source, 5001);

    struct Case {
        JV border;
        double want;
    };
    // A negative width or a text draws no outline, just like a missing value.
    const Case cases[] = {{JV(31), 3}, {JV(8), 2}, {JV(-4), 0}, {JV(QStringLiteral("x")), 0}};
    for (const Case& c : cases) {
        // Each row overwrites the same key, so the result must follow the newest value.
        link->deliver({pus("multiSourceWindowBorderWidth", {JV(1), c.border})});
        EXPECT_DOUBLE_EQ(miniOutline(*mixer, 1), c.want);
    }
    EXPECT_DOUBLE_EQ(miniOutline(*mixer, 2), 0);  // missing
}

}  // namespace
