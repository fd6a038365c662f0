// MediaUploader against a fake curl: small shell scripts that print what a
// real curl would and exit with its codes, so the exact texts can be checked.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QUrl>

#include "base/L10n.h"
#include "media/MediaUploader.h"
#include "support/FakeCurl.h"
#include "support/TestSupport.h"

using testsupport::FakeCurl;
using testsupport::waitUntil;

namespace {

const char* const listSSD = "printf 'SSD 1\\nUSB\\n'";

bool uploadEnded(const MediaUploader& u, int player) {
    const auto j = u.job(player);
    return j && !j->running;
}

// The German source texts are the messages checked.
class UploaderGerman : public ::testing::Test {
protected:
    void SetUp() override { L10n::set(Lang::de); }
    void TearDown() override { L10n::set(Lang::en); }
};
class MediaUploaderRules : public UploaderGerman {};
class MediaUploaderFake : public UploaderGerman {};

}  // namespace

TEST_F(MediaUploaderRules, HostOfAnAddress) {
    EXPECT_EQ(MediaUploader::hostOf("192.168.1.40:19010"), "192.168.1.40");
    EXPECT_EQ(MediaUploader::hostOf("10.0.0.5"), "10.0.0.5");
    EXPECT_EQ(MediaUploader::hostOf(":10.0.0.5:"), "10.0.0.5");
    EXPECT_EQ(MediaUploader::hostOf(""), "");
    EXPECT_EQ(MediaUploader::hostOf("::"), "");
}

