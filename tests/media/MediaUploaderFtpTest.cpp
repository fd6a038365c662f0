// MediaUploader with the real curl against a real FTP server on loopback.
// Every case has a loopback address of its own (port 21 each).

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "base/L10n.h"
#include "media/MediaUploader.h"
#include "support/FtpServer.h"
#include "support/TestSupport.h"

using testsupport::FtpServer;
using testsupport::waitUntil;

namespace {

// Random content makes a lost, doubled or swapped block show up in a comparison, which a repeated
// pattern could hide. memcpy writes each 32-bit value without asking anything of the buffer's
// alignment.
QByteArray randomBytes(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    auto* gen = QRandomGenerator::global();
    for (qsizetype i = 0; i + 4 <= n; i += 4) {
        const quint32 v = gen->generate();
        memcpy(b.data() + i, &v, 4);
    }
    return b;
}

// The files vanish with the directory when this object is destroyed, so it must outlive the
// uploads. The tests therefore declare it before the uploader, which is then destroyed first.
// put() closes the file before the caller gets to use the URL, so curl reads it whole.
struct LocalFiles {
    QTemporaryDir dir;
    QUrl put(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return QUrl::fromLocalFile(f.fileName());
    }
};

// False both while a job runs and when the player has none. True says nothing about success, so
// the callers look at failed or the message as well.
bool ended(const MediaUploader& u, int player) {
    const auto j = u.job(player);
    return j && !j->running;
}

// The German source texts are the messages checked.
class German : public ::testing::Test {
protected:
    void SetUp() override { L10n::set(Lang::de); }
    // The language is shared by the whole process, so later tests get English back.
    void TearDown() override { L10n::set(Lang::en); }
};
class MediaUploaderFtp : public German {};

}  // namespace

TEST_F(MediaUploaderFtp, UploadsByteForByteIntoThePlayerFolder) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ftp.mkdir("SSD 1");
    ftp.mkdir("USB");
    ASSERT_TRUE(ftp.start("127.0.0.101", "rw"));
    LocalFiles local;
    // 3 MiB and 17 bytes, 3145745 in all, is no multiple of a usual block size, so a short last
    // block is part of the transfer.
    const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 17);
    const QUrl file = local.put("Intro Clip.mp4", bytes);
    MediaUploader u;
    QStringList done;
    // The address carries a port that is not the FTP server's, so the upload has to take only the
    // host from it. Index 1 must end up in the folder player2, which does not exist yet and has to
    // be created.
    u.upload(file, 1, "127.0.0.101:19010", [&](const QString& n) { done.append(n); });
    ASSERT_TRUE(waitUntil([&] { return ended(u, 1); }, 20000));
    EXPECT_EQ(u.job(1)->message, "Hochgeladen nach SSD 1/player2 – wird geladen.");
    EXPECT_FALSE(u.job(1)->failed);
    // Comparing the whole list also shows that the callback ran exactly once.
    EXPECT_EQ(done, QStringList{"Intro Clip.mp4"});
    EXPECT_EQ(ftp.read("SSD 1/player2/Intro Clip.mp4"), bytes);
    EXPECT_EQ(ftp.filesIn("SSD 1/player2"), QStringList{"Intro Clip.mp4"});  // no temporary file left
    EXPECT_TRUE(ftp.filesIn("USB").isEmpty());
}

TEST_F(MediaUploaderFtp, FileNamesArriveUnderExactlyTheirOwnName) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ftp.mkdir("SSD");
    ASSERT_TRUE(ftp.start("127.0.0.102", "rw"));
    LocalFiles local;
    // A decoy: curl's globbing would expand a{b,c}.mp4 to ab.mp4 and ac.mp4, and this file would
    // then be sent in place of the one meant.
    local.put("ab.mp4", "not me");
    // Each name has something that needs care in a curl command: a space, a letter outside ASCII,
    // a # that begins a URL fragment, and brackets and braces that curl expands as patterns.
    const QStringList names{"Intro Clip.mp4", QString::fromUtf8("Köln.mov"), "a#b.mp4", "clip[1].mp4", "a{b,c}.mp4"};
    MediaUploader u;
    for (const QString& name : names) {
        // The name leads the content, so a file stored under another one's name would be noticed.
        const QByteArray bytes = name.toUtf8() + randomBytes(1000);
        u.upload(local.put(name, bytes), 0, "127.0.0.102", nullptr);
        ASSERT_TRUE(waitUntil([&] { return ended(u, 0); }, 20000)) << name.toStdString();
        EXPECT_FALSE(u.job(0)->failed) << u.job(0)->message.toStdString();
        EXPECT_EQ(ftp.read("SSD/player1/" + name), bytes) << name.toStdString();
    }
    QStringList sorted = names;
    sorted.sort();
    // The complete listing is compared, so an extra file under a mangled or temporary name fails
    // the test too.
    EXPECT_EQ(ftp.filesIn("SSD/player1"), sorted);
}

