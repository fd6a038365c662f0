// The record, stream and macro sections and their header summaries on a Mixer
// whose link records what it is handed: the REC, LIVE and macro keys, the
// re-reads after a record key, the alarm line, and the running REC time.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "base/L10n.h"
#include "base/Settings.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "switcher/RecordBlocks.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"

using testsupport::RecordingMixer;

namespace {

// Drives the record, stream and macro widgets from both ends: a test pushes values as the switcher
// would report them and reads the labels, or clicks a key and reads the command that was sent. The
// keys decide by the state last pushed, so the same click starts or stops depending on what came
// before. `rig.forget()` separates the steps, so that index 0 is the first command after it. The
// language is shared by the whole process; it is German here because the expected texts are, and
// goes back to English afterwards.
class RecordBlocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
    }
    void TearDown() override { L10n::set(Lang::en); }
    void click(QWidget* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }
    // Picks the read requests for one id out of all recorded commands, in the order they were
    // sent.
    QList<Cmd> gets(const QString& id) const {
        QList<Cmd> out;
        for (const Cmd& c : rig.link->sentCmds())
            if (c.type == QLatin1String("get") && c.id == id) out << c;
        return out;
    }

    // The re-reads after a key come after 25 and 120 ms (not 250 and 1200).
    static MixerTiming quickRereads() {
        // Static because the initialiser of `rig` calls it while the fixture is still being built.
        // The other timings keep their defaults.
        MixerTiming t;
        t.refreshFirstMs = 25;
        t.refreshSecondMs = 120;
        return t;
    }
    RecordingMixer rig{quickRereads()};
};

TEST_F(RecordBlocksTest, RecStartsThenReadsBackTwice) {
    RecordBlock block(*rig.mixer);
    block.show();
    EXPECT_EQ(block.recKey()->title(), "REC");
    EXPECT_TRUE(block.isoKey()->isEnabled());
    click(block.recKey());
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].id, "recordStart");
    // The start command carries a single 0, while the stop command further down carries no value
    // at all.
    EXPECT_EQ(rig.sent()[0].value, QList<JV>{JV(0)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return gets("recordStatus").size() >= 2; }, 3000));
    QTest::qWait(150);  // nothing more may come: a third read never follows
    EXPECT_EQ(gets("recordStatus").size(), 2);

    rig.forget();
    // The key switches to its recording state on this report from the switcher, not on the click
    // above.
    rig.push("recordStatus", {JV(1)});
    EXPECT_EQ(block.recKey()->title(), "● REC");
    EXPECT_TRUE(block.recKey()->on());
    EXPECT_FALSE(block.isoKey()->isEnabled());
    click(block.recKey());  // acts as stop while recording
    ASSERT_FALSE(rig.sent().isEmpty());
    EXPECT_EQ(rig.sent()[0].id, "recordStop");
    EXPECT_TRUE(rig.sent()[0].value.isEmpty());
}

TEST_F(RecordBlocksTest, TimesAndAlarmLine) {
    RecordBlock block(*rig.mixer);
    block.show();
    EXPECT_EQ(block.timeLabel()->text(), "--:--:--");
    EXPECT_FALSE(block.freeLabel()->isVisible());
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The second value of `recordFree` is in
    // seconds too: 36000 make ten hours.
    rig.push("recordDuration", {JV(3725)});
    rig.push("recordFree", {JV(1), JV(36000)});
    EXPECT_EQ(block.timeLabel()->text(), "01:02:05");
    EXPECT_TRUE(block.freeLabel()->isVisible());
    EXPECT_EQ(block.freeLabel()->text(), "frei: 10:00:00");

    EXPECT_FALSE(block.alarm()->isVisible());
    // The markup is there on purpose: error text must appear as it came, tags included, and not be
    // rendered as rich text.
    rig.mixer->setLastError(QStringLiteral("recordAlarm: <b>disk</b>"));
    EXPECT_TRUE(block.alarm()->isVisible());
    EXPECT_EQ(block.alarmText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(block.alarmText()->cursor().shape(), Qt::PointingHandCursor);
    click(block.alarmText());
    // The click clears the error in the mixer itself, and the line hides because no error is left.
    EXPECT_FALSE(rig.mixer->lastError().has_value());
    EXPECT_FALSE(block.alarm()->isVisible());
}

TEST_F(RecordBlocksTest, LiveKeyStatesAndSummary) {
    StreamBlock block(*rig.mixer);
    StreamSummary summary(*rig.mixer);
    block.show();
    // The third output's status 1 is what lights the key. Status 2 reads as On in the summary but
    // does not light the key by itself, as the second half shows.
    const int states[] = {0, 2, 1};
    for (int n = 0; n < 3; ++n) rig.push("liveStreamOutputStatus", {JV(n), JV(states[n])});
    EXPECT_EQ(block.liveKey()->title(), "● ON AIR");
    EXPECT_TRUE(block.liveKey()->on());
    EXPECT_EQ(summary.words()[0]->text(), "Off");
    EXPECT_EQ(summary.words()[1]->text(), "On");
    EXPECT_EQ(summary.words()[2]->text(), "On");
    // Without a name from the switcher the label counts from 1, so index 1 is Stream 2.
    EXPECT_EQ(block.names()[1]->text(), "Stream 2");
    click(block.liveKey());
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].value, QList<JV>{JV(0)});

    rig.forget();
    // Leaves the outputs at 0, 2 and 0, so the key goes dark and its next click sends 1 instead of
    // 0.
    rig.push("liveStreamOutputStatus", {JV(2), JV(0)});
    EXPECT_EQ(block.liveKey()->title(), "LIVE");
    EXPECT_FALSE(block.liveKey()->on());
    click(block.liveKey());  // status 2 alone: 1 again
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].id, "live");
    EXPECT_EQ(rig.sent()[0].value, QList<JV>{JV(1)});
}

