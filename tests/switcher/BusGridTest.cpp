// The program and preview grids of the Master page on the offscreen platform.
// Where the exact command matters the Mixer runs on the recording link; the
// end-to-end cases run it against the simulator on a free loopback port.
// Clicks, preset presses, right clicks, drops (synthetic drag events: a real
// drag returns at once on this platform), drags that end anywhere, the link
// down, every key hidden, the key menu, refresh in place, and what a meter
// answer repaints.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSet>
#include <QTest>
#include <QUuid>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MeterHub.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "multisource/MSEditBuffer.h"
#include "multisource/MSPresetStore.h"
#include "support/MixerFixture.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "support/Verbs.h"
#include "switcher/BusGrid.h"
#include "switcher/SwitcherView.h"
#include "widgets/KeyFace.h"
#include "widgets/LEDMeter.h"
#include "widgets/PanelButton.h"

using testsupport::RecordingLink;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Two fixed, distinct ids, so the key names built from them are the same in every run and can be
// compared as plain text.
const QUuid kA = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
const QUuid kB = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"));

// The fill source is what tells two presets apart in the recorded commands. The second value shows
// how an index travels: "multiSourceWindowEnable#0" with the value 1 is expected on the wire as
// multiSourceWindowEnable with the list 0, 1.
MSPreset preset(const QUuid& id, const QString& name, int fill) {
    MSPreset p;
    p.id = id;
    p.name = name;
    p.values.insert(QStringLiteral("multiSourceFillSource"), {JV(fill)});
    p.values.insert(QStringLiteral("multiSourceWindowEnable#0"), {JV(1)});
    return p;
}

QString pkey(const QUuid& id) { return BusKeyModel::presetKey(id); }

// Records where widgets of one window were painted, in window coordinates.
class PaintRecorder : public QObject {
public:
    // The filter sits on the application and not on the window, so it also sees the paint events
    // of the window's children, which are delivered to the children themselves.
    explicit PaintRecorder(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }
    QList<std::pair<QWidget*, QRect>> painted;

protected:
    // Listens without taking part: each path returns false, so the event goes on and the widget
    // still paints.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->window() != window_) return false;
        // The region is taken apart into its rectangles. Its bounding rectangle would also cover
        // the gap between two separate dirty spots, and a test would then see paint where there
        // was none.
        for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
            painted.append({w, QRect(w->mapTo(window_, r.topLeft()), r.size())});
        return false;
    }

private:
    QWidget* window_;
};

// The Master page on a mixer whose link records what it is handed.
class GridTest : public ::testing::Test {
protected:
    // Settings, language and names are shared by the whole process, so they are put into a known
    // state before the view is built. A busOrder or busHidden left by another test would change
    // the rows, and the menu texts below are compared in German.
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        NameBook::replace({});
        MixerDeps deps;
        // One poll an hour puts polling outside the run time of a test, so the recorded commands
        // come from what the test does.
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 50;  // requests go nowhere; while the link is down the hub is emptied
        mixer = testsupport::mixerOnRecordingLink(link, std::move(deps));
        // The starting point of the tests: program on 2, preview on 4, ten inputs. Neither bus is
        // on 5001, the MultiSource, so no preset key is lit.
        link->deliver(
            {pus("inputList", {JV("1,2,3,4,5,6,7,8,1000,3010")}), pus("pgmIndex", {JV(2)}), pus("pvwIndex", {JV(4)})});
        // Drops whatever the set-up itself has sent. The tests compare the whole list of commands,
        // so it has to start out empty.
        link->sends.clear();
        presets.setPresets(
            {preset(kA, QStringLiteral("Zwei Sprecher"), 2001), preset(kB, QStringLiteral("Vollbild"), 1000)});
        AppStores stores;
        stores.mixer = mixer.get();
        stores.presets = &presets;
        view = std::make_unique<SwitcherView>(stores);
        view->resize(900, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        spin(20);  // the layouts settle
    }
    void TearDown() override {
        // The view goes before the mixer because it was built on a plain pointer to it. The preset
        // store is a member of the fixture and outlives both.
        view.reset();
        mixer.reset();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }

    BusGrid* pgm() const { return view->programGrid(); }
    BusGrid* pvw() const { return view->previewGrid(); }
    QPoint middle(QWidget* w) const { return w->rect().center(); }

