// Appearance rules, the dynamic greys, the palettes the controller applies as
// the setting "appearance" changes, and the card surface's geometry.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include "base/Settings.h"
#include "support/TestSupport.h"
#include "widgets/Appearance.h"
#include "widgets/ParamViews.h"
#include "widgets/Theme.h"
#include "widgets/ThemeStyle.h"

namespace {

int greyOf(double level) { return int(std::lround(level * 255)); }

TEST(AppearanceRules, SettingIsComparedExactly) {
    struct Case {
        const char* setting;
        std::optional<Appearance> scheme;
    };
    const Case cases[] = {
        {"dark", Appearance::dark},   {"light", Appearance::light}, {"system", std::nullopt},
        {"", Appearance::dark},       {"Light", Appearance::dark},  {"SYSTEM", Appearance::dark},
        {"light ", Appearance::dark}, {"blue", Appearance::dark},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppearanceRules::preferredScheme(QString::fromLatin1(c.setting)), c.scheme) << c.setting;
        EXPECT_EQ(AppearanceRules::effective(QString::fromLatin1(c.setting), Appearance::light),
                  c.scheme.value_or(Appearance::light))
            << c.setting;
    }
    EXPECT_EQ(AppearanceRules::effective("system", Appearance::dark), Appearance::dark);
}

TEST(AppearanceRules, TheMenuShowsTheChoiceInForce) {
    struct Case {
        const char* setting;
        const char* shown;
    };
    const Case cases[] = {
        {"dark", "dark"},  {"light", "light"}, {"system", "system"}, {"", "dark"},
        {"Light", "dark"}, {"SYSTEM", "dark"}, {"light ", "dark"},   {"blue", "dark"},
    };
    for (const Case& c : cases) {
        const QString shown = AppearanceRules::menuChoice(QString::fromLatin1(c.setting));
        EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << c.setting;
        // What the menu shows is what applies (on a light platform, so "system" tells).
        EXPECT_EQ(AppearanceRules::effective(shown, Appearance::light),
                  AppearanceRules::effective(QString::fromLatin1(c.setting), Appearance::light))
            << c.setting;
    }
}

TEST(AppearanceRules, PlatformLightnessDecides) {
    EXPECT_EQ(AppearanceRules::fromWindowLightness(0), Appearance::dark);
    EXPECT_EQ(AppearanceRules::fromWindowLightness(127), Appearance::dark);
    EXPECT_EQ(AppearanceRules::fromWindowLightness(128), Appearance::light);
    EXPECT_EQ(AppearanceRules::fromWindowLightness(255), Appearance::light);
}

TEST(DynColor, ResolvesPerAppearanceAndFallsBackToLight) {
    const DynColor surface = Color::dyn(0.225, 0.89625);
    EXPECT_EQ(surface.resolve(Appearance::dark), QColor(greyOf(0.225), greyOf(0.225), greyOf(0.225)));
    EXPECT_EQ(surface.resolve(Appearance::light), QColor(greyOf(0.89625), greyOf(0.89625), greyOf(0.89625)));
    // A drawing context that is neither takes the light grey.
    EXPECT_EQ(surface.resolve(std::optional<Appearance>{}), surface.resolve(Appearance::light));
    EXPECT_EQ(surface.resolve(Appearance::dark).alpha(), 255);
}

TEST(Theme, BackgroundGradientStops) {
    struct Case {
        Appearance a;
        double top, bottom;
    };
    for (const Case& c : {Case{Appearance::dark, 0.135, 0.085}, Case{Appearance::light, 0.94575, 0.97325}}) {
        const QLinearGradient g = Theme::background(QRectF(0, 0, 100, 400), c.a);
        ASSERT_EQ(g.stops().size(), 2);
        EXPECT_EQ(g.start(), QPointF(0, 0));
        EXPECT_EQ(g.finalStop(), QPointF(0, 400));
        EXPECT_EQ(g.stops()[0].second.red(), greyOf(c.top));
        EXPECT_EQ(g.stops()[1].second.red(), greyOf(c.bottom));
    }
}

class ThemeSetting : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        Theme::install();
    }
    void TearDown() override { Settings::shared().clear(); }
    static int windowGrey() { return QApplication::palette().color(QPalette::Window).red(); }
};

