// The debug report card: the report it builds from a log folder of known
// content (header, facts line, both generations, its own "report" line last),
// the facts of the connection it reports, the mail handed to the desktop, the
// fallback when the desktop has no composer, and the fallback's "mailto"
// address. The desktop is a recording stand-in, or the real one with stand-ins
// for the desktop's helpers: no test starts a real mail program.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <algorithm>

#include "base/L10n.h"
#include "connection/DebugLog.h"
#include "connection/DebugReport.h"
#include "shell/DebugReportCard.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"

using testsupport::MixerFixture;
using testsupport::waitUntil;

namespace {

// Records what the card hands to the desktop; the composer answers as told,
// at once or when the test says so.
class RecordingDesktop : public ReportDesktop {
public:
    void compose(const Mail& mail, std::function<void(bool)> result) override {
        mails.append(mail);
        if (answerLater)
            pending = std::move(result);
        else
            result(composerTakes);
    }
    bool reveal(const QString& path) override {
        revealed.append(path);
        return hasFileManager;
    }
    void open(const QUrl& url) override { opened.append(url); }

    bool composerTakes = true;
    bool hasFileManager = true;
    bool answerLater = false;
    std::function<void(bool)> pending;
    QList<Mail> mails;
    QStringList revealed;
    QList<QUrl> opened;
};

QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class DebugReportTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        ASSERT_TRUE(logDir.isValid());
        DebugLog::shared().resetForTesting(logDir.path());
        L10n::set(Lang::de);
        desktop = std::make_shared<RecordingDesktop>();
    }
    void TearDown() override {
        for (const auto& mail : desktop->mails) QFile::remove(mail.attachment);
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }

    QTemporaryDir logDir;
    std::shared_ptr<RecordingDesktop> desktop;
};

TEST_F(DebugReportTest, ReportHoldsHeaderFactsBothGenerationsAndItsOwnRequestLast) {
    const QByteArray older = "2024-05-01 10:00:00.000 [app] älter – first run\n";
    const QByteArray current = "2024-05-02 11:00:00.000 [app] second run\n2024-05-02 11:00:01.000 [tx] pgmIndex\n";
    writeFile(logDir.path() + "/debug-old.log", older);
    writeFile(logDir.path() + "/debug.log", current);

    MixerFace& m = makeMixer();
    DebugReportCard card(&m, desktop);
    EXPECT_TRUE(card.note().isEmpty());
    const QDateTime before = QDateTime::currentDateTime();
    card.sendButton()->click();

    ASSERT_EQ(desktop->mails.size(), 1);
    const QString path = desktop->mails[0].attachment;
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    const QRegularExpressionMatch name = QRegularExpression("^Tavinor-Debug-(\\d+)\\.txt$").match(info.fileName());
    ASSERT_TRUE(name.hasMatch()) << info.fileName().toStdString();
    EXPECT_GE(name.captured(1).toLongLong(), before.toSecsSinceEpoch());

    const QString facts = "Version ?, mixer: -, connected: false, simulator: false";
    const QString report = readFile(path);
    const QRegularExpression header("^Tavinor debug report – \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\n");
    ASSERT_TRUE(header.match(report).hasMatch()) << report.left(80).toStdString();
    const QString afterHeader = report.mid(report.indexOf('\n') + 1);
    const QString expectedStart = facts + "\n\n" + QString::fromUtf8(older) + QString::fromUtf8(current);
    EXPECT_TRUE(afterHeader.startsWith(expectedStart)) << afterHeader.toStdString();
    // The click's own line reached the log before the report was built.
    const QString rest = afterHeader.mid(expectedStart.size());
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[report\\] debug report "
                                   "requested \\(" +
                                   QRegularExpression::escape(facts) + "\\)\n$")
                    .match(rest)
                    .hasMatch())
        << rest.toStdString();
}

TEST_F(DebugReportTest, AGenerationThatIsNotUtf8IsLeftOut) {
    writeFile(logDir.path() + "/debug-old.log", QByteArray("broken \xff\xfe line\n"));
    writeFile(logDir.path() + "/debug.log", "current line\n");
    MixerFace& m = makeMixer();
    DebugReportCard card(&m, desktop);
    card.send();
    ASSERT_EQ(desktop->mails.size(), 1);
    const QString report = readFile(desktop->mails[0].attachment);
    EXPECT_FALSE(report.contains("broken"));
    EXPECT_TRUE(report.contains("false\n\ncurrent line\n"));
}