TEST_F(MediaUploaderFtp, EmptyRootHasNoMedium) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ASSERT_TRUE(ftp.start("127.0.0.103", "rw"));
    LocalFiles local;
    MediaUploader u;
    u.upload(local.put("a.mp4", "x"), 0, "127.0.0.103", nullptr);
    ASSERT_TRUE(waitUntil([&] { return ended(u, 0); }, 15000));
    // Here the server answers and its listing is merely empty, which must read differently from a
    // mixer that cannot be reached.
    EXPECT_EQ(u.job(0)->message, "Am Mischer steckt kein Speichermedium (SSD / CFexpress).");
    EXPECT_TRUE(u.job(0)->failed);
}

TEST_F(MediaUploaderFtp, NothingListening) {
    SKIP_WITHOUT_FTP();
    LocalFiles local;
    MediaUploader u;
    u.upload(local.put("a.mp4", "x"), 0, "127.0.0.104", nullptr);
    ASSERT_TRUE(waitUntil([&] { return ended(u, 0); }, 15000));
    const QString m = u.job(0)->message;
    // 7 is curl's code for a failed connection. Its wording after the code is left open, and only
    // the frame around it is checked.
    EXPECT_TRUE(m.startsWith("Der Mischer ist per FTP nicht erreichbar (curl: (7) ")) << m.toStdString();
    EXPECT_TRUE(m.endsWith(").")) << m.toStdString();
}

TEST_F(MediaUploaderFtp, ServerThatNeverGreetsTimesOutAfterAboutFourSeconds) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ASSERT_TRUE(ftp.start("127.0.0.105", "silent"));
    LocalFiles local;
    MediaUploader u;
    QElapsedTimer clock;
    clock.start();
    u.upload(local.put("a.mp4", "x"), 0, "127.0.0.105", nullptr);
    ASSERT_TRUE(waitUntil([&] { return ended(u, 0); }, 15000));
    const QString m = u.job(0)->message;
    EXPECT_TRUE(m.startsWith("Der Mischer ist per FTP nicht erreichbar (curl: (28) ")) << m.toStdString();
    // The lower bound shows that the upload really waited for the greeting and did not fail at
    // once; the upper one leaves slack for starting curl on a busy machine. 28 is curl's timeout
    // code.
    EXPECT_GE(clock.elapsed(), 3500);
    EXPECT_LT(clock.elapsed(), 9000);
}

TEST_F(MediaUploaderFtp, ReadOnlyServerRefusesTheUpload) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ftp.mkdir("SSD");
    ASSERT_TRUE(ftp.start("127.0.0.106", "ro"));
    LocalFiles local;
    MediaUploader u;
    int done = 0;
    u.upload(local.put("a.mp4", "x"), 0, "127.0.0.106", [&](const QString&) { ++done; });
    ASSERT_TRUE(waitUntil([&] { return ended(u, 0); }, 15000));
    const QString m = u.job(0)->message;
    // Either code is right, depending on the step the server refuses: 9 is denied access to a
    // directory, 25 a refused upload. The folder player1 does not exist beforehand, so creating it
    // may already fail.
    EXPECT_TRUE(m.startsWith("Hochladen fehlgeschlagen: curl: (9) ") ||
                m.startsWith("Hochladen fehlgeschlagen: curl: (25) "))
        << m.toStdString();
    EXPECT_EQ(done, 0);
}

