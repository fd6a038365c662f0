// Readability of the theme in both appearances: every text colour at 4.5:1
// over what it stands on, large text and control boundaries at 3:1. The pairs
// come from the theme itself, so a later colour change cannot slip below.

#include <gtest/gtest.h>

#include <QApplication>

#include "show/ScenePaint.h"
#include "show/ShowScene.h"
#include "widgets/Theme.h"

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

}  // namespace
