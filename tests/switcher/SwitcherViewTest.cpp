// The Master page on the offscreen platform: the sections in the stored
// arrangement, re-laid on every write of the three settings, the macro section
// coming and going with the switcher's macros, the link-down rule, the page's
// keys (space, return, digits; never auto-repeated, never a focused text
// input's, never an open menu's), section drops through the frames' drop
// targets, the PTZ header and the stacking at 650 px. Where the exact command
// matters the Mixer runs on the recording link.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <vector>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/NameBook.h"
#include "ptz/PTZStore.h"
#include "support/LayoutCheck.h"
#include "support/RecordingMixer.h"
#include "support/RecordingTransport.h"
#include "support/TestSupport.h"
#include "switcher/AutoLight.h"
#include "switcher/BusGrid.h"
#include "switcher/BusKeyModel.h"
#include "switcher/OutputKeyerBlocks.h"
#include "switcher/PTZQuickBlock.h"
#include "switcher/PanelDrag.h"
#include "switcher/PanelFlow.h"
#include "switcher/Sections.h"
#include "switcher/SwitcherView.h"
#include "switcher/TransitionSection.h"
#include "widgets/KeyGuard.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"

using testsupport::RecordingMixer;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

const QStringList kAllButMacro{"pgm", "pvw", "trans", "rec", "stream", "out", "key", "ptz", "return"};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        ptz = std::make_unique<PTZStore>(std::make_unique<RecordingTransport>());
        rig.push("inputList", {JV("3,1,2")});
        rig.push("pgmIndex", {JV(1)});
        rig.push("pvwIndex", {JV(2)});
        rig.forget();
    }
    void TearDown() override {
        view.reset();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    void show(int width = 1400, int height = 900) {
        AppStores stores;
        stores.mixer = rig.mixer.get();
        stores.ptz = ptz.get();
        view = std::make_unique<SwitcherView>(stores);
        view->resize(width, height);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        spin(10);  // the layouts settle
    }
    QString layout() const { return Settings::shared().text("panelLayout"); }
    QList<Cmd> sentIds(const QString& id) const {
        QList<Cmd> out;
        for (const Cmd& c : rig.sent())
            if (c.id == id) out.append(c);
        return out;
    }
    // A synthetic drop of the panel drag of `dragged` on `target` at `at`.
    bool drop(const QString& dragged, const QString& target, QPointF at) {
        view->drag()->begin(dragged);
        PanelSection* s = view->section(target);
        QMimeData mime;
        mime.setText(QStringLiteral("panelsec|") + dragged);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s, &enter);
        QDropEvent dropEv(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s, &dropEv);
        return dropEv.isAccepted();
    }

    RecordingMixer rig;
    std::unique_ptr<PTZStore> ptz;
    std::unique_ptr<SwitcherView> view;
};

TEST_F(ViewTest, DefaultArrangementWithoutMacrosAndTheMacroSectionInItsPlace) {
    show();
    EXPECT_EQ(view->shownIds(), kAllButMacro);
    EXPECT_TRUE(layout().isEmpty());  // nothing written
    // The first row: pgm above pvw (weight 3.2) beside trans.
    const QRect pgm = view->section("pgm")->geometry(), pvw = view->section("pvw")->geometry(),
                trans = view->section("trans")->geometry();
    EXPECT_EQ(pgm.left(), pvw.left());
    EXPECT_EQ(pvw.top(), pgm.bottom() + 1 + SwitcherView::flowSpacing);
    EXPECT_EQ(trans.top(), pgm.top());
    EXPECT_GT(pgm.width(), 2.5 * trans.width());
    EXPECT_EQ(view->section("pgm")->weight(), 3.2);

    // Macros arrive: the section comes back in its stored place (after ptz).
    Settings::shared().setText("panelLayout", "macro|pgm,pvw;trans");
    EXPECT_EQ(view->shownIds().first(), "pgm");
    rig.push("macroInfos", {JV(0), JV("Intro"), JV("")});
    ASSERT_EQ(rig.mixer->macros().size(), 1);
    EXPECT_EQ(view->shownIds().first(), "macro");
    EXPECT_TRUE(view->section("macro")->isVisible());
}