TEST_F(MediaUploaderFtp, ThrottledUploadReportsRisingProgress) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ftp.mkdir("SSD");
    ASSERT_TRUE(ftp.start("127.0.0.107", "throttle", 2 * 1024 * 1024));
    LocalFiles local;
    MediaUploader u;
    QList<double> values;
    // Connected before the upload starts, so no early value is missed. The signal can also come
    // without new progress, so a value equal to the last one is dropped.
    QObject::connect(&u, &MediaUploader::jobsChanged, [&] {
        const auto j = u.job(0);
        if (j && j->progress && (values.isEmpty() || values.last() != *j->progress)) values.append(*j->progress);
    });
    u.upload(local.put("big.mp4", randomBytes(8 * 1024 * 1024)), 0, "127.0.0.107", nullptr);
    ASSERT_TRUE(waitUntil([&] { return ended(u, 0); }, 30000));
    EXPECT_FALSE(u.job(0)->failed) << u.job(0)->message.toStdString();
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last(), 1.0);
    QList<double> between;
    for (double v : values)
        if (v > 0 && v < 1) between.append(v);
    // A jump from 0 to 1 would pass the other checks. Values such as 0, 0.2, 0.5 and 1 leave two
    // in between, which is still too few.
    EXPECT_GE(between.size(), 3);
    // With neighbouring repeats already dropped, sorted means that the progress rose at every
    // step.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST_F(MediaUploaderFtp, StalledDataConnectionFailsWithTooSlow) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ftp.mkdir("SSD");
    ASSERT_TRUE(ftp.start("127.0.0.108", "stall", 1024 * 1024));
    LocalFiles local;
    MediaUploader::Config c;
    // Shortens the wait for a stalled transfer so that the test ends well within its 30 seconds.
    c.stallSeconds = 2;
    MediaUploader u(c);
    u.upload(local.put("big.mp4", randomBytes(64 * 1024 * 1024)), 0, "127.0.0.108", nullptr);
    ASSERT_TRUE(waitUntil([&] { return ended(u, 0); }, 30000));
    const QString m = u.job(0)->message;
    // The same code 28 as for a silent server, but the listing has worked by now, so the message
    // speaks of a failed upload. The words "too slow" tell curl's speed limit from a plain
    // timeout.
    EXPECT_TRUE(m.startsWith("Hochladen fehlgeschlagen: curl: (28) ")) << m.toStdString();
    EXPECT_TRUE(m.contains("too slow", Qt::CaseInsensitive)) << m.toStdString();
    EXPECT_FALSE(ftp.filesIn("SSD/player1").contains("big.mp4"));  // nothing cut off under the file's name
}

TEST_F(MediaUploaderFtp, CancelMidUploadEndsCurl) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ftp.mkdir("SSD/player1");
    {
        // The inner scope closes the file, so its content is on disk before the server starts.
        QFile older(ftp.root() + "/SSD/player1/big.mp4");
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older, whole file");
    }
    ASSERT_TRUE(ftp.start("127.0.0.109", "throttle", 1024 * 1024));
    LocalFiles local;
    MediaUploader u;
    int done = 0;
    u.upload(local.put("big.mp4", randomBytes(16 * 1024 * 1024)), 0, "127.0.0.109", [&](const QString&) { ++done; });
    // Waiting for the first progress makes sure that the cancel hits a running transfer and not
    // the listing before it.
    ASSERT_TRUE(waitUntil([&] { return u.job(0)->progress.value_or(0) > 0; }, 15000));
    // The process id has to be taken before the cancel, because the list of processes is empty
    // afterwards.
    const qint64 pid = u.procs().value(0)->processId();
    u.cancel(0);
    ASSERT_TRUE(waitUntil([&] { return ended(u, 0); }, 10000));
    EXPECT_EQ(u.job(0)->message, "Abgebrochen.");
    EXPECT_TRUE(u.job(0)->failed);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(u.procs().isEmpty());
    // On Linux this entry stays until an ended process has been reaped, so its absence shows that
    // curl is gone and left no zombie.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    // A player loading "big.mp4" finds the older whole file, never a cut-off one.
    EXPECT_EQ(ftp.read("SSD/player1/big.mp4"), "an older, whole file");
}

TEST_F(MediaUploaderFtp, ReplacesAnOlderFileOfTheSameName) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ftp.mkdir("SSD/player3");
    {
        QFile older(ftp.root() + "/SSD/player3/Intro Clip.mp4");
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        // The older file is longer than the new one, 100000 against 20000 bytes, so writing over
        // it without cutting it would leave a tail of 'o' that the comparison finds.
        older.write(QByteArray(100000, 'o'));
    }
    ASSERT_TRUE(ftp.start("127.0.0.110", "rw"));
    LocalFiles local;
    const QByteArray bytes = randomBytes(20000);
    MediaUploader u;
    u.upload(local.put("Intro Clip.mp4", bytes), 2, "127.0.0.110", nullptr);
    ASSERT_TRUE(waitUntil([&] { return ended(u, 2); }, 20000));
    EXPECT_FALSE(u.job(2)->failed) << u.job(2)->message.toStdString();
    EXPECT_EQ(ftp.read("SSD/player3/Intro Clip.mp4"), bytes);
    EXPECT_EQ(ftp.filesIn("SSD/player3"), QStringList{"Intro Clip.mp4"});
}