TEST_F(MediaUploaderRules, ListingLineBreaks) {
    struct Case {
        QString output;
        QStringList lines;
    };
    const QList<Case> cases{
        {"\n  SSD \nUSB\n", {"SSD", "USB"}},
        {"A\rB\r\nC\x0b"
         "D\x0c"
         "E",
         {"A", "B", "C", "D", "E"}},
        {QString::fromUtf8("A\u0085B\u2028C\u2029D"), {"A", "B", "C", "D"}},
        {QString::fromUtf8("\t\u00a0SSD 1\u3000\t\n"), {"SSD 1"}},
        {".\n..\nSSD\n", {"SSD"}},
        {"../../etc\n/\na/b\nA\\B\n \t..\t\nSSD\n", {"SSD"}},
        {" \t \n\n", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaUploader::listingLines(c.output), c.lines) << c.output.toStdString();
}

TEST_F(MediaUploaderRules, OnlyPlainNamesAreMedia) {
    struct Case {
        QString name;
        bool plain;
    };
    const QList<Case> cases{
        {"SSD 1", true},
        {QString::fromUtf8("Köln…"), true},
        {"...", true},
        {".hidden", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../../etc", false},
        {"a/b", false},
        {"/", false},
        {"a\\b", false},
        {QString("a") + QChar(0) + "b", false},
        {"a\x1b[31mb", false},
        {"a\x7f", false},
        {QString::fromUtf8("a\u0090b"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaUploader::plainName(c.name), c.plain) << c.name.toStdString();
}

TEST_F(MediaUploaderRules, TargetUrlEncodesByCodePoint) {
    EXPECT_EQ(MediaUploader::targetUrl("192.168.1.40", "SSD 1", 1, "Intro Clip.mp4"),
              "ftp://192.168.1.40/SSD%201/player2/Intro%20Clip.mp4");
    struct Case {
        QString in, out;
    };
    const QList<Case> cases{
        {QString::fromUtf8("Köln.mov"), QString::fromUtf8("Köln.mov")},
        {"a#b.mp4", "a%23b.mp4"},
        {"clip[1].mp4", "clip%5B1%5D.mp4"},
        {"a{b,c}.mp4", "a%7Bb%2Cc%7D.mp4"},
        {"-._~", "-._~"},
        {"100%?/", "100%25%3F%2F"},
        {QString::fromUtf8("e\u0301 東京 ٣"), QString::fromUtf8("e\u0301%20東京%20٣")},
        {QString::fromUtf8("😀€"), "%F0%9F%98%80%E2%82%AC"},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaUploader::percentEncode(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(MediaUploader::targetUrl("h", "CF", 3, "x.mp4"), "ftp://h/CF/player4/x.mp4");
}

TEST_F(MediaUploaderRules, ArgumentLists) {
    MediaUploader::Config c;
    EXPECT_EQ(MediaUploader::listArgs("10.0.0.5", c),
              QStringList(
                  {"-q", "-sS", "--globoff", "--list-only", "--connect-timeout", "4", "-m", "10", "ftp://10.0.0.5/"}));
    c.stallSeconds = 7;
    // The file goes up under a temporary name, renamed in its folder once complete.
    EXPECT_EQ(MediaUploader::uploadArgs("/v/a b.mp4", "ftp://h/S/player1/a%20b.mp4", "a b.mp4", c),
              QStringList({"-q", "-S", "-#", "--globoff", "--connect-timeout", "5", "--speed-limit", "1",
                           "--speed-time", "7", "--ftp-create-dirs", "-Q", "-RNFR a b.mp4.part", "-Q", "-RNTO a b.mp4",
                           "-T", "/v/a b.mp4", "ftp://h/S/player1/a%20b.mp4.part"}));
    // A step after a refused rename: into the folder, no transfer, the commands in order.
    EXPECT_EQ(MediaUploader::stepArgs("ftp://h/S/player1/", {"RNFR a b.mp4", "RNTO a b.mp4.old"}, c),
              QStringList({"-q", "-sS", "--globoff", "-I", "--connect-timeout", "5", "-m", "10", "-Q", "-RNFR a b.mp4",
                           "-Q", "-RNTO a b.mp4.old", "ftp://h/S/player1/"}));
}

TEST_F(MediaUploaderRules, ProgressOfAChunk) {
    struct Case {
        QString chunk;
        std::optional<double> p;
    };
    const QList<Case> cases{
        {"###        12.5%\r####       13.0%", 0.13},
        {"100.0%", 1.0},
        {"250 %", std::nullopt},
        {"250%", 1.0},
        {"7%", 0.07},
        {"no figure", std::nullopt},
        {".5%", 0.05},
    };
    for (const auto& c : cases) {
        const auto p = MediaUploader::progressIn(c.chunk);
        ASSERT_EQ(p.has_value(), c.p.has_value()) << c.chunk.toStdString();
        if (p) {
            EXPECT_DOUBLE_EQ(*p, *c.p) << c.chunk.toStdString();
        }
    }
}

TEST_F(MediaUploaderRules, AFigureCutBetweenChunksIsReadWhole) {
    // A pipe may split curl's bar anywhere; a cut figure must not read as a
    // smaller one ("12" + ".5%" is 12.5 %, not 0.5 %).
    struct Case {
        QStringList chunks;
        QList<std::optional<double>> p;
    };
    const QList<Case> cases{
        {{"###   12", ".5%"}, {std::nullopt, 0.125}},
        {{"##  12.5%\r### 1", "3.0%"}, {0.125, 0.13}},
        {{"1", "2", "3.", "5%"}, {std::nullopt, std::nullopt, std::nullopt, 1.0}},
        {{"42%", "no figure"}, {0.42, std::nullopt}},
        {{QString(40, u'9'), "7%"}, {std::nullopt, 0.07}},
    };
    for (const auto& c : cases) {
        QString pending;
        for (qsizetype i = 0; i < c.chunks.size(); ++i) {
            const auto p = MediaUploader::progressIn(c.chunks[i], pending);
            ASSERT_EQ(p.has_value(), c.p[i].has_value()) << c.chunks.join('|').toStdString() << " at " << i;
            if (p) {
                EXPECT_DOUBLE_EQ(*p, *c.p[i]) << c.chunks.join('|').toStdString() << " at " << i;
            }
        }
    }
}

TEST_F(MediaUploaderRules, TailKeepsTheLastGraphemes) {
    // 1 MB of base letters each carrying two combining marks, fed in 4 KiB chunks.
    QString tail;
    const QString cluster = QString::fromUtf8("a\u0301\u0323");
    QString chunk;
    for (int i = 0; i < 1000; ++i) chunk += cluster;
    qsizetype fed = 0;
    while (fed < 1024 * 1024) {
        MediaUploader::appendTail(tail, chunk);
        fed += chunk.toUtf8().size();
    }
    MediaUploader::appendTail(tail, "Z");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail);
    int clusters = 0;
    while (finder.toNextBoundary() > 0) ++clusters;
    EXPECT_EQ(clusters, MediaUploader::tailLimit);
    EXPECT_TRUE(tail.endsWith(cluster + "Z"));
    EXPECT_TRUE(tail.startsWith(cluster));

    QString small = "abc";
    MediaUploader::appendTail(small, "def", 4);
    EXPECT_EQ(small, "cdef");
}

// Fed chunk by chunk and cut late, the tail ends the same as one cut after
// every chunk, and it never grows far past its limit.
TEST_F(MediaUploaderRules, LateCutTailEndsLikeTheExactOne) {
    struct Row {
        const char* name;
        QStringList chunks;  // fed in turn, many times over
        int rounds;
    };
    const QString marks = QString::fromUtf8("a\u0301\u0323");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const Row rows[] = {
        {"combining sequences", {marks.repeated(300)}, 40},
        {"a cluster split between chunks", {QString::fromUtf8("xa"), QString::fromUtf8("\u0301\u0323y")}, 3000},
        {"CR and LF in separate chunks", {QStringLiteral("###  12.5%\r"), QStringLiteral("\ncurl: (9) no\r")}, 900},
        {"joined emoji split", {family.left(3), family.mid(3), QStringLiteral(" ")}, 1500},
    };
    const int limit = 100;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QString exact, late;
        qsizetype largest = 0;
        for (int i = 0; i < r.rounds; ++i)
            for (const QString& c : r.chunks) {
                MediaUploader::appendTail(exact, c, limit);
                MediaUploader::feedTail(late, c, limit);
                largest = std::max(largest, late.size());
            }
        EXPECT_LE(largest, qsizetype(MediaUploader::tailSlack) * limit + exact.size());
        MediaUploader::appendTail(late, QString(), limit);
        EXPECT_EQ(late, exact);
    }
}

TEST_F(MediaUploaderRules, FailureDetail) {
    EXPECT_EQ(MediaUploader::failureDetail("## 10%\rcurl: (7) first\r\nxx curl: (9) access denied\n", 9),
              "curl: (9) access denied");
    EXPECT_EQ(MediaUploader::failureDetail("####    6.2%curl: (28) Operation too slow.\n", 28),
              "curl: (28) Operation too slow.");
    EXPECT_EQ(MediaUploader::failureDetail("### 40.0%\rsomething else\n", 9), "Fehler 9");
    EXPECT_EQ(MediaUploader::failureDetail("", 26), "Fehler 26");
}

TEST_F(MediaUploaderRules, VideoTypes) {
    EXPECT_EQ(MediaUploader::videoTypes(), QSet<QString>({"mp4", "mov", "m4v", "mkv", "ts", "avi"}));
}

TEST_F(MediaUploaderFake, SuccessPublishesPhasesAndCallsDoneOnce) {
    FakeCurl fake(listSSD, "printf '###   12.5%%\\r####   13.0%%' >&2; sleep 0.3; printf '100.0%%\\n' >&2");
    MediaUploader u(fake.config());
    QList<MediaUploader::Job> seen;
    QObject::connect(&u, &MediaUploader::jobsChanged, [&] { seen.append(*u.job(1)); });
    QStringList done;
    u.upload(fake.file, 1, "127.0.0.1:19010", [&](const QString& n) { done.append(n); });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0],
              (MediaUploader::Job{"Intro Clip.mp4", std::nullopt, "Suche Speichermedium am Mischer …", false, true}));
    ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 1); }));
    EXPECT_EQ(*u.job(1), (MediaUploader::Job{"Intro Clip.mp4", 1.0, "Hochgeladen nach SSD 1/player2 – wird geladen.",
                                             false, false}));
    EXPECT_EQ(done, QStringList{"Intro Clip.mp4"});
    EXPECT_EQ(seen[1].progress, 0.0);
    EXPECT_EQ(seen[1].message, "Lade hoch …");
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const auto& j) { return j.progress == 0.13; }));
    EXPECT_TRUE(u.procs().isEmpty());
    const QStringList calls = fake.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], "-q -sS --globoff --list-only --connect-timeout 4 -m 10 ftp://127.0.0.1/");
    EXPECT_TRUE(
        calls[1].endsWith("-T " + fake.file.toLocalFile() + " ftp://127.0.0.1/SSD%201/player2/Intro%20Clip.mp4.part"))
        << calls[1].toStdString();
    testsupport::spin(100);  // nothing more may be reported
    EXPECT_EQ(done.size(), 1);
}