TEST_F(ViewTest, EveryWriteOfTheThreeSettingsRelays) {
    show();
    Settings::shared().setText("panelLayout", "x|y");
    EXPECT_EQ(view->shownIds(), kAllButMacro);  // ten rows in the known order
    EXPECT_EQ(view->flow()->keys()[1].row, 1);
    Settings::shared().setText("panelCollapsed", "trans,b");
    EXPECT_TRUE(view->section("trans")->collapsed());
    EXPECT_FALSE(view->section("trans")->content()->isVisible());
    Settings::shared().setText("panelWeights", "out:0.8,key:nan,rec:1e999,stream:-1");
    EXPECT_EQ(view->section("out")->weight(), 0.8);
    for (const char* id : {"key", "rec", "stream"}) EXPECT_EQ(view->section(id)->weight(), 1.0) << id;
    // The width menu marks none for 0.8, the option for a listed weight.
    QMenu* menu = view->section("out")->makeWidthMenu();
    int checked = 0;
    for (QAction* a : menu->actions()) checked += a->isChecked();
    EXPECT_EQ(checked, 0);
    delete menu;
    // The header buttons work through the model.
    QTest::mouseClick(view->section("trans")->collapseButton(), Qt::LeftButton);
    EXPECT_EQ(Settings::shared().text("panelCollapsed"), "b");
    EXPECT_FALSE(view->section("trans")->collapsed());
}

