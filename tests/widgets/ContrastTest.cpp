// Readability of the theme in both appearances: every text colour at 4.5:1
// over what it stands on, large text and control boundaries at 3:1. The pairs
// come from the theme itself, so a later colour change cannot slip below.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>

#include "base/Settings.h"
#include "show/ScenePaint.h"
#include "show/ShowScene.h"
#include "support/LayoutCheck.h"
#include "support/StateContrast.h"
#include "widgets/Buttons.h"
#include "widgets/Capsule.h"
#include "widgets/PanelButton.h"
#include "widgets/Segments.h"
#include "widgets/Theme.h"
#include "widgets/ThemeStyle.h"

namespace {

const Appearance kBoth[] = {Appearance::dark, Appearance::light};

const char* nameOf(Appearance a) { return a == Appearance::dark ? "dark" : "light"; }

std::string describe(const QColor& fg, const QColor& bg, Appearance a) {
    return std::string(nameOf(a)) + ": " + fg.name(QColor::HexArgb).toStdString() + " on " + bg.name().toStdString() +
           " reads " + std::to_string(Theme::contrast(Theme::over(fg, bg), bg));
}

// Every colour of `fg` over every surface of the appearance reaches `ratio`.
void expectOnSurfaces(const char* what, const QColor& fg, Appearance a, double ratio) {
    for (const QColor& bg : Theme::surfaces(a))
        EXPECT_GE(Theme::contrast(Theme::over(fg, bg), bg), ratio) << what << " " << describe(fg, bg, a);
}

TEST(ThemeContrast, RatioFollowsTheUsualFormula) {
    EXPECT_NEAR(Theme::contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Theme::contrast(Qt::white, Qt::white), 1.0, 1e-9);
    // Order does not matter; a mid grey sits near the middle of the scale.
    EXPECT_NEAR(Theme::contrast(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(Theme::contrast(Qt::white, QColor(118, 118, 118)), 4.54, 0.01);
    // A translucent colour counts as what it becomes over its ground.
    EXPECT_EQ(Theme::over(QColor(0, 0, 0, 128), Qt::white).red(), 127);
}

TEST(ThemeContrast, TextLevelsReadOnEverySurface) {
    for (Appearance a : kBoth) {
        expectOnSurfaces("primary text", Theme::primaryText(a), a, Theme::textContrast);
        expectOnSurfaces("secondary text", Theme::secondaryText(a), a, Theme::textContrast);
        const QPalette pal = Theme::palette(a);
        expectOnSurfaces("window text", pal.color(QPalette::WindowText), a, Theme::textContrast);
        expectOnSurfaces("link", pal.color(QPalette::Link), a, Theme::textContrast);
        // Inside a field: its text and its placeholder over the field's own base.
        const QColor base = pal.color(QPalette::Base);
        for (auto role : {QPalette::Text, QPalette::PlaceholderText})
            EXPECT_GE(Theme::contrast(pal.color(role), base), Theme::textContrast)
                << describe(pal.color(role), base, a);
        EXPECT_GE(Theme::contrast(pal.color(QPalette::HighlightedText), pal.color(QPalette::Highlight)),
                  Theme::boundaryContrast)
            << nameOf(a);
    }
}

TEST(ThemeContrast, RoleColoursAsTextReadOnEverySurface) {
    const RoleColor roles[] = {RoleColor::red,    RoleColor::green, RoleColor::yellow, RoleColor::blue,
                               RoleColor::orange, RoleColor::gray,  RoleColor::purple, RoleColor::teal,
                               RoleColor::pink,   RoleColor::mint,  RoleColor::indigo};
    for (Appearance a : kBoth)
        for (RoleColor r : roles) {
            const QColor text = Theme::roleText(r, a);
            expectOnSurfaces("role text", text, a, Theme::textContrast);
            // Still the role's hue, not a grey: red stays reddest, green greenest.
            if (r == RoleColor::red) {
                EXPECT_GT(text.red(), text.green()) << nameOf(a);
            }
            if (r == RoleColor::green) {
                EXPECT_GT(text.green(), text.red()) << nameOf(a);
            }
        }
}

TEST(ThemeContrast, ControlBoundariesStandOut) {
    for (Appearance a : kBoth) {
        expectOnSurfaces("control border", Theme::controlBorder(a), a, Theme::boundaryContrast);
        // A switch that is on shows the accent; the knob stays visible on either track.
        expectOnSurfaces("switch on", Theme::accent(a), a, Theme::boundaryContrast);
        EXPECT_GE(Theme::contrast(Qt::white, Theme::accent(a)), Theme::boundaryContrast) << nameOf(a);
        EXPECT_GE(Theme::contrast(Qt::white, Theme::controlBorder(a)), Theme::boundaryContrast) << nameOf(a);
    }
}

// The outlines the style has Fusion draw: text fields, combo boxes, buttons
// and spin boxes (frame), check boxes, sliders and menus.
TEST(ThemeContrast, StyledControlOutlinesStandOut) {
    const ThemeStyle::Outline kinds[] = {ThemeStyle::Outline::frame, ThemeStyle::Outline::checkBox,
                                         ThemeStyle::Outline::slider, ThemeStyle::Outline::menu};
    for (Appearance a : kBoth) {
        const QPalette pal = Theme::palette(a);
        for (ThemeStyle::Outline kind : kinds) {
            const QColor outline = ThemeStyle::outlineFrom(kind, ThemeStyle::windowFor(kind, a));
            expectOnSurfaces("control outline", outline, a, Theme::boundaryContrast);
            // Around a field's or a button's own fill the outline shows too.
            for (auto fill : {QPalette::Base, QPalette::Button})
                EXPECT_GE(Theme::contrast(outline, pal.color(fill)), 2.0) << nameOf(a) << " " << int(fill);
        }
        // A focused field's outline is its focus ring.
        expectOnSurfaces("focus ring", ThemeStyle::focusRingFrom(ThemeStyle::highlightFor(a)), a,
                         Theme::boundaryContrast);
    }
}

TEST(ThemeContrast, ReadableOnReachesTheRatioAndKeepsWhatAlreadyReads) {
    struct Case {
        QColor fg, bg;
    };
    const Case cases[] = {
        {QColor::fromRgbF(0.9f, 0.7f, 0.3f), QColor(0x8F, 0xAB, 0xCA)},  // gold on a light blue card
        {QColor(255, 59, 48), QColor(235, 235, 235)},
        {QColor(60, 60, 60), QColor(40, 40, 40)},  // dark grey on a dark ground goes light
        {QColor(0, 0, 0, 60), Qt::white},
    };
    for (const Case& c : cases) {
        const QColor r = Theme::readableOn(c.fg, c.bg);
        EXPECT_GE(Theme::contrast(r, c.bg), Theme::textContrast) << describe(c.fg, c.bg, Appearance::light);
    }
    EXPECT_EQ(Theme::readableOn(Qt::black, Qt::white), QColor(Qt::black));
}

TEST(ThemeContrast, ColouredSceneTitleReadsOnEverySceneCard) {
    const QColor gold = QColor::fromRgbF(0.9f, 0.7f, 0.3f);
    for (Appearance a : kBoth)
        for (qint64 colour = 0; colour < qint64(ShowStyle::colors.size()); ++colour) {
            const QColor bg = ScenePaint::cardBackdrop(colour, a);
            EXPECT_GE(Theme::contrast(Theme::readableOn(gold, bg), bg), Theme::textContrast)
                << colour << " " << describe(gold, bg, a);
        }
}

// What the screen shows: each control the style draws, on a card in each
// appearance, grabbed; its outline beside the card's own pixels.
class ThemeContrastGrab : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        Theme::install();
    }
    void TearDown() override { Settings::shared().clear(); }
};

TEST_F(ThemeContrastGrab, EveryControlOutlineReadsOnTheCard) {
    for (Appearance a : kBoth) {
        Settings::shared().setText("appearance", a == Appearance::dark ? "dark" : "light");
        ASSERT_EQ(Theme::current(), a);
        enum class Edge { left, top };  // where the outline meets the card
        struct Control {
            const char* what;
            QWidget* widget;
            std::optional<ThemeStyle::Outline> predicted;  // checked against the style's own sums
            Edge edge = Edge::left;
        };
        auto* combo = new QComboBox;
        combo->addItems({"Eins", "Zwei"});
        auto* tool = new QToolButton;
        tool->setArrowType(Qt::UpArrow);
        tool->setAutoRaise(false);
        tool->setFixedSize(24, 24);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setFixedWidth(160);
        slider->setValue(50);
        auto* focused = new QLineEdit("Fokus");
        const QList<Control> controls{
            {"text field", new QLineEdit("Text"), ThemeStyle::Outline::frame},
            {"combo box", combo, ThemeStyle::Outline::frame},
            {"push button", new QPushButton("Senden"), ThemeStyle::Outline::frame},
            {"spin box", new QSpinBox, ThemeStyle::Outline::frame},
            {"tool button", tool, ThemeStyle::Outline::frame},
            {"check box", new QCheckBox("An"), ThemeStyle::Outline::checkBox},
            {"slider handle", slider, std::nullopt, Edge::top},
            {"focused text field", focused, std::nullopt},
        };
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(10);
        for (const Control& c : controls) {
            c.widget->setFocusPolicy(c.widget == focused ? Qt::StrongFocus : Qt::NoFocus);
            column->addWidget(c.widget, 0, Qt::AlignLeft);
        }
        std::unique_ptr<PanelSurface> card(PanelSurface::wrap(content));
        card->resize(320, card->sizeHint().height());
        card->show();
        card->activateWindow();
        focused->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(focused->hasFocus());
        const QImage shot = card->grab().toImage();
        for (const Control& c : controls) {
            const QRect g(c.widget->mapTo(card.get(), QPoint(0, 0)), c.widget->size());
            // Along the middle row (or, for the slider's handle, down its
            // middle column), the first pixel that is not the card: the outline.
            const bool left = c.edge == Edge::left;
            const QPoint from = left ? QPoint(g.left(), g.center().y()) : QPoint(g.center().x(), g.top());
            const QPoint step = left ? QPoint(1, 0) : QPoint(0, 1);
            const QColor ground = shot.pixelColor(from - 3 * step);
            std::optional<QColor> edge;
            for (QPoint p = from; g.contains(p) && !edge; p += step)
                if (shot.pixelColor(p) != ground) edge = shot.pixelColor(p);
            ASSERT_TRUE(edge.has_value()) << c.what << " " << nameOf(a);
            EXPECT_GE(Theme::contrast(*edge, ground), Theme::boundaryContrast)
                << c.what << " " << describe(*edge, ground, a);
            if (c.predicted) {
                const QColor sum = ThemeStyle::outlineFrom(*c.predicted, ThemeStyle::windowFor(*c.predicted, a));
                EXPECT_NEAR(edge->red(), sum.red(), 3) << c.what << " " << nameOf(a);
            }
        }
    }
}

// Light appearance: a slider's groove stands out from the card by its own
// fill (not only by a thin outline), at 3:1, read from the painted pixels: the
// middle of the groove's run of pixels down a column past the handle. (The
// switch's track: SwitchTracksTellOnFromOffAndFromTheCard.)
TEST_F(ThemeContrastGrab, LightSliderGrooveStandsOutByItsFill) {
    Settings::shared().setText("appearance", "light");
    ASSERT_EQ(Theme::current(), Appearance::light);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setFixedWidth(160);
    slider->setValue(slider->minimum());
    column->addWidget(slider, 0, Qt::AlignLeft);
    std::unique_ptr<PanelSurface> card(PanelSurface::wrap(content));
    card->resize(240, card->sizeHint().height());
    card->show();
    QApplication::processEvents();
    const QImage shot = card->grab().toImage();

    const QRect g(slider->mapTo(card.get(), QPoint(0, 0)), slider->size());
    const int x = g.right() - 8;
    const QColor ground = shot.pixelColor(x, g.top() - 2);
    int first = -1, last = -1;
    for (int y = g.top(); y <= g.bottom(); ++y)
        if (Theme::contrast(shot.pixelColor(x, y), ground) > 1.05) {
            if (first < 0) first = y;
            last = y;
        }
    ASSERT_GE(first, 0) << "no groove";
    const QColor groove = shot.pixelColor(x, (first + last) / 2);
    EXPECT_GE(Theme::contrast(groove, ground), Theme::boundaryContrast)
        << "groove " << describe(groove, ground, Appearance::light);
}

// The kit's switch, read from the screen on a card in both appearances. The
// tracks themselves tell on from off, not only the knob's place: the on track
// (left of its knob) against the off track (right of its knob) at 3:1 (the
// accent on a grey track read 1.02:1 in light, 2.14:1 in dark); the off track
// against the card by its fill at 3:1 (1.74:1 in dark); the on state against
// the card at 3:1; the white knob on either track at 3:1.
TEST_F(ThemeContrastGrab, SwitchTracksTellOnFromOffAndFromTheCard) {
    for (Appearance a : kBoth) {
        SCOPED_TRACE(nameOf(a));
        Settings::shared().setText("appearance", a == Appearance::dark ? "dark" : "light");
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(12, 12, 12, 12);
        auto* toggle = new ToggleSwitch;
        toggle->setFocusPolicy(Qt::NoFocus);
        column->addWidget(toggle, 0, Qt::AlignLeft);
        std::unique_ptr<PanelSurface> card(PanelSurface::wrap(content));
        card->resize(240, card->sizeHint().height());
        card->show();
        QApplication::processEvents();
        const QImage off = card->grab().toImage();
        toggle->setOn(true);
        QApplication::processEvents();
        const QImage on = card->grab().toImage();

        const QRect t(toggle->mapTo(card.get(), QPoint(0, 0)), toggle->size());
        const int y = t.center().y();
        const QColor offTrack = off.pixelColor(t.right() - 5, y);
        const QColor onTrack = on.pixelColor(t.left() + 5, y);
        const QColor ground = off.pixelColor(t.left() - 3, y);
        EXPECT_GE(Theme::contrast(onTrack, offTrack), Theme::boundaryContrast)
            << "on track " << describe(onTrack, offTrack, a);
        EXPECT_GE(Theme::contrast(offTrack, ground), Theme::boundaryContrast)
            << "off track " << describe(offTrack, ground, a);
        const StateContrast::Figures f = StateContrast::measure(on, off, t);
        EXPECT_GE(f.againstSurround, Theme::boundaryContrast) << "on " << f.ground.name().toStdString();
        const QColor offKnob = off.pixelColor(t.left() + 9, y);
        const QColor onKnob = on.pixelColor(t.right() - 9, y);
        EXPECT_GE(Theme::contrast(offKnob, offTrack), Theme::boundaryContrast)
            << "knob " << describe(offKnob, offTrack, a);
        EXPECT_GE(Theme::contrast(onKnob, onTrack), Theme::boundaryContrast) << "knob " << describe(onKnob, onTrack, a);
        layoutcheck::savePicture(card->grab(), layoutcheck::shotDir() + "/switch-on-" + nameOf(a) + ".png");
        toggle->setOn(false);
        QApplication::processEvents();
        layoutcheck::savePicture(card->grab(), layoutcheck::shotDir() + "/switch-off-" + nameOf(a) + ".png");
    }
}

// A page's scroll bars, read from the screen: the thumb against the track
// beside it and against the page next to the bar, in both appearances, at
// rest and under the pointer (where it is thicker).
TEST_F(ThemeContrastGrab, ScrollBarThumbsStandOutFromTheirTrackAndThePage) {
    for (Appearance a : kBoth) {
        Settings::shared().setText("appearance", a == Appearance::dark ? "dark" : "light");
        ThemeBackground host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto* area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setAutoFillBackground(false);
        area->viewport()->setAutoFillBackground(false);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* content = new QWidget;
        content->setFixedSize(900, 900);
        area->setWidget(content);
        column->addWidget(area);
        host.resize(300, 240);
        host.show();
        QApplication::processEvents();
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            const bool vertical = bar->orientation() == Qt::Vertical;
            QStyleOptionSlider o;
            o.initFrom(bar);
            o.subControls = QStyle::SC_All;
            o.orientation = bar->orientation();
            o.minimum = bar->minimum();
            o.maximum = bar->maximum();
            o.sliderPosition = o.sliderValue = bar->value();
            o.pageStep = bar->pageStep();
            const QPoint at = bar->mapTo(&host, QPoint(0, 0));
            const QRect thumb =
                bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar).translated(at);
            const QRect track =
                bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarAddPage, bar).translated(at);
            ASSERT_TRUE(thumb.isValid() && track.isValid());
            // The page beside the bar (its gradient runs top to bottom).
            const QPoint besideTrack = vertical ? QPoint(at.x() - 4, track.center().y()) : QPoint(4, at.y() - 4);
            int thicknessAtRest = 0;
            for (const bool hover : {false, true}) {
                if (hover) {
                    QHoverEvent move(QEvent::HoverMove, QPointF(thumb.center() - at), QPointF(), QPointF());
                    QApplication::sendEvent(bar, &move);
                    QApplication::processEvents();
                }
                const QImage img = host.grab().toImage();
                const QColor thumbPx = img.pixelColor(thumb.center());
                const QColor trackPx = img.pixelColor(track.center());
                const QColor pagePx = img.pixelColor(besideTrack);
                const std::string where =
                    std::string(vertical ? "vertical" : "horizontal") + (hover ? " under the pointer " : " at rest ");
                EXPECT_GE(Theme::contrast(thumbPx, trackPx), Theme::boundaryContrast)
                    << where << describe(thumbPx, trackPx, a);
                EXPECT_GE(Theme::contrast(thumbPx, pagePx), Theme::boundaryContrast)
                    << where << describe(thumbPx, pagePx, a);
                // The thumb's run across the bar.
                int thickness = 0;
                for (int i = 0; i < (vertical ? bar->width() : bar->height()); ++i) {
                    const QPoint p =
                        vertical ? QPoint(at.x() + i, thumb.center().y()) : QPoint(thumb.center().x(), at.y() + i);
                    if (Theme::contrast(img.pixelColor(p), trackPx) >= 2.0) ++thickness;
                }
                if (hover) {
                    EXPECT_GT(thickness, thicknessAtRest) << where;
                } else {
                    thicknessAtRest = thickness;
                }
            }
        }
    }
}