TEST_F(MediaUploaderFake, Failures) {
    struct Case {
        const char* listing;
        const char* upload;
        QString message;
    };
    const QList<Case> cases{
        {"echo '  curl: (7) Failed to connect  ' >&2; exit 7", "exit 0",
         "Der Mischer ist per FTP nicht erreichbar (curl: (7) Failed to connect)."},
        {"printf ' \\n\\t\\n'", "exit 0", "Am Mischer steckt kein Speichermedium (SSD / CFexpress)."},
        {listSSD, "printf '#### 40.0%%\\rcurl: (9) access denied\\n' >&2; exit 9",
         "Hochladen fehlgeschlagen: curl: (9) access denied"},
        {listSSD, "printf '#### 40.0%%\\r' >&2; exit 9", "Hochladen fehlgeschlagen: Fehler 9"},
    };
    for (const auto& c : cases) {
        FakeCurl fake(c.listing, c.upload);
        MediaUploader u(fake.config());
        int done = 0;
        u.upload(fake.file, 0, "127.0.0.1", [&](const QString&) { ++done; });
        ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 0); })) << c.message.toStdString();
        EXPECT_EQ(*u.job(0), (MediaUploader::Job{"Intro Clip.mp4", std::nullopt, c.message, true, false}));
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(u.procs().isEmpty());
    }
}

