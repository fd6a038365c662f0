// The output and keyer sections and the keyer header on a Mixer whose link
// records what it is handed: routing an output, the menus refreshed in place
// (items, selection and an open popup kept), the wheel over a menu, the keyer
// cells from the counts, ON AIR and TIE, and the on-air tags while the link
// is down.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/NameBook.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "switcher/OutputKeyerBlocks.h"
#include "widgets/Capsule.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"

using testsupport::RecordingMixer;

namespace {

class OutputKeyerBlocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        NameBook::replace({});
        L10n::set(Lang::de);
    }
    void TearDown() override { L10n::set(Lang::en); }
    void click(QWidget* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }
    void outputs() {
        rig.push("outSourceList", {JV(20001), JV(21001), JV(20001)});
        rig.push("outSourceRange", {JV(21001), JV(1), JV(2), JV(3)});
        rig.push("outSource", {JV(21001), JV(1)});
        rig.forget();
    }
    // A change of the list is shown with the next frame.
    static void settle(const OutputGrid& row) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !row.reshapePending(); }, 2000));
        QApplication::processEvents();  // new cells are shown by a queued call
    }
    static int rowOf(const SourcePicker* p, qint64 source) {
        const auto& entries = p->pickerModel().entries;
        for (int i = 0; i < entries.size(); ++i)
            if (p->pickerModel().numberAt(i) == source) return i;
        return -1;
    }

    RecordingMixer rig;
};

TEST_F(OutputKeyerBlocksTest, EmptyTextUntilOutputsThenOneCellPerOutput) {
    OutputGrid row(*rig.mixer);
    row.resize(600, 200);
    row.show();
    EXPECT_TRUE(row.emptyText()->isVisible());
    EXPECT_EQ(row.emptyText()->text(), "Der Mischer hat noch keine Ausgänge gemeldet.");
    outputs();
    settle(row);
    EXPECT_FALSE(row.emptyText()->isVisible());
    ASSERT_EQ(row.outputs(), (QList<int>{20001, 21001}));
    EXPECT_EQ(row.cell(20001)->nameLabel()->text(), NameBook::displayName(20001));
    EXPECT_EQ(row.cell(21001)->nameLabel()->text(), NameBook::displayName(21001));
    // Leading edge: the first cell starts at the left, not centred.
    EXPECT_EQ(row.cell(20001)->x(), 0);
    EXPECT_LT(row.cell(20001)->x(), row.cell(21001)->x());

    OutputCellView* kept = row.cell(21001);
    rig.push("outSourceList", {JV(21001)});
    settle(row);
    EXPECT_EQ(row.outputs(), QList<int>{21001});
    EXPECT_EQ(row.cell(21001), kept);  // the remaining cell is the same widget
    rig.push("outSourceList", {});
    settle(row);
    EXPECT_TRUE(row.emptyText()->isVisible());
}

TEST_F(OutputKeyerBlocksTest, ChoosingASourceRoutesTheOutputNotLive) {
    OutputGrid row(*rig.mixer);
    row.show();
    outputs();
    settle(row);
    SourcePicker* p = row.cell(21001)->picker();
    const int two = rowOf(p, 2);
    ASSERT_GE(two, 0);
    emit p->activated(two);  // what a choice in the popup sends
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].id, "outSource");
    EXPECT_EQ(rig.sent()[0].value, (QList<JV>{JV(21001), JV(2)}));
    EXPECT_TRUE(rig.live().isEmpty());

    // A refresh moving the selection sends nothing.
    rig.forget();
    rig.push("outSource", {JV(21001), JV(3)});
    EXPECT_EQ(p->currentIndex(), rowOf(p, 3));
    EXPECT_TRUE(rig.sent().isEmpty());
}