TEST_F(ThemeSetting, FollowsTheSettingLive) {
    // No setting: dark.
    EXPECT_EQ(ThemeController::shared().appearance(), Appearance::dark);
    EXPECT_EQ(windowGrey(), greyOf(0.135));
    // Fusion, under the theme's own outlines.
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), "fusion");

    struct Step {
        const char* value;
        Appearance expected;
    };
    // The offscreen platform's own palette is light, so "system" shows light.
    const Step steps[] = {{"light", Appearance::light},
                          {"dark", Appearance::dark},
                          {"system", Appearance::light},
                          {"Light", Appearance::dark},
                          {"light", Appearance::light}};
    for (const Step& s : steps) {
        Settings::shared().setText("appearance", QString::fromLatin1(s.value));
        EXPECT_EQ(ThemeController::shared().appearance(), s.expected) << s.value;
        EXPECT_EQ(Theme::appearanceOf(nullptr), s.expected) << s.value;
    }
    Settings::shared().remove("appearance");
    EXPECT_EQ(ThemeController::shared().appearance(), Appearance::dark);
}

TEST_F(ThemeSetting, SystemModeReadsThePlatformNotOurOwnPalette) {
    Settings::shared().setText("appearance", "dark");
    ASSERT_EQ(windowGrey(), greyOf(0.135));
    // Though our dark palette is applied, the platform underneath is light.
    EXPECT_EQ(ThemeController::shared().platformAppearance(), Appearance::light);
    EXPECT_EQ(windowGrey(), greyOf(0.135));
    Settings::shared().setText("appearance", "system");
    EXPECT_EQ(windowGrey(), greyOf(0.94575));
    // A palette change while following the system is checked again, and the
    // platform's light look wins over a palette someone else set.
    QApplication::setPalette(Theme::palette(Appearance::dark));
    EXPECT_TRUE(testsupport::waitUntil([] { return windowGrey() == greyOf(0.94575); }, 3000));
}

// A push button's label keeps room to both edges, in a long language and a short one.
TEST_F(ThemeSetting, PushButtonTextKeepsRoomToItsEdges) {
    for (const char* text : {"Kacheln anordnen", "Расположить плитки", "OK"}) {
        QPushButton button(QString::fromUtf8(text));
        const int textWidth = button.fontMetrics().horizontalAdvance(button.text());
        EXPECT_GE(button.sizeHint().width(), textWidth + 2 * ThemeStyle::pushButtonPadding) << text;
        EXPECT_GE(button.sizeHint().width(), 80) << text;  // a short label keeps Fusion's width
    }
}

TEST_F(ThemeSetting, CardFollowsAppearanceWithoutBeingRebuilt) {
    auto* content = new QLabel;
    content->setFixedSize(200, 100);
    std::unique_ptr<PanelSurface> card(PanelSurface::wrap(content));
    card->adjustSize();
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));

    // The surface is the content's rectangle: not padded, not resized.
    EXPECT_EQ(card->surfaceRect(), QRectF(content->geometry()));
    EXPECT_EQ(card->surfaceRect().size(), QSizeF(200, 100));

    auto topFill = [&] {
        testsupport::spin(5);  // the paint settles
        const QImage img = card->grab().toImage();
        const QPoint p = card->surfaceRect().topLeft().toPoint() + QPoint(100, 3);
        return img.pixelColor(p).red();
    };
    // Near the top the fill is (almost) the top grey of the gradient.
    EXPECT_NEAR(topFill(), greyOf(0.225), 2);
    Settings::shared().setText("appearance", "light");
    EXPECT_NEAR(topFill(), greyOf(0.89625), 2);
    Settings::shared().setText("appearance", "dark");
    EXPECT_NEAR(topFill(), greyOf(0.225), 2);
}

