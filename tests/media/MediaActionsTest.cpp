// What the media page reads and sends, against a recording link: still titles
// and picks, the play key, loading a file, the macro keys and recording.

#include <gtest/gtest.h>

#include "base/L10n.h"
#include "base/Text.h"
#include "media/MediaActions.h"
#include "support/RecordingMixer.h"
#include "switcher/MasterRules.h"

namespace {

using testsupport::RecordingMixer;

// Checks the commands that media and macro actions send through a recording link, and the titles,
// states and player indices read back from the mixer. Reports from the switcher are imitated with
// rig.push(), and rig.sent() holds what went out since the last rig.forget(). The expected titles
// are German, so the fixture sets that language before a test and restores English after it. A
// test that sends several commands has to call forget() between them, since only() accepts exactly
// one.
class MediaActionsTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::set(Lang::de); }
    void TearDown() override { L10n::set(Lang::en); }
    RecordingMixer rig;
    MixerFace& m() { return *rig.mixer; }
    // With no command or several, this records a failure and returns an empty list, so sent[0] is
    // not read out of range.
    QList<JV> only(const QString& id) {
        const QList<Cmd> sent = rig.sent();
        EXPECT_EQ(sent.size(), 1);
        if (sent.size() != 1) return {};
        EXPECT_EQ(sent[0].id, id);
        return sent[0].value;
    }
};

TEST_F(MediaActionsTest, StillTitlesTakeTheLastPieceOfThePath) {
    struct Row {
        const char* still;  // nullptr: nothing reported
        const char* title;
    };
    // A trailing slash is skipped, so "clips/" still yields clips; "/" and "" leave no piece and
    // give the bare slot title, as no report does.
    const Row rows[] = {
        {"images/logo.png", "Platz 1 – logo.png"},
        {"C:\\pics\\a.png", "Platz 1 – a.png"},
        {"clips/", "Platz 1 – clips"},
        {"/", "Platz 1"},
        {"", "Platz 1"},
        {nullptr, "Platz 1"},
    };
    for (const Row& r : rows) {
        // A new mixer per row keeps an earlier title from leaking into the nullptr row.
        RecordingMixer fresh;
        if (r.still) fresh.push("still", {JV(0), JV(r.still)});
        EXPECT_EQ(MediaActions::stillTitle(*fresh.mixer, 0), QString::fromUtf8(r.title))
            << (r.still ? r.still : "none");
    }
    // Slots count from 0 in reports and from 1 in titles: 31 reads as Platz 32.
    rig.push("still", {JV(31), JV("x.png")});
    EXPECT_EQ(MediaActions::stillTitle(m(), 31), "Platz 32 – x.png");
}

TEST_F(MediaActionsTest, StillPickSendsTheSlotAndShowsAtOnce) {
    EXPECT_EQ(MediaActions::currentStill(m(), 0), std::nullopt);
    MediaActions::pickStill(m(), 0, -1);
    EXPECT_TRUE(rig.sent().isEmpty());
    MediaActions::pickStill(m(), 0, 2);
    EXPECT_EQ(only("mediaPlayer"), (QList<JV>{JV(0), JV("Still"), JV(2)}));
    // No report came in between, so the 2 stems from the pick itself.
    EXPECT_EQ(MediaActions::currentStill(m(), 0), 2);

    rig.push("mediaPlayer", {JV(1), JV("Still"), JV(4)});
    EXPECT_EQ(MediaActions::currentStill(m(), 1), 4);
    // A report without a slot index clears the 4 reported before.
    rig.push("mediaPlayer", {JV(1), JV("Still")});
    EXPECT_EQ(MediaActions::currentStill(m(), 1), std::nullopt);
}