// A collapse moves the sections below it over a short ease: at the start of
// the animation they stand where they stood, at its end in their new frames;
// resizing the page meanwhile only moves where they are heading.
TEST_F(ViewTest, ACollapseMovesTheSectionsBelowOverItsAnimation) {
    show();
    PanelSection* key = view->section("key");
    const int before = key->y();
    QTest::mouseClick(view->section("out")->collapseButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(view->flow()->animating());
    EXPECT_EQ(key->y(), before);
    ASSERT_TRUE(waitUntil([&] { return !view->flow()->animating(); }, 3000));
    const int collapsed = key->y();
    EXPECT_LT(collapsed, before);
    // Expanding again (with the page narrower meanwhile) returns it.
    QTest::mouseClick(view->section("out")->collapseButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view->resize(1300, 900);
    ASSERT_TRUE(waitUntil([&] { return !view->flow()->animating(); }, 3000));
    spin(10);  // the layouts settle
    const int index = int(view->flow()->widgets().indexOf(key));
    const QRectF frame = view->flow()->frames(view->flow()->geometry().width()).frames.at(index);
    EXPECT_EQ(key->y(), int(std::lround(frame.top())));
    EXPECT_EQ(key->width(), view->section("out")->width());
}

TEST_F(ViewTest, SectionDropsRewriteTheLayout) {
    show();
    PanelSection* pgm = view->section("pgm");
    const QSizeF size = pgm->size();
    EXPECT_TRUE(drop("trans", "pgm", QPointF(size.width() * 0.75, size.height() / 2)));
    EXPECT_EQ(layout(), "pgm,pvw;trans|rec;stream|out|key|ptz|macro|return");
    EXPECT_FALSE(view->drag()->dragging());
    EXPECT_TRUE(drop("trans", "pgm", QPointF(size.width() * 0.25, size.height() / 2)));
    EXPECT_EQ(layout(), "trans;pgm,pvw|rec;stream|out|key|ptz|macro|return");
    // A section on itself, and a plain text drop without a panel drag: nothing.
    EXPECT_FALSE(drop("pgm", "pgm", QPointF(10, 10)));
    view->drag()->end();
    QMimeData mime;
    mime.setText("panelsec|rec");
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->section("out"), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(layout(), "trans;pgm,pvw|rec;stream|out|key|ptz|macro|return");
    // The end zone opens with a drag and takes it as a new last row.
    view->drag()->begin("trans");
    EXPECT_EQ(view->endZone()->height(), 60);
    QDragEnterEvent endEnter(QPoint(20, 30), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->endZone(), &endEnter);
    EXPECT_TRUE(view->endZone()->targeted());
    QDropEvent endDrop(QPointF(20, 30), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->endZone(), &endDrop);
    EXPECT_EQ(layout(), "pgm,pvw|rec;stream|out|key|ptz|macro|return|trans");
    EXPECT_EQ(view->endZone()->height(), 0);
    // Reset empties all three.
    Settings::shared().setText("panelWeights", "rec:1.5");
    view->layoutModel().resetLayout();
    EXPECT_TRUE(layout().isEmpty());
    EXPECT_TRUE(Settings::shared().text("panelWeights").isEmpty());
}

TEST_F(ViewTest, DraggedSectionDimsAndTheCapsuleShowsOutsideTheFrame) {
    show();
    view->drag()->begin("rec");
    EXPECT_NE(view->section("rec")->graphicsEffect(), nullptr);
    view->drag()->updated("pgm", DropZone::Above);
    const QRectF cap = view->capsule()->capsuleRect();
    const QRect frame(view->section("pgm")->mapTo(view->contentWidget(), QPoint()), view->section("pgm")->size());
    EXPECT_EQ(cap.height(), 6);
    EXPECT_DOUBLE_EQ(cap.center().y(), frame.top() - DropCapsule::offset);
    EXPECT_GE(cap.top(), 0);  // inside the page's content, so it is painted
    view->drag()->end();
    EXPECT_EQ(view->section("rec")->graphicsEffect(), nullptr);
    EXPECT_TRUE(view->capsule()->capsuleRect().isEmpty());
}

TEST_F(ViewTest, SpaceCutsReturnAutosDigitsFollowInputs) {
    show();
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_EQ(sentIds("cutTransition").size(), 1);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(sentIds("autoTransition").size(), 1);
    EXPECT_TRUE(view->light()->lit());
    QTest::keyClick(view.get(), Qt::Key_1);
    const QList<Cmd> pvw = sentIds("pvwIndex");
    ASSERT_EQ(pvw.size(), 1);
    EXPECT_EQ(pvw[0].value, QList<JV>{JV(3)});
    // Only three inputs: "4" does nothing.
    QTest::keyClick(view.get(), Qt::Key_4);
    EXPECT_EQ(sentIds("pvwIndex").size(), 1);
}

TEST_F(ViewTest, AHeldKeyActsOnce) {
    show();
    // The first press, then the platform's repeats of the held key.
    for (bool repeat : {false, true, true, true})
        qt_sendShortcutOverrideEvent(view.get(), 0, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
    EXPECT_EQ(sentIds("cutTransition").size(), 1);
    for (bool repeat : {false, true, true})
        qt_sendShortcutOverrideEvent(view.get(), 0, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"), repeat);
    EXPECT_EQ(sentIds("pvwIndex").size(), 1);
}

namespace {

// A key event as the window system delivers it, with its own timestamp: a
// press goes through the window's shortcuts first, a release to the window.
void pressKey(QWidget* w, Qt::Key key, quint64 ms, bool repeat) {
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QKeySequence(key).toString();
    if (qt_sendShortcutOverrideEvent(w, ulong(ms), key, Qt::NoModifier, text, repeat)) return;
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text, repeat);
    e.setTimestamp(ms);
    QApplication::sendEvent(w, &e);
}
void releaseKey(QWidget* w, Qt::Key key, quint64 ms, bool repeat) {
    QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
    e.setTimestamp(ms);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(ViewTest, AHeldKeyActsOnceInEitherRepeatFormAndEveryRealPressActs) {
    show();
    struct Step {
        bool press;
        quint64 ms;
        bool repeat;
    };
    struct Form {
        const char* name;
        std::vector<Step> steps;  // relative to the form's start
        int acting;
    };
    const std::vector<Form> forms{
        {"flagged repeats",
         {{true, 0, false},
          {false, 500, true},
          {true, 500, true},
          {false, 533, true},
          {true, 533, true},
          {false, 600, false}},
         1},
        {"release/press pairs without the flag",
         {{true, 0, false},
          {false, 500, false},
          {true, 500, false},
          {false, 533, false},
          {true, 534, false},
          {false, 600, false}},
         1},
        {"press, release, press", {{true, 0, false}, {false, 90, false}, {true, 170, false}, {false, 250, false}}, 2},
    };
    const std::vector<std::pair<Qt::Key, QString>> keys{
        {Qt::Key_Space, "cutTransition"}, {Qt::Key_Return, "autoTransition"}, {Qt::Key_2, "pvwIndex"}};
    quint64 start = 100000;
    for (const auto& [key, id] : keys)
        for (const Form& f : forms) {
            rig.forget();
            for (const Step& s : f.steps) {
                if (s.press)
                    pressKey(view.get(), key, start + s.ms, s.repeat);
                else
                    releaseKey(view.get(), key, start + s.ms, s.repeat);
            }
            EXPECT_EQ(sentIds(id).size(), f.acting) << id.toStdString() << ": " << f.name;
            start += 10000;
        }
}

TEST_F(ViewTest, EveryDigitSelectsTheKeyItsHintNames) {
    rig.push("inputList", {JV("1,2,3,4,5,6,7,8,1000,3010")});
    show();
    // The operator moved 3010 before 1000 and hid input 5.
    Settings::shared().setText("busOrder", "s3010,s1000");
    Settings::shared().setText("busHidden", "s5");
    BusGrid* grid = view->previewGrid();
    ASSERT_EQ(grid->shownKeys(), (QStringList{"s1", "s2", "s3", "s4", "s6", "s7", "s8", "s3010", "s1000"}));
    QStringList hinted;
    for (const QString& key : grid->shownKeys()) {
        const std::optional<QString> hint = grid->keyButton(key)->hint();
        if (!hint) continue;
        hinted << *hint;
        rig.forget();
        QTest::keyClick(view.get(), Qt::Key(Qt::Key_0 + hint->toInt()));
        const QList<Cmd> pvw = sentIds("pvwIndex");
        ASSERT_EQ(pvw.size(), 1) << key.toStdString();
        EXPECT_EQ(pvw[0].value, QList<JV>{JV(*BusKeyModel::inputSource(key))}) << key.toStdString();
    }
    EXPECT_EQ(hinted, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // No key shows "0": the digit selects nothing.
    rig.forget();
    QTest::keyClick(view.get(), Qt::Key_0);
    EXPECT_TRUE(sentIds("pvwIndex").isEmpty());
}

TEST_F(ViewTest, KeysTypedIntoATextFieldStayThere) {
    show();
    auto* field = new QLineEdit(view->section("return")->content());
    field->show();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }, 1000));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_1);
    EXPECT_TRUE(rig.sent().isEmpty());
    EXPECT_FALSE(view->light()->lit());
    EXPECT_EQ(field->text(), " 1");
}

TEST_F(ViewTest, LinkDownDisablesTheSwitchingContentsOnly) {
    show();
    rig.link->report(LinkState::off());
    for (const char* id : {"pgm", "pvw", "trans", "out", "key", "rec", "stream", "macro"}) {
        EXPECT_FALSE(view->section(id)->content()->isEnabled()) << id;
        EXPECT_TRUE(view->section(id)->collapseButton()->isEnabled()) << id;
        EXPECT_TRUE(view->section(id)->widthButton()->isEnabled()) << id;
        EXPECT_TRUE(view->section(id)->grip()->isEnabled()) << id;
    }
    for (const char* id : {"ptz", "return"}) EXPECT_TRUE(view->section(id)->content()->isEnabled()) << id;
    EXPECT_FALSE(view->transitionBlock()->cutKey()->isEnabled());
    rig.forget();
    QTest::keyClick(view.get(), Qt::Key_Space);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(rig.sent().isEmpty());
    EXPECT_TRUE(view->light()->lit());  // the return key still lights the keys
    rig.link->becomeConnected();
    EXPECT_TRUE(view->section("pgm")->content()->isEnabled());
}

TEST_F(ViewTest, PtzHeaderNamesTheSelectedCamera) {
    PTZCamera a;
    a.name = "Bühne";
    PTZCamera b;
    b.name = "Pult";
    ptz->setCameras({a, b});
    ptz->setSelected(b.id);
    show();
    auto* label = view->section("ptz")->findChild<QLabel*>("ptzName");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Pult");
    ptz->setCameras({a});
    EXPECT_EQ(label->text(), "");
    ptz->setSelected(a.id);
    EXPECT_EQ(label->text(), "Bühne");
}

TEST_F(ViewTest, NameTagsShowWhileCollapsed) {
    show();
    Settings::shared().setText("panelCollapsed", "pgm");
    QWidget* summary = view->section("pgm")->summary();
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_FALSE(view->section("pvw")->summary()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return view->section("pgm")->chevronAngle() == 0; }, 1000));  // turns over 0.18 s
    EXPECT_EQ(view->section("pvw")->chevronAngle(), 90);
    EXPECT_EQ(view->section("pgm")->collapseButton()->toolTip(), "Aufklappen");
    EXPECT_EQ(view->section("pvw")->collapseButton()->toolTip(), "Zuklappen");
}