// Controls painted again and again, unchanged (a source menu refreshed with
// the same or another of its sources), and controls made anew in place of
// their like, draw from the pictures Fusion keeps in the pixmap cache and
// put nothing new there: a picture made anew for every paint or every widget
// (a palette with a new cache key each time) would fill the cache with
// pictures never drawn from again, and push out what others keep there
// (here: a picture nobody draws from, kept while nothing is added).
TEST_F(ThemeSetting, RepaintsOfUnchangedControlsAddNoPixmaps) {
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText("appearance", appearance);
        // A palette of the box's own, as the page's tints set on cards and
        // labels: its controls' palettes, resolved from it, each have a
        // cache key of their own.
        QWidget box;
        QPalette tint;
        tint.setResolveMask(0);
        tint.setColor(QPalette::WindowText, Qt::gray);
        box.setPalette(tint);
        auto* column = new QVBoxLayout(&box);
        auto* picker = new SourcePicker(2, {1, 2, 3}, nullptr);
        column->addWidget(picker);
        column->addWidget(new QPushButton(QStringLiteral("Übernehmen")));
        auto* toggle = new QPushButton(QStringLiteral("TIE"));
        toggle->setCheckable(true);
        toggle->setChecked(true);
        column->addWidget(toggle);
        column->addWidget(new QLineEdit(QStringLiteral("Kamera 1")));
        column->addWidget(new QSpinBox);
        column->addWidget(new QCheckBox(QStringLiteral("Ton")));
        column->addWidget(new QSlider(Qt::Horizontal));
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        (void)box.grab();  // the first paint puts the pictures in the cache

        // Room for a few times one paint of the box's controls: far less
        // than 40 paints with new pictures each time.
        const int limit = QPixmapCache::cacheLimit();
        QPixmapCache::setCacheLimit(256);
        QPixmap mark(64, 64);
        mark.fill(Qt::red);
        const QPixmapCache::Key kept = QPixmapCache::insert(mark);
        // No event runs in between. The menu's refreshes, with its source
        // the same and another: its frame is the same picture.
        for (int i = 0; i < 40; ++i) {
            picker->setState(i % 4 < 2 ? 2 : 3, {1, 2, 3});
            (void)box.grab();
        }
        QPixmap found;
        EXPECT_TRUE(QPixmapCache::find(kept, &found)) << appearance;
        // Controls made anew in place of others (the cells of a list that
        // keeps changing) draw from the pictures of those before them.
        for (int i = 0; i < 40; ++i) {
            auto* again = new SourcePicker(2, {1, 2, 3}, nullptr);
            column->replaceWidget(picker, again);
            delete picker;
            picker = again;
            again->show();  // at once, not with the next turn of the event loop
            column->activate();
            (void)box.grab();
        }
        EXPECT_TRUE(QPixmapCache::find(kept, &found)) << appearance;
        QPixmapCache::remove(kept);
        QPixmapCache::setCacheLimit(limit);
    }
}

TEST(PanelSurface, BorderInsideAndShadowBelow) {
    // 200 x 100 surface painted on white so the shadow shows.
    const QRectF surface(40, 40, 200, 100);
    QImage img(280, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        Theme::paintPanelSurface(p, surface, 10, Appearance::dark);
    }
    const int cx = 140;
    // Border: a light upper edge (white 20 % over the fill) in the first row,
    // a dark lower edge in the last row, both inside the rectangle.
    const QColor fillTop = img.pixelColor(cx, 44);
    const QColor edgeTop = img.pixelColor(cx, 40);
    const QColor edgeBottom = img.pixelColor(cx, 139);
    const QColor fillBottom = img.pixelColor(cx, 135);
    EXPECT_GT(edgeTop.red(), fillTop.red() + 20);
    EXPECT_LT(edgeBottom.red(), fillBottom.red() - 20);
    // Shadow: darker below the surface than above it (4 points down).
    const int below = img.pixelColor(cx, 143).red();
    const int above = img.pixelColor(cx, 37).red();
    EXPECT_LT(below, 200);
    EXPECT_LT(below, above - 20);
    // And nothing far away.
    EXPECT_EQ(img.pixelColor(cx, 190).red(), 255);
    EXPECT_EQ(img.pixelColor(5, 90).red(), 255);
}

