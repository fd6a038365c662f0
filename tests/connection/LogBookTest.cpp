/*
 * Checks how a log book stores, trims, pauses and masks its lines, and what reaches the debug log
 * beside it. Tests on the fixture add lines by direction sign, as ready text or as a command, then
 * compare the console list from texts() with the debug-log lines from debugLines(). The
 * LogBookMask tests need no book, because they call static functions directly. The debug log is
 * one shared object, so all books in a test write to the same place, and its filter during a state
 * read-out depends on the order of the calls. The last two tests cover commands kept in parts and
 * formatted or encoded later.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <cmath>
#include <limits>

#include "connection/Catalog.h"
#include "connection/DebugLog.h"
#include "connection/LogBook.h"
#include "support/DebugLogFiles.h"
#include "support/TestSupport.h"

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with an empty book
// whose ids begin at 1.
class LogBookTest : public testsupport::DebugLogFolder {
protected:
    // The debug-log lines written so far, without their time stamps.
    QStringList debugLines() { return written(); }

    // Gives one string per line, the direction sign, a blank and the text. Calling text() here is
    // also what makes a line kept as a command write itself out.
    QStringList texts() const {
        QStringList out;
        for (const LogLine& l : book.lines()) out << l.dir + ' ' + l.text();
        return out;
    }

    // Shared by the helper and the test body. Tests that need two books side by side make their
    // own local ones.
    LogBook book;
};

}  // namespace

// Also pins the change signal at one for each single add.
TEST_F(LogBookTest, LinesGetRisingIdsAndTimes) {
    // Taken before the first add, so that the two time checks below enclose both lines without
    // needing exact times.
    const QDateTime before = QDateTime::currentDateTime();
    QSignalSpy changed(&book, &LogBook::linesChanged);
    book.add("→", "pgmIndex [1]");
    book.add("•", "Verbunden");
    ASSERT_EQ(book.lines().size(), 2);
    EXPECT_EQ(book.lines()[0].id, 1);
    EXPECT_EQ(book.lines()[1].id, 2);
    // next() is the id given last, not the one to come: after two lines it is 2, not 3.
    EXPECT_EQ(book.next(), 2);
    EXPECT_GE(book.lines()[0].time(), before);
    EXPECT_LE(book.lines()[1].time(), QDateTime::currentDateTime());
    EXPECT_EQ(texts(), QStringList({"→ pgmIndex [1]", "• Verbunden"}));
    EXPECT_EQ(changed.count(), 2);
}

// The list may grow to 600 lines; the line that makes it 601 cuts it back to 500. Trimming in
// blocks means that most adds remove nothing.
TEST_F(LogBookTest, TrimsAt601ToTheNewest500) {
    for (int i = 1; i <= 600; ++i) book.add("←", QString("line %1").arg(i));
    EXPECT_EQ(book.lines().size(), 600);
    EXPECT_EQ(book.lines().first().id, 1);

    book.add("←", "line 601");
    ASSERT_EQ(book.lines().size(), 500);
    // Of ids 1 to 601 the newest 500 stay, so the first is 601 - 500 + 1 = 102.
    EXPECT_EQ(book.lines().first().id, 102);
    EXPECT_EQ(book.lines().first().text(), "line 102");
    EXPECT_EQ(book.lines().last().id, 601);
    // Trimming does not touch the counter: ids are never derived from the list's size, which is
    // 500 here.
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

// Pause acts on the console list alone. The error sign "!" gets through it, and the debug log
// receives every line in its original order.
TEST_F(LogBookTest, PauseKeepsOnlyErrorsButTheDebugLogGetsEverything) {
    book.add("→", "first");
    QSignalSpy pausedSpy(&book, &LogBook::pausedChanged);
    book.setPaused(true);
    // Setting the same state again must be silent, hence one signal for two calls.
    book.setPaused(true);
    EXPECT_EQ(pausedSpy.count(), 1);

    // Created after the first line was added, so its count starts at zero for the paused part.
    QSignalSpy changed(&book, &LogBook::linesChanged);
    book.add("→", "while paused");
    book.add("←", "answer while paused");
    EXPECT_EQ(book.lines().size(), 1);
    // A skipped line uses up no id. That is why the error below gets 2 and the ids in the list
    // stay without a gap.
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

// Three calls but two signals: false to true, no change, then true to false. The flag starts as
// false.
TEST_F(LogBookTest, LevelSwitchPublishesRealChangesOnly) {
    QSignalSpy spy(&book, &LogBook::showMetersChanged);
    EXPECT_FALSE(book.showMeters());
    book.setShowMeters(true);
    book.setShowMeters(true);
    EXPECT_TRUE(book.showMeters());
    book.setShowMeters(false);
    EXPECT_EQ(spy.count(), 2);
}

// Three signs have a category of their own. The bullet, an unknown sign and an empty one all end
// up in "mixer", so no line is lost for want of a known direction.
TEST_F(LogBookTest, DebugLogCategoryFollowsTheDirection) {
    const struct {
        const char* dir;
        const char* category;
    } cases[] = {{"→", "tx"}, {"←", "rx"}, {"!", "ERROR"}, {"•", "mixer"}, {"?", "mixer"}, {"", "mixer"}};
    QStringList expected;
    for (const auto& c : cases) {
        EXPECT_EQ(LogBook::category(c.dir), c.category) << c.dir;
        book.add(c.dir, QString("line ") + c.dir);
        // With the empty direction the expected line ends in a blank, "[mixer] line ", which must
        // survive in the debug log.
        expected << QString("[%1] line %2").arg(c.category, c.dir);
    }
    EXPECT_EQ(debugLines(), expected);
}

// After the announcement, incoming answers are counted instead of written, while sent commands
// still appear. The "synced" entry closes the phase: the count line stands in its place, and the
// next answer is written normally again.
TEST_F(LogBookTest, ReadOutAnnouncementStartsTheDebugLogFilter) {
    book.add("•", "Zustand wird eingelesen (3 Abfragen)");
    // Answers given as ready text count just like those given as commands: this one and the two
    // below make the 3 in the closing line.
    book.add("←", "pgmIndex [1]");
    book.add("←", Cmd("pvwIndex", "pus", {JV(2)}));
    book.add("←", Cmd("liveStreamOutputKey", "pus", {JV(0), JV("key")}));
    book.add("→", Cmd("pgmIndex", "set", {JV(3)}));
    DebugLog::shared().log("synced", "synced = true");
    book.add("←", Cmd("pgmIndex", "pus", {JV(3)}));
    // The six are the announcement, three answers, the sent command and the last answer. "synced"
    // went straight to the debug log and never passed through the book.
    EXPECT_EQ(book.lines().size(), 6);  // the console list keeps them all
    EXPECT_EQ(debugLines(), QStringList({"[mixer] Zustand wird eingelesen (3 Abfragen)", "[tx] pgmIndex [3]",
                                         "[mixer] state read complete (3 answers not listed)", "[rx] pgmIndex [3]"}));
}

TEST_F(LogBookTest, ARunOfCommandsIsWhatAddingThemOneByOneGives) {
    // Runs of every length around the trim, after lists of every fill.
    auto commands = [](int n, int salt) {
        // Each command mixes whole numbers, fractions, a bool and a non-ASCII name, and differs
        // from its neighbours, so a line that is shifted or doubled shows up in the text
        // comparison.
        QList<Cmd> out;
        for (int i = 0; i < n; ++i)
            out << Cmd(i % 3 ? QStringLiteral("keyEnable") : QStringLiteral("pgmIndex"), "pus",
                       {JV(i), JV(salt + i * 0.25), JV(i % 2 == 0), JV(QString::fromUtf8("n\u00e4me"))});
        return out;
    };
    // The range is half open, so {10, 3, 3, 3} is an empty run. {599, 2, 0, 2} reaches the trim
    // with its last line, and {0, 600, 0, 600} just misses it.
    const struct {
        int before, run, from, to;
    } cases[] = {{0, 1, 0, 1},   {0, 5, 1, 4},       {0, 600, 0, 600},     {0, 601, 0, 601},   {550, 60, 0, 60},
                 {599, 2, 0, 2}, {0, 2000, 0, 2000}, {300, 2000, 7, 1999}, {500, 100, 0, 100}, {10, 3, 3, 3}};
    // Keeping simply the newest 500 of a long run would be wrong. For 2000 lines from empty,
    // single adds trim at 601 and then after every 101 further lines, the last time at 1914, which
    // leaves 500 + 86 = 586 lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.from << ".." << c.to << " of " << c.run);
        // Two fresh books with the same filling: one is the reference with single adds, the other
        // takes the run in one call.
        LogBook one, runs;
        for (int i = 0; i < c.before; ++i) {
            one.add("•", QString::number(i));
            runs.add("•", QString::number(i));
        }
        const QList<Cmd> cmds = commands(c.run, c.before);
        for (int i = c.from; i < c.to; ++i) one.add("←", cmds[i]);
        // Created after the filling, so that it sees only the signals of the run.
        QSignalSpy changed(&runs, &LogBook::linesChanged);
        runs.addCommands("←", cmds, c.from, c.to);
        // A run announces itself once however long it is, and an empty run not at all.
        EXPECT_EQ(changed.size(), c.to > c.from ? 1 : 0);
        // Must stop on a difference, since the loop below uses one index for both lists.
        ASSERT_EQ(runs.lines().size(), one.lines().size());
        EXPECT_EQ(runs.next(), one.next());
        for (qsizetype i = 0; i < one.lines().size(); ++i) {
            EXPECT_EQ(runs.lines()[i].id, one.lines()[i].id) << i;
            EXPECT_EQ(runs.lines()[i].dir, one.lines()[i].dir) << i;
            EXPECT_EQ(runs.lines()[i].text(), one.lines()[i].text()) << i;
        }
    }
    // The debug log gets every line in order, as one by one; paused, only it does.
    const QList<Cmd> cmds = commands(5, 0);
    // The books in the loop above wrote to the same debug log, so the comparisons below skip
    // everything up to here.
    const qsizetype earlier = debugLines().size();
    QStringList expected;
    for (const Cmd& c : cmds) expected << QStringLiteral("[rx] ") + c.text();
    // While paused, all five commands go to the debug log and none to the list. The later run from
    // 1 to 2 adds cmds[1] alone, which is the single line expected in the list.
    book.setPaused(true);
    book.addCommands("←", cmds, 0, cmds.size());
    book.setPaused(false);
    book.addCommands("→", cmds, 1, 2);
    expected << QStringLiteral("[tx] ") + cmds[1].text();
    EXPECT_EQ(book.lines().size(), 1);
    EXPECT_EQ(debugLines().mid(earlier).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    // During a read-out the debug log counts a run's answers.
    book.add("•", "Zustand wird eingelesen (5 Abfragen)");
    // The whole run must count as five answers, not as one call. The "synced" entry then ends the
    // read-out and brings out the count.
    book.addCommands("←", cmds, 0, cmds.size());
    DebugLog::shared().log("synced", "synced = true");
    expected << "[mixer] Zustand wird eingelesen (5 Abfragen)"
             << "[mixer] state read complete (5 answers not listed)";
    EXPECT_EQ(debugLines().mid(earlier).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// ---- secrets ------------------------------------------------------------------

TEST(LogBookMask, CatalogNamesTheStreamKeysSecret) {
    // The masking tests below expect hidden values for these two ids and a readable address for
    // the third.
    EXPECT_TRUE(Catalog::isSecret("liveStreamOutputKey"));
    EXPECT_TRUE(Catalog::isSecret("rtmpPullInputKey"));
    EXPECT_FALSE(Catalog::isSecret("liveStreamOutputUrl"));
}

// A leading number stays readable as the index, and everything after it becomes a single "***",
// whether text or number and however many values there are. A leading string is no index and is
// hidden itself, as in [***]. With only an index, or no values at all, there is nothing to mask.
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
        // Repeated masking must not eat the index: "[1, ***]" stays "[1, ***]", so a text may pass
        // through more than once.
        EXPECT_EQ(LogBook::maskedText(c.expected), c.expected);
    }
    // Texts that merely mention a secret id elsewhere stay as they are.
    EXPECT_EQ(LogBook::maskedText("Mischer meldet: liveStreamOutputKey"), "Mischer meldet: liveStreamOutputKey");
    EXPECT_EQ(LogBook::maskedText(""), "");
}

TEST(LogBookMask, PlainCommandTextIsTheCommandsOwnText) {
    // cmdText builds the text of a plain command itself; it must stay Cmd::text().
    const double inf = std::numeric_limits<double>::infinity();
    // Chosen where number formatting could differ between the two builders: negative zero, tiny
    // fractions, and 999999999999999 next to 1e15, where the text changes to exponent form.
    // Infinities, nan, an empty value, and quotes and brackets inside a string are covered too.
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
        // The id must not be a secret one, since masking would make cmdText differ from
        // Cmd::text().
        const Cmd cmd("audioMixerFader", "pus", v);
        EXPECT_EQ(LogBook::cmdText(cmd), cmd.text());
    }
}

// Sends one key through each way of adding a single line: a command, a command with a word in
// front, and text built by hand with and without that word.
TEST_F(LogBookTest, SecretsNeverReachTheListOrTheDebugLog) {
    const QString secret = "live-key-9f8e7d";
    const Cmd sent("liveStreamOutputKey", "set", {JV(1), JV(secret)});
    book.add("→", sent);
    // The type serves as the word in front, so this line reads "set liveStreamOutputKey [1, ***]".
    book.add("→", sent, sent.type);
    book.add("←", Cmd("liveStreamOutputKey", "pus", {JV(1), JV(secret)}));
    book.add("←", sent.text());  // built by hand from the clear text
    book.add("→", "set " + sent.text());
    book.add("→", Cmd("rtmpPullInputKey", "set", {JV(3001), JV(secret)}));

    EXPECT_EQ(texts(), QStringList({"→ liveStreamOutputKey [1, ***]", "→ set liveStreamOutputKey [1, ***]",
                                    "← liveStreamOutputKey [1, ***]", "← liveStreamOutputKey [1, ***]",
                                    "→ set liveStreamOutputKey [1, ***]", "→ rtmpPullInputKey [3001, ***]"}));
    const QStringList logged = debugLines();
    // Stops the test before logged[2] is read from a list that is too short.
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
    // The content is already in memory, so the report is deleted before the checks and is not left
    // behind when one of them fails.
    QFile::remove(report);
    // Shows that the report really includes the log. Without this, the check below would also pass
    // on an empty report.
    EXPECT_TRUE(content.contains("liveStreamOutputKey [1, ***]"));
    EXPECT_FALSE(content.contains(secret.toUtf8()));
}

// ---- lazily formatted lines -------------------------------------------------

// A line keeps the command and writes its text only when asked; the console
// text and the debug-log line must be what they were when every line was
// formatted at once. The expected texts were taken from that version.
TEST_F(LogBookTest, LinesReadTheSameAsWhenFormattedAtOnce) {
    const double inf = std::numeric_limits<double>::infinity();
    const QString multi = QString::fromUtf8("Kamera 1 – Bühne ✓ \"x\", [y]");
    // The sign selects the category in the debug column. The word in front is joined with one
    // blank, and an empty one adds none. Console and debug text differ only in the category and in
    // line feeds, which the console keeps and the debug log shows as " ⏎ ".
    const struct {
        const char* dir;
        Cmd cmd;
        const char* prefix;
        const char* console;  // the line's text
        const char* debug;    // the debug-log line after its time stamp
    } cases[] = {
        {"←", Cmd("pgmIndex", "pus", {JV(1)}), "", "pgmIndex [1]", "[rx] pgmIndex [1]"},
        {"←", Cmd("audioMixerFader", "pus", {JV(1003), JV(-12.5)}), "", "audioMixerFader [1003, -12.5]",
         "[rx] audioMixerFader [1003, -12.5]"},
        {"←", Cmd("x", "pus", {JV(1), JV("a"), JV(), JV(true), JV(false)}), "", "x [1, \"a\", , true, false]",
         "[rx] x [1, \"a\", , true, false]"},
        {"←",
         Cmd("numbers", "pus", {JV(0.1), JV(-0.0), JV(1e15), JV(1e20), JV(1e-7), JV(inf), JV(-inf), JV(std::nan(""))}),
         "", "numbers [0.1, 0, 1e+15, 1e+20, 1e-07, inf, -inf, nan]",
         "[rx] numbers [0.1, 0, 1e+15, 1e+20, 1e-07, inf, -inf, nan]"},
        {"←", Cmd("inputName", "pus", {JV(2), JV(multi)}), "", "inputName [2, \"Kamera 1 – Bühne ✓ \"x\", [y]\"]",
         "[rx] inputName [2, \"Kamera 1 – Bühne ✓ \"x\", [y]\"]"},
        {"←", Cmd("note", "pus", {JV("one\ntwo\r\nthree")}), "", "note [\"one\ntwo\r\nthree\"]",
         "[rx] note [\"one ⏎ two\r ⏎ three\"]"},
        {"←", Cmd("pvwIndex", "pus"), "", "pvwIndex", "[rx] pvwIndex"},
        {"←", Cmd("liveStreamOutputKey", "pus", {JV(1), JV("live-key-9f8e7d")}), "", "liveStreamOutputKey [1, ***]",
         "[rx] liveStreamOutputKey [1, ***]"},
        {"←", Cmd("liveStreamOutputKey", "pus", {JV(2), JV("k1"), JV("k2")}), "", "liveStreamOutputKey [2, ***]",
         "[rx] liveStreamOutputKey [2, ***]"},
        {"←", Cmd("liveStreamOutputKey", "pus", {JV("bare-key")}), "", "liveStreamOutputKey [***]",
         "[rx] liveStreamOutputKey [***]"},
        {"←", Cmd("liveStreamOutputKey", "pus", {JV(1)}), "", "liveStreamOutputKey [1]",
         "[rx] liveStreamOutputKey [1]"},
        {"←", Cmd("liveStreamOutputKey", "pus", {JV(1), JV(12345678)}), "", "liveStreamOutputKey [1, ***]",
         "[rx] liveStreamOutputKey [1, ***]"},
        {"←", Cmd("liveStreamOutputKey", "pus"), "", "liveStreamOutputKey", "[rx] liveStreamOutputKey"},
        {"←", Cmd("rtmpPullInputKey", "pus", {JV(3001), JV("pull-key")}), "", "rtmpPullInputKey [3001, ***]",
         "[rx] rtmpPullInputKey [3001, ***]"},
        {"←", Cmd("liveStreamOutputUrl", "pus", {JV(1), JV("rtmp://host/app")}), "",
         "liveStreamOutputUrl [1, \"rtmp://host/app\"]", "[rx] liveStreamOutputUrl [1, \"rtmp://host/app\"]"},
        {"→", Cmd("pvwIndex", "set", {JV(3)}), "", "pvwIndex [3]", "[tx] pvwIndex [3]"},
        {"→", Cmd("liveStreamOutputKey", "set", {JV(1), JV("live-key-9f8e7d")}), "", "liveStreamOutputKey [1, ***]",
         "[tx] liveStreamOutputKey [1, ***]"},
        {"→", Cmd("liveStreamOutputKey", "set", {JV(1), JV("live-key-9f8e7d")}), "set",
         "set liveStreamOutputKey [1, ***]", "[tx] set liveStreamOutputKey [1, ***]"},
        {"→", Cmd("liveStreamOutputKey", "get", {JV(1)}), "get", "get liveStreamOutputKey [1]",
         "[tx] get liveStreamOutputKey [1]"},
        {"→", Cmd("auxType", "get"), "get", "get auxType", "[tx] get auxType"},
        // A secret word in front of a plain command, and ids with blanks: the
        // masking of hand-built texts applies as before.
        {"→", Cmd("pgmIndex", "set", {JV(3)}), "liveStreamOutputKey", "liveStreamOutputKey ***",
         "[tx] liveStreamOutputKey ***"},
        {"←", Cmd("set liveStreamOutputKey", "pus", {JV(1), JV("k")}), "", "set liveStreamOutputKey [1, ***]",
         "[rx] set liveStreamOutputKey [1, ***]"},
        {"←", Cmd("liveStreamOutputKey x", "pus", {JV(1), JV("k")}), "", "liveStreamOutputKey ***",
         "[rx] liveStreamOutputKey ***"},
        {"←", Cmd("a b", "pus", {JV(1)}), "", "a b [1]", "[rx] a b [1]"},
        {"←", Cmd("", "pus", {JV(1)}), "", " [1]", "[rx]  [1]"},
        {"!", Cmd("error", "pus", {JV(7)}), "", "error [7]", "[ERROR] error [7]"},
        {"•", Cmd("pgmIndex", "pus", {JV(1)}), "", "pgmIndex [1]", "[mixer] pgmIndex [1]"},
    };
    // The same for ready texts. Masking applies when the secret id opens the text or follows a
    // type word such as "set". If something other than a bracketed list follows the id, all of it
    // is replaced by "***".
    const struct {
        const char* dir;
        const char* text;
        const char* console;
        const char* debug;
    } plainTexts[] = {
        {"•", "Verbunden", "Verbunden", "[mixer] Verbunden"},
        {"!", "Mischer meldet: error 7", "Mischer meldet: error 7", "[ERROR] Mischer meldet: error 7"},
        {"→", "set liveStreamOutputKey [1, \"k\"]", "set liveStreamOutputKey [1, ***]",
         "[tx] set liveStreamOutputKey [1, ***]"},
        {"←", "liveStreamOutputKey [2, \"x\"]", "liveStreamOutputKey [2, ***]", "[rx] liveStreamOutputKey [2, ***]"},
        {"←", "liveStreamOutputKey", "liveStreamOutputKey", "[rx] liveStreamOutputKey"},
        {"←", "liveStreamOutputKey secret text", "liveStreamOutputKey ***", "[rx] liveStreamOutputKey ***"},
        {"•", "Mischer meldet: liveStreamOutputKey [1, \"k\"]", "Mischer meldet: liveStreamOutputKey [1, \"k\"]",
         "[mixer] Mischer meldet: liveStreamOutputKey [1, \"k\"]"},
        {"•", "line one\nline two", "line one\nline two", "[mixer] line one ⏎ line two"},
        {"?", "", "", "[mixer] "},
    };

    // Filled in the same order as the adds. Both tables together stay far below 600 lines, so no
    // trim removes a line that is expected here.
    QStringList console, debug;
    for (const auto& c : cases) {
        book.add(QString::fromUtf8(c.dir), c.cmd, QString::fromUtf8(c.prefix));
        console << QString::fromUtf8(c.dir) + ' ' + QString::fromUtf8(c.console);
        debug << QString::fromUtf8(c.debug);
    }
    for (const auto& t : plainTexts) {
        book.add(QString::fromUtf8(t.dir), QString::fromUtf8(t.text));
        console << QString::fromUtf8(t.dir) + ' ' + QString::fromUtf8(t.console);
        debug << QString::fromUtf8(t.debug);
    }
    // The first read formats the lines that were kept as commands; until then their text has not
    // been asked for by this test.
    EXPECT_EQ(texts(), console);
    // Read twice: a line's text does not change by being read.
    EXPECT_EQ(texts(), console);
    // The debug log holds the same texts (a carriage return stays in its line).
    EXPECT_EQ(debugLines(), debug);

    // Plain commands stay in parts; whatever had to be masked was written out at once.
    for (const LogLine& l : book.lines()) {
        // A line still held as a command would carry the clear value in its parts, so a masked one
        // has to be finished text.
        if (l.text().contains(LogBook::secretMask)) {
            EXPECT_FALSE(l.parts.isCommand()) << l.text().toStdString();
        }
    }
    // The first line is the plain pgmIndex command. It proves that lines do stay in parts; the
    // loop above would also pass if none ever did.
    EXPECT_TRUE(book.lines().first().parts.isCommand());
}

// The debug-log writer encodes a command's text piece by piece on its own
// thread; the line must be the UTF-8 of the whole text, as when the text was
// encoded at once: also for characters outside the BMP and for lone
// surrogates (which become U+FFFD), wherever they stand.
TEST_F(LogBookTest, DebugLineIsTheUtf8OfTheWholeText) {
    // Kept as separate strings so that the cases can place the halves in different pieces of one
    // line.
    const QString high(QChar(0xD83C)), low(QChar(0xDFA5));  // the halves of U+1F3A5
    const double inf = std::numeric_limits<double>::infinity();
    // Only halves that directly follow each other form a character. Split over two values, over id
    // and value, over the word in front and the id, or around a line feed, each must become U+FFFD
    // by itself, even though the pieces are encoded one after another.
    const struct {
        Cmd cmd;
        QString prefix;
    } cases[] = {
        {Cmd("name", "pus", {JV(1), JV(high + low), JV("Bühne ✓ 映像")}), ""},
        {Cmd("name", "pus", {JV(high), JV(low), JV(low + high), JV("a" + high)}), ""},
        {Cmd("n" + high, "pus", {JV(low + "x")}), ""},
        {Cmd(low + "id", "pus", {JV(true)}), "get" + high},
        {Cmd("name", "pus", {JV(high + "\n" + low)}), "Größe"},
        {Cmd("audioMixerFader", "pus",
             {JV(0),
              JV(-0.0),
              JV(7),
              JV(-42),
              JV(1003),
              JV(0.5),
              JV(-12.5),
              JV(1.0 / 3),
              JV(1e-7),
              JV(2.5e-300),
              JV(999999999999999.0),
              JV(1e15),
              JV(-1e15),
              JV(1e20),
              JV(4503599627370497.0),
              JV(inf),
              JV(-inf),
              JV(std::nan("")),
              JV(),
              JV("")}),
         ""},
    };
    QByteArray expected;
    for (const auto& c : cases) {
        // No case uses a secret id, because masking would turn the line into finished text and
        // bypass the encoding in pieces.
        book.add("←", c.cmd, c.prefix);
        // Today's rule: the whole text, encoded at once, line feeds shown as " ⏎ ".
        const QString text = c.prefix.isEmpty() ? c.cmd.text() : c.prefix + ' ' + c.cmd.text();
        // A new encoder for each whole text, so no half character is carried over from one case to
        // the next.
        QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        QByteArray bytes = encoder.encode(text);
        // Replacing after encoding is possible because in UTF-8 the line-feed byte never occurs
        // inside a longer character.
        bytes.replace('\n', " \xE2\x8F\x8E ");
        expected += "[rx] " + bytes + '\n';
        // The console text is not encoded, so lone halves are expected to stay in it unchanged.
        EXPECT_EQ(book.lines().last().text(), text);
        EXPECT_TRUE(book.lines().last().parts.isCommand());
    }
    // The writer works on its own thread; without waiting for it here, the file could be read
    // before the last lines are in it.
    DebugLog::shared().flush();
    // Compared as raw bytes, not through debugLines(): decoding could turn a wrongly written half
    // into U+FFFD and hide the mistake.
    QByteArray written;
    // Line feeds inside a text were replaced, so each entry is one line of the file. mid(24) cuts
    // off the time stamp, leaving the line from "[rx]" on, and the empty piece after the final
    // line feed is skipped.
    for (const QByteArray& line : testsupport::readAll(DebugLog::shared().file()).split('\n'))
        if (!line.isEmpty()) written += line.mid(24) + '\n';
    EXPECT_EQ(written, expected);
}
