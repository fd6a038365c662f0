#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "connection/Catalog.h"
#include "connection/DebugLog.h"
#include "connection/LogBook.h"
#include "support/TestSupport.h"

// Readable failure messages.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\n";
    for (const QString& s : l) *os << "  \"" << s.toStdString() << "\"\n";
    *os << "}";
}

namespace {

class LogBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        DebugLog::shared().resetForTesting(tmp.path());
    }

    // The debug-log lines written so far, without their time stamps.
    QStringList debugLines() {
        DebugLog::shared().flush();
        QFile f(DebugLog::shared().file());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
            out << line.mid(24);
        return out;
    }

    QStringList texts() const {
        QStringList out;
        for (const LogLine& l : book.lines()) out << l.dir + ' ' + l.text;
        return out;
    }

    QTemporaryDir tmp;
    LogBook book;
};

}  // namespace

TEST_F(LogBookTest, LinesGetRisingIdsAndTimes) {
    const QDateTime before = QDateTime::currentDateTime();
    QSignalSpy changed(&book, &LogBook::linesChanged);
    book.add("→", "pgmIndex [1]");
    book.add("•", "Verbunden");
    ASSERT_EQ(book.lines().size(), 2);
    EXPECT_EQ(book.lines()[0].id, 1);
    EXPECT_EQ(book.lines()[1].id, 2);
    EXPECT_EQ(book.next(), 2);
    EXPECT_GE(book.lines()[0].time, before);
    EXPECT_LE(book.lines()[1].time, QDateTime::currentDateTime());
    EXPECT_EQ(texts(), QStringList({"→ pgmIndex [1]", "• Verbunden"}));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(LogBookTest, TrimsAt601ToTheNewest500) {
    for (int i = 1; i <= 600; ++i) book.add("←", QString("line %1").arg(i));
    EXPECT_EQ(book.lines().size(), 600);
    EXPECT_EQ(book.lines().first().id, 1);

    book.add("←", "line 601");
    ASSERT_EQ(book.lines().size(), 500);
    EXPECT_EQ(book.lines().first().id, 102);
    EXPECT_EQ(book.lines().first().text, "line 102");
    EXPECT_EQ(book.lines().last().id, 601);
    EXPECT_EQ(book.next(), 601);

    // The next trim comes 100 lines later.
    for (int i = 602; i <= 700; ++i) book.add("←", QString("line %1").arg(i));
    EXPECT_EQ(book.lines().size(), 599);
    book.add("←", "line 701");
    EXPECT_EQ(book.lines().size(), 600);
    book.add("←", "line 702");
    EXPECT_EQ(book.lines().size(), 500);
    EXPECT_EQ(book.lines().first().id, 203);
}

TEST_F(LogBookTest, PauseKeepsOnlyErrorsButTheDebugLogGetsEverything) {
    book.add("→", "first");
    QSignalSpy pausedSpy(&book, &LogBook::pausedChanged);
    book.setPaused(true);
    book.setPaused(true);
    EXPECT_EQ(pausedSpy.count(), 1);

    QSignalSpy changed(&book, &LogBook::linesChanged);
    book.add("→", "while paused");
    book.add("←", "answer while paused");
    EXPECT_EQ(book.lines().size(), 1);
    EXPECT_EQ(book.next(), 1);
    EXPECT_EQ(changed.count(), 0);

    book.add("!", "Mischer meldet: x");
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(book.lines().size(), 2);
    EXPECT_EQ(book.lines().last().id, 2);
    EXPECT_EQ(book.lines().last().dir, "!");

    // Switching pause off does not bring the skipped lines back.
    book.setPaused(false);
    EXPECT_EQ(texts(), QStringList({"→ first", "! Mischer meldet: x"}));
    EXPECT_EQ(debugLines(), QStringList({"[tx] first", "[tx] while paused", "[rx] answer while paused",
                                         "[ERROR] Mischer meldet: x"}));
}

TEST_F(LogBookTest, LevelSwitchPublishesRealChangesOnly) {
    QSignalSpy spy(&book, &LogBook::showMetersChanged);
    EXPECT_FALSE(book.showMeters());
    book.setShowMeters(true);
    book.setShowMeters(true);
    EXPECT_TRUE(book.showMeters());
    book.setShowMeters(false);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(LogBookTest, DebugLogCategoryFollowsTheDirection) {
    const struct {
        const char* dir;
        const char* category;
    } cases[] = {{"→", "tx"}, {"←", "rx"}, {"!", "ERROR"}, {"•", "mixer"}, {"?", "mixer"}, {"", "mixer"}};
    QStringList expected;
    for (const auto& c : cases) {
        EXPECT_EQ(LogBook::category(c.dir), c.category) << c.dir;
        book.add(c.dir, QString("line ") + c.dir);
        expected << QString("[%1] line %2").arg(c.category, c.dir);
    }
    EXPECT_EQ(debugLines(), expected);
}

TEST_F(LogBookTest, ReadOutAnnouncementStartsTheDebugLogFilter) {
    book.add("•", "Zustand wird eingelesen (3 Abfragen)");
    book.add("←", "pgmIndex [1]");
    book.add("←", "pvwIndex [2]");
    DebugLog::shared().log("synced", "synced = true");
    EXPECT_EQ(book.lines().size(), 3);  // the console list keeps them all
    EXPECT_EQ(debugLines(), QStringList({"[mixer] Zustand wird eingelesen (3 Abfragen)",
                                         "[mixer] state read complete (2 answers not listed)"}));
}

// ---- secrets ------------------------------------------------------------------

TEST(LogBookMask, CatalogNamesTheStreamKeysSecret) {
    EXPECT_TRUE(Catalog::isSecret("liveStreamOutputKey"));
    EXPECT_TRUE(Catalog::isSecret("rtmpPullInputKey"));
    EXPECT_FALSE(Catalog::isSecret("liveStreamOutputUrl"));
}

TEST(LogBookMask, CommandTexts) {
    const struct {
        Cmd cmd;
        const char* expected;
    } cases[] = {
        {Cmd("liveStreamOutputKey", "set", {JV(1), JV("abcd-efgh-1234")}), "liveStreamOutputKey [1, ***]"},
        {Cmd("liveStreamOutputKey", "pus", {JV(2), JV("k1"), JV("k2")}), "liveStreamOutputKey [2, ***]"},
        {Cmd("liveStreamOutputKey", "get", {JV(1)}), "liveStreamOutputKey [1]"},
        {Cmd("liveStreamOutputKey", "get"), "liveStreamOutputKey"},
        {Cmd("liveStreamOutputKey", "set", {JV("abcd")}), "liveStreamOutputKey [***]"},
        {Cmd("liveStreamOutputKey", "set", {JV(1), JV(12345678)}), "liveStreamOutputKey [1, ***]"},
        {Cmd("rtmpPullInputKey", "set", {JV(3001), JV("pull-key")}), "rtmpPullInputKey [3001, ***]"},
        {Cmd("liveStreamOutputUrl", "set", {JV(1), JV("rtmp://host/app")}),
         "liveStreamOutputUrl [1, \"rtmp://host/app\"]"},
        {Cmd("pgmIndex", "set", {JV(3)}), "pgmIndex [3]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogBook::cmdText(c.cmd), c.expected) << c.cmd.text().toStdString();
        // The hand-built text form masks the same way, also behind a type word,
        // and masking twice changes nothing.
        EXPECT_EQ(LogBook::maskedText(c.cmd.text()), c.expected) << c.cmd.text().toStdString();
        EXPECT_EQ(LogBook::maskedText("set " + c.cmd.text()), QString("set ") + c.expected);
        EXPECT_EQ(LogBook::maskedText(c.expected), c.expected);
    }
    // Texts that merely mention a secret id elsewhere stay as they are.
    EXPECT_EQ(LogBook::maskedText("Mischer meldet: liveStreamOutputKey"), "Mischer meldet: liveStreamOutputKey");
    EXPECT_EQ(LogBook::maskedText(""), "");
}

TEST(LogBookMask, PlainCommandTextIsTheCommandsOwnText) {
    // cmdText builds the text of a plain command itself; it must stay Cmd::text().
    const double inf = std::numeric_limits<double>::infinity();
    const QList<JV> values[] = {
        {},
        {JV(0), JV(-0.0), JV(7), JV(-42), JV(1003)},
        {JV(0.5), JV(-12.5), JV(1.0 / 3), JV(1e-7), JV(2.5e-300)},
        {JV(999999999999999.0), JV(1e15), JV(-1e15), JV(1e20), JV(4503599627370497.0)},
        {JV(inf), JV(-inf), JV(std::nan(""))},
        {JV(true), JV(false), JV(), JV("")},
        {JV("name"), JV("say \"hi\", [x]"), JV(QString::fromUtf8("Kamera 1 – Bühne ✓"))},
    };
    for (const QList<JV>& v : values) {
        const Cmd cmd("audioMixerFader", "pus", v);
        EXPECT_EQ(LogBook::cmdText(cmd), cmd.text());
    }
}

TEST_F(LogBookTest, SecretsNeverReachTheListOrTheDebugLog) {
    const QString secret = "live-key-9f8e7d";
    const Cmd sent("liveStreamOutputKey", "set", {JV(1), JV(secret)});
    book.add("→", sent);
    book.add("→", sent, sent.type);
    book.add("←", Cmd("liveStreamOutputKey", "pus", {JV(1), JV(secret)}));
    book.add("←", sent.text());  // built by hand from the clear text
    book.add("→", "set " + sent.text());
    book.add("→", Cmd("rtmpPullInputKey", "set", {JV(3001), JV(secret)}));

    EXPECT_EQ(texts(), QStringList({"→ liveStreamOutputKey [1, ***]", "→ set liveStreamOutputKey [1, ***]",
                                    "← liveStreamOutputKey [1, ***]", "← liveStreamOutputKey [1, ***]",
                                    "→ set liveStreamOutputKey [1, ***]", "→ rtmpPullInputKey [3001, ***]"}));
    const QStringList logged = debugLines();
    ASSERT_EQ(logged.size(), 6);
    EXPECT_EQ(logged[0], "[tx] liveStreamOutputKey [1, ***]");
    EXPECT_EQ(logged[2], "[rx] liveStreamOutputKey [1, ***]");
    for (const QString& line : logged) EXPECT_FALSE(line.contains(secret)) << line.toStdString();

    // Not in the debug report either.
    const QString report = DebugLog::shared().makeReport("extra");
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    f.close();
    QFile::remove(report);
    EXPECT_TRUE(content.contains("liveStreamOutputKey [1, ***]"));
    EXPECT_FALSE(content.contains(secret.toUtf8()));
}