TEST_F(MediaUploaderFake, CurlMissing) {
    MediaUploader::Config c;
    c.curlPath = "/nonexistent/curl";
    MediaUploader u(c);
    u.upload(QUrl::fromLocalFile("/tmp/a.mp4"), 2, "127.0.0.1", nullptr);
    ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 2); }));
    EXPECT_EQ(u.job(2)->message, "Der Mischer ist per FTP nicht erreichbar (curl konnte nicht gestartet werden).");

    // The listing works, the upload's launch fails: the fake removes itself after listing.
    FakeCurl fake(QStringLiteral("rm \"$0\"; printf 'SSD\\n'").toUtf8().constData(), "exit 0");
    MediaUploader v(fake.config());
    v.upload(fake.file, 0, "127.0.0.1", nullptr);
    ASSERT_TRUE(waitUntil([&] { return uploadEnded(v, 0); }));
    EXPECT_EQ(v.job(0)->message, "curl konnte nicht gestartet werden.");
    EXPECT_TRUE(v.job(0)->failed);
    EXPECT_TRUE(v.procs().isEmpty());
}

TEST_F(MediaUploaderFake, RunningJobIsNeitherReplacedNorCleared) {
    FakeCurl fake(listSSD, "printf '1%%' >&2; exec sleep 30");
    MediaUploader u(fake.config());
    int done = 0;
    u.upload(fake.file, 0, "127.0.0.1", [&](const QString&) { ++done; });
    ASSERT_TRUE(waitUntil([&] { return u.job(0)->progress == 0.01; }));
    QProcess* proc = u.procs().value(0);
    ASSERT_TRUE(proc);
    const qint64 pid = proc->processId();
    const auto before = *u.job(0);
    u.upload(QUrl::fromLocalFile("/tmp/other.mp4"), 0, "127.0.0.1", nullptr);
    u.clear(0);
    EXPECT_EQ(*u.job(0), before);
    u.cancel(0);
    ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 0); }));
    EXPECT_EQ(*u.job(0), (MediaUploader::Job{"Intro Clip.mp4", std::nullopt, "Abgebrochen.", true, false}));
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(u.procs().isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    u.clear(0);
    EXPECT_FALSE(u.job(0));
    u.clear(5);  // no job: nothing
    EXPECT_TRUE(u.jobs().isEmpty());
}