TEST_F(DebugReportTest, ASecondReportWithinTheSameSecondReplacesTheFirst) {
    QString first, second;
    for (int attempt = 0; attempt < 5; ++attempt) {  // a second may turn over between the two
        first = DebugLog::shared().makeReport("first report");
        second = DebugLog::shared().makeReport("second report");
        if (first == second) break;
        QFile::remove(first);
        QFile::remove(second);
    }
    ASSERT_EQ(first, second);
    const QString report = readFile(second);
    QFile::remove(second);
    EXPECT_TRUE(report.contains("\nsecond report\n\n")) << report.toStdString();
    EXPECT_FALSE(report.contains("first report"));
    EXPECT_TRUE(QDir(QFileInfo(second).absolutePath())
                    .entryList({"Tavinor-Debug-*.txt*"}, QDir::Files | QDir::Hidden)
                    .isEmpty())
        << "no second file or temporary copy is left";
}

TEST_F(DebugReportTest, FactsNameTheConnectedSimulator) {
    MixerFace& m = makeMixer();
    m.connectSimulator();
    ASSERT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::connected; }, 10000));
    DebugReportCard card(&m, desktop);
    card.send();
    ASSERT_EQ(desktop->mails.size(), 1);
    const QString facts = "Version ?, mixer: " + address() + ", connected: true, simulator: true";
    EXPECT_TRUE(readFile(desktop->mails[0].attachment).contains("\n" + facts + "\n\n"));
}

TEST(DebugReportRules, FactsLine) {
    EXPECT_EQ(DebugReport::facts("12.0", "", false, false),
              "Version 12.0, mixer: -, connected: false, simulator: false");
    EXPECT_EQ(DebugReport::facts("?", "10.0.0.5", true, false),
              "Version ?, mixer: 10.0.0.5, connected: true, simulator: false");
}

TEST_F(DebugReportTest, AComposerGetsTheMailWithTheReportAttached) {
    MixerFace& m = makeMixer();
    DebugReportCard card(&m, desktop);
    card.show();
    card.send();
    ASSERT_EQ(desktop->mails.size(), 1);
    const ReportDesktop::Mail& mail = desktop->mails[0];
    EXPECT_EQ(mail.recipient, TAVINOR_SUPPORT_ADDRESS);
    EXPECT_EQ(mail.subject, "Tavinor ? – debug report");
    EXPECT_EQ(mail.body,
              "Hello,\n\nthe debug report of Tavinor is attached. What happened (please describe in a few "
              "words):\n\n\n");
    EXPECT_TRUE(QFile::exists(mail.attachment));
    EXPECT_TRUE(desktop->revealed.isEmpty());
    EXPECT_TRUE(desktop->opened.isEmpty());
    EXPECT_EQ(card.note(), "Die E-Mail mit dem Bericht wurde vorbereitet – bitte absenden.");
    EXPECT_TRUE(card.noteLabel()->isVisible());
    EXPECT_TRUE(card.shownPath().isEmpty());
}

TEST_F(DebugReportTest, WithoutAComposerTheFileIsShownAndAPreparedMailOpened) {
    desktop->composerTakes = false;
    MixerFace& m = makeMixer();
    DebugReportCard card(&m, desktop);
    card.send();
    ASSERT_EQ(desktop->mails.size(), 1);
    EXPECT_EQ(desktop->revealed, QStringList{desktop->mails[0].attachment});
    ASSERT_EQ(desktop->opened.size(), 1);
    const QUrl url = desktop->opened[0];
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), TAVINOR_SUPPORT_ADDRESS);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Tavinor ? – debug report");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
              "Hello,\n\nthe debug report of Tavinor is attached. What happened (please describe in a few "
              "words):\n\n\n(Please attach the report file whose path Tavinor shows.)");
    EXPECT_EQ(card.note(),
              "Kein Mailprogramm gefunden – die Berichtsdatei liegt im Dateimanager, bitte an die "
              "vorbereitete E-Mail anhängen.");
    EXPECT_EQ(card.shownPath(), QDir::toNativeSeparators(desktop->mails[0].attachment));
}