TEST_F(OutputKeyerBlocksTest, APushKeepsTheItemsSelectionAndOpenPopup) {
    OutputGrid row(*rig.mixer);
    row.resize(600, 200);
    row.show();
    outputs();
    settle(row);
    SourcePicker* p = row.cell(21001)->picker();
    // The menu's items are neither removed nor made again.
    QSignalSpy reset(p->model(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(p->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(p->model(), &QAbstractItemModel::rowsInserted);
    const int selected = p->currentIndex();
    p->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->view()->isVisible(); }, 2000));

    // The same range again, another output's source, an unrelated value.
    rig.push("outSourceRange", {JV(21001), JV(1), JV(2), JV(3)});
    rig.push("outSource", {JV(20001), JV(4)});
    rig.push("pgmIndex", {JV(2)});
    EXPECT_TRUE(p->view()->isVisible());
    EXPECT_EQ(reset.size() + removed.size() + inserted.size(), 0);
    EXPECT_EQ(p->currentIndex(), selected);
    EXPECT_EQ(p->count(), 3);

    // A changed range rebuilds that menu only.
    rig.push("outSourceRange", {JV(21001), JV(1), JV(2), JV(3), JV(4)});
    EXPECT_EQ(p->count(), 4);
    EXPECT_EQ(p->currentIndex(), rowOf(p, 1));
    p->hidePopup();
    EXPECT_TRUE(rig.sent().isEmpty());
}

TEST_F(OutputKeyerBlocksTest, TheWheelOverAnOutputMenuScrollsThePage) {
    QScrollArea page;
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    auto* row = new OutputGrid(*rig.mixer);
    col->addWidget(row);
    col->addSpacing(2000);
    page.setWidget(content);
    page.setWidgetResizable(true);
    page.resize(500, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    outputs();
    settle(*row);
    QApplication::processEvents();
    SourcePicker* p = row->cell(21001)->picker();
    const int before = p->currentIndex();
    ASSERT_FALSE(p->hasFocus());
    const QPointF at = p->rect().center();
    ASSERT_GT(page.verticalScrollBar()->maximum(), 0);
    // As the window system delivers it: spontaneous, so an ignored wheel
    // travels up to the scrolling parent (sendEvent would drop the mark).
    QWheelEvent wheel(at, p->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(p, &wheel);
    EXPECT_EQ(p->currentIndex(), before);
    EXPECT_TRUE(rig.sent().isEmpty());
    EXPECT_GT(page.verticalScrollBar()->value(), 0);
}

// A list that keeps changing between sets it named before: the cells of
// outputs that stay are the same widgets, those that go are hidden and shown
// again when they come back, and no cell is made after the first time each
// output was shown; a change while a cell was hidden shows when it is back.
TEST_F(OutputKeyerBlocksTest, AListFlippingBetweenKnownSetsMakesNoCells) {
    OutputGrid row(*rig.mixer);
    row.resize(900, 400);
    row.show();
    outputs();
    settle(row);
    QWidget* grid = row.cell(20001)->parentWidget();
    // Cells made from here on, whatever keeps them.
    int made = 0;
    struct ChildCount : QObject {
        int* n;
        explicit ChildCount(int* count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(e)->child()->isWidgetType()) ++*n;
            return false;
        }
    } counter(&made);
    grid->installEventFilter(&counter);

    const QList<JV> five{JV(21001), JV(21002), JV(20001), JV(20002), JV(22001)};
    QList<JV> many{JV(21001)};  // 21001 in both
    for (int i = 1; i <= 20; ++i) many.append(JV(1000 + i));
    OutputCellView* both = row.cell(21001);
    for (int flip = 0; flip < 60; ++flip) {
        rig.push("outSourceList", flip % 2 ? five : many);
        settle(row);
        ASSERT_EQ(row.outputs().size(), flip % 2 ? 5 : 21);
        EXPECT_EQ(row.cell(21001), both);
        int shown = 0;
        for (OutputCellView* c : row.findChildren<OutputCellView*>()) shown += c->isVisible();
        EXPECT_EQ(shown, row.outputs().size());
    }
    // The 20 others and three of the five (20001 and 21001 had cells) were
    // made once, with the first two flips.
    EXPECT_EQ(made, 23);
    EXPECT_EQ(row.findChildren<OutputCellView*>().size(), 25);

    // Output 1005 changes its source while hidden: shown again, it says so.
    rig.push("outSourceRange", {JV(1005), JV(1), JV(2), JV(3)});
    rig.push("outSource", {JV(1005), JV(3)});
    rig.push("outSourceList", many);
    settle(row);
    EXPECT_EQ(row.cell(1005)->picker()->currentIndex(), rowOf(row.cell(1005)->picker(), 3));
    EXPECT_EQ(row.cell(1005)->nameLabel()->text(), NameBook::displayName(1005));
}

// Lists of outputs never shown before, one after the other (as switchers
// on one address, or one naming new outputs): the cells the grid holds stay
// within what it shows plus as many kept hidden; cells taken for other
// outputs show those, each with its own name, source and menu, and a choice
// routes the output the cell shows now.
TEST_F(OutputKeyerBlocksTest, CellsTakenForOtherOutputsShowAndRouteThoseOutputs) {
    OutputGrid row(*rig.mixer);
    row.resize(900, 400);
    row.show();
    const int n = MixerFace::maxSourceList;
    for (int set = 0; set < 5; ++set) {
        QList<JV> list;
        for (int i = 0; i < n; ++i) {
            const int o = 1000 * (set + 1) + i;
            list.append(JV(o));
            if (i % 8 == 0) {
                rig.push("outSourceRange", {JV(o), JV(1), JV(2), JV(3), JV(4 + set)});
                rig.push("outSource", {JV(o), JV(4 + set)});
            }
        }
        rig.push("outSourceList", list);
        settle(row);
        ASSERT_EQ(row.outputs().size(), n);
        EXPECT_LE(row.findChildren<OutputCellView*>().size(), 2 * n) << set;
        for (int i = 0; i < n; i += 8) {
            const int o = 1000 * (set + 1) + i;
            OutputCellView* c = row.cell(o);
            EXPECT_EQ(c->output(), o);
            EXPECT_EQ(c->nameLabel()->text(), NameBook::displayName(o));
            EXPECT_EQ(c->picker()->currentIndex(), rowOf(c->picker(), 4 + set)) << o;
        }
    }
    // The last lists' cells were taken from the first ones.
    EXPECT_GT(row.cellCounts().retargeted, 0);
    // A change of an output shown before reaches no cell showing another.
    OutputCellView* c = row.cell(5000);
    rig.push("outSource", {JV(1000), JV(2)});
    EXPECT_EQ(c->picker()->currentIndex(), rowOf(c->picker(), 8));
    rig.forget();
    emit c->picker()->activated(rowOf(c->picker(), 2));
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].value, (QList<JV>{JV(5000), JV(2)}));
}

