// The YouTube stream setup: which service name and ingest address are sent,
// and the card against the simulator, whose profile list offers YouTube
// second: the four writes in order, the key gone from the field afterwards
// and never in clear in the protocol log or the debug log.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "base/L10n.h"
#include "connection/DebugLog.h"
#include "connection/LogBook.h"
#include "media/StreamSetup.h"
#include "media/YouTubeCard.h"
#include "support/DebugLogFiles.h"
#include "support/MixerFixture.h"
#include "widgets/Segments.h"
#include "widgets/SymbolNote.h"

namespace {

using testsupport::MixerFixture;
using testsupport::waitUntil;

// The profile list is flat: three entries in a row form one group of name, middle value and
// address. This helper spells such a list from plain literals, each becoming a text JV.
QList<JV> texts(std::initializer_list<const char*> items) {
    QList<JV> out;
    for (const char* s : items) out.append(JV(s));
    return out;
}

TEST(StreamServiceTest, PicksTheFirstYouTubeGroupWithAnRtmpAddress) {
    // L10n::set acts on the whole process, so English is put back at the end. Only EXPECT checks
    // run in between; a failed one does not return early and the restoring line is still reached.
    L10n::set(Lang::de);
    const StreamSetup::Service fallback{QStringLiteral("YouTube"), QString::fromLatin1(StreamSetup::defaultIngest)};
    struct Row {
        const char* what;
        QList<JV> profiles;
        StreamSetup::Service want;
    };
    // Groups are read at positions 0-2, 3-5 and so on. In the srt row the first group has a
    // matching name but no rtmp or rtmps address, so the search goes on and takes positions 3 and
    // 5. With five values the YouTube group has no position 5, which leaves the fallback.
    const Row rows[] = {
        {"YouTube second of two groups",
         texts(
             {"Twitch", "Auto", "rtmp://live.twitch.tv/app", "YouTube", "Primary", "rtmp://a.rtmp.youtube.com/live2"}),
         {"YouTube", "rtmp://a.rtmp.youtube.com/live2"}},
        {"rtmps and any case, reported as written",
         texts({"My YOUTUBE Channel", "x", "RTMPS://Ingest.example/live"}),
         {"My YOUTUBE Channel", "RTMPS://Ingest.example/live"}},
        {"srt skipped for the next group",
         texts({"YouTube SRT", "x", "srt://ingest.example:9000", "youtube backup", "y", "rtmp://b.example/live2"}),
         {"youtube backup", "rtmp://b.example/live2"}},
        {"five values: the incomplete group is ignored", texts({"Twitch", "Auto", "rtmp://t", "YouTube", "Primary"}),
         fallback},
        {"fewer than three", texts({"YouTube", "rtmp://x"}), fallback},
        {"nothing reported", {}, fallback},
        {"numbers, booleans and null read as texts",
         QList<JV>{JV(3), JV(2.5), JV(true), JV("youtube"), JV(), JV("rtmp://n"), JV("YouTube"), JV(false), JV()},
         {"youtube", "rtmp://n"}},
        {"a number is no rtmp address", QList<JV>{JV("YouTube"), JV("Primary"), JV(2.5)}, fallback},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto got = StreamSetup::service(r.profiles);
        EXPECT_EQ(got.name, r.want.name);
        EXPECT_EQ(got.url, r.want.url);
    }
    L10n::set(Lang::en);
}

TEST(StreamServiceTest, KeyNeedsEightCharactersAfterTrimming) {
    struct Row {
        const char* typed;
        bool usable;
    };
    // The length counts after trimming: two spaces, "abc1234", a space and a newline are eleven
    // characters as typed but seven once trimmed, so that key is refused. Eight spaces trim to
    // nothing.
    const Row rows[] = {
        {"abcd-1234", true},      {"abcd1234", true}, {"abc1234", false},  {"  abc1234 \n", false},
        {"\tabcd1234\r\n", true}, {"", false},        {"        ", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        EXPECT_EQ(StreamSetup::keyUsable(QString::fromUtf8(r.typed)), r.usable);
    }
    EXPECT_EQ(StreamSetup::trimmedKey(" \n abcd-efgh-ijkl \r\n"), "abcd-efgh-ijkl");
}

// Runs the card against the simulator with the debug log moved into a temporary directory, so that
// the search for the key in the log file reads what was written for this test.
class YouTubeCardTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test writes its log to
        // an invalid path.
        ASSERT_TRUE(logDir.isValid());
        DebugLog::shared().resetForTesting(logDir.path() + "/Tavinor");
        L10n::set(Lang::de);
    }
    void TearDown() override {
        L10n::set(Lang::en);
        // The directory goes away with the fixture, after TearDown, so the log is flushed while
        // its folder still exists.
        DebugLog::shared().flush();
        MixerFixture::TearDown();
    }
    MixerFace& connected() {
        MixerFace& m = makeMixer();
        m.connect(address());
        // ASSERT_TRUE needs a function returning void, hence EXPECT_TRUE: after a timeout the test
        // is marked failed but goes on with an unsynced mixer.
        EXPECT_TRUE(waitUntil([&] { return m.synced(); }, 10000));
        return m;
    }
    QTemporaryDir logDir;
};

