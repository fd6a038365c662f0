// The panel key on the offscreen platform: clicks, right clicks, drags that
// never click, focus, a disabled ancestor, fields refreshed in place without a
// repaint when unchanged, the title's shrinking and eliding, the LED column's
// place and its repaints, the thumbnail's background colours, and the cached
// face that blits the pixels a direct paint makes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MeterHub.h"
#include "support/TestSupport.h"
#include "widgets/LEDMeter.h"
#include "widgets/LayoutThumb.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Counts the paint events of watched widgets.
class PaintCounter : public QObject {
public:
    void watch(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

class PanelButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        host = std::make_unique<QWidget>();
        host->resize(300, 120);
        key = new PanelButton(&hub, host.get());
        key->setGeometry(20, 20, 110, 46);
        key->setTitle(QStringLiteral("Kamera 1"));
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        spin(20);  // the first paints are done
    }
    void TearDown() override {
        host.reset();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }

    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(key->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(key, &e);
    }

    MeterHub hub;
    std::unique_ptr<QWidget> host;
    PanelButton* key = nullptr;
};

TEST_F(PanelButtonTest, AClickRunsTheActionOnceAndARightClickNever) {
    int runs = 0;
    key->setAction([&] { ++runs; });
    QTest::mouseClick(key, Qt::RightButton, {}, QPoint(30, 20));
    EXPECT_EQ(runs, 0);
    QTest::mouseClick(key, Qt::LeftButton, {}, QPoint(2, 2));  // the corner counts: the whole rectangle
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(key->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(key->hasFocus());
}

TEST_F(PanelButtonTest, ADragNeverClicksWhereverItEnds) {
    key->setDragText(QStringLiteral("bus|s12"));
    int runs = 0;
    key->setAction([&] { ++runs; });
    QSignalSpy started(key, &PanelButton::dragStarted);
    const int far = QApplication::startDragDistance() + 2;
    const QPoint ends[] = {QPoint(30, 20), QPoint(400, 300), QPoint(-50, 10)};
    for (const QPoint end : ends) {
        send(QEvent::MouseButtonPress, QPoint(30, 20), Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(key->isDown());
        send(QEvent::MouseMove, QPoint(30 + far, 20), Qt::NoButton, Qt::LeftButton);
        EXPECT_FALSE(key->isDown()) << "a dragged key is not drawn pressed";
        EXPECT_DOUBLE_EQ(key->look().labelOffsetY, 0);
        send(QEvent::MouseMove, QPoint(30, 20), Qt::NoButton, Qt::LeftButton);  // back over the key
        EXPECT_FALSE(key->isDown());
        send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(key->isDown());
    }
    EXPECT_EQ(started.count(), 3);
    EXPECT_EQ(runs, 0);

    // Within the drag distance it is a click.
    send(QEvent::MouseButtonPress, QPoint(30, 20), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(31, 21), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(31, 21), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(started.count(), 3);
}

TEST_F(PanelButtonTest, AKeyWithoutDragTextStaysAnOrdinaryButton) {
    int runs = 0;
    key->setAction([&] { ++runs; });
    QSignalSpy started(key, &PanelButton::dragStarted);
    send(QEvent::MouseButtonPress, QPoint(10, 20), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(60, 20), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(60, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(runs, 1);
}

TEST_F(PanelButtonTest, PressingMovesTheLabelAndFlattensTheKey) {
    key->setMeter(3);
    const QRect meterUp = key->meterWidget()->geometry();
    send(QEvent::MouseButtonPress, QPoint(30, 20), Qt::LeftButton, Qt::LeftButton);
    const KeyLook down = key->look();
    EXPECT_DOUBLE_EQ(down.labelOffsetY, 1);
    EXPECT_DOUBLE_EQ(down.glowOffsetY, 0);
    EXPECT_DOUBLE_EQ(down.glossAlpha, 0.03);
    EXPECT_EQ(key->meterWidget()->geometry(), meterUp.translated(0, 1));
    send(QEvent::MouseButtonRelease, QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(key->look().labelOffsetY, 0);
    EXPECT_DOUBLE_EQ(key->look().glowOffsetY, 2);
    EXPECT_EQ(key->meterWidget()->geometry(), meterUp);
}

TEST_F(PanelButtonTest, ADisabledAncestorDimsTheKeyAndStopsClicks) {
    int runs = 0;
    key->setAction([&] { ++runs; });
    key->setMeter(1);
    host->setEnabled(false);
    EXPECT_FALSE(key->isEnabled());
    EXPECT_FALSE(key->meterWidget()->isEnabled());
    QTest::mouseClick(key, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(runs, 0);
    host->setEnabled(true);
    QTest::mouseClick(key, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(runs, 1);
}

TEST_F(PanelButtonTest, FieldsSetToTheirValuesRepaintNothing) {
    key->setHint(QStringLiteral("4"));
    key->setOn(true);
    key->setColor(RoleColor::green);
    key->setLevel(0.7);
    key->setMeter(4);
    spin(30);  // the paints of the set-up are done
    PaintCounter paints;
    paints.watch(key);
    paints.watch(key->meterWidget());
    key->setTitle(QStringLiteral("Kamera 1"));
    key->setHint(QStringLiteral("4"));
    key->setOn(true);
    key->setColor(RoleColor::green);
    key->setLevel(0.7);
    key->setMeter(4);
    key->setThumb(std::nullopt);
    key->setKeyHeight(46);
    spin(40);  // nothing may be painted
    EXPECT_EQ(paints.count, 0);
    key->setLevel(0.6);
    EXPECT_TRUE(waitUntil([&] { return paints.count > 0; }, 1000));
    // An unlit key does not show its level.
    key->setOn(false);
    spin(30);  // the paint of the change is done
    paints.count = 0;
    key->setLevel(0.2);
    spin(40);  // nothing may be painted
    EXPECT_EQ(paints.count, 0);
}

TEST_F(PanelButtonTest, TheTitleShrinksBeforeItElides) {
    key->resize(100, 46);
    key->setTitle(QStringLiteral("Kamera 1"));
    EXPECT_EQ(key->titleFont().pixelSize(), 12);
    EXPECT_EQ(key->titleLines(), QStringList{"Kamera 1"});

    key->setTitle(QStringLiteral("Hauptkamera Bühne links"));
    EXPECT_LE(key->titleLines().size(), 2);
    EXPECT_GE(key->titleFont().pixelSize(), 9);
    EXPECT_FALSE(key->titleLines().join(QString()).contains(QChar(0x2026)));

    key->setTitle(QStringLiteral("Eine sehr lange Quellenbezeichnung die nirgends hineinpasst"));
    const QStringList lines = key->titleLines();
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(key->titleFont().pixelSize(), 9);  // 70 % of 12, rounded up
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));

    // With a thumbnail: 10 points, one line.
    key->setThumb(MSPreset::Values{});
    key->setTitle(QStringLiteral("Kamera 1"));
    EXPECT_EQ(key->titleFont().pixelSize(), 10);
    EXPECT_EQ(key->titleLines().size(), 1);
    key->setTitle(QStringLiteral("Zwei Sprecher nebeneinander"));
    EXPECT_EQ(key->titleLines().size(), 1);
}

TEST_F(PanelButtonTest, TheMeterStandsAtTheRightEdgeAndFollowsItsOwnSourceOnly) {
    key->setMeter(3);
    LEDMeterBars* meter = key->meterWidget();
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->geometry(), QRect(110 - 4 - 5, (46 - 28) / 2, 5, 28));
    EXPECT_TRUE(meter->testAttribute(Qt::WA_TransparentForMouseEvents));
    key->setKeyHeight(30);
    EXPECT_EQ(meter->height(), 16);
    key->setKeyHeight(46);

    PaintCounter paints;
    paints.watch(meter);
    spin(20);  // the paints of the set-up are done
    paints.count = 0;
    // Another source's level: no repaint.
    hub.update({JV(7), JV(-6), JV(0), JV(-6), JV(0)});
    spin(30);  // nothing may be painted
    EXPECT_EQ(paints.count, 0);
    EXPECT_EQ(meter->litSegments(), 0);
    // Its own: repaint, 8 segments at 0 dB.
    hub.update({JV(3), JV(0), JV(0), JV(0), JV(0)});
    EXPECT_TRUE(waitUntil([&] { return paints.count > 0; }, 1000));
    EXPECT_EQ(meter->litSegments(), 8);
    // A level change that lights the same segments: no repaint.
    spin(20);  // the paint of the change is done
    paints.count = 0;
    hub.update({JV(3), JV(-0.5), JV(0), JV(-0.5), JV(0)});
    spin(30);  // nothing may be painted
    EXPECT_EQ(paints.count, 0);
    // The link goes down: the hub empties, the column goes dark.
    hub.clear();
    EXPECT_EQ(meter->litSegments(), 0);

    key->setMeter(std::nullopt);
    EXPECT_EQ(key->meterWidget(), nullptr);
}

TEST(LayoutThumb, BackgroundColourFromTheFill) {
    auto values = [](QList<std::pair<const char*, JV>> entries) {
        MSPreset::Values v;
        for (const auto& [k, x] : entries) v.insert(QString::fromLatin1(k), {x});
        return v;
    };
    const QColor darkBack = QColor::fromRgbF(0, 0, 0, 0.55f);
    EXPECT_EQ(LayoutThumb::backColor({}).rgba(), darkBack.rgba());
    EXPECT_EQ(LayoutThumb::backColor(values({{"multiSourceFillSource", JV(5001)}})).rgba(), darkBack.rgba());
    EXPECT_EQ(LayoutThumb::backColor(values({{"multiSourceFillSource", JV("x")}})).rgba(), darkBack.rgba());
    const QColor bars = LayoutThumb::backColor(values({{"multiSourceFillSource", JV(1000)}}));
    EXPECT_NEAR(bars.alphaF(), 0.7, 0.01);
    // A black generator still shows as a dark grey.
    const QColor gen2 = LayoutThumb::backColor(values({{"multiSourceFillSource", JV(2002)}}));
    EXPECT_NEAR(gen2.valueF(), 0.25, 0.01);
    EXPECT_NEAR(gen2.hsvSaturationF(), 0.0, 0.01);
    EXPECT_EQ(gen2.alpha(), 255);
    const QColor gen1 = LayoutThumb::backColor(values({{"multiSourceFillSource", JV(2001.9)},
                                                       {"colorHue#0", JV(120)},
                                                       {"colorSaturation#0", JV(100)},
                                                       {"colorBrightness#0", JV(80)}}));
    EXPECT_NEAR(gen1.hsvHueF(), 1.0 / 3.0, 0.01);
    EXPECT_NEAR(gen1.hsvSaturationF(), 1.0, 0.01);
    EXPECT_NEAR(gen1.valueF(), 0.8, 0.01);
    EXPECT_DOUBLE_EQ(LayoutThumb::height(36), 20.25);
}

// A ground that is not flat, so the key's corners show what they let through.
class PanelButtonFaceGround : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
        g.setColorAt(0, QColor(120, 20, 40));
        g.setColorAt(1, QColor(30, 200, 190));
        p.fillRect(rect(), g);
    }
};

// A key's glow leaves out what the key's cap covers: the window's pixels are
// those of the whole glow drawn under the key, in every state that changes
// the glow or the cap, in both appearances, at ratio 1 and 2.
TEST(PanelButtonGlow, LeftOutUnderTheCapToTheSamePixels) {
    Settings::shared().clear();
    L10n::set(Lang::de);
    PanelButtonFaceGround ground;
    ground.resize(260, 120);
    auto* key = new PanelButton(nullptr, &ground);
    key->setGeometry(23, 29, 171, 46);
    key->setTitle(QStringLiteral("Kamera 1"));
    ground.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ground));
    spin(20);  // the first paints are done
    auto shot = [&](qreal dpr, bool trim) {
        Theme::setShadowTrim(trim);
        QImage img(ground.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        ground.render(&img);
        Theme::setShadowTrim(true);
        return img;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"unlit", [] {}},
        {"lit", [&] { key->setOn(true); }},
        {"lit at a level", [&] { key->setLevel(0.4); }},
        {"pressed", [&] { key->setDown(true); }},
        {"released, green",
         [&] {
             key->setDown(false);
             key->setColor(RoleColor::green);
         }},
        {"the other appearance",
         [&] {
             const bool dark = Theme::appearanceOf(key) == Appearance::dark;
             ground.setPalette(Theme::palette(dark ? Appearance::light : Appearance::dark));
         }},
        {"unlit again", [&] { key->setOn(false); }},
        {"dimmed", [&] { key->setEnabled(false); }},
    };
    for (const Step& s : steps) {
        s.change();
        spin(10);  // the paint of the change is done
        for (const qreal dpr : {1.0, 2.0}) EXPECT_TRUE(shot(dpr, true) == shot(dpr, false)) << s.what << " at " << dpr;
    }
    L10n::set(Lang::en);
    Settings::shared().clear();
}

}  // namespace