// Changes of the list between two frames are placed once, as the last one
// says.
TEST_F(OutputKeyerBlocksTest, ListChangesWithinOneFrameArePlacedOnce) {
    OutputGrid row(*rig.mixer);
    row.resize(900, 400);
    row.show();
    outputs();
    settle(row);
    QTest::qWait(OutputGrid::frameMs + 5);
    const int before = row.reshapes();
    QList<JV> list;
    for (int i = 1; i <= 30; ++i) {
        list.append(JV(100 + i));
        rig.push("outSourceList", list);
    }
    EXPECT_TRUE(row.reshapePending());
    settle(row);
    EXPECT_EQ(row.reshapes(), before + 1);
    EXPECT_EQ(row.outputs().size(), 30);
    EXPECT_EQ(row.outputs().last(), 130);
}

TEST_F(OutputKeyerBlocksTest, KeyerCellsFollowTheCountsInPlace) {
    KeyerBlock block(*rig.mixer);
    block.resize(800, 300);
    block.show();
    EXPECT_EQ(block.ids(), (QStringList{"k0", "k1", "k2", "k3", "d0", "d1"}));
    rig.push("keyType", {JV(2), JV("Chroma")});
    EXPECT_EQ(block.cell("k2")->titleLabel()->text(), "KEY 3");
    EXPECT_EQ(block.cell("k2")->subLabel()->text(), "Chroma");
    EXPECT_EQ(block.cell("k2")->subLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(block.cell("d1")->titleLabel()->text(), "DSK 2");
    EXPECT_TRUE(block.cell("d1")->subLabel()->text().isEmpty());

    KeyCell* d0 = block.cell("d0");
    rig.push("keyCount", {JV(0)});
    EXPECT_EQ(block.ids(), (QStringList{"d0", "d1"}));
    EXPECT_EQ(block.cell("d0"), d0);
    rig.push("dskCount", {JV(4)});
    EXPECT_EQ(block.ids(), (QStringList{"d0", "d1", "d2", "d3"}));
}

TEST_F(OutputKeyerBlocksTest, OnAirAndTieToggleThroughTheMixer) {
    KeyerBlock block(*rig.mixer);
    block.show();
    const struct {
        const char* cell;
        bool air;          // the ON AIR key, else TIE
        QList<JV> before;  // the switcher's value at the cell's index
        const char* id;
        QList<JV> sent;
    } cases[] = {
        {"d1", true, {}, "dskOnAir", {JV(1), JV(1)}},
        {"d1", true, {JV(1), JV(true)}, "dskOnAir", {JV(1), JV(0)}},
        {"k0", false, {}, "keyEnable", {JV(0), JV(1)}},
        {"k3", true, {JV(3), JV("on")}, "keyOnAir", {JV(3), JV(0)}},
        {"d0", false, {JV(0), JV(0)}, "dskEnable", {JV(0), JV(1)}},
    };
    for (const auto& c : cases) {
        if (!c.before.isEmpty()) rig.push(QString::fromLatin1(c.id), c.before);
        KeyCell* cell = block.cell(QString::fromLatin1(c.cell));
        PanelButton* key = c.air ? cell->airKey() : cell->tieKey();
        EXPECT_EQ(key->on(), !c.before.isEmpty() && c.before.last().asBool()) << c.cell;
        rig.forget();
        click(key);
        ASSERT_EQ(rig.sent().size(), 1) << c.cell;
        EXPECT_EQ(rig.sent()[0].id, c.id) << c.cell;
        EXPECT_EQ(rig.sent()[0].value, c.sent) << c.cell;
        EXPECT_EQ(key->on(), c.sent.last().asBool()) << c.cell;  // shows at once
    }
    EXPECT_EQ(block.cell("k0")->airKey()->color(), RoleColor::red);
    EXPECT_EQ(block.cell("k0")->tieKey()->color(), RoleColor::yellow);
}

TEST_F(OutputKeyerBlocksTest, SummaryTagsKeepTheLastStateWhileTheLinkIsDown) {
    KeyerSummary summary(*rig.mixer);
    summary.show();
    EXPECT_TRUE(summary.tags().isEmpty());
    rig.push("dskOnAir", {JV(0), JV(true)});
    rig.push("keyOnAir", {JV(1), JV(1)});
    EXPECT_EQ(summary.tags(), (QStringList{"KEY 2", "DSK 1"}));
    ASSERT_EQ(summary.tagWidgets().size(), 2);
    EXPECT_EQ(summary.tagWidgets()[0]->text(), "KEY 2");
    EXPECT_EQ(summary.tagWidgets()[0]->tone(), Capsule::Tone::alert);
    rig.push("keyOnAir", {JV(1), JV(0)});
    EXPECT_EQ(summary.tags(), QStringList{"DSK 1"});
    rig.push("keyOnAir", {JV(1), JV(1)});
    EXPECT_EQ(summary.tags(), (QStringList{"KEY 2", "DSK 1"}));

    rig.link->report(LinkState::retrying(QStringLiteral("sw"), QStringLiteral("weg")));
    QApplication::processEvents();
    EXPECT_EQ(summary.tags(), (QStringList{"KEY 2", "DSK 1"}));
    EXPECT_TRUE(summary.tagWidgets()[1]->isVisible());
}

}  // namespace
