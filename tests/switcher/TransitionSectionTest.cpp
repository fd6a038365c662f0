// The transition section on a Mixer whose link records what it is handed:
// style keys, the duration row, PREV TRANS, CUT, AUTO and FTB, the wheel guard
// on the slider, and the two arrangements by width.

#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include "base/L10n.h"
#include "base/Settings.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "switcher/TransitionSection.h"
#include "widgets/PanelButton.h"
#include "widgets/WheelGuard.h"

using testsupport::RecordingMixer;

namespace {

// Each test drives one TransitionBlock from both ends. Values pushed through the rig play the
// mixer's state coming in, and the keys, texts and slider are then read back. Clicks and slider
// moves go the other way and are read from what the rig recorded. Several tests call forget()
// between the two, so that the checks see only what the next action sent. Settings and language
// are shared beyond one test, so SetUp and TearDown put them back.
class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        // The hint test expects the German "Leertaste", so the language is set before the block is
        // built.
        L10n::set(Lang::de);
        block = std::make_unique<TransitionBlock>(rig.mixer.get(), [this] { ++fades; });
        block->resize(700, 200);
        block->show();
        // A fatal failure here makes gtest skip the test body, so no click goes to a window that
        // never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(block.get()));
    }
    void TearDown() override {
        // The block was given a bare pointer to the rig's mixer, so it goes first, while the mixer
        // still exists.
        block.reset();
        L10n::set(Lang::en);
    }
    void click(PanelButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }

    RecordingMixer rig;
    std::unique_ptr<TransitionBlock> block;
    int fades = 0;
};

TEST_F(TransitionTest, StyleKeysSendTheListedFormAndLightCaseBlind) {
    click(block->styleKey("Dip"));
    const QList<Cmd> sent = rig.sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].id, "transitionStyle");
    EXPECT_EQ(sent[0].value, QList<JV>{JV("Dip")});

    rig.push("transitionStyle", {JV("mix")});
    EXPECT_TRUE(block->styleKey("Mix")->on());
    EXPECT_FALSE(block->styleKey("Dip")->on());
    // A style without a key of its own leaves all three dark, including Mix, which was lit just
    // before.
    rig.push("transitionStyle", {JV("Sting")});
    for (const char* f : {"Mix", "Dip", "Wipe"}) EXPECT_FALSE(block->styleKey(f)->on()) << f;
}

TEST_F(TransitionTest, DurationRowFollowsTheStylesRate) {
    struct Row {
        QList<JV> style;
        QString rateId;
        QList<JV> rate;
        QString text;
    };
    // The order counts: the second row's null has to clear the 2.5 pushed by the first, which
    // brings back 1.0 s. "Sting" and the number 7 both end up at the mix rate.
    const Row rows[] = {
        {{JV("Dip")}, "transitionDipRate", {JV(2.5)}, "2.5 s"},
        {{JV("Dip")}, "transitionDipRate", {}, "1.0 s"},
        {{JV("mix")}, "transitionMixRate", {JV(12)}, "12.0 s"},  // shown unchanged, out of range
        {{JV("Sting")}, "transitionMixRate", {JV(4)}, "4.0 s"},
        {{JV(7)}, "transitionMixRate", {JV("x")}, "1.0 s"},
        // A rate pushed as a text that is no number: as if there were none.
        {{JV("Mix")}, "transitionMixRate", {JV("NaN")}, "1.0 s"},
        {{JV("Wipe")}, "transitionWipeRate", {JV("inf")}, "1.0 s"},
    };
    for (const Row& r : rows) {
        rig.push("transitionStyle", r.style);
        // An empty list stands for a rate without a value and is pushed as a single null.
        if (!r.rate.isEmpty())
            rig.push(r.rateId, r.rate);
        else
            rig.push(r.rateId, {JV()});
        EXPECT_EQ(block->durationText()->text(), r.text) << r.rateId.toStdString();
        EXPECT_EQ(TransitionRules::rateId(r.style.first().asString()), r.rateId);
    }
}