TEST_F(YouTubeCardTest, SetsUpTheChosenStreamAndForgetsTheKey) {
    MixerFace& m = connected();
    // A second client sees the writes as the simulator passes them on, so the checks below cover
    // what arrived there and not just what the card meant to send.
    auto watcher = connectClient();
    watcher->forget();

    YouTubeCard card(&m);
    // A child of a hidden widget is never visible. Without show() the first check of the
    // confirmation would pass for the wrong reason and the later one would fail.
    card.show();
    EXPECT_EQ(card.service().name, "YouTube");
    EXPECT_FALSE(card.confirmation()->isVisible());
    EXPECT_EQ(card.keyField()->echoMode(), QLineEdit::Password);

    const QString key = QStringLiteral("abcd-EFGH-1234-wxyz");
    // Buttons and the index on the wire count from 0, the text shown counts from 1: button 2 is
    // sent as index 2 and confirmed as "Stream 3".
    card.streams()->button(2)->click();
    card.keyField()->setText("  abc1234 \n");  // seven characters once trimmed
    EXPECT_FALSE(card.applyButton()->isEnabled());
    card.keyField()->setText("  " + key + "\n");
    ASSERT_TRUE(card.applyButton()->isEnabled());
    card.applyButton()->click();

    // The four writes reach the simulator at index 2, in this order.
    const struct {
        const char* id;
        JV value;
    } want[] = {
        {"liveStreamOutputServiceName", JV("YouTube")},
        {"liveStreamOutputUrl", JV("rtmp://a.rtmp.youtube.com/live2")},
        {"liveStreamOutputKey", JV(key)},
        {"liveStreamOutputEnable", JV(1)},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.id);
        const auto got = watcher->waitFor([&](const Cmd& c) { return c.id == QLatin1String(w.id); });
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(got->value.size(), 2);
        EXPECT_EQ(got->value[0].asInt(), 2);
        EXPECT_EQ(got->value[1].asString(), w.value.asString());
    }

    EXPECT_TRUE(card.keyField()->text().isEmpty());
    // An emptied line edit can still hold its old text in the undo history, from where Ctrl+Z
    // would bring the key back, so that history must be empty too.
    EXPECT_FALSE(card.keyField()->isUndoAvailable());
    EXPECT_FALSE(card.applyButton()->isEnabled());
    EXPECT_TRUE(card.done());
    EXPECT_TRUE(card.confirmation()->isVisible());
    EXPECT_TRUE(card.confirmation()->text().startsWith("Stream 3 ist für YouTube eingerichtet"));

    // The key is masked wherever a line is written: the protocol log and the debug log.
    bool keyLineSeen = false;
    for (const LogLine& line : m.log().lines()) {
        EXPECT_FALSE(line.text().contains(key)) << line.text().toStdString();
        if (line.text().startsWith("liveStreamOutputKey [2, ")) {
            keyLineSeen = true;
            EXPECT_TRUE(line.text().contains(LogBook::secretMask));
        }
    }
    // Without this flag a log that holds no key line at all would pass the masking checks.
    EXPECT_TRUE(keyLineSeen);
    DebugLog::shared().flush();
    const QByteArray file = testsupport::readAll(DebugLog::shared().file());
    // An empty or missing file would trivially not contain the key, so it has to fail here first.
    EXPECT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains(key.toUtf8()));
    EXPECT_TRUE(file.contains("liveStreamOutputKey [2, "));
}

}  // namespace
