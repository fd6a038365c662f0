// The PTZ section of the Master page on a recording camera transport: the hint
// without a camera, the tally, the zoom stick (wheel, drag, destruction), the
// W hold key, the preset keys in recall and store mode, and the colours
// across an appearance change.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/LogBook.h"
#include "ptz/CamSlot.h"
#include "ptz/PTZStore.h"
#include "support/RecordingMixer.h"
#include "support/RecordingTransport.h"
#include "support/TestSupport.h"
#include "switcher/PTZQuickBlock.h"
#include "widgets/Buttons.h"
#include "widgets/HoldButton.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"

using testsupport::RecordingMixer;

namespace {

// Drives a real PTZQuickBlock with synthetic widget events and direct calls, then compares the
// VISCA bytes that reached a recording transport. Commands run from the block through PTZStore to
// the transport, while tally states enter from the other side as pushes on the recording mixer.
// The log is shared with the transport, so a test can still read it after the block is destroyed.
// Tests call addCameras before they count commands, because it selects a camera and empties the
// log. Most counts are exact, so a duplicate stop fails as surely as one that never comes.
const QString stop = QStringLiteral("81 01 04 07 00 FF");

class PTZQuickBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        auto t = std::make_unique<RecordingTransport>();
        // The log handle has to be taken before the next line moves the transport into the store.
        log = t->log();
        ptz = std::make_unique<PTZStore>(std::move(t));
        block = std::make_unique<PTZQuickBlock>(ptz.get(), rig.mixer.get());
        block->resize(1000, 300);
        block->show();
    }
    // The block goes first: it was built on the raw store pointer and may still send a stop
    // through it while being destroyed.
    void TearDown() override {
        block.reset();
        ptz.reset();
        L10n::set(Lang::en);
    }
    // Puts cameras on slots 1 and 2 and selects the first. Clearing the log last drops anything
    // the setup itself sent, so counts in the tests start at zero.
    void addCameras() {
        PTZCamera a;
        a.name = QStringLiteral("Bühne");
        a.ip = QStringLiteral("127.0.0.1");
        a.slot = 1;
        PTZCamera b;
        b.name = QStringLiteral("Pult");
        b.ip = QStringLiteral("127.0.0.2");
        b.slot = 2;
        ptz->setCameras({a, b});
        ptz->setSelected(a.id);
        log->clear();
    }

    // Declared first and therefore destroyed last, since the block is given a raw pointer to this
    // mixer.
    RecordingMixer rig;
    std::shared_ptr<RecordingTransport::Log> log;
    std::unique_ptr<PTZStore> ptz;
    std::unique_ptr<PTZQuickBlock> block;
};

TEST_F(PTZQuickBlockTest, HintUntilACameraIsSelected) {
    EXPECT_TRUE(block->hint()->isVisible());
    EXPECT_FALSE(block->presetRow()->isVisible());
    EXPECT_FALSE(block->leftColumn()->isEnabled());
    addCameras();
    EXPECT_FALSE(block->hint()->isVisible());
    EXPECT_TRUE(block->presetRow()->isVisible());
    EXPECT_TRUE(block->optionRow()->isVisible());
    EXPECT_TRUE(block->leftColumn()->isEnabled());
}

TEST_F(PTZQuickBlockTest, TallyFollowsTheBuses) {
    addCameras();
    rig.push("inputList", {JV("1,2,3,4,5,6,7,8")});
    rig.push("pgmIndex", {JV(2)});
    rig.push("pvwIndex", {JV(1)});
    // Tiles are indexed from zero: s[1] is CAM 2, on program here, and s[0] is CAM 1, on preview.
    const auto& s = block->camSlots();
    EXPECT_TRUE(s[1]->tally().has_value());
    EXPECT_TRUE(s[0]->tally().has_value());
    EXPECT_NE(*s[0]->tally(), *s[1]->tally());
    EXPECT_FALSE(s[2]->tally().has_value());  // no camera on 3
    // Program moves to 1, where preview already is, so input 2 is on neither bus and its tile must
    // lose the colour.
    rig.push("pgmIndex", {JV(1)});
    EXPECT_FALSE(s[1]->tally().has_value());
}