TEST_F(MediaUploaderFake, CancelDuringLookupDoesNothingAndNoAddressStartsNothing) {
    FakeCurl fake("sleep 0.4; printf 'SSD\\n'", "exit 0");
    MediaUploader u(fake.config());
    QSignalSpy spy(&u, &MediaUploader::jobsChanged);
    u.upload(fake.file, 0, "", nullptr);
    u.upload(fake.file, 0, ":", nullptr);
    EXPECT_EQ(spy.count(), 0);
    u.upload(fake.file, 0, "127.0.0.1", nullptr);
    u.cancel(0);
    ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 0); }));
    EXPECT_FALSE(u.job(0)->failed);
}

TEST_F(MediaUploaderFake, ReplacesAnEndedJobAndRunsPlayersSideBySide) {
    // Each transfer ends only once two have started (or after 30 s): both
    // run side by side however long the machine takes to start them.
    FakeCurl fake(listSSD,
                  "case \" $* \" in *' -T '*) D=\"$(dirname \"$0\")\"; touch \"$D/up-$$\"; n=0;"
                  " while [ \"$(ls \"$D\" | grep -c '^up-')\" -lt 2 ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n + 1));"
                  " done;; esac; exit 0");
    MediaUploader u(fake.config());
    u.upload(fake.file, 0, "127.0.0.1", nullptr);
    u.upload(fake.file, 3, "127.0.0.1", nullptr);
    ASSERT_TRUE(waitUntil([&] { return u.procs().size() == 2; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 0) && uploadEnded(u, 3); }, 30000));
    EXPECT_EQ(u.job(3)->message, "Hochgeladen nach SSD 1/player4 – wird geladen.");
    u.upload(fake.file, 0, "127.0.0.1", nullptr);
    EXPECT_TRUE(u.job(0)->running);
    EXPECT_EQ(u.job(0)->progress, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 0); }, 30000));
    EXPECT_FALSE(u.job(0)->failed) << u.job(0)->message.toStdString();
}

TEST_F(MediaUploaderFake, DestroyedStoreCallsNoDone) {
    FakeCurl fake(listSSD, "sleep 0.3; exit 0");
    int done = 0;
    {
        MediaUploader u(fake.config());
        u.upload(fake.file, 0, "127.0.0.1", [&](const QString&) { ++done; });
        ASSERT_TRUE(waitUntil([&] { return !u.procs().isEmpty(); }));
    }
    testsupport::spin(600);  // nothing may be reported
    EXPECT_EQ(done, 0);
}

