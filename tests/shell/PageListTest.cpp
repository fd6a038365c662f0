// The fifteen pages and the sidebar that lists them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "shell/PageList.h"
#include "shell/PageRegistry.h"
#include "support/StateContrast.h"
#include "support/TestSupport.h"
#include "widgets/Buttons.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {

TEST(Pane, FifteenCasesInListOrder) {
    const QStringList expected = {
        "Master",        "Show",      "Szenen bauen", "MultiSource & Farben", "Übergänge",       "Ebenen",
        "Keyer",         "DSK",       "Audio",        "PTZ-Kameras",          "Medien & Makros", "Aufnahme & Stream",
        "Ein-/Ausgänge", "Protokoll", "Setup"};
    const auto& all = PaneInfo::allCases();
    ASSERT_EQ(all.size(), 15);
    EXPECT_EQ(all.first(), Pane::panel);
    EXPECT_EQ(all.last(), Pane::setup);
    QStringList raw;
    for (Pane p : all) raw << PaneInfo::rawValue(p);
    EXPECT_EQ(raw, expected);
    // Every page has a symbol we can draw.
    for (Pane p : all) EXPECT_TRUE(Symbols::has(PaneInfo::icon(p))) << PaneInfo::icon(p).toStdString();
    EXPECT_EQ(PaneInfo::icon(Pane::setup), "gearshape");
    EXPECT_EQ(PaneInfo::icon(Pane::console), "terminal");
}

TEST(Pane, MadeFromRawValueOnlyByExactMatch) {
    struct Case {
        const char* raw;
        std::optional<Pane> pane;
    };
    const Case cases[] = {
        {"Protokoll", Pane::console}, {"Ein-/Ausgänge", Pane::io},
        {"Setup", Pane::setup},       {"Übergänge", Pane::transition},
        {"protokoll", std::nullopt},  {"Setup ", std::nullopt},
        {"", std::nullopt},           {"Uebergänge", std::nullopt},
        {"console", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PaneInfo::fromRaw(QString::fromUtf8(c.raw)), c.pane) << c.raw;
    for (Pane p : PaneInfo::allCases()) EXPECT_EQ(PaneInfo::fromRaw(PaneInfo::rawValue(p)), p);
}

class PageListWidget : public ::testing::Test {
protected:
    void SetUp() override {
        qRegisterMetaType<std::optional<Pane>>();
        Settings::shared().clear();
        L10n::set(Lang::de);
    }
    void TearDown() override {
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    static QPoint rowCentre(PageList& list, int row) {
        return list.list()->visualItemRect(list.list()->item(row)).center();
    }
};

TEST_F(PageListWidget, ListsEveryPageButSetupWithTranslatedTitles) {
    for (Lang lang : {Lang::de, Lang::en, Lang::zh}) {
        L10n::set(lang);
        PageList list;
        ASSERT_EQ(list.list()->count(), 14);
        const QList<Pane> listed = PaneInfo::listed();
        for (int i = 0; i < 14; ++i) {
            EXPECT_EQ(list.list()->item(i)->data(PageList::paneRole).toInt(), int(listed[i]));
            EXPECT_EQ(list.list()->item(i)->text(), L10n::tr(PaneInfo::rawValue(listed[i])));
        }
        EXPECT_EQ(list.setupButton()->text(), L10n::tr("Setup"));
    }
    L10n::set(Lang::en);
    PageList list;
    EXPECT_EQ(list.list()->item(13)->text(), "Protocol");
}

TEST_F(PageListWidget, ChoosingRowsAndSetup) {
    PageList list;
    list.resize(PageList::sidebarWidth, 600);
    list.show();
    QSignalSpy chosen(&list, &PageList::sectionChosen);

    // Master is chosen at start.
    EXPECT_EQ(list.section(), Pane::panel);
    EXPECT_EQ(list.list()->currentRow(), 0);

    QTest::mouseClick(list.list()->viewport(), Qt::LeftButton, {}, rowCentre(list, 13));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<std::optional<Pane>>(), Pane::console);
    EXPECT_EQ(list.section(), Pane::console);

    // The Setup button: highlighted, and no row selected.
    QTest::mouseClick(list.setupButton(), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.at(1).at(0).value<std::optional<Pane>>(), Pane::setup);
    EXPECT_TRUE(list.setupButton()->isActive());
    EXPECT_TRUE(list.list()->selectedItems().isEmpty());
    // Choosing Setup again changes nothing.
    QTest::mouseClick(list.setupButton(), Qt::LeftButton);
    EXPECT_EQ(chosen.size(), 2);

    // A row again: the Setup button lets go of its highlight.
    QTest::mouseClick(list.list()->viewport(), Qt::LeftButton, {}, rowCentre(list, 2));
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen.at(2).at(0).value<std::optional<Pane>>(), Pane::scenes);
    EXPECT_FALSE(list.setupButton()->isActive());

    // A cleared selection chooses none (the Master page is shown).
    list.list()->clearSelection();
    ASSERT_EQ(chosen.size(), 4);
    EXPECT_EQ(chosen.at(3).at(0).value<std::optional<Pane>>(), std::nullopt);
}