// The accent button's focus mark, read from the screen: along its middle row
// the pixels that change when it takes the keyboard focus differ from what
// they were by 3:1, at least 2 px of them side by side.
TEST_F(ThemeContrastGrab, AccentButtonFocusMarkStandsOut) {
    for (Appearance a : kBoth) {
        Settings::shared().setText("appearance", a == Appearance::dark ? "dark" : "light");
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(12, 12, 12, 12);
        auto* button = new ProminentButton(QStringLiteral("Debug-Bericht senden"));
        auto* other = new QLineEdit;
        column->addWidget(button, 0, Qt::AlignLeft);
        column->addWidget(other);
        std::unique_ptr<PanelSurface> card(PanelSurface::wrap(content));
        card->resize(320, card->sizeHint().height());
        card->show();
        card->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage before = card->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        card->setAttribute(Qt::WA_KeyboardFocusChange);  // as a Tab press leaves it
        QApplication::processEvents();
        ASSERT_TRUE(Theme::showsFocusRing(button));
        const QImage after = card->grab().toImage();
        const QRect g(button->mapTo(card.get(), QPoint(0, 0)), button->size());
        // The left part of the middle row and the top part of the middle
        // column, clear of the text.
        for (const bool across : {true, false}) {
            int run = 0, longest = 0;
            const int n = across ? g.width() / 4 : g.height() / 2;
            for (int i = -4; i < n; ++i) {
                const QPoint p = across ? QPoint(g.left() + i, g.center().y()) : QPoint(g.center().x(), g.top() + i);
                const bool marked =
                    Theme::contrast(after.pixelColor(p), before.pixelColor(p)) >= Theme::boundaryContrast;
                run = marked ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            EXPECT_GE(longest, 2) << nameOf(a) << (across ? " across" : " down");
        }
    }
}

// Every state the kit's controls show, read from the screen in both
// appearances: the state against the same control without it and against
// what surrounds it at 3:1, and text on the state's fill at 4.5:1. A button
// that shows no state (the accent button) has only its text and edge checked.
PanelButton* litKey(const char* title, RoleColor color) {
    auto* key = new PanelButton;
    key->setTitle(title);
    key->setColor(color);
    key->setLevel(1);
    key->setFixedWidth(100);
    return key;
}

void lightKey(QWidget* w, bool on) { static_cast<PanelButton*>(w)->setOn(on); }

TEST_F(ThemeContrastGrab, EveryStateStandsOutFromTheOtherAndItsSurround) {
    struct Case {
        const char* what;
        std::function<QWidget*()> make;
        std::function<void(QWidget*, bool)> show;      // none: the control shows no state
        std::function<QWidget*(QWidget*)> probe = {};  // where to look; none: the control
        bool text = false;                             // text stands on the state's fill
        int depth = 8;
    };
    const Case cases[] = {
        {"switch on", [] { return new ToggleSwitch; },
         [](QWidget* w, bool on) { static_cast<ToggleSwitch*>(w)->setOn(on); }},
        {"chosen segment",
         [] {
             auto* s = new Segments;
             s->setItems({"Eins", "Zwei", "Drei"});
             s->setFixedWidth(240);
             return s;
         },
         [](QWidget* w, bool on) { static_cast<Segments*>(w)->setChosen(on ? 1 : -1); },
         [](QWidget* w) -> QWidget* { return static_cast<Segments*>(w)->button(1); }, true},
        {"chosen row",
         [] { return new RowButton("gearshape", "Setup"); },
         [](QWidget* w, bool on) { static_cast<RowButton*>(w)->setActive(on); },
         {},
         true},
        {"chosen capsule",
         [] { return new Capsule("Deutsch", Capsule::Tone::neutral, QMargins(14, 7, 14, 7)); },
         [](QWidget* w, bool on) {
             static_cast<Capsule*>(w)->setTone(on ? Capsule::Tone::accent : Capsule::Tone::neutral);
         },
         {},
         true},
        {"toggled push button",
         [] {
             auto* b = new QPushButton("Pegel");
             b->setCheckable(true);
             return b;
         },
         [](QWidget* w, bool on) { static_cast<QPushButton*>(w)->setChecked(on); },
         {},
         true},
        {"checked check box",
         [] { return new QCheckBox("An"); },
         [](QWidget* w, bool on) { static_cast<QCheckBox*>(w)->setChecked(on); },
         {},
         false,
         14},
        {"accent button", [] { return new ProminentButton("Debug-Bericht senden"); }, {}, {}, true},
        // Lit panel keys keep their role fills and the white or black title
        // on them; the lit state shows by a mark inside the key's edge.
        {"program key lit", [] { return litKey("CAM 1", RoleColor::red); }, lightKey},
        {"preview key lit", [] { return litKey("CAM 2", RoleColor::green); }, lightKey},
        {"transition key lit", [] { return litKey("MIX", RoleColor::yellow); }, lightKey},
    };
    for (Appearance a : kBoth) {
        Settings::shared().setText("appearance", a == Appearance::dark ? "dark" : "light");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(a)) + " " + c.what);
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(12, 12, 12, 12);
            QWidget* w = c.make();
            w->setFocusPolicy(Qt::NoFocus);
            column->addWidget(w, 0, Qt::AlignLeft);
            std::unique_ptr<PanelSurface> card(PanelSurface::wrap(content));
            card->resize(300, card->sizeHint().height());
            card->show();
            if (c.show) c.show(w, false);
            QApplication::processEvents();
            const QImage plain = card->grab().toImage();
            if (c.show) c.show(w, true);
            QApplication::processEvents();
            const QImage shown = card->grab().toImage();
            QWidget* probe = c.probe ? c.probe(w) : w;
            const QRect r(probe->mapTo(card.get(), QPoint(0, 0)), probe->size());
            const StateContrast::Figures f = StateContrast::measure(shown, plain, r, c.depth);
            if (c.show) {
                EXPECT_GE(f.againstOther, Theme::boundaryContrast);
            }
            EXPECT_GE(f.againstSurround, Theme::boundaryContrast) << "on " << f.ground.name().toStdString();
            if (c.text) {
                EXPECT_GE(f.inkOnFill, Theme::textContrast) << "on " << f.fill.name().toStdString();
            }
        }
    }
}

// The accent as a fill under white text, for every place it could stand.
TEST(ThemeContrast, WhiteReadsOnTheAccentFill) {
    for (Appearance a : kBoth) {
        const QColor fill = Theme::accentFill(a);
        EXPECT_GE(Theme::contrast(Qt::white, fill), Theme::textContrast) << nameOf(a);
        QColor chosen = ButtonLook::chosenFill(a);
        for (const QColor& bg : Theme::surfaces(a))
            EXPECT_GE(Theme::contrast(Qt::white, Theme::over(chosen, bg)), Theme::textContrast)
                << describe(chosen, bg, a);
        // Still the accent's hue.
        EXPECT_EQ(fill.hue(), Theme::accent(a).hue()) << nameOf(a);
    }
}

}  // namespace