// The stream names and header words keep the colours of the appearance they
// are drawn in when it changes, without a switcher push.
TEST_F(RecordBlocksTest, StreamColoursFollowTheAppearance) {
    Theme::install();
    StreamBlock block(*rig.mixer);
    StreamSummary summary(*rig.mixer);
    block.show();
    summary.show();
    // The first output is enabled and running, the second neither, so both colours of names and
    // words are on show at once.
    rig.push("liveStreamOutputEnable", {JV(0), JV(1)});
    rig.push("liveStreamOutputStatus", {JV(0), JV(1)});
    // Light comes again at the end so that the way back from dark is checked too.
    for (Appearance a : {Appearance::light, Appearance::dark, Appearance::light}) {
        Settings::shared().setText(QStringLiteral("appearance"),
                                   a == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QApplication::processEvents();
        // Makes sure the switch has reached the widget; without it the colour comparisons below
        // would mean nothing.
        ASSERT_EQ(Theme::appearanceOf(&block), a);
        EXPECT_EQ(block.names()[0]->palette().color(QPalette::WindowText), Theme::primaryText(a));
        EXPECT_EQ(block.names()[1]->palette().color(QPalette::WindowText), Theme::secondaryText(a));
        EXPECT_EQ(summary.words()[0]->palette().color(QPalette::WindowText), Theme::roleText(RoleColor::red, a));
        EXPECT_EQ(summary.words()[1]->palette().color(QPalette::WindowText), Theme::secondaryText(a));
    }
}

TEST_F(RecordBlocksTest, MacroKeysActOnTheMacroAsShown) {
    MacroBlock block(*rig.mixer);
    block.resize(600, 100);
    block.show();
    rig.push("macroInfos", {JV(0), JV("Intro"), JV("")});
    // This macro has no name, so its key shows the index plus one: 3 gives Makro 4.
    rig.push("macroInfos", {JV(3), JV(""), JV("")});
    ASSERT_EQ(block.keys().size(), 2);
    EXPECT_EQ(block.keys()[0]->title(), "Intro");
    EXPECT_EQ(block.keys()[1]->title(), "Makro 4");
    // The click goes to the middle of the key, so the test first waits until the key has a visible
    // area.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !block.keys()[1]->visibleRegion().isEmpty(); }));
    click(block.keys()[1]);
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].id, "macroRunStart");
    // The command carries the macro's own index 3, not the key's position 1 in the row.
    EXPECT_EQ(rig.sent()[0].value, QList<JV>{JV(3)});

    rig.forget();
    rig.push("macroRunIndex", {JV(3), JV(1)});
    // `keys()` is asked again after the push, so the test does not depend on the earlier key
    // object surviving the refresh.
    EXPECT_TRUE(block.keys()[1]->on());
    click(block.keys()[1]);  // the refreshed key stops it
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].id, "macroRunStop");
    EXPECT_TRUE(rig.sent()[0].value.isEmpty());
}

TEST_F(RecordBlocksTest, RecSummaryRunsOnAndReanchors) {
    // A clock that moves by hand: the summary reads `now` through the reference, so the expected
    // times do not depend on how long the test takes.
    QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    rig.push("recordStatus", {JV(1)});
    rig.push("recordDuration", {JV(90)});
    RecSummary summary(*rig.mixer, [&now] { return now; });
    EXPECT_FALSE(summary.ticking());
    summary.show();
    // The ticking is tied to visibility: it starts with `show()` and ends with `hide()`.
    EXPECT_TRUE(summary.ticking());
    EXPECT_EQ(summary.text(), "REC 00:01:30");
    now = now.addMSecs(1500);
    summary.tick();
    // 90 seconds plus 1.5 make 91.5, and the fraction is cut off, not rounded up.
    EXPECT_EQ(summary.text(), "REC 00:01:31");
    now = now.addMSecs(3000);  // drifted to 94
    summary.tick();
    // 4.5 seconds have passed since the start, counted from the reported 90 and not from the 91
    // last shown; 94.5 reads as 94.
    EXPECT_EQ(summary.text(), "REC 00:01:34");
    rig.push("recordDuration", {JV(92)});
    // A new report replaces the running estimate at once, even when the time shown jumps back from
    // 94 to 92, and no tick is needed.
    EXPECT_EQ(summary.text(), "REC 00:01:32");
    summary.hide();
    EXPECT_FALSE(summary.ticking());
}

}  // namespace