TEST_F(PageListWidget, SetSectionReflectsWithoutEmitting) {
    PageList list;
    QSignalSpy chosen(&list, &PageList::sectionChosen);
    list.setSection(Pane::io);
    EXPECT_EQ(list.list()->selectedItems().size(), 1);
    EXPECT_EQ(list.list()->selectedItems().first()->text(), L10n::tr("Ein-/Ausgänge"));
    list.setSection(Pane::setup);
    EXPECT_TRUE(list.list()->selectedItems().isEmpty());
    EXPECT_TRUE(list.setupButton()->isActive());
    list.setSection(std::nullopt);
    EXPECT_TRUE(list.list()->selectedItems().isEmpty());
    EXPECT_FALSE(list.setupButton()->isActive());
    EXPECT_EQ(chosen.size(), 0);
}

// The current page's row reads as chosen whether or not the list has the
// focus: at start-up, after a click, and with the focus elsewhere; in both
// appearances. Read from the pixels: the fill beside the title is the
// accent, and an unchosen row's is not.
TEST_F(PageListWidget, TheCurrentRowAlwaysShowsTheChosenLook) {
    for (Appearance a : {Appearance::dark, Appearance::light}) {
        QWidget window;
        window.setPalette(Theme::palette(a));
        auto* column = new QVBoxLayout(&window);
        auto* elsewhere = new QLineEdit(&window);
        auto* list = new PageList(&window);
        list->setFixedSize(PageList::sidebarWidth, 520);
        column->addWidget(elsewhere);
        column->addWidget(list);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // The fill colour near the trailing end of a row, clear of title and symbol.
        auto fillOf = [&](int row) {
            const QRect r = list->list()->visualItemRect(list->list()->item(row));
            const QImage shot = list->list()->viewport()->grab().toImage();
            return QColor(shot.pixel(r.right() - 14, r.center().y()));
        };
        const QColor accent = ButtonLook::chosenFill(a);
        auto chosenLook = [&](const QColor& c) {
            return std::abs(c.red() - accent.red()) < 30 && std::abs(c.green() - accent.green()) < 30 &&
                   std::abs(c.blue() - accent.blue()) < 30;
        };
        const char* look = a == Appearance::dark ? "dark" : "light";

        // At start-up, the list never focused.
        list->setSection(Pane::compose);
        ASSERT_FALSE(list->list()->hasFocus());
        EXPECT_TRUE(chosenLook(fillOf(3))) << look << " at start: " << fillOf(3).name().toStdString();
        EXPECT_FALSE(chosenLook(fillOf(5))) << look;

        // Chosen by a click (the list takes the focus), then the focus goes elsewhere.
        QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, rowCentre(*list, 6));
        ASSERT_EQ(list->section(), Pane::key);
        const QColor focused = fillOf(6);
        EXPECT_TRUE(chosenLook(focused)) << look << " focused: " << focused.name().toStdString();
        elsewhere->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !list->list()->hasFocus(); }));
        EXPECT_EQ(fillOf(6), focused) << look << ": the row looks different without the focus";
        EXPECT_FALSE(chosenLook(fillOf(3))) << look;
    }
}

}  // namespace

namespace {

// In a short window the sidebar's scroller shows; its thumb, read from the
// screen, stands out at 3:1 from the sidebar beside it in both appearances
// (it was grey at 47 %, about 1.6:1 in light).
TEST_F(PageListWidget, TheScrollerThumbStandsOutInBothAppearances) {
    Theme::install();
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText("appearance", QString::fromLatin1(appearance));
        ThemeBackground window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* list = new PageList(&window);
        column->addWidget(list);
        window.resize(PageList::sidebarWidth, 220);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QScrollBar* bar = list->list()->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible()) << appearance;
        const QImage shot = window.grab().toImage();
        const QPoint at = bar->mapTo(&window, QPoint(0, 0));
        // The thumb sits at the top; the track below it shows the sidebar.
        const QColor thumb = shot.pixelColor(at.x() + bar->width() / 2, at.y() + 12);
        const QColor track = shot.pixelColor(at.x() + bar->width() / 2, at.y() + bar->height() - 6);
        EXPECT_GE(Theme::contrast(thumb, track), Theme::boundaryContrast)
            << appearance << ": " << thumb.name().toStdString() << " on " << track.name().toStdString();
    }
}

}  // namespace

namespace {

// The chosen page, read from the screen on the sidebar as the window shows
// it: its row against the same row unchosen and against the sidebar at 3:1
// (in dark by the fill's light edge), its white title at 4.5:1.
TEST_F(PageListWidget, TheChosenPageStandsOutAndItsTitleReads) {
    Theme::install();
    for (const char* appearance : {"dark", "light"}) {
        SCOPED_TRACE(appearance);
        Settings::shared().setText("appearance", QString::fromLatin1(appearance));
        ThemeBackground window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* list = new PageList(&window);
        column->addWidget(list);
        window.resize(PageList::sidebarWidth, 520);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        list->setSection(std::nullopt);
        QApplication::processEvents();
        const QImage plain = window.grab().toImage();
        list->setSection(Pane::compose);
        QApplication::processEvents();
        const QImage shown = window.grab().toImage();
        const QRect item = list->list()->visualItemRect(list->list()->item(3));
        const QRect row =
            item.adjusted(8, 1, -8, -1).translated(list->list()->viewport()->mapTo(&window, QPoint(0, 0)));
        const StateContrast::Figures f = StateContrast::measure(shown, plain, row);
        EXPECT_GE(f.againstOther, Theme::boundaryContrast);
        EXPECT_GE(f.againstSurround, Theme::boundaryContrast) << "on " << f.ground.name().toStdString();
        EXPECT_GE(f.inkOnFill, Theme::textContrast) << "on " << f.fill.name().toStdString();
    }
}

}  // namespace
