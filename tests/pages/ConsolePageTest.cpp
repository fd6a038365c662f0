// The protocol console on the offscreen screen: on a recording link for the
// exact commands and the send rules, and against the simulator for a command
// that goes out and comes back into the log.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/LogBook.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "pages/ConsoleModel.h"
#include "pages/ConsolePage.h"
#include "pages/LogListView.h"
#include "support/LayoutCheck.h"
#include "support/MixerFixture.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "widgets/Theme.h"
#include "widgets/ThemeStyle.h"

using testsupport::RecordingLink;
using testsupport::waitUntil;

namespace {

class ConsoleOnRecording : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        MixerDeps deps;
        deps.simulatorPort = 0;
        deps.startSimulator = [](quint16) -> quint16 { return 45678; };
        deps.stopSimulator = [] {};
        mixer = testsupport::mixerOnRecordingLink<MixerFace>(link, std::move(deps), false);
        page = std::make_unique<ConsolePage>(mixer.get(), &mixer->log());
        page->resize(900, 400);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void TearDown() override {
        page.reset();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    void goOnline() {
        link->report(LinkState::connected(QStringLiteral("sw")));
        link->sends.clear();
    }
    QList<Cmd> sent() const { return link->sentCmds(); }
    int scrollValue() const { return page->list()->verticalScrollBar()->value(); }

    RecordingLink* link = nullptr;
    std::unique_ptr<MixerFace> mixer;
    std::unique_ptr<ConsolePage> page;
};

}  // namespace

TEST_F(ConsoleOnRecording, SendNeedsTheLinkAndANonBlankId) {
    page->idField()->setText("pgmIndex");
    EXPECT_FALSE(page->sendButton()->isEnabled());  // offline
    goOnline();
    EXPECT_TRUE(page->sendButton()->isEnabled());
    page->idField()->setText(" \t ");
    EXPECT_FALSE(page->sendButton()->isEnabled());
    // The rest of the page works offline.
    EXPECT_TRUE(page->pauseToggle()->isEnabled());
    EXPECT_TRUE(page->clearButton()->isEnabled());
}

TEST_F(ConsoleOnRecording, SendsTheTrimmedIdWithTheChosenTypeAndTheValuesAsTyped) {
    goOnline();
    page->idField()->setText("  keyOnAir\t");
    page->typePicker()->setCurrentIndex(1);
    page->valuesField()->setText(" 1, true, \"Luma\" ");
    page->sendButton()->click();
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent()[0], Cmd("keyOnAir", "set", {JV(1.0), JV(true), JV("Luma")}));
    EXPECT_EQ(mixer->log().lines().back().text(), "set keyOnAir [1, true, \"Luma\"]");
    // The fields keep their text: the same command goes out again.
    page->sendButton()->click();
    EXPECT_EQ(sent().size(), 2);
}

TEST_F(ConsoleOnRecording, ReturnSendsNothingControlReturnSends) {
    goOnline();
    page->idField()->setText("pgmIndex");
    page->idField()->setFocus();
    QTest::keyClick(page->idField(), Qt::Key_Return);
    QTest::keyClick(page->valuesField(), Qt::Key_Return);
    EXPECT_TRUE(sent().isEmpty());
    QTest::keyClick(page->valuesField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent()[0], Cmd("pgmIndex", "get"));
}

TEST_F(ConsoleOnRecording, BadValuesShowTheProblemAndSendNothing) {
    goOnline();
    page->idField()->setText("pgmIndex");
    for (const char* bad : {"abc", "1e400", "1 2"}) {
        page->valuesField()->setText(bad);
        page->sendButton()->click();
        EXPECT_FALSE(page->problemLine()->isHidden()) << bad;
        EXPECT_EQ(page->valuesField()->text(), bad);
    }
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(page->problemLine()->textFormat(), Qt::PlainText);
    page->valuesField()->setText("  ");
    page->sendButton()->click();
    EXPECT_TRUE(page->problemLine()->isHidden());
    ASSERT_EQ(sent().size(), 1);
    EXPECT_TRUE(sent()[0].value.isEmpty());
}