TEST_F(ViewTest, At650TheRowsStackAndThePageScrollsToItsLastSection) {
    QStringList ids;
    for (int i = 1; i <= 20; ++i) ids << QString::number(i);
    rig.push("inputList", {JV(ids.join(','))});
    show(650, 500);
    spin(20);  // the layouts settle
    const QRect pgm = view->section("pgm")->geometry(), trans = view->section("trans")->geometry();
    EXPECT_EQ(trans.left(), pgm.left());
    EXPECT_GT(trans.top(), view->section("pvw")->geometry().bottom());
    // The transition block stacks below 578, whatever the page's width.
    EXPECT_EQ(view->transitionBlock()->wide(), view->transitionBlock()->width() >= 578);
    QScrollBar* bar = view->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    spin(10);  // the layouts settle
    PanelSection* last = view->section("return");
    const QPoint bottom = last->mapTo(view->viewport(), QPoint(0, last->height()));
    EXPECT_LE(bottom.y(), view->viewport()->height());
    EXPECT_GE(bottom.y(), view->viewport()->height() - 40);
    view->resize(600, 500);
    ASSERT_TRUE(waitUntil([&] { return !view->transitionBlock()->wide(); }, 2000));
    EXPECT_LT(view->transitionBlock()->width(), 578);
    EXPECT_FALSE(view->transitionBlock()->wide());
    // Wider again: side by side.
    view->resize(1400, 500);
    waitUntil([&] { return view->section("trans")->geometry().left() > view->section("pgm")->geometry().right(); },
              2000);
    EXPECT_GT(view->section("trans")->geometry().left(), view->section("pgm")->geometry().right());
    EXPECT_TRUE(view->transitionBlock()->wide() || view->section("trans")->width() < 578 + 24);
}

}  // namespace