    // Sends a synthetic drag-enter and drop of `text` onto a key; true when
    // both were accepted.
    bool dropText(BusGrid* grid, const QString& target, const QString& text) {
        // A key that is not shown has no button and counts as refused, so a false result says
        // something about the drop only when the target exists.
        PanelButton* b = grid->keyButton(target);
        if (!b) return false;
        QMimeData mime;
        mime.setText(text);
        // The enter has to come before the drop, since Qt passes a drop on to the widget that
        // accepted the enter. Both are sent synchronously, so the accepted flags can be read
        // straight afterwards, and the mime data on the stack outlives both events, which hold
        // just a pointer to it.
        QDragEnterEvent enter(middle(b), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &enter);
        QDropEvent drop(QPointF(middle(b)), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }

    // Null when no popup is open or when the open one is not a menu, so callers assert on it
    // before they use it.
    QMenu* openPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    void closePopups() {
        while (QWidget* w = QApplication::activePopupWidget()) w->close();
    }
    // A separator has no text of its own worth comparing, so it becomes a dash. That way one list
    // comparison covers entries, dividers and their order.
    QStringList actionTexts(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return out;
    }

    std::unique_ptr<MixerFace> mixer;
    RecordingLink* link = nullptr;
    MSPresetStore presets;
    std::unique_ptr<SwitcherView> view;
};

// The keys follow the input list as delivered, with the presets after it in store order. In each
// row one key is lit: s2 for program, s4 for preview.
TEST_F(GridTest, RowsFollowTheBusesInTheirColours) {
    const QStringList expected = {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s1000", "s3010", pkey(kA), pkey(kB)};
    EXPECT_EQ(pgm()->shownKeys(), expected);
    EXPECT_EQ(pvw()->shownKeys(), expected);
    for (const QString& k : expected) {
        EXPECT_EQ(pgm()->keyButton(k)->on(), k == "s2") << k.toStdString();
        EXPECT_EQ(pvw()->keyButton(k)->on(), k == "s4") << k.toStdString();
        EXPECT_EQ(pgm()->keyButton(k)->color(), RoleColor::red);
        EXPECT_EQ(pvw()->keyButton(k)->color(), RoleColor::green);
        EXPECT_EQ(pgm()->keyButton(k)->hint(), std::nullopt) << k.toStdString();
    }
    // The hints number the first ten places of the preview row: the first key has 1, the tenth,
    // s3010, has 0, and the preset in eleventh place has none. The program row carries no hints.
    EXPECT_EQ(pvw()->keyButton("s1")->hint(), QStringLiteral("1"));
    EXPECT_EQ(pvw()->keyButton("s3010")->hint(), QStringLiteral("0"));
    EXPECT_EQ(pvw()->keyButton(pkey(kA))->hint(), std::nullopt);
    EXPECT_EQ(pvw()->keyButton("s3")->meter(), 3);
    EXPECT_TRUE(pvw()->keyButton(pkey(kA))->thumb().has_value());
    EXPECT_EQ(pgm()->keyButton("s2")->title(), NameBook::displayName(2));
    EXPECT_DOUBLE_EQ(pgm()->fade(), 0);
}

// The right click comes first, while the list of commands is still empty, so a command it caused
// could not be mistaken for one of the left click.
TEST_F(GridTest, APreviewClickSendsOneOrderedPvwWriteAndARightClickNothing) {
    QTest::mouseClick(pvw()->keyButton("s6"), Qt::RightButton, {}, QPoint(20, 20));
    spin(20);  // nothing may go out
    EXPECT_TRUE(link->sentCmds().isEmpty());
    closePopups();

    QTest::mouseClick(pvw()->keyButton("s6"), Qt::LeftButton, {}, QPoint(20, 20));
    // Checked without waiting: the command must be on the link by the time the click returns.
    // Comparing the whole list also rules out a second command.
    EXPECT_EQ(link->sentCmds(), (QList<Cmd>{Cmd("pvwIndex", "set", {JV(6)})}));
    EXPECT_TRUE(link->latest.isEmpty());  // not live
    // Optimistic: the key lights at once, in place.
    EXPECT_TRUE(pvw()->keyButton("s6")->on());
    // No answer has been delivered since the click, so the old key can only have gone dark because
    // of the click itself.
    EXPECT_FALSE(pvw()->keyButton("s4")->on());

    link->sends.clear();
    QTest::mouseClick(pgm()->keyButton("s1000"), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(link->sentCmds(), (QList<Cmd>{Cmd("pgmIndex", "set", {JV(1000)})}));
}

TEST_F(GridTest, APresetClickPressesThePresetBeforeSelectingMultiSource) {
    QTest::mouseClick(pvw()->keyButton(pkey(kB)), Qt::LeftButton, {}, QPoint(20, 20));
    // Each bus remembers its own preset: the press in the preview row sets the preview id and
    // leaves the program id empty.
    EXPECT_EQ(presets.previewID(), kB);
    EXPECT_EQ(presets.programID(), std::nullopt);
    // Program is not on MultiSource: the layout goes out at once, in key order,
    // then the bus.
    EXPECT_EQ(link->sentCmds(),
              (QList<Cmd>{Cmd("multiSourceFillSource", "set", {JV(1000)}),
                          Cmd("multiSourceWindowEnable", "set", {JV(0), JV(1)}), Cmd("pvwIndex", "set", {JV(5001)})}));
    EXPECT_TRUE(pvw()->keyButton(pkey(kB))->on());
    EXPECT_FALSE(MSEditBuffer::of(*mixer).paused());

    link->sends.clear();
    // The press before moved preview to 5001 but left program on 2. MultiSource is still not on
    // program, so this layout goes out as well, now with the fill 2001 of the other preset, and
    // again ahead of the bus.
    QTest::mouseClick(pgm()->keyButton(pkey(kA)), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(presets.programID(), kA);
    EXPECT_EQ(link->sentCmds(),
              (QList<Cmd>{Cmd("multiSourceFillSource", "set", {JV(2001)}),
                          Cmd("multiSourceWindowEnable", "set", {JV(0), JV(1)}), Cmd("pgmIndex", "set", {JV(5001)})}));
    EXPECT_TRUE(pgm()->keyButton(pkey(kA))->on());

    // MultiSource on program: a preview press only remembers B ("Nächstes").
    link->sends.clear();
    // Puts preview back on 4, so that the next press has a bus change to send. Program stays on
    // 5001 from the press before.
    link->deliver({pus("pvwIndex", {JV(4)})});
    QTest::mouseClick(pvw()->keyButton(pkey(kB)), Qt::LeftButton, {}, QPoint(20, 20));
    // The layout commands name no bus, so sending them now would change the MultiSource that
    // program is showing. The bus command must therefore be the only one.
    EXPECT_EQ(link->sentCmds(), (QList<Cmd>{Cmd("pvwIndex", "set", {JV(5001)})}));
    EXPECT_EQ(pvw()->keyButton(pkey(kB))->hint(), QStringLiteral("Nächstes"));
}

TEST_F(GridTest, DropsOfOneMovableKeyReorderBothRows) {
    // s1000 already stands directly before s3010, so this drop moves nothing. It must still be
    // accepted and write down the complete order, fixed keys and presets included.
    EXPECT_TRUE(dropText(pvw(), "s3010", "bus|s1000"));
    const QString expected =
        QStringLiteral("s1,s2,s3,s4,s5,s6,s7,s8,s1000,s3010,") + pkey(kA) + QStringLiteral(",") + pkey(kB);
    EXPECT_EQ(Settings::shared().text("busOrder"), expected);
    // Both rows read the one stored order, so a drop in either row shows up in the other.
    for (BusGrid* g : {pgm(), pvw()}) EXPECT_LT(g->shownKeys().indexOf("s1000"), g->shownKeys().indexOf("s3010"));
    // From the other row, a preset before s1000.
    EXPECT_TRUE(dropText(pgm(), "s1000", QStringLiteral("bus|") + pkey(kB)));
    // The fixed keys s1 to s8 fill places 0 to 7, so the movable ones begin at 8. The preset has
    // left the end of the row and now stands before the key it was dropped on.
    EXPECT_EQ(pvw()->shownKeys().mid(8, 3), (QStringList{pkey(kB), "s1000", "s3010"}));
    // The order is a matter of the local settings; the switcher is told nothing about it.
    EXPECT_TRUE(link->sentCmds().isEmpty());
}

TEST_F(GridTest, RefusedDropsWriteNothing) {
    // Begins like a valid payload and then runs on for 4 MiB, so code that looked at the start
    // alone would take it for s1000.
    const QString longText = QStringLiteral("bus|s1000") + QString(4 * 1024 * 1024, u'x');
    struct Case {
        const char* name;
        QString target, text;
    };
    const Case cases[] = {
        {"onto a fixed key", "s2", "bus|s3010"}, {"a fixed key dragged", "s3010", "bus|s2"},
        {"foreign text", "s3010", "Hallo Welt"}, {"two keys", "s3010", "bus|s3,s1"},
        {"no such key", "s3010", "bus|s77"},     {"no key at all", "s3010", "bus|"},
        {"megabytes", "s3010", longText},        {"another kind", "s3010", "panelsec|pgm"},
    };
    // The cases share one set of settings and none may write, so the check after each one also
    // shows that no earlier case left an order behind.
    for (const Case& c : cases) {
        EXPECT_FALSE(dropText(pvw(), c.target, c.text)) << c.name;
        // Asks whether the entry exists, because an order stored as empty text would be a write
        // too.
        EXPECT_FALSE(Settings::shared().contains("busOrder")) << c.name;
    }
    // Fixed keys are no drop targets at all.
    EXPECT_FALSE(pvw()->keyButton("s2")->acceptDrops());
    EXPECT_FALSE(pvw()->keyButton("s2")->dragText().has_value());
    EXPECT_TRUE(pvw()->keyButton("s3010")->acceptDrops());
    // Ties the hand-written payloads of these tests to what a real drag of the key would carry.
    EXPECT_EQ(pvw()->keyButton("s3010")->dragText(), QStringLiteral("bus|s3010"));
}

TEST_F(GridTest, ADragThatEndsAnywhereSendsNothing) {
    PanelButton* key = pvw()->keyButton("s3010");
    // A little beyond the distance at which Qt takes a move for a drag, so the press can no longer
    // count as a click.
    const int far = QApplication::startDragDistance() + 3;
    // The first end lies on the key itself, where an ordinary button would take the release for a
    // click. The other two lie well outside it, on opposite sides.
    for (const QPoint end : {QPoint(20, 20), QPoint(2000, 900), QPoint(-30, -30)}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(key->mapToGlobal(QPoint(20, 20))),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(key, &press);
        // In a move no button has changed, so the button is none while the left one is still
        // listed as held. The release below is the reverse: left as the button, none held any
        // more.
        QMouseEvent move(QEvent::MouseMove, QPointF(20 + far, 20), QPointF(key->mapToGlobal(QPoint(20 + far, 20))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(key, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(end), QPointF(key->mapToGlobal(end)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(key, &release);
        // The key must be up again before the next round presses it. If it stayed down, the later
        // rounds would prove nothing, so the test stops here.
        ASSERT_TRUE(waitUntil([&] { return !key->isDown(); }, 1000));
        EXPECT_FALSE(key->isDown());
    }
    EXPECT_TRUE(link->sentCmds().isEmpty());
    // A click on s3010 would have moved the preview light at once. That the light is still on s4
    // shows that the drag was not taken for one, even locally.
    EXPECT_TRUE(pvw()->keyButton("s4")->on());
    EXPECT_FALSE(key->on());
}

TEST_F(GridTest, LinkDownDimsBothGridsAndClicksSendNothing) {
    link->report(LinkState::retrying(QStringLiteral("sw"), QStringLiteral("Verbindung abgelehnt")));
    EXPECT_FALSE(pgm()->isEnabled());
    EXPECT_FALSE(pvw()->isEnabled());
    EXPECT_FALSE(pvw()->keyButton("s5")->isEnabled());
    QTest::mouseClick(pvw()->keyButton("s5"), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(pgm()->keyButton(pkey(kA)), Qt::LeftButton, {}, QPoint(20, 20));
    spin(20);  // nothing may go out
    EXPECT_TRUE(link->sentCmds().isEmpty());
    // A preset press changes the store as well as sending commands, so the empty list of commands
    // alone would not show that the click was ignored.
    EXPECT_EQ(presets.programID(), std::nullopt);
    // The report alone must enable the grids again; no new bus values are delivered here.
    link->report(LinkState::connected(QStringLiteral("sw")));
    EXPECT_TRUE(pvw()->isEnabled());
    EXPECT_TRUE(pvw()->keyButton("s5")->isEnabled());
}

TEST_F(GridTest, TheKeyMenuHidesInBothRowsAndTheRestoreMenuBringsKeysBack) {
    PanelButton* s5 = pvw()->keyButton("s5");
    QContextMenuEvent onKey(QContextMenuEvent::Mouse, QPoint(10, 10), s5->mapToGlobal(QPoint(10, 10)));
    // The menu has to open without blocking. If it ran its own event loop, this call would not
    // return until the menu was closed, and the test could not look at it.
    QApplication::sendEvent(s5, &onKey);
    QMenu* menu = openPopup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTexts(menu), QStringList{"Ausblenden"});
    // Triggering an action runs it but does not close the menu as a real click would, so the
    // popups are closed by hand afterwards.
    menu->actions().first()->trigger();
    closePopups();
    EXPECT_EQ(Settings::shared().text("busHidden"), "s5");
    EXPECT_FALSE(pvw()->shownKeys().contains("s5"));
    EXPECT_FALSE(pgm()->shownKeys().contains("s5"));
    // The hints count the keys shown and not the source numbers: with s5 gone, s6 is in fifth
    // place and takes the 5.
    EXPECT_EQ(pvw()->keyButton("s6")->hint(), QStringLiteral("5"));

    // Nothing hidden in the restore menu before; now the entry, a divider and "Alle einblenden".
    menu = pgm()->openRestoreMenu(pgm()->mapToGlobal(QPoint(1, 1)));
    EXPECT_EQ(actionTexts(menu), (QStringList{"Einblenden: " + NameBook::displayName(5), "—", "Alle einblenden"}));
    menu->actions().first()->trigger();
    closePopups();
    EXPECT_EQ(Settings::shared().text("busHidden"), "");
    EXPECT_TRUE(pgm()->shownKeys().contains("s5"));
    menu = pgm()->openRestoreMenu(pgm()->mapToGlobal(QPoint(1, 1)));
    EXPECT_EQ(actionTexts(menu), QStringList{"Keine ausgeblendeten Tasten"});
    // The entry is there just to say that nothing is hidden, so it must not be selectable.
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    closePopups();
}

TEST_F(GridTest, WithEveryKeyHiddenTheBackgroundStillOpensTheRestoreMenu) {
    QStringList all = pvw()->model().allKeys();
    all.sort();
    Settings::shared().setText("busHidden", all.join(u','));
    // The setting is written directly, not through a menu, so this waits until the grid has picked
    // up the change.
    ASSERT_TRUE(waitUntil([&] { return pvw()->shownKeys().isEmpty(); }, 2000));
    EXPECT_TRUE(pvw()->shownKeys().isEmpty());
    // An empty row has to keep the height of a key, or there would be no background left to click
    // on and no way back to the hidden keys.
    EXPECT_GE(pvw()->height(), int(BusGrid::keyHeight));
    EXPECT_GE(pgm()->height(), int(BusGrid::keyHeight));

    // A right click on the background, as the platform delivers it.
    const QPoint at(pvw()->width() / 2, pvw()->height() / 2);
    // Makes sure that the point lies on the grid itself. A child under it would mean that a real
    // right click there goes to that child first.
    ASSERT_EQ(pvw()->childAt(at), nullptr);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, pvw()->mapToGlobal(at));
    QApplication::sendEvent(pvw(), &click);
    QMenu* menu = openPopup();
    ASSERT_NE(menu, nullptr);
    const QStringList texts = actionTexts(menu);
    // One entry for each hidden key, then the divider and the entry that restores them all: 12
    // keys give 14 actions.
    EXPECT_EQ(texts.size(), all.size() + 2);
    EXPECT_EQ(texts.first(), "Einblenden: " + NameBook::displayName(1));
    EXPECT_EQ(texts.last(), "Alle einblenden");
    menu->actions().last()->trigger();
    closePopups();
    EXPECT_EQ(pvw()->shownKeys().size(), all.size());
}

TEST_F(GridTest, APublishRefreshesKeysInPlace) {
    // Remembers the address of each button. If the grid built its keys anew on a change, the
    // addresses would differ, and a press or drag under way on the old button would be lost.
    QHash<QString, PanelButton*> before;
    for (const QString& k : pvw()->shownKeys()) before.insert(k, pvw()->keyButton(k));
    link->deliver({pus("pgmIndex", {JV(3)}), pus("pvwIndex", {JV(7)})});
    mixer->setName(7, QStringLiteral("Kamera Bühne"));
    // The same ids with a new fill source, 2002 instead of 2001: the content of the preset changes
    // but its key name does not, so its button has to stay.
    presets.setPresets(
        {preset(kA, QStringLiteral("Zwei Sprecher"), 2002), preset(kB, QStringLiteral("Vollbild"), 1000)});
    for (const QString& k : pvw()->shownKeys()) EXPECT_EQ(pvw()->keyButton(k), before.value(k)) << k.toStdString();
    EXPECT_TRUE(pgm()->keyButton("s3")->on());
    EXPECT_TRUE(pvw()->keyButton("s7")->on());
    EXPECT_EQ(pvw()->keyButton("s7")->title(), QStringLiteral("Kamera Bühne"));

    // The AUTO light cross-fades both rows.
    pgm()->setFade(0.3);
    // With program on 3, preview on 7 and a fade of 0.3, the program row shows s3 at 1 - 0.3 = 0.7
    // and s7 at 0.3. For as long as the fade lasts, s7 counts as lit in a row whose bus is not on
    // it.
    EXPECT_DOUBLE_EQ(pgm()->keyButton("s3")->level(), 0.7);
    EXPECT_TRUE(pgm()->keyButton("s7")->on());
    EXPECT_DOUBLE_EQ(pgm()->keyButton("s7")->level(), 0.3);

    // A new input appears at the end; an input that goes away loses its key.
    link->deliver({pus("inputList", {JV("1,2,3,4,5,6,7,8,3010,20")})});
    // The new input 20 comes after 3010, where the list has it, and not in numeric order. It still
    // stands before the presets, which stay behind the inputs.
    EXPECT_EQ(pvw()->shownKeys().mid(8), (QStringList{"s3010", "s20", pkey(kA), pkey(kB)}));
    EXPECT_EQ(pvw()->keyButton("s1000"), nullptr);
}

TEST_F(GridTest, AMeterAnswerRepaintsOnlyTheMeterColumns) {
    spin(50);  // the paints of the set-up are done
    // Collects the meter areas of both rows in window coordinates, the same ones the recorder
    // uses. Keys without a meter return null and add nothing.
    QRegion columns;
    for (BusGrid* g : {pgm(), pvw()})
        for (const QString& k : g->shownKeys())
            if (LEDMeterBars* m = g->keyButton(k)->meterWidget())
                columns += QRect(m->mapTo(view->window(), QPoint(0, 0)), m->size());
    ASSERT_FALSE(columns.isEmpty());
    PaintRecorder recorder(view->window());
    QList<JV> levels;
    // A flat list with five numbers to a source, the source number first.
    for (int source : {1, 2, 3, 4, 1000}) levels << JV(source) << JV(-12) << JV(0) << JV(-14) << JV(0);
    mixer->meters().update(levels);
    ASSERT_TRUE(waitUntil([&] { return !recorder.painted.isEmpty(); }, 2000));
    spin(50);  // nothing more may be painted: every paint of the answer is in
    QSet<QWidget*> meters;
    for (const auto& [w, r] : recorder.painted) {
        // Takes the allowed area away from the painted one; anything left over was painted outside
        // the meter columns.
        EXPECT_TRUE((QRegion(r) - columns).isEmpty()) << w->metaObject()->className() << " painted " << r.x() << ","
                                                      << r.y() << " " << r.width() << "x" << r.height();
        if (qobject_cast<LEDMeterBars*>(w)) meters.insert(w);
    }
    // A set, because a meter may paint more than once for one answer: 5 sources in 2 rows make 10
    // different widgets.
    EXPECT_EQ(meters.size(), 10);  // five sources, both rows

    // The link goes down: the hub empties and every column goes dark.
    link->report(LinkState::off());
    EXPECT_TRUE(waitUntil([&] { return mixer->meters().levels().isEmpty(); }, 2000));
    for (const QString& k : pvw()->shownKeys())
        if (LEDMeterBars* m = pvw()->keyButton(k)->meterWidget()) {
            EXPECT_EQ(m->litSegments(), 0);
        }
}

TEST_F(GridTest, AProgramChangeRepaintsOnlyTheTwoKeysItChangesAndTheirGlow) {
    spin(50);  // the paints of the set-up are done
    PanelButton* was = pgm()->keyButton("s2");
    PanelButton* now = pgm()->keyButton("s5");
    // The pointers and the starting lights are asserted first, since a missing key or a program
    // already on 5 would leave nothing to compare.
    ASSERT_TRUE(was && now && was->on() && !now->on());
    // Each key with its glow, which reaches beyond it (what the glow covers
    // of a neighbour is painted again too).
    QRegion allowed;
    for (PanelButton* k : {was, now})
        allowed += QRect(k->mapTo(view->window(), QPoint(0, 0)), k->size()).marginsAdded(KeyFace::glowMargins());
    PaintRecorder recorder(view->window());
    // The change arrives as a push from the switcher and not by a click, so no pressed state of a
    // button adds repaints of its own.
    link->deliver({pus("pgmIndex", {JV(5)})});
    ASSERT_TRUE(waitUntil(
        [&] {
            // Waits for both keys, as their paints may come one after the other. Stopping at the
            // first would end the wait before the second had been recorded.
            bool w = false, n = false;
            for (const auto& [x, r] : recorder.painted) {
                w |= x == was;
                n |= x == now;
            }
            return w && n;
        },
        2000));
    spin(50);  // nothing more may be painted
    EXPECT_TRUE(now->on());
    EXPECT_FALSE(was->on());
    for (const auto& [w, r] : recorder.painted) {
        EXPECT_TRUE((QRegion(r) - allowed).isEmpty()) << w->metaObject()->className() << " painted " << r.x() << ","
                                                      << r.y() << " " << r.width() << "x" << r.height();
    }
}

// --- Against the simulator --------------------------------------------------------

class GridOnSimulator : public testsupport::MixerFixture {};

TEST_F(GridOnSimulator, PicksReachTheSimulatorAndPushesLightTheKeys) {
    L10n::set(Lang::de);
    MixerTiming timing;
    // Shortens the waits between the stages of the first synchronisation, so the test does not sit
    // through the usual ones.
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    MixerFace& m = makeMixer(timing);
    MSPresetStore store;
    AppStores stores;
    stores.mixer = &m;
    stores.presets = &store;
    // Declared after the store, so it is destroyed before the store it points to.
    SwitcherView view(stores);
    view.resize(900, 600);
    view.show();
    // Before any connection the grids are disabled, just as they are when a link is lost.
    EXPECT_FALSE(view.previewGrid()->isEnabled());
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    EXPECT_TRUE(view.previewGrid()->isEnabled());
    // A second connection of its own. It sees what the simulator announces, which the view cannot
    // prove because its keys light before any answer.
    auto client = connectClient();

    QTest::mouseClick(view.previewGrid()->keyButton("s4"), Qt::LeftButton, {}, QPoint(20, 20));
    const std::optional<Cmd> pushed = client->waitFor(QStringLiteral("pvwIndex"), QStringLiteral("pus"));
    ASSERT_TRUE(pushed.has_value());
    EXPECT_EQ(pushed->value, QList<JV>{JV(4)});

    // The way back: another client changes program, so the key in the view can only light through
    // the simulator's push.
    client->send("pgmIndex", "set", {JV(3)});
    EXPECT_TRUE(waitUntil([&] { return view.programGrid()->keyButton("s3")->on(); }, 5000));
    EXPECT_FALSE(view.programGrid()->keyButton("s1")->on());
    EXPECT_TRUE(view.previewGrid()->keyButton("s4")->on());

    // Ends the link from the far side; the view has to notice the loss by itself and disable the
    // grids.
    sim->stop();
    EXPECT_TRUE(waitUntil([&] { return !view.programGrid()->isEnabled(); }, 5000));
}

}  // namespace