// A desktop without a file manager: nothing opens the folder, so the note
// sends the user to the file by its full path, which can be selected and copied.
TEST_F(DebugReportTest, WithoutAFileManagerTheNoteGivesTheSelectablePath) {
    desktop->composerTakes = false;
    desktop->hasFileManager = false;
    MixerFace& m = makeMixer();
    DebugReportCard card(&m, desktop);
    card.show();
    card.send();
    ASSERT_EQ(desktop->mails.size(), 1);
    const QString report = desktop->mails[0].attachment;
    EXPECT_EQ(desktop->opened.size(), 1);  // the prepared mail all the same
    EXPECT_EQ(card.note(), "Kein Mailprogramm gefunden – bitte die Berichtsdatei an die vorbereitete E-Mail anhängen.");
    EXPECT_EQ(card.shownPath(), QDir::toNativeSeparators(report));
    EXPECT_TRUE(QDir::isAbsolutePath(card.shownPath()));
    EXPECT_TRUE(card.pathLabel()->isVisible());
    EXPECT_TRUE(card.pathLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(card.pathLabel()->textInteractionFlags() & Qt::TextSelectableByKeyboard);

    // The log file likewise, and a later send that reaches a composer clears the path.
    card.showLogButton()->click();
    EXPECT_EQ(card.note(), "Kein Dateimanager gefunden – die Protokolldatei liegt hier:");
    EXPECT_EQ(card.shownPath(), QDir::toNativeSeparators(DebugLog::shared().file()));
    desktop->composerTakes = true;
    card.send();
    EXPECT_EQ(card.note(), "Die E-Mail mit dem Bericht wurde vorbereitet – bitte absenden.");
    EXPECT_TRUE(card.shownPath().isEmpty());
    EXPECT_FALSE(card.pathLabel()->isVisible());
}

TEST_F(DebugReportTest, ALateRefusalStillShowsTheFileAfterTheCardIsGone) {
    desktop->composerTakes = false;
    desktop->answerLater = true;
    MixerFace& m = makeMixer();
    auto card = std::make_unique<DebugReportCard>(&m, desktop);
    card->send();
    ASSERT_TRUE(desktop->pending);
    EXPECT_TRUE(card->note().isEmpty());
    card.reset();
    desktop->pending(false);
    EXPECT_EQ(desktop->revealed.size(), 1);
    EXPECT_EQ(desktop->opened.size(), 1);
}

TEST_F(DebugReportTest, ShowLogRevealsTheLogFile) {
    MixerFace& m = makeMixer();
    DebugReportCard card(&m, desktop);
    card.showLogButton()->click();
    EXPECT_EQ(desktop->revealed, QStringList{DebugLog::shared().file()});
    EXPECT_TRUE(desktop->mails.isEmpty());
    EXPECT_TRUE(card.note().isEmpty());
    EXPECT_TRUE(card.shownPath().isEmpty());
}

TEST(DebugReportMailto, EveryPartIsPercentEncoded) {
    const auto url = DebugReport::mailtoUrl("help+tavinor@example.org", "A & B = ? – #1", "line one\nline two 100%");
    ASSERT_TRUE(url);
    const QByteArray encoded = url->toEncoded();
    EXPECT_TRUE(encoded.startsWith("mailto:help%2Btavinor@example.org?subject=")) << encoded.toStdString();
    EXPECT_FALSE(encoded.contains(' '));
    EXPECT_FALSE(encoded.contains('\n'));
    EXPECT_EQ(encoded.count('&'), 1);
    EXPECT_EQ(encoded.count('?'), 1);
    const QUrlQuery query(*url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "A & B = ? – #1");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "line one\nline two 100%");
}

}  // namespace