namespace {

// One kind of menu of the page: opens it (the popup in front, or the nested
// loop of a menu run with exec) and says what choosing its second entry by
// keyboard sends to the switcher, if anything.
struct MenuKind {
    const char* name;
    std::function<void()> open;
    QList<Cmd> chosen;  // what Down + Return (or Enter) sends
};

}  // namespace

TEST_F(ViewTest, AnOpenMenuKeepsReturnEnterSpaceAndDigits) {
    rig.push("outSourceList", {JV(21001)});
    rig.push("outSourceRange", {JV(21001), JV(1), JV(2), JV(3)});
    rig.push("outSource", {JV(21001), JV(1)});
    PTZCamera cam;
    cam.name = QStringLiteral("Bühne");
    cam.ip = QStringLiteral("127.0.0.1");
    cam.slot = 1;
    ptz->setCameras({cam});
    ptz->setSelected(cam.id);
    show(1400, 1400);

    auto* out = view->section("out")->content()->findChild<OutputCellView*>();
    ASSERT_TRUE(out);
    SourcePicker* picker = out->picker();
    ASSERT_EQ(picker->currentText(), NameBook::displayName(1));
    auto* ptzBlock = qobject_cast<PTZQuickBlock*>(view->section("ptz")->content());
    ASSERT_TRUE(ptzBlock && !ptzBlock->presetKeys().isEmpty());
    BusGrid* pvw = view->previewGrid();
    const QPoint somewhere = view->mapToGlobal(QPoint(200, 200));
    const std::vector<MenuKind> kinds{
        {"output source menu",
         [&] { picker->showPopup(); },
         {Cmd("outSource", QStringLiteral("set"), {JV(21001), JV(2)})}},
        {"bus key menu", [&] { pvw->openKeyMenu(pvw->shownKeys().first(), somewhere); }, {}},
        {"bus menu", [&] { pvw->openRestoreMenu(somewhere); }, {}},
        {"section menu", [&] { view->section("rec")->widthButton()->showMenu(); }, {}},
        {"camera preset menu",
         [&] {
             PanelButton* key = ptzBlock->presetKeys().first();
             QContextMenuEvent e(QContextMenuEvent::Mouse, key->rect().center(),
                                 key->mapToGlobal(key->rect().center()));
             QApplication::sendEvent(key, &e);
         },
         {}},
    };
    const std::vector<Qt::Key> keys{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_1};
    for (const MenuKind& kind : kinds)
        for (Qt::Key key : keys) {
            SCOPED_TRACE(testing::Message() << kind.name << ", key " << QKeySequence(key).toString().toStdString());
            rig.forget();
            picker->setState(1, {1, 2, 3});  // the menu starts on source 1 again
            bool pressed = false;
            // The keys go to the popup as the window system delivers them:
            // the shortcut lookup first, then the press. A menu run with
            // exec gets them from inside its own loop.
            QTimer::singleShot(0, view.get(), [&] {
                QWidget* popup = QApplication::activePopupWidget();
                if (!popup) return;
                QWidget* target = popup->focusWidget() ? popup->focusWidget() : popup;
                QTest::keyClick(target, Qt::Key_Down);
                QTest::keyClick(target, key);
                if (QWidget* still = QApplication::activePopupWidget()) still->close();
                pressed = true;
            });
            kind.open();
            ASSERT_TRUE(waitUntil([&] { return pressed; }, 3000));
            ASSERT_TRUE(waitUntil([&] { return !QApplication::activePopupWidget(); }, 3000));
            spin(5);  // nothing more may arrive
            EXPECT_TRUE(sentIds("autoTransition").isEmpty());
            EXPECT_TRUE(sentIds("cutTransition").isEmpty());
            EXPECT_FALSE(view->light()->lit());
            const bool chooses = key == Qt::Key_Return || key == Qt::Key_Enter;
            const QList<Cmd> expected = chooses ? kind.chosen : QList<Cmd>{};
            QStringList sent;
            for (const Cmd& c : rig.sent()) sent << c.text();
            QStringList want;
            for (const Cmd& c : expected) want << c.text();
            EXPECT_EQ(sent, want);
        }
    // The page's own keys still act once the menus are gone.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    rig.forget();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(sentIds("autoTransition").size(), 1);
}

