// The debug report file: header, extra text, both generations of the log,
// and the cut to the newest characters.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "connection/DebugLog.h"
#include "support/DebugLogFiles.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

using DebugReportFileTest = DebugLogFolder;

}  // namespace

TEST_F(DebugReportFileTest, ReportHoldsHeaderExtraAndBothGenerations) {
    {
        QFile old(log().old());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older line\n");
    }
    // No flush follows: makeReport() has to write out what is still queued before it reads the log
    // files.
    log().log("report", "debug report requested (x)");
    const QString path = log().makeReport("Version ?, mixer: -");
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Tavinor-Debug-"));
    EXPECT_TRUE(path.endsWith(".txt"));
    // The report is written straight into the system's temporary folder, outside the test's own
    // one, so each test here has to delete it.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    const QString text = QString::fromUtf8(readAll(path));
    // Deleted before the checks, so that a failed one leaves no report behind.
    QFile::remove(path);
    static const QRegularExpression head(
        R"(^Tavinor debug report – \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\nVersion \?, mixer: -\n\nolder line\n)");
    // The pattern fixes the order: title with stamp, the extra text, one empty line, then the
    // older generation ahead of the current one.
    EXPECT_TRUE(head.match(text).hasMatch()) << text.toStdString();
    // The report line logged just before is already in it.
    EXPECT_TRUE(text.endsWith("[report] debug report requested (x)\n")) << text.toStdString();
}

TEST_F(DebugReportFileTest, ReportSkipsAGenerationThatIsNotUtf8) {
    {
        QFile old(log().old());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The bytes 0xFF and 0xFE never occur in UTF-8. One bad line makes the report leave out
        // that whole generation, while the header, the extra text and the other generation stay.
        old.write("broken \xff\xfe line\n");
    }
    log().log("app", "current");
    const QString path = log().makeReport("extra");
    const QString text = QString::fromUtf8(readAll(path));
    QFile::remove(path);
    EXPECT_FALSE(text.contains("broken"));
    EXPECT_TRUE(text.contains("extra\n\n"));
    EXPECT_TRUE(text.endsWith("[app] current\n"));
}

TEST_F(DebugReportFileTest, ReportKeepsTheLastCharactersOfTwoFullGenerations) {
    QByteArray old;
    for (int i = 0; old.size() < 2'000'000; ++i) old += "old line " + QByteArray::number(i) + "\n";
    {
        QFile f(log().old());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QByteArray current;
    // Together the two files hold about 4.0 million characters, well above the limit of 2.5
    // million. All text is ASCII, so bytes and characters are the same number here.
    for (int i = 0; current.size() < 1'999'000; ++i) current += "new line " + QByteArray::number(i) + "\n";
    {
        QFile f(log().file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(current);
    }
    const QString path = log().makeReport("extra text");
    const QByteArray text = readAll(path);
    QFile::remove(path);
    // Must hold before the subtraction below: the current file takes about 1,999,000 of the
    // 2,500,000 characters, which leaves about 501,000 for the end of the older one.
    ASSERT_EQ(text.size(), DebugLog::reportLimit);
    EXPECT_TRUE(text.endsWith(current));
    EXPECT_TRUE(old.endsWith(text.left(text.size() - current.size())));
    // The cut takes from the front of the finished text, so the title and the extra text go first.
    EXPECT_FALSE(text.contains("Tavinor debug report"));
    EXPECT_FALSE(text.contains("extra text"));
}

TEST_F(DebugReportFileTest, ReportCountsUserPerceivedCharacters) {
    // Each "e" + combining acute is one character of two UTF-16 units, so the
    // whole text is above the limit in units but below it in characters.
    QString combined;
    combined.reserve(2'600'000);
    // 1,300,000 pairs are 2,600,000 UTF-16 units but only 1,300,000 characters, so nothing may be
    // cut.
    for (int i = 0; i < 1'300'000; ++i) combined += QStringLiteral("e\u0301");
    {
        QFile f(log().file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(combined.toUtf8());
    }
    const QString path = log().makeReport("x");
    const QString text = QString::fromUtf8(readAll(path));
    QFile::remove(path);
    EXPECT_TRUE(text.startsWith("Tavinor debug report"));
    EXPECT_TRUE(text.endsWith(combined));

    // Twice as many: cut to exactly the last 2,500,000 characters, never inside one.
    combined += combined;
    {
        QFile f(log().file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(combined.toUtf8());
    }
    const QString path2 = log().makeReport("x");
    const QString text2 = QString::fromUtf8(readAll(path2));
    QFile::remove(path2);
    // 2,500,000 characters of two units each give 5,000,000 units.
    EXPECT_EQ(text2.size(), 2 * DebugLog::reportLimit);
    // A cut between the letter and its accent would leave the text starting with a lone accent.
    EXPECT_TRUE(text2.startsWith(QStringLiteral("e\u0301")));
}
