// The word mark: emblem geometry, the mark's layout, its drawing, and which
// link addresses the mark may hand to the browser.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cmath>

#include "shell/BrandGeometry.h"
#include "shell/NorvaleBrand.h"
#include "support/TestSupport.h"

namespace {

TEST(BrandGeometry, EmblemImageSizeRoundsHalvesAwayFromZero) {
    struct Case {
        double h;
        QSize size;
    };
    const Case cases[] = {
        {36, QSize(54, 36)}, {10, QSize(15, 10)},   {5, QSize(8, 5)},       // 7.5 -> 8
        {2.5, QSize(4, 3)},  {10.3, QSize(15, 10)}, {21.7, QSize(33, 22)},  // 3.75 -> 4, 2.5 -> 3
        {1, QSize(2, 1)},                                                   // 1.5 -> 2
    };
    for (const Case& c : cases) EXPECT_EQ(BrandGeometry::emblemImageSize(c.h), c.size) << c.h;
}

TEST(BrandGeometry, StarsOnTheCircleOfAThirdOfTheHeight) {
    // With a height of 36 the circle has radius 12 around the centre (27, 18), and the outer
    // radius of a star is 2, an eighteenth of the height.
    const QRectF rect(0, 0, 54, 36);  // y-up space
    const auto centres = BrandGeometry::starCentres(rect);
    // Must stop the test on failure, because the checks below index up to star 9.
    ASSERT_EQ(centres.size(), 12);
    EXPECT_DOUBLE_EQ(BrandGeometry::starOuterRadius(rect), 2.0);
    for (const QPointF& s : centres) EXPECT_NEAR(std::hypot(s.x() - 27, s.y() - 18), 12.0, 1e-9);
    // Star 0 directly right of the centre, star 3 directly above (y grows up),
    // star 6 left, star 9 below: anticlockwise.
    EXPECT_NEAR(centres[0].x(), 39, 1e-9);
    EXPECT_NEAR(centres[0].y(), 18, 1e-9);
    // Twelve stars lie 30 degrees apart, so star 3 is at 90 degrees: x stays 27 and y is 18 + 12 =
    // 30.
    EXPECT_NEAR(centres[3].x(), 27, 1e-9);
    EXPECT_NEAR(centres[3].y(), 30, 1e-9);
    EXPECT_NEAR(centres[6].x(), 15, 1e-9);
    EXPECT_NEAR(centres[9].y(), 6, 1e-9);
}

TEST(BrandGeometry, StarPathAlternatesOuterAndInnerPoints) {
    const QPointF c(10, 10);
    const auto pts = BrandGeometry::starPoints(c, 2.0);
    ASSERT_EQ(pts.size(), 10);
    EXPECT_EQ(pts[0], QPointF(10, 12));  // straight up first
    for (int j = 1; j < 10; ++j) {
        // Odd points are the inner notches at 0.382 of the outer radius, here 0.764. Points step
        // by 36 degrees from 90, so point 1 lies at 126 degrees, to the upper left in y-up space.
        const double expectedDistance = (j % 2) ? 0.382 * 2.0 : 2.0;
        const double a = (90.0 + 36.0 * j) * M_PI / 180.0;
        EXPECT_NEAR(pts[j].x(), 10 + std::cos(a) * expectedDistance, 1e-9) << j;
        EXPECT_NEAR(pts[j].y(), 10 + std::sin(a) * expectedDistance, 1e-9) << j;
    }
}

TEST(BrandGeometry, MarkLayout) {
    // For size 15 and capital height 10.5: the gap is 0.3 x 15, the emblem is 1.5 x 10.5 wide, and
    // its image is twice as high as the emblem.
    const auto m = BrandGeometry::markLayout(15, 10.5);
    EXPECT_DOUBLE_EQ(m.spacing, 4.5);
    EXPECT_DOUBLE_EQ(m.emblemWidth, 15.75);
    EXPECT_DOUBLE_EQ(m.emblemHeight, 10.5);
    EXPECT_DOUBLE_EQ(m.emblemImageHeight, 21.0);
}

TEST(BrandLink, OnlyPlainWebAddressesAreOpened) {
    struct Case {
        const char* address;
        bool opens;
    };
    // The accepted rows show that the scheme's case and surrounding spaces do not matter. The
    // refused ones cover a missing host, a missing scheme, and schemes that merely begin like
    // http.
    const Case cases[] = {
        {"https://www.norvale.example", true},
        {"http://norvale.example/path?x=1", true},
        {"HTTPS://norvale.example", true},
        {"  https://norvale.example  ", true},
        {"", false},
        {"https://", false},
        {"norvale.example", false},
        {"ftp://norvale.example", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@norvale.example", false},
        {"httpx://norvale.example", false},
        {"smb://norvale.example/share", false},
    };
    for (const Case& c : cases) EXPECT_EQ(BrandLink::mayOpen(QString::fromUtf8(c.address)), c.opens) << c.address;
}

TEST(BrandLink, HelpTextIsTheHostAndAFixedGermanText) {
    EXPECT_EQ(BrandLink::helpText("https://www.norvale.example/de/"), "www.norvale.example im Browser öffnen");
    EXPECT_EQ(BrandLink::helpText("http://norvale.example:8080"), "norvale.example im Browser öffnen");
}

TEST(NorvaleBrand, EmblemDrawing) {
    const QImage img = NorvaleBrand::euLogo(36);
    ASSERT_EQ(img.size(), QSize(54, 36));
    // The field is blue at the centre and in the corners.
    for (QPoint p : {QPoint(27, 18), QPoint(1, 1), QPoint(52, 34)}) EXPECT_EQ(img.pixelColor(p), NorvaleBrand::blue());
    // Star 0 right of the centre; star 3 above it (top of the image, y-up drawing).
    auto yellowish = [&](QPoint p) {
        const QColor c = img.pixelColor(p);
        // Thresholds instead of an exact colour leave room for blended edge pixels; the full
        // yellow is about (255, 204, 0), and the blue field fails on red alone.
        return c.red() > 200 && c.green() > 150 && c.blue() < 80;
    };
    EXPECT_TRUE(yellowish(QPoint(39, 18)));
    // Image rows count downwards, so star 3 at y-up 30 appears in row 36 - 30 = 6, and star 9 in
    // row 30.
    EXPECT_TRUE(yellowish(QPoint(27, 6)));
    EXPECT_TRUE(yellowish(QPoint(15, 18)));
    EXPECT_TRUE(yellowish(QPoint(27, 30)));
    EXPECT_EQ(NorvaleBrand::blue(), QColor::fromRgbF(0, 0.2f, 0.6f));
    EXPECT_EQ(NorvaleBrand::yellow(), QColor::fromRgbF(1, 0.8f, 0));
}

TEST(NorvaleBrandText, EmblemStandsOnTheBaselineAsHighAsTheCapitals) {
    NorvaleBrandText mark(15, QFont::Bold, false);
    mark.resize(mark.sizeHint());
    // Starting from the widget's own font keeps its family, so these metrics measure the same face
    // as the mark.
    QFont f = mark.font();
    f.setPixelSize(15);
    f.setWeight(QFont::Bold);
    const QFontMetricsF fm(f);
    const QRectF e = mark.emblemRect();
    EXPECT_NEAR(e.height(), fm.capHeight(), 1e-6);
    EXPECT_NEAR(e.width(), 1.5 * fm.capHeight(), 1e-6);
    EXPECT_NEAR(e.bottom(), mark.baseline(), 1e-6);
    // 4.5 points (0.3 x 15) right of the name.
    EXPECT_NEAR(e.left() - 1 - fm.horizontalAdvance("NORVALE"), 4.5, 1e-6);
    // The mark was resized to its size hint, so this also shows that the hint leaves room for the
    // emblem.
    EXPECT_LE(e.right(), mark.width());
    EXPECT_EQ(mark.accessibleName(), "NORVALE");
}

TEST(NorvaleBrandText, LinkCarriesHelpTextAndHandCursor) {
    NorvaleBrandText plain(15, QFont::Bold, false);
    EXPECT_FALSE(plain.hasLink());
    EXPECT_TRUE(plain.toolTip().isEmpty());

    NorvaleBrandText linked(15, QFont::Bold, true);
    // The expectation follows the configured homepage: if its address may not be opened, a mark
    // asked to link must report no link, and the tooltip and cursor checks are skipped.
    const bool configured = BrandLink::mayOpen(NorvaleBrand::homepage());
    EXPECT_EQ(linked.hasLink(), configured);
    if (configured) {
        EXPECT_EQ(linked.toolTip(), BrandLink::helpText(NorvaleBrand::homepage()));
        EXPECT_TRUE(linked.toolTip().endsWith(" im Browser öffnen"));
        EXPECT_EQ(linked.cursor().shape(), Qt::PointingHandCursor);
    }
}

}  // namespace