TEST_F(TransitionTest, SliderSendsRoundedLiveAndNothingOnRelease) {
    rig.push("transitionStyle", {JV("Wipe")});
    rig.forget();
    QSlider* s = block->durationSlider();
    // With the slider held down, Qt treats the new position as a drag.
    s->setSliderDown(true);
    // The slider counts in thousandths of a second: 3260 is 3.26 s, sent as 3.3.
    s->setSliderPosition(3260);  // a drag to 3.26 s
    ASSERT_EQ(rig.live().size(), 1);
    EXPECT_EQ(rig.live()[0].id, "transitionWipeRate");
    EXPECT_EQ(rig.live()[0].value, QList<JV>{JV(3.3)});
    EXPECT_EQ(block->durationText()->text(), "3.3 s");  // the optimistic state shows at once
    rig.forget();
    s->setSliderDown(false);
    testsupport::spin(30);  // nothing may go out on the release
    EXPECT_TRUE(rig.sent().isEmpty());
    // Halves go away from zero.
    EXPECT_DOUBLE_EQ(TransitionRules::roundRate(2.25), 2.3);
    EXPECT_DOUBLE_EQ(TransitionRules::roundRate(0.5), 0.5);
}

TEST_F(TransitionTest, TheWheelOverTheSliderChangesNothing) {
    // The guard is installed by the section frame; here directly.
    WheelGuard::install(block->durationSlider());
    QSlider* s = block->durationSlider();
    const int before = s->value();
    const QPointF at = s->rect().center();
    // An angle delta of 120 is one notch of a usual wheel.
    QWheelEvent wheel(at, s->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    // sendEvent runs the event filters and returns when the event is handled, so the value can be
    // read at once.
    QApplication::sendEvent(s, &wheel);
    EXPECT_EQ(s->value(), before);
    EXPECT_TRUE(rig.sent().isEmpty());
}

TEST_F(TransitionTest, FtbTitleAndLight) {
    struct Row {
        QList<JV> status;
        const char* title;
        bool lit;
    };
    // The dark rows come after the lit ones, so status 0 has to switch the light off.
    const Row rows[] = {{{JV(1)}, "FTB", true},
                        {{JV(2)}, "FTB …", true},
                        {{JV(0)}, "FTB", false},
                        {{}, "FTB", false},
                        {{JV("x")}, "FTB", false}};
    for (const Row& r : rows) {
        rig.push("ftbStatus", r.status.isEmpty() ? QList<JV>{JV()} : r.status);
        if (r.status.isEmpty()) {
            EXPECT_EQ(TransitionRules::ftbTitle({}), "FTB");
        }
        EXPECT_EQ(block->ftbKey()->title(), QString::fromUtf8(r.title));
        EXPECT_EQ(block->ftbKey()->on(), r.lit);
    }
    rig.forget();
    click(block->ftbKey());
    ASSERT_FALSE(rig.sent().isEmpty());
    EXPECT_EQ(rig.sent()[0].id, "ftb");
}

TEST_F(TransitionTest, CutAutoAndPreviewTransition) {
    rig.push("transitionStatus", {JV(true)});
    EXPECT_TRUE(block->autoKey()->on());
    EXPECT_FALSE(block->cutKey()->on());
    EXPECT_EQ(block->cutKey()->hint(), QString("Leertaste"));
    EXPECT_EQ(block->autoKey()->hint(), QString("↩"));
    rig.forget();
    click(block->autoKey());
    ASSERT_FALSE(rig.sent().isEmpty());
    EXPECT_EQ(rig.sent()[0].id, "autoTransition");
    // Counted by the callback that SetUp handed to the block.
    EXPECT_EQ(fades, 1);
    rig.forget();
    click(block->cutKey());
    EXPECT_EQ(rig.sent()[0].id, "cutTransition");
    rig.forget();
    click(block->prevTransKey());
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].id, "previewTransition");
    rig.push("previewTransition", {JV(true)});
    EXPECT_TRUE(block->prevTransKey()->on());
}

TEST_F(TransitionTest, WideFromFiveHundredSeventyEightOn) {
    // 578 and 577 sit on either side of the switch, and going from 900 to 577 makes the same block
    // rearrange itself.
    for (int w : {578, 900, 577, 300}) {
        block->resize(w, 400);
        QApplication::processEvents();
        const bool wide = w >= 578;
        EXPECT_EQ(block->wide(), wide) << w;
        const QRect s = block->transitionSettings()->geometry();
        const QRect b = block->transitionButtons()->geometry();
        if (wide) {
            EXPECT_EQ(s.top(), b.top()) << w;
            // QRect::right() is the last pixel inside: settings from 0 to 99 need the buttons at
            // 117 or beyond, 17 free pixels.
            EXPECT_GE(b.left(), s.right() + 18) << w;
        } else {
            EXPECT_GE(b.top(), s.bottom() + 8) << w;
            EXPECT_EQ(b.left(), s.left()) << w;
        }
        EXPECT_EQ(block->heightForWidth(w) > 0, true);
    }
    // At 500 the two parts are stacked, so they need more height than side by side at 700.
    EXPECT_LT(block->heightForWidth(700), block->heightForWidth(500));
}

}  // namespace