// A card surface leaves out the shadow under its opaque fill: the same pixels
// as the whole shadow drawn first, on a ground that shows every difference,
// at ratio 1 and 2, in both appearances, at whole and fractional places, with
// a translated painter, a clip of two rectangles, and dimmed (drawn whole).
TEST(PanelSurface, ShadowUnderTheFillLeftOutToTheSamePixels) {
    struct Case {
        const char* what;
        QRectF rect;
        qreal radius;
        qreal opacity = 1;
        bool clip = false;
        QPoint shift;
    };
    const Case cases[] = {
        {"wide section", QRectF(30, 26, 700, 260), 12, 1, false, {}},
        {"tall, narrow", QRectF(31, 27, 90, 300), 12, 1, false, {}},
        {"short, wide", QRectF(30, 30, 400, 44), 12, 1, false, {}},
        {"template size", QRectF(30, 30, 50, 50), 12, 1, false, {}},
        {"small", QRectF(30, 30, 30, 20), 12, 1, false, {}},
        {"fractional radius", QRectF(29, 33, 333, 140), 9.5, 1, false, {}},
        {"fractional place: drawn whole", QRectF(30.5, 30.25, 300, 120), 12, 1, false, {}},
        {"translated painter", QRectF(10, 12, 420, 180), 12, 1, false, QPoint(23, 17)},
        {"clip of two rectangles", QRectF(30, 30, 420, 180), 12, 1, true, {}},
        {"dimmed: drawn whole", QRectF(30, 30, 420, 180), 12, 0.4, false, {}},
    };
    auto render = [](const Case& c, qreal dpr, Appearance a, bool trim) {
        const QSize size(int(c.rect.right()) + c.shift.x() + 40, int(c.rect.bottom()) + c.shift.y() + 40);
        QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        {
            QPainter g(&img);
            QLinearGradient ground(QPointF(0, 0), QPointF(size.width(), size.height()));
            ground.setColorAt(0, QColor(250, 240, 10));
            ground.setColorAt(1, QColor(10, 90, 250));
            g.fillRect(QRect(QPoint(0, 0), size), ground);
        }
        Theme::setShadowTrim(trim);
        {
            QPainter p(&img);
            p.translate(c.shift);
            if (c.clip)
                p.setClipRegion(QRegion(0, 0, size.width(), int(c.rect.center().y())) +
                                QRegion(int(c.rect.center().x()), 0, size.width(), size.height()));
            p.setOpacity(c.opacity);
            Theme::paintPanelSurface(p, c.rect, c.radius, a);
        }
        Theme::setShadowTrim(true);
        return img;
    };
    for (const Case& c : cases)
        for (const qreal dpr : {1.0, 2.0})
            for (const Appearance a : {Appearance::dark, Appearance::light}) {
                const QImage whole = render(c, dpr, a, false);
                const QImage trimmed = render(c, dpr, a, true);
                EXPECT_TRUE(trimmed == whole)
                    << c.what << " at " << dpr << (a == Appearance::dark ? " dark" : " light");
            }
}

}  // namespace

// A large shadow is pieced from the blur of a small shape: its corners are
// that shape's corners and its edges that shape's middle line, without seams.
TEST(Shadow, LargeShapesArePiecedFromTheBlurOfASmallOne) {
    constexpr int room = 30;
    auto render = [](QSize s) {
        QImage img(s + QSize(2 * room, 2 * room), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        Theme::paintShadow(p, QRectF(QPointF(room, room), QSizeF(s)), 8, Qt::black, 8, QPointF(0, 0));
        return img;
    };
    // Blur 8: pad 12; the template is 2 × (8 + 12) + 2 = 42 square, drawn whole.
    const QImage small = render(QSize(42, 42));
    const QImage big = render(QSize(300, 120));
    for (int y = 0; y < room + 21; ++y)
        for (int x = 0; x < room + 21; ++x) ASSERT_EQ(big.pixel(x, y), small.pixel(x, y)) << x << "," << y;
    for (int y : {room - 6, room - 2, room + 3}) {
        const QRgb edge = small.pixel(room + 21, y);
        for (int x = room + 21; x < room + 300 - 21; ++x) ASSERT_EQ(big.pixel(x, y), edge) << x << "," << y;
    }
    // Mirrored on the far side.
    EXPECT_EQ(big.pixel(room + 300 + 5, room + 60), big.pixel(room - 6, room + 60));
    EXPECT_GT(qAlpha(big.pixel(room - 2, room + 60)), 0);
}