// Where the transition section stands depends on the page's width alone: a
// height that brings the scroll bar, and one that takes it away again, leave
// every section where a fresh page of that width puts it.
TEST_F(ViewTest, TheArrangementFollowsTheWidthAloneNeverTheScrollBar) {
    auto frames = [&] {
        QList<QRect> out;
        for (const QString& id : view->shownIds()) out << view->section(id)->geometry();
        return out;
    };
    for (int width : {760, 1000, 1040, 1232, 1600}) {
        SCOPED_TRACE(width);
        show(width, 3000);  // no scroll bar
        ASSERT_FALSE(view->verticalScrollBar()->isVisible());
        const QList<QRect> fresh = frames();
        for (int height : {300, 3000, 300, 3000}) {
            view->resize(width, height);
            spin(10);
            EXPECT_EQ(view->verticalScrollBar()->isVisible(), height == 300);
            EXPECT_EQ(frames(), fresh) << height;
        }
        view.reset();
    }
}

namespace {

// Tab walks the page's text inputs (the only controls that keep Space and
// Return) section by section as they are shown, top to bottom, scrolling each
// into view; past the last one it leaves the page. Shift+Tab walks the same
// way back. The duration slider and the output lists are no stops.
TEST_F(ViewTest, TabFollowsTheSectionsInTheOrderShown) {
    QWidget window;
    auto* before = new QLineEdit(&window);
    AppStores stores;
    stores.mixer = rig.mixer.get();
    stores.ptz = ptz.get();
    auto* page = new SwitcherView(stores, &window);
    before->setGeometry(0, 0, 100, 24);
    page->setGeometry(0, 30, 789, 545);
    window.resize(789, 580);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The outputs arrive once the page is up: their menus are made then.
    rig.push("outSourceList", {JV(20001), JV(21001)});
    rig.push("outSourceRange", {JV(21001), JV(1), JV(2), JV(3)});
    rig.push("outSourceRange", {JV(20001), JV(1), JV(2), JV(3)});
    auto* outputs = qobject_cast<OutputGrid*>(page->section("out")->content());
    ASSERT_TRUE(outputs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outputs->outputs().size() == 2; }, 2000));
    spin(10);
    const QStringList order = page->shownIds();
    const QList<QWidget*> stops = page->tabStops();
    ASSERT_FALSE(stops.isEmpty());
    auto sectionOf = [&](QWidget* w) -> qsizetype {
        for (qsizetype i = 0; i < order.size(); ++i)
            if (page->section(order[i])->isAncestorOf(w)) return i;
        return -1;
    };
    // The stops are text inputs: the return channel's field; none in the
    // transition or the outputs.
    QSet<QString> reached;
    for (QWidget* w : stops) {
        EXPECT_TRUE(PageSpace::keepsKeys(w)) << layoutcheck::describe(w, &window).toStdString();
        if (sectionOf(w) >= 0) reached.insert(order[sectionOf(w)]);
    }
    EXPECT_TRUE(reached.contains("return"));
    for (const char* id : {"trans", "out"}) EXPECT_FALSE(reached.contains(id)) << id;
    ASSERT_FALSE(page->section("out")->findChildren<QComboBox*>().isEmpty());

    before->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited;
    for (int i = 0; i < stops.size() + 2 && visited.size() <= stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!page->isAncestorOf(now)) break;
        EXPECT_NE(now, page);  // the page itself takes no focus by Tab
        visited.append(now);
        ASSERT_TRUE(page->viewport()->isAncestorOf(now)) << layoutcheck::describe(now, &window).toStdString();
        const QRect r(now->mapTo(page->viewport(), QPoint(0, 0)), now->size());
        EXPECT_TRUE(page->viewport()->rect().intersects(r)) << layoutcheck::describe(now, page).toStdString();
    }
    EXPECT_EQ(visited, stops);
    for (qsizetype i = 1; i < visited.size(); ++i) EXPECT_LE(sectionOf(visited[i - 1]), sectionOf(visited[i])) << i;
    EXPECT_EQ(QApplication::focusWidget(), before);  // round the window and out again

    // Back from the last stop.
    stops.last()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> back{stops.last()};
    for (qsizetype i = 0; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        if (!page->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == page) break;
        back.prepend(QApplication::focusWidget());
    }
    EXPECT_EQ(back, stops);
}

}  // namespace