// A listing that does not end, with or without line breaks, is read only up
// to the cap: curl is stopped there and the listing fails; nothing is uploaded.
TEST_F(MediaUploaderFake, EndlessListingStopsCurlAtTheCapAndFails) {
    for (const char* listing : {"exec yes SSD", "exec tr '\\000' x < /dev/zero"}) {
        FakeCurl fake(listing, "exit 0");
        MediaUploader::Config c = fake.config();
        c.listCapBytes = 256 * 1024;
        MediaUploader u(c);
        int done = 0;
        u.upload(fake.file, 0, "127.0.0.1", [&](const QString&) { ++done; });
        ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 0); }, 10000)) << listing;
        EXPECT_EQ(*u.job(0),
                  (MediaUploader::Job{"Intro Clip.mp4", std::nullopt,
                                      "Der Mischer ist per FTP nicht erreichbar (Liste des Speichers zu lang).", true,
                                      false}))
            << listing;
        EXPECT_EQ(fake.calls().size(), 1) << listing;
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(waitUntil([&] { return u.findChildren<QProcess*>().isEmpty(); }));
    }
}

// The medium is the first plain name, however the listing arrives: a name cut
// between two reads is taken whole, names that would leave the storage root
// are passed over, and a last name without a line break counts.
TEST_F(MediaUploaderFake, MediumIsTheFirstPlainNameOfTheListing) {
    struct Case {
        const char* listing;
        QString target;
    };
    const QList<Case> cases{
        {"printf '../../etc\\n..\\na/b\\nx\\\\\\\\y\\n'; sleep 0.2; printf 'SS'; sleep 0.2; printf 'D 1\\r\\nUSB\\n'",
         "ftp://127.0.0.1/SSD%201/player1/Intro%20Clip.mp4.part"},
        {"printf '.\\n'; sleep 0.2; printf 'CF'", "ftp://127.0.0.1/CF/player1/Intro%20Clip.mp4.part"},
    };
    for (const auto& c : cases) {
        FakeCurl fake(c.listing, "exit 0");
        MediaUploader u(fake.config());
        u.upload(fake.file, 0, "127.0.0.1", nullptr);
        ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 0); })) << c.listing;
        EXPECT_FALSE(u.job(0)->failed) << u.job(0)->message.toStdString();
        const QStringList calls = fake.calls();
        ASSERT_EQ(calls.size(), 2) << c.listing;
        EXPECT_TRUE(calls[1].endsWith(" " + c.target)) << calls[1].toStdString();
    }
}