TEST_F(PTZQuickBlockTest, WheelOverTheStickSendsNothing) {
    addCameras();
    auto* z = block->zoomStick();
    const QPointF at = z->rect().center();
    // An angle delta of 120 is one notch of an ordinary wheel, enough to move a slider that
    // accepts wheel events.
    QWheelEvent wheel(at, z->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(z, &wheel);
    EXPECT_EQ(z->value(), 0);
    EXPECT_TRUE(log->hex().isEmpty());
    EXPECT_EQ(z->focusPolicy(), Qt::NoFocus);
}

TEST_F(PTZQuickBlockTest, DestroyedDuringADragStopsOnce) {
    addCameras();
    block->zoomStick()->dragTo(0.5);
    ASSERT_EQ(log->hex().size(), 1);
    // The store outlives the block here, so the stop sent during destruction still has a way to
    // the transport.
    block.reset();
    EXPECT_EQ(log->hex().size(), 2);
    EXPECT_EQ(log->hex().last(), stop);
}

TEST_F(PTZQuickBlockTest, DeselectDuringADragStopsOnce) {
    addCameras();
    block->zoomStick()->dragTo(-0.93);
    ptz->setSelected(std::nullopt);   // disables the stick
    ASSERT_EQ(log->hex().size(), 2);  // the stop still reaches the zooming camera
    EXPECT_EQ(log->hex().last(), stop);
    // Nothing is selected any more, so the address proves that the stop went to the camera the
    // drag had started on.
    EXPECT_EQ(log->all().last().ip, "127.0.0.1");
    // With zero as the last speed sent, the destruction below has nothing left to stop.
    EXPECT_EQ(block->zoomStick()->stick().sent(), 0);
    block.reset();
    EXPECT_EQ(log->hex().size(), 2);  // nothing more
}

TEST_F(PTZQuickBlockTest, HeldWSendsExactlyTwo) {
    addCameras();
    auto* w = block->wideKey();
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
    // One command comes from the press and one from the release; a repeat while held would raise
    // the count.
    ASSERT_EQ(log->hex().size(), 2);
    EXPECT_EQ(log->hex().last(), stop);
}

TEST_F(PTZQuickBlockTest, StoreModeStoresOnceAndTheMenuKeepsIt) {
    addCameras();
    // Index 3 is preset 4. In the commands below, the byte before FF is the preset number and the
    // one before it tells recall (02) from store (01).
    auto* k4 = block->presetKeys()[3];
    QTest::mouseClick(k4, Qt::LeftButton, {}, k4->rect().center());
    EXPECT_EQ(log->hex().last(), "81 01 04 3F 02 04 FF");  // recall
    EXPECT_TRUE(k4->on());

    block->saveSwitch()->click();
    EXPECT_TRUE(block->saving());
    EXPECT_EQ(block->presetKeys()[0]->color(), RoleColor::orange);
    // outlined() takes preset numbers counted from 1, unlike the zero-based presetKeys(); 1 and 10
    // are checked here.
    EXPECT_TRUE(block->outlined(1));
    EXPECT_TRUE(block->outlined(10));
    EXPECT_FALSE(k4->on());
    // Storing from the menu leaves store mode on, while the key click further down stores and ends
    // it.
    block->storeFromMenu(7);
    EXPECT_EQ(log->hex().last(), "81 01 04 3F 01 07 FF");
    EXPECT_TRUE(block->saving());
    QTest::mouseClick(k4, Qt::LeftButton, {}, k4->rect().center());
    EXPECT_EQ(log->hex().last(), "81 01 04 3F 01 04 FF");
    EXPECT_FALSE(block->saving());
    EXPECT_FALSE(block->saveSwitch()->isChecked());
    EXPECT_FALSE(block->outlined(4));
    EXPECT_EQ(k4->color(), RoleColor::blue);
    EXPECT_TRUE(k4->on());  // the stored preset is the active one
}

// Delivers the event synchronously. The first button is the one that caused the event, the second
// set is what is held afterwards: a release passes no buttons, a move passes NoButton with the
// held ones.
void quickBlockMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A drag of the stick whose release never arrives: the mouse goes to a popup,
// the window is deactivated, or another button is pressed. Exactly one stop,
// and nothing more when the late release comes.
TEST_F(PTZQuickBlockTest, AStickDragThatLosesTheMouseStopsOnce) {
    enum class Loss { popup, deactivate, secondButton };
    for (Loss loss : {Loss::popup, Loss::deactivate, Loss::secondButton}) {
        SCOPED_TRACE(int(loss));
        // Each pass needs its own block because the previous one was destroyed at the end of the
        // loop. The store is kept, and addCameras empties the log again.
        block = std::make_unique<PTZQuickBlock>(ptz.get(), rig.mixer.get());
        block->resize(1000, 300);
        block->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(block.get()));
        addCameras();
        auto* z = block->zoomStick();
        const QPointF centre = QRectF(z->rect()).center();
        quickBlockMouse(z, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(z->isSliderDown());
        // 40 pixels past the right edge is full deflection, which gives the tele command its top
        // speed, 7 in the byte 27.
        quickBlockMouse(z, QEvent::MouseMove, QPointF(z->width() + 40, centre.y()), Qt::NoButton, Qt::LeftButton);
        ASSERT_EQ(log->hex().size(), 1);
        EXPECT_EQ(log->hex().first(), "81 01 04 07 27 FF");
        switch (loss) {
            case Loss::popup: {
                QMenu menu(block.get());
                menu.addAction(QStringLiteral("x"));
                menu.popup(block->mapToGlobal(QPoint(5, 5)));
                testsupport::spin(20);  // the menu is up a moment
                menu.close();
                break;
            }
            case Loss::deactivate: {
                // Sent straight to the block, which is the top-level window here, so the case does
                // not depend on a window manager changing the focus.
                QEvent e(QEvent::WindowDeactivate);
                QApplication::sendEvent(block.get(), &e);
                break;
            }
            case Loss::secondButton:
                quickBlockMouse(z, QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
                break;
        }
        EXPECT_EQ(log->hex().size(), 2);
        EXPECT_EQ(log->hex().last(), stop);
        EXPECT_FALSE(z->isSliderDown());
        EXPECT_EQ(z->stick().sent(), 0);
        // A late move still claiming the left button, then the release: neither may restart the
        // zoom or send another stop. The count is read after the block is gone, so it covers
        // destruction too.
        quickBlockMouse(z, QEvent::MouseMove, QPointF(z->width() - 2, centre.y()), Qt::NoButton, Qt::LeftButton);
        quickBlockMouse(z, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
        block.reset();
        EXPECT_EQ(log->hex().size(), 2);
    }
}

TEST_F(PTZQuickBlockTest, ColoursFollowTheAppearance) {
    Theme::install();
    Settings::shared().setText(QStringLiteral("appearance"), QStringLiteral("dark"));
    QApplication::processEvents();
    addCameras();
    rig.push("pgmIndex", {JV(1)});
    rig.push("pvwIndex", {JV(2)});
    // Going back to dark at the end catches colours that change once and then stay on light.
    for (Appearance a : {Appearance::dark, Appearance::light, Appearance::dark}) {
        Settings::shared().setText(QStringLiteral("appearance"),
                                   a == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QApplication::processEvents();
        // Stops here if the switch did not take effect, as the colour checks below would then
        // compare against the wrong appearance.
        ASSERT_EQ(Theme::appearanceOf(block.get()), a);
        EXPECT_EQ(block->camSlots()[0]->tally(), Theme::role(RoleColor::red, a));
        EXPECT_EQ(block->camSlots()[1]->tally(), Theme::role(RoleColor::green, a));
        EXPECT_EQ(block->lineText()->palette().color(QPalette::WindowText), Theme::secondaryText(a));
        block->setSaving(true);
        EXPECT_EQ(block->lineText()->palette().color(QPalette::WindowText), Theme::roleText(RoleColor::orange, a));
        // Store mode must be off again before the next pass expects the secondary text colour.
        block->setSaving(false);
    }
    // If both appearances shared one red, the tally checks above would pass even without an
    // update.
    EXPECT_NE(Theme::role(RoleColor::red, Appearance::dark), Theme::role(RoleColor::red, Appearance::light));
}

}  // namespace