TEST_F(MediaActionsTest, PlayKeyAndStatus) {
    struct Row {
        std::optional<int> status;
        int shown;
        const char* text;
        int sends;
    };
    // Status 1 is the one that sends 0 (pause); the others send 1, including the unexpected 7 and
    // -1.
    const Row rows[] = {
        {std::nullopt, 0, "Gestoppt", 1}, {1, 1, "Läuft", 0}, {2, 2, "Pausiert", 1}, {7, 7, "Pausiert", 1},
        {-1, -1, "Gestoppt", 1},
    };
    for (const Row& r : rows) {
        RecordingMixer fresh;
        if (r.status) fresh.push("playStatus", {JV(1), JV(*r.status)});
        const int status = MediaActions::playStatus(*fresh.mixer, 1);
        EXPECT_EQ(status, r.shown);
        EXPECT_EQ(MediaActions::statusText(status), QString::fromUtf8(r.text));
        MediaActions::playPause(*fresh.mixer, 1);
        const QList<Cmd> sent = fresh.sent();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].id, "playPause");
        EXPECT_EQ(sent[0].value, (QList<JV>{JV(1), JV(r.sends)}));
    }
}

TEST_F(MediaActionsTest, LoadSendsTheTrimmedNameAndNothingForABlankOne) {
    for (const char* blank : {"", "   ", "\t \t"}) {
        EXPECT_FALSE(MediaActions::loadFile(m(), 0, QString::fromUtf8(blank)));
        EXPECT_TRUE(rig.sent().isEmpty()) << blank;
    }
    EXPECT_TRUE(MediaActions::loadFile(m(), 1, QStringLiteral(" \tintro.mp4  ")));
    EXPECT_EQ(only("playOpen"), (QList<JV>{JV(1), JV("intro.mp4")}));
    // Spaces and tabs are stripped, but a line break stays and also shields what precedes it.
    EXPECT_EQ(trimBlanks(QStringLiteral(" a\n ")), "a\n");
}

TEST_F(MediaActionsTest, MacroKeysRecordingAndRemoval) {
    MixerFace::Macro macro{4, QString(), QString(), false};
    EXPECT_EQ(MasterRules::macroTitle(macro), "Makro 5");
    MasterRules::toggleMacro(m(), macro);
    EXPECT_EQ(only("macroRunStart"), (QList<JV>{JV(4)}));
    rig.forget();
    // The flag in the macro passed in decides between start and stop; the stop command carries no
    // values.
    macro.running = true;
    MasterRules::toggleMacro(m(), macro);
    EXPECT_TRUE(only("macroRunStop").isEmpty());
    rig.forget();

    MediaActions::startRecording(m(), 5, QString());
    EXPECT_EQ(only("macroRecordStart"), (QList<JV>{JV(4), JV("Makro 5"), JV("")}));
    rig.forget();
    // A lone space counts as a name and goes out unchanged, whereas an empty one becomes "Makro 5"
    // above. Slot 100 is sent as index 99.
    MediaActions::startRecording(m(), 100, QStringLiteral(" "));
    EXPECT_EQ(only("macroRecordStart"), (QList<JV>{JV(99), JV(" "), JV("")}));
    rig.forget();
    MediaActions::stopRecording(m());
    EXPECT_TRUE(only("macroRecordStop").isEmpty());
    rig.forget();
    MediaActions::removeMacro(m(), macro);
    EXPECT_EQ(only("removeMacro"), (QList<JV>{JV(4)}));
}

TEST_F(MediaActionsTest, PlayerCountIsCappedAtFourAndTwoUntilReported) {
    EXPECT_EQ(m().indices(Scope::player), (QList<int>{0, 1}));
    // A reported 0 gives no players, unlike no report, which gives two; 6 is cut to indices 0 to
    // 3.
    const std::pair<int, QList<int>> rows[] = {{0, {}}, {3, {0, 1, 2}}, {6, {0, 1, 2, 3}}};
    for (const auto& [count, blocks] : rows) {
        rig.push("playCount", {JV(count)});
        EXPECT_EQ(m().indices(Scope::player), blocks) << count;
    }
}

}  // namespace