// A server that will not rename onto a file that exists (a small folder the
// fake curl renames in), cut off once the older clip is moved aside for a
// number of commands: the older clip is back under its name once the server
// answers again, or the failure names where it is; a file left aside by an
// earlier upload is not in the way; and the next upload works.
TEST_F(MediaUploaderFake, OlderClipIsBroughtBackOrNamedWhenCutOffBetweenRenames) {
    // Args: -Q "-RNFR a" -Q "-RNTO b" (steps and the upload's own rename),
    // -Q "-DELE a", -T <local file>. "lost" holds how many commands still time out.
    const QString upload = QStringLiteral(
        "S=\"$(dirname \"$0\")/srv\"; L=\"$(dirname \"$0\")/lost\"; from=; to=; dele=; local=; prev=\n"
        "  for x in \"$@\"; do case \"$x\" in -RNFR\\ *) from=\"${x#-RNFR }\";; -RNTO\\ *) to=\"${x#-RNTO }\";;"
        " -DELE\\ *) dele=\"${x#-DELE }\";; esac; [ \"$prev\" = -T ] && local=\"$x\"; prev=\"$x\"; done\n"
        "  if [ -e \"$L\" ] && [ \"$(cat \"$L\")\" -gt 0 ]; then echo $(( $(cat \"$L\") - 1 )) > \"$L\";"
        " echo 'curl: (28) Timeout' >&2; exit 28; fi\n"
        "  [ -n \"$local\" ] && cp \"$local\" \"$S/$from\"\n"
        "  if [ -n \"$dele\" ]; then rm -f \"$S/$dele\"; exit 0; fi\n"
        "  if [ ! -e \"$S/$from\" ] || [ -e \"$S/$to\" ]; then echo 'curl: (21) RNTO refused' >&2; exit 21; fi\n"
        "  mv \"$S/$from\" \"$S/$to\"\n"
        "  case \"$to\" in *.old) [ -e \"$L.after\" ] && mv \"$L.after\" \"$L\";; esac; exit 0");
    struct Case {
        const char* what;
        int lostAfterAside;  // commands cut off once the older clip is aside
        bool asideThere;     // a file from an earlier upload under "<name>.old"
        bool replaced;
        bool named;  // the failure names the aside file
        // How long the uploader tries to bring the older clip back. Where the
        // server comes back, far longer than its few cut-off commands take
        // however slowly the machine starts each curl: it is back before the
        // uploader gives up. Where it never comes back, short: the uploader
        // gives up after a try or more.
        int restoreDeadlineS;
    };
    const QList<Case> cases{
        {"cut off, then back", 3, false, false, false, 60},
        {"cut off for good", 1000, false, false, true, 1},
        {"an aside file already there", 0, true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCurl fake(listSSD, upload);
        const QString srv = fake.dir.filePath("srv");
        ASSERT_TRUE(QDir().mkpath(srv));
        auto put = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        auto read = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
        };
        put(srv + "/Intro Clip.mp4", "older");
        if (c.asideThere) put(srv + "/Intro Clip.mp4.old", "earlier");
        if (c.lostAfterAside) put(fake.dir.filePath("lost.after"), QByteArray::number(c.lostAfterAside));
        MediaUploader::Config config = fake.config();
        config.restoreDeadlineS = c.restoreDeadlineS;
        config.restoreRetryMs = 50;
        MediaUploader u(config);
        u.upload(fake.file, 0, "127.0.0.1", nullptr);
        ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 0); }, (c.restoreDeadlineS + 30) * 1000));
        const QString message = u.job(0)->message;
        EXPECT_EQ(u.job(0)->failed, !c.replaced) << message.toStdString();
        // Where the older clip went, from the step that moved it.
        QString aside;
        for (const QString& call : fake.calls()) {
            const qsizetype at = call.indexOf("-RNTO Intro Clip.mp4.");
            if (at >= 0) aside = call.mid(at + 6).section(" ftp://", 0, 0);
        }
        ASSERT_TRUE(aside.startsWith("Intro Clip.mp4.") && aside.endsWith(".old")) << aside.toStdString();
        EXPECT_NE(aside, "Intro Clip.mp4.old");
        EXPECT_EQ(read(srv + "/Intro Clip.mp4"), c.replaced ? QByteArray("video")
                                                 : c.named  ? QByteArray("(none)")
                                                            : QByteArray("older"));
        if (c.named) {
            EXPECT_EQ(read(srv + "/" + aside), "older");
            EXPECT_EQ(message, "Hochladen fehlgeschlagen: curl: (28) Timeout Fehlt der alte Clip, liegt er unter "
                               "SSD 1/player1/" + aside + ".");
            // The operator brings it back by hand once the server answers.
            QFile::rename(srv + "/" + aside, srv + "/Intro Clip.mp4");
        } else if (!c.replaced) {
            EXPECT_EQ(message, "Hochladen fehlgeschlagen: curl: (28) Timeout");
        }
        if (c.asideThere) {
            EXPECT_EQ(read(srv + "/Intro Clip.mp4.old"), "earlier");
        }

        // The server answers again: the next upload replaces the older clip.
        QFile::remove(fake.dir.filePath("lost"));
        u.upload(fake.file, 0, "127.0.0.1", nullptr);
        ASSERT_TRUE(waitUntil([&] { return uploadEnded(u, 0); }, 20000));
        EXPECT_FALSE(u.job(0)->failed) << u.job(0)->message.toStdString();
        EXPECT_EQ(read(srv + "/Intro Clip.mp4"), "video");
    }
}