TEST_F(ConsoleOnRecording, ScrollsToNewLinesUnlessPausedAndNeverOnOpening) {
    LogBook& log = mixer->log();
    for (int i = 0; i < 100; ++i) log.add("•", QString::number(i));
    // A page opened over a full log stays at the top.
    ConsolePage second(mixer.get(), &log);
    second.resize(900, 300);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    EXPECT_EQ(second.list()->verticalScrollBar()->value(), 0);

    QScrollBar* bar = page->list()->verticalScrollBar();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    page->list()->scrollToTop();
    page->pauseToggle()->click();
    EXPECT_TRUE(log.paused());
    const int rows = page->model()->rowCount();
    log.add("←", "x");
    log.add("!", "bad");
    EXPECT_EQ(page->model()->rowCount(), rows + 1);
    EXPECT_EQ(page->model()->index(rows).data().toString(), "bad");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    page->pauseToggle()->click();
    log.add("•", "on");
    // Shown at the end of the turn, or at the paint pace right after the last change.
    EXPECT_TRUE(waitUntil([&] { return !page->list()->held(); }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 0);
}

TEST_F(ConsoleOnRecording, AFloodIsPaintedAtItsPaceAndEndsOnTheLastLine) {
    LogBook& log = mixer->log();
    QScrollBar* bar = page->list()->verticalScrollBar();
    page->setPaintPace(60);
    // Lines on separate turns of the event loop, faster than the pace.
    bool held = false;
    for (int i = 0; i < 40; ++i) {
        log.add("←", QString::number(i));
        QCoreApplication::processEvents();
        held |= page->list()->held();
        // The rows are there at once, whatever the painting does.
        EXPECT_EQ(page->model()->rowCount(), i + 1);
    }
    EXPECT_TRUE(held);
    // The held painting resumes by itself, on the newest line.
    EXPECT_TRUE(waitUntil([&] { return !page->list()->held(); }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 0);
    const QModelIndex last = page->model()->index(page->model()->rowCount() - 1);
    EXPECT_TRUE(page->list()->viewport()->rect().intersects(page->list()->visualRect(last)));
    // A line after a quiet spell is followed without waiting for a pace.
    testsupport::spin(100);  // a quiet spell: the time is the point
    log.add("!", "late");
    EXPECT_FALSE(page->list()->held());
}

// The list moves the rows it painted and paints only what came in (and the
// scroll bar only where its handle changed): after a flood, with a trim and a
// selection on the way, the window shows exactly what a fresh paint shows.
TEST_F(ConsoleOnRecording, AfterAFloodTheWindowShowsWhatAFreshPaintShows) {
    LogBook& log = mixer->log();
    QScrollBar* bar = page->list()->verticalScrollBar();
    page->setPaintPace(20);
    auto onScreen = [&] {
        return page->screen()->grabWindow(page->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto fresh = [&] { return page->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    auto flood = [&](int turns, const std::function<void(int)>& also) {
        for (int turn = 0; turn < turns; ++turn) {
            for (int k = 0; k < 3; ++k)
                log.add(turn % 5 == 0 ? "!" : "←",
                        QStringLiteral("audioMeter [1, %1, -18.5] %2").arg(turn).arg(QString(turn % 7 * 12, u'x')));
            also(turn);
            testsupport::spin(5);  // lines come a few milliseconds apart, as from a switcher
        }
        EXPECT_TRUE(waitUntil([&] { return !page->list()->held(); }, 2000));
        waitUntil([&] { return onScreen() == fresh(); }, 1000);  // the paint that follows the pace
    };
    // From 90 to 210 lines: the scroll bar's handle shortens on the way.
    for (int i = 0; i < 90; ++i) log.add("←", QString::number(i));
    flood(40, [](int) {});
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(onScreen(), fresh());
    // Past the trim, a row selected on the way.
    for (int i = 0; i < 380; ++i) log.add("←", QString::number(i));
    flood(40, [&](int turn) {
        if (turn == 12) QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, QPoint(40, 30));
    });
    EXPECT_LT(log.lines().size(), 600);  // trimmed on the way
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(page->list()->selectionModel()->selectedRows().size(), 1);
    const QImage shown = onScreen();
    EXPECT_EQ(shown, fresh());
    // Scrolled up by hand, the same.
    bar->setValue(bar->value() - 7);
    waitUntil([&] { return onScreen() == fresh(); }, 1000);  // the paint that follows the scroll
    EXPECT_EQ(onScreen(), fresh());
    EXPECT_NE(onScreen(), shown);
    // Rows that come into an emptied list, where nothing scrolls.
    log.clear();
    for (int turn = 0; turn < 3; ++turn) {
        log.add("→", QStringLiteral("get pgmIndex %1").arg(turn));
        testsupport::spin(5);  // lines come a few milliseconds apart
    }
    ASSERT_TRUE(waitUntil([&] { return !page->list()->held(); }, 2000));
    waitUntil([&] { return onScreen() == fresh(); }, 1000);  // the paint that follows the pace
    EXPECT_EQ(onScreen(), fresh());
}

// The sent arrow (blue) is drawn about as tall as the text's capitals, not as
// the font's 7 × 3 px glyph: its ink, read from the screen, at least 10 wide
// and 7 tall.
TEST_F(ConsoleOnRecording, DirectionArrowsStandAsTallAsTheText) {
    Theme::install();
    Settings::shared().setText("appearance", "light");
    mixer->log().add("→", QStringLiteral("get pgmIndex"));
    ASSERT_TRUE(waitUntil([&] { return page->list()->model()->rowCount() == 1; }));
    const QModelIndex first = page->list()->model()->index(0, 0);
    ASSERT_TRUE(waitUntil([&] { return !page->list()->visualRect(first).isEmpty(); }));  // laid out
    const QRect row = page->list()->visualRect(first);
    const QImage shot = page->list()->viewport()->grab(row).toImage();
    const QColor blue = Theme::role(RoleColor::blue, Appearance::light);
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Clearly blue: the arrow, nothing else on the row is.
            if (c.blue() - c.red() > 60 && std::abs(c.hue() - blue.hue()) < 20) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, 0) << "no arrow";
    EXPECT_GE(right - left + 1, 10);
    EXPECT_GE(bottom - top + 1, 7);
    Settings::shared().clear();
}

// The list scrolls row by row and takes clicks and keys as a list view does
// (the figures are those of a list view of the same size and rows).
TEST_F(ConsoleOnRecording, RowsScrollClicksAndKeysAsInAListView) {
    LogBook& log = mixer->log();
    for (int i = 0; i < 281; ++i) log.add("←", QString::number(i));
    ASSERT_TRUE(waitUntil([&] { return !page->list()->held(); }, 2000));
    QCoreApplication::processEvents();
    LogListView* list = page->list();
    QScrollBar* bar = list->verticalScrollBar();
    auto row = [&](int r) { return page->model()->index(r); };
    auto selected = [&] {
        QList<int> rows;
        for (const QModelIndex& i : list->selectionModel()->selectedRows()) rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // A row is the fixed font's line and a pixel: the figures below are in
    // rows, so they hold whatever that font measures.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(ConsolePage::fontPt);
    const int h = QFontMetrics(mono).height() + 1;
    // A list 870 wide with room for 17 whole rows and most of an 18th (the
    // page's command row differs a little by platform).
    auto listSize = [&](int width, int height) {
        page->resize(width + 30, page->height() + height - list->viewport()->height());
        QCoreApplication::processEvents();
    };
    listSize(870, 18 * h - 1);
    ASSERT_EQ(list->viewport()->size(), QSize(870, 18 * h - 1));
    ASSERT_EQ(list->rowHeight(), h);
    list->scrollToBottom();
    // 17 whole rows fit: the last row is the lowest of them.
    EXPECT_EQ(bar->pageStep(), 17);
    EXPECT_EQ(bar->maximum(), 264);
    EXPECT_EQ(bar->value(), 264);
    EXPECT_EQ(list->visualRect(row(264)), QRect(0, 0, 870, h));
    EXPECT_EQ(list->visualRect(row(280)), QRect(0, 16 * h, 870, h));
    auto inRow = [&](int r) { return r * h + h / 2; };  // the middle of the r-th row shown
    EXPECT_EQ(list->indexAt(QPoint(20, inRow(5))).row(), 269);
    EXPECT_FALSE(list->indexAt(QPoint(20, 17 * h + h / 2)).isValid());

    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(50, inRow(2)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(50, inRow(6)));
    EXPECT_EQ(selected(), (QList<int>{266, 267, 268, 269, 270}));
    EXPECT_EQ(list->currentIndex().row(), 270);
    QApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "266\n267\n268\n269\n270");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(50, inRow(3)));
    ASSERT_EQ(list->currentIndex().row(), 267);
    QTest::keyClick(list, Qt::Key_PageUp);
    EXPECT_EQ(selected(), QList<int>{251});
    EXPECT_EQ(bar->value(), 264);  // keys move the current row, not the view
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_EQ(list->currentIndex().row(), 267);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(selected(), QList<int>{0});
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(selected(), QList<int>{280});
    QTest::keyClick(list, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{279, 280}));
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected().size(), 281);

    bar->setValue(132);
    EXPECT_EQ(list->visualRect(row(132)).top(), 0);
    EXPECT_EQ(list->indexAt(QPoint(20, inRow(5))).row(), 137);
    // Narrower, with room for 14 whole rows and part of a 15th.
    listSize(470, 14 * h + h / 2);
    ASSERT_EQ(list->viewport()->size(), QSize(470, 14 * h + h / 2));
    EXPECT_EQ(bar->pageStep(), 14);
    EXPECT_EQ(bar->maximum(), 281 - 14);
    EXPECT_EQ(bar->value(), 132);

    // Rows that all fit: nothing to scroll.
    log.clear();
    for (int i = 0; i < 5; ++i) log.add("←", QString::number(i));
    ASSERT_TRUE(waitUntil([&] { return !page->list()->held(); }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(list->visualRect(row(4)), QRect(0, 4 * h, 470, h));
}

TEST_F(ConsoleOnRecording, AScreenReaderReadsTheRowsAndTheSelection) {
    LogBook& log = mixer->log();
    log.add("•", "first line");
    log.add("•", "second line");
    page->show();
    QApplication::processEvents();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 2);
    const QModelIndex second = page->model()->index(1);
    QAccessibleInterface* row = list->child(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->parent(), list);
    EXPECT_EQ(list->indexOfChild(row), 1);
    EXPECT_EQ(row->text(QAccessible::Name), second.data(Qt::DisplayRole).toString());
    EXPECT_TRUE(row->text(QAccessible::Name).contains("second line"));
    const QPoint middle = page->list()->viewport()->mapToGlobal(page->list()->visualRect(second).center());
    EXPECT_EQ(row->rect().center(), middle);
    EXPECT_EQ(list->childAt(middle.x(), middle.y()), row);
    EXPECT_FALSE(row->state().selected);
    page->list()->selectionModel()->select(second, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(row->state().selected);
    // Rows trimmed or cleared: the items are numbered anew.
    page->clearButton()->click();
    EXPECT_EQ(list->childCount(), 0);
    EXPECT_EQ(list->child(0), nullptr);
    log.add("•", "third line");
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_TRUE(list->child(0)->text(QAccessible::Name).contains("third line"));
}

TEST_F(ConsoleOnRecording, ClearEmptiesAndTheNextIdContinues) {
    LogBook& log = mixer->log();
    log.add("•", "a");
    const int next = log.next();
    page->clearButton()->click();
    EXPECT_EQ(page->model()->rowCount(), 0);
    log.add("•", "b");
    ASSERT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(page->model()->index(0).data(LogListModel::IdRole).toInt(), next + 1);
}

TEST_F(ConsoleOnRecording, TogglesFollowTheLog) {
    page->metersToggle()->click();
    EXPECT_TRUE(mixer->log().showMeters());
    mixer->log().setShowMeters(false);
    EXPECT_FALSE(page->metersToggle()->isChecked());
    mixer->log().setPaused(true);
    EXPECT_TRUE(page->pauseToggle()->isChecked());
}

// On and off, a toggle shows two faces that differ by 3:1 at least (its
// fill, read from the painted pixels beside the text), in both appearances,
// and its text reads on either.
TEST_F(ConsoleOnRecording, TogglesLookDifferentOnAndOff) {
    Theme::install();
    for (const char* appearance : {"dark", "light"}) {
        SCOPED_TRACE(appearance);
        Settings::shared().setText("appearance", appearance);
        QApplication::processEvents();
        for (QPushButton* toggle : {page->metersToggle(), page->pauseToggle()}) {
            SCOPED_TRACE(toggle->text().toStdString());
            auto face = [&](bool on) {
                toggle->setChecked(on);
                QApplication::processEvents();
                const QImage shot = toggle->grab().toImage();
                // Beside the text, half way down: the face's own fill.
                return shot.pixelColor(5, shot.height() / 2);
            };
            const QColor off = face(false), on = face(true);
            EXPECT_GE(Theme::contrast(on, off), 3.0) << on.name().toStdString() << " / " << off.name().toStdString();
            const Appearance a = Theme::appearanceOf(toggle);
            EXPECT_GE(Theme::contrast(ThemeStyle::toggleOnText(a), on), Theme::textContrast);
            toggle->setChecked(false);
        }
    }
    Settings::shared().remove("appearance");
}

TEST_F(ConsoleOnRecording, ASecretSetLeavesOnlyTheMaskInTheList) {
    goOnline();
    page->idField()->setText("liveStreamOutputKey");
    page->typePicker()->setCurrentIndex(1);
    page->valuesField()->setText("0, \"topsecret\"");
    page->sendButton()->click();
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent()[0].value.value(1), JV("topsecret"));
    for (int r = 0; r < page->model()->rowCount(); ++r)
        EXPECT_FALSE(page->model()->index(r).data().toString().contains("topsecret"));
}

// --- Against the simulator ----------------------------------------------------------

class ConsoleOnSimulator : public testsupport::MixerFixture {};

TEST_F(ConsoleOnSimulator, AGetGoesOutAndTheAnswerComesIntoTheList) {
    L10n::set(Lang::de);
    MixerTiming timing;
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    MixerFace& m = makeMixer(timing);
    ConsolePage page(&m, &m.log());
    page.resize(900, 400);
    page.show();
    page.idField()->setText("pgmIndex");
    EXPECT_FALSE(page.sendButton()->isEnabled());
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    ASSERT_TRUE(page.sendButton()->isEnabled());
    const int before = m.log().next();
    page.sendButton()->click();
    EXPECT_TRUE(waitUntil([&] {
        for (const LogLine& l : m.log().lines())
            if (l.id > before && l.dir == LogBook::received && l.text().startsWith("pgmIndex")) return true;
        return false;
    }));
    L10n::set(Lang::en);
}

// The console with live traffic and "Pegel" on, checked for cut text,
// overlaps and controls outside its card at the room the smallest window
// gives a page (four languages) and wide (German, Chinese), in both
// appearances, and rendered for a look by eye:
// <build>/screenshots/console-<width>-<appearance>-<lang>.png.
TEST_F(ConsoleOnSimulator, FitsTheSmallestWindowInFourLanguagesAndBothAppearances) {
    Theme::install();
    MixerTiming timing;
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    MixerFace& m = makeMixer(timing);
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    m.log().setShowMeters(true);
    m.sendRaw(Cmd("noSuchCommand", "get"));
    m.sendRaw(Cmd("pgmIndex", "get"));
    testsupport::spin(400);
    for (const QSize size : {layoutcheck::pageArea(), QSize(1400, 600)}) {
        layoutcheck::Shot shot;
        shot.name = QStringLiteral("console-%1").arg(size.width());
        shot.size = size;
        if (size != layoutcheck::pageArea()) shot.langs = {Lang::de, Lang::zh};
        shot.make = [&] {
            auto* page = new ConsolePage(&m, &m.log());
            page->valuesField()->setText("abc");
            page->idField()->setText("pgmIndex");
            page->sendButton()->click();
            return page;
        };
        shot.arrange = [&](QWidget*) {
            m.sendRaw(Cmd("pvwIndex", "get"));
            testsupport::spin(200);  // its answer in the list, for the picture
        };
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << shot.name.toStdString();
    }
    Settings::shared().clear();
    L10n::set(Lang::en);
}