// Servers that refuse the rename onto an older file of the same name, or
// refuse renames at all: the older file stays loadable under its name until
// the new one is whole under it, and is back under it on every failure. A
// server that renames onto no file gets the older one moved aside, the new one
// in and the older one deleted (where it lets it go); a file an earlier
// upload left aside is not in the way.
TEST_F(MediaUploaderFtp, RefusedRenameNeverLosesTheOlderFile) {
    SKIP_WITHOUT_FTP();
    struct Case {
        const char* mode;
        bool replaced;  // the new file is under the name
        QStringList files;
        bool asideThere = false;  // "Intro Clip.mp4.old" from an earlier upload
    };
    // In the two failing rows the older file keeps its name and the .part file stays beside it.
    // Where deleting is refused, the upload still counts as a success and the file moved aside
    // remains. The last row starts with a leftover .old file, which must still be there at the
    // end.
    const QList<Case> cases{
        {"noreplace", true, {"Intro Clip.mp4"}},
        {"noreplace-nodele", true, {"Intro Clip.mp4", "Intro Clip.mp4.<aside>.old"}},
        {"norename", false, {"Intro Clip.mp4", "Intro Clip.mp4.part"}},
        {"noreplace-nopart", false, {"Intro Clip.mp4", "Intro Clip.mp4.part"}},
        {"noreplace", true, {"Intro Clip.mp4", "Intro Clip.mp4.old"}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString host = QStringLiteral("127.0.0.%1").arg(121 + n++);
        FtpServer ftp;
        ftp.mkdir("SSD/player1");
        const QByteArray older(50000, 'o');
        {
            QFile f(ftp.root() + "/SSD/player1/Intro Clip.mp4");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(older);
        }
        if (c.asideThere) {
            QFile f(ftp.root() + "/SSD/player1/Intro Clip.mp4.old");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        ASSERT_TRUE(ftp.start(host, c.mode));
        LocalFiles local;
        const QByteArray bytes = randomBytes(30000);
        MediaUploader u;
        QStringList done;
        u.upload(local.put("Intro Clip.mp4", bytes), 0, host, [&](const QString& name) { done.append(name); });
        ASSERT_TRUE(waitUntil([&] { return ended(u, 0); }, 30000));
        EXPECT_EQ(ftp.read("SSD/player1/Intro Clip.mp4"), c.replaced ? bytes : older);
        // Each upload moves an older file aside under a name of its own.
        QStringList files = ftp.filesIn("SSD/player1");
        // Turns a random part such as Intro Clip.mp4.0a1b2c3d.old into a fixed text that the table
        // can name. The leftover Intro Clip.mp4.old has no eight hex digits and stays as it is, so
        // the two cannot be confused.
        files.replaceInStrings(QRegularExpression("^(Intro Clip\\.mp4)\\.[0-9a-f]{8}\\.old$"), "\\1.<aside>.old");
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(u.job(0)->failed, !c.replaced) << u.job(0)->message.toStdString();
        EXPECT_EQ(done, c.replaced ? QStringList{"Intro Clip.mp4"} : QStringList{});
        if (!c.replaced) {
            // 21 is curl's code for a refused extra command, so the failure comes from the rename
            // and not from the transfer.
            EXPECT_TRUE(u.job(0)->message.startsWith("Hochladen fehlgeschlagen: curl: (21) "))
                << u.job(0)->message.toStdString();
        }
    }
}

// A server whose name listing never ends: the listing fails at the cap, long
// before curl's own limit, and nothing is uploaded.
TEST_F(MediaUploaderFtp, EndlessListingFailsAtTheCap) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ftp.mkdir("SSD");
    ASSERT_TRUE(ftp.start("127.0.0.111", "endless"));
    LocalFiles local;
    MediaUploader u;
    u.upload(local.put("a.mp4", "x"), 0, "127.0.0.111", nullptr);
    ASSERT_TRUE(waitUntil([&] { return ended(u, 0); }, 15000));
    // The reason in brackets is the uploader's own and not a curl error, which shows that the cap
    // ended the listing.
    EXPECT_EQ(u.job(0)->message, "Der Mischer ist per FTP nicht erreichbar (Liste des Speichers zu lang).");
    EXPECT_TRUE(ftp.filesIn("SSD").isEmpty());
}