// The real desktop, with stand-ins for the desktop's helpers on PATH: the mail
// launcher ("xdg-email") missing, failing, starting a mail program, or staying
// in the foreground and failing later; "xdg-mime" names a file manager and
// "xdg-open" records what it is asked to open.
TEST_F(DebugReportTest, TheNoteFollowsWhatTheMailLauncherReallyDid) {
    struct Case {
        const char* what;
        const char* launcher;  // the stand-in's body; null: none on PATH
        int settleMs;
        bool failLater;  // the launcher ends with a failure once the first note shows
        bool taken;      // the note at the end: the mail was prepared
    };
    const Case cases[] = {
        // A settle time far beyond how long the launcher takes to end, however
        // busy the machine: what these say is decided by the launcher's end.
        {"no launcher", nullptr, 10000, false, false},
        {"a launcher that finds no mail program", "exit 3", 10000, false, false},
        {"a launcher that starts a mail program", "printf '%s\\n' \"$@\" > \"$DIR/mail\"; exit 0", 10000, false, true},
        {"a launcher in the foreground that fails later", "while [ ! -e \"$DIR/fail\" ]; do \"$SLEEP\" 0.02; done; exit 3",
         200, true, false},
    };
    // The machine's own sleep, by its path: PATH holds only the stand-ins.
    const QByteArray sleep = QStandardPaths::findExecutable(QStringLiteral("sleep")).toUtf8();
    ASSERT_FALSE(sleep.isEmpty());
    const QString taken = L10n::tr("Die E-Mail mit dem Bericht wurde vorbereitet – bitte absenden.");
    const QString fallback = L10n::tr(
        "Kein Mailprogramm gefunden – die Berichtsdatei liegt im Dateimanager, bitte an die vorbereitete E-Mail "
        "anhängen.");
    const QByteArray path = qgetenv("PATH");
    auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir bin;
        ASSERT_TRUE(bin.isValid());
        const QByteArray dir = bin.path().toUtf8();
        auto script = [&](const char* name, const QByteArray& body) {
            const QString file = bin.path() + "/" + name;
            writeFile(file, "#!/bin/sh\nDIR='" + dir + "'\nSLEEP='" + sleep + "'\n" + body + "\n");
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        script("xdg-mime", "echo files.desktop");
        script("xdg-open", "printf '%s\\n' \"$1\" >> \"$DIR/opened\"");
        if (c.launcher) script("xdg-email", c.launcher);
        qputenv("PATH", dir);  // nothing of the machine's own desktop

        MixerFace& m = makeMixer();
        ReportDesktop::Timing timing;
        timing.composerSettleMs = c.settleMs;
        DebugReportCard card(&m, ReportDesktop::system(timing));
        QElapsedTimer clock;
        clock.start();
        card.send();
        if (c.failLater) {
            ASSERT_TRUE(waitUntil([&] { return card.note() == taken; }, 5000));
            writeFile(bin.path() + "/fail", "");
        }
        ASSERT_TRUE(waitUntil([&] { return card.note() == (c.taken ? taken : fallback); }, 20000))
            << card.note().toStdString();
        const QString report = card.shownPath().isEmpty() ? QString() : QDir::fromNativeSeparators(card.shownPath());
        if (c.taken) {
            EXPECT_TRUE(card.shownPath().isEmpty());
            const QString mail = readFile(bin.path() + "/mail");
            EXPECT_TRUE(mail.contains("--attach\n")) << mail.toStdString();
            EXPECT_FALSE(QFile::exists(bin.path() + "/opened"));
        } else {
            if (!c.failLater) {
                EXPECT_LT(clock.elapsed(), c.settleMs) << "said only when the settle time ran out";
            }
            ASSERT_FALSE(report.isEmpty());
            // The report's folder shown, and a prepared mail opened (two
            // openers started side by side: either may write first).
            ASSERT_TRUE(waitUntil([&] { return readFile(bin.path() + "/opened").count('\n') == 2; }, 5000));
            QStringList opened = readFile(bin.path() + "/opened").split('\n', Qt::SkipEmptyParts);
            std::sort(opened.begin(), opened.end());  // "file:" before "mailto:"
            EXPECT_EQ(opened.value(0), QUrl::fromLocalFile(QFileInfo(report).absolutePath()).toString());
            EXPECT_TRUE(opened.value(1).startsWith("mailto:")) << opened.value(1).toStdString();
            QFile::remove(report);
        }
    }
}
