// The stamp group's scanner reads the settings file as the file's reader
// does: generated and mutated files read the same outside the stamp and
// digest groups with and without the group's sections as the scan found
// them, and the stamps the picker picks are the reader's; a bare CR in the
// group's last line, a quoted value or a continued line that spans lines, a
// byte order mark before the group and a file of CR line ends lose no
// section at the start nor at the next write, within the bound and beyond
// it, and the bound applies in every form; the picker finds escaped key
// names; the digest group counts in the bound; beyond the bound the writer
// keeps the stamp of a removal it passes by. Child processes run the real
// store over a home of their own.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>

#include "base/Settings.h"
#include "base/SettingsIniScan.h"
#include "support/ChildTest.h"
#include "support/SettingsChild.h"
#include "support/SettingsScanCheck.h"
#include "support/TestSupport.h"

namespace {

const char* const kScanRole = "TAVINOR_SETTINGS_SCAN_ROLE";
const char* const kScanArg = "TAVINOR_SETTINGS_SCAN_ARG";

QString scanFolder(const QString& home) { return settingschild::folder(home); }
QString scanFile(const QString& home) { return settingschild::file(home); }

void scanWriteFile(const QString& home, const QByteArray& text) {
    QDir().mkpath(scanFolder(home));
    QFile f(scanFile(home));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(text), text.size());
}

std::unique_ptr<QProcess> startScanChild(const QString& home, const char* role, const QString& arg = {}) {
    return settingschild::start(home, "SettingsScanChild.Run", kScanRole, role, kScanArg, arg);
}

// What the child printed; empty when it did not end well.
QString finishScanChild(QProcess& child) {
    const settingschild::Run run = settingschild::finish(child);
    EXPECT_TRUE(run.normal()) << run.out.toStdString();
    return run.out;
}

// The lines a child printed as "NAME rest".
QStringList scanPrinted(const QString& out, const QString& name) { return settingschild::printedAll(out, name); }

// `count` stamps an hour old of keys that do not exist, each ended by `end`.
QByteArray scanJunk(int count, const char* end) {
    const QByteArray stamp = QByteArray::number((QDateTime::currentMSecsSinceEpoch() - 3'600'000) * 1'000'000);
    QByteArray out;
    for (int i = 0; i < count; ++i) out += "junk" + QByteArray::number(i) + '=' + stamp + end;
    return out;
}

SettingsStampGroupScan scanOf(const QByteArray& text) {
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return scanSettingsStampGroup(buffer);
}

void scanTouch(const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

bool scanAwait(const QString& path, int ms = 60'000) {
    return testsupport::waitUntil([&] { return QFile::exists(path); }, ms);
}

// The store's log lines, from every thread (kept past the child's test body).
struct ScanLog {
    std::mutex mutex;
    QStringList lines;
};
ScanLog& scanLog() {
    static ScanLog* log = new ScanLog;
    return *log;
}

}  // namespace

// Runs only as a child of the tests below (its home is the parent's):
// - "start": prints "VALUE <key> <value>" for each key of ARG (separated by
//   ','; its value spelt out, "-" when absent), changes "last", sees the
//   file hold it or the write fail ("WRITTEN <written> <what sync() says>")
//   and prints the store's log lines as "LOG <line>";
// - "slow": changes a key (ARG "key=value") while the file's lock is held,
//   touches "changed", and once "go" appears sees its writer done with it.
CHILD_TEST(SettingsScanChild, Run, kScanRole) {
    const QByteArray role = qgetenv(kScanRole);
    const QString arg = qEnvironmentVariable(kScanArg);
    const QString home = qEnvironmentVariable("TAVINOR_TEST_SHARED_HOME");
    Settings::setLogSink([](const QString& line) {
        std::lock_guard<std::mutex> g(scanLog().mutex);
        scanLog().lines << line;
    });
    if (role == "start") {
        auto& s = Settings::shared();
        for (const QString& key : arg.split(u',')) {
            const QString value = s.contains(key) ? settingsscan::spelt(s.text(key).toUtf8()) : QStringLiteral("-");
            std::printf("VALUE %s %s\n", qPrintable(key), qPrintable(value));
        }
        s.setText(QStringLiteral("last"), QStringLiteral("yes"));
        s.sync();
        // Written (its journal gone), or the write failed and says so.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !QFile::exists(s.journalFileName()) || s.writeProblem() != SettingsProblem::none; }, 60'000));
        const bool written = !QFile::exists(s.journalFileName());
        std::printf("WRITTEN %d %d\n", int(written), int(s.sync()));
        std::lock_guard<std::mutex> g(scanLog().mutex);
        for (const QString& line : scanLog().lines) std::printf("LOG %s\n", qPrintable(line));
        std::fflush(stdout);
        return;
    }
    if (role == "slow") {
        settingschild::changeBehindTheLock(arg.section(u'=', 0, 0), arg.section(u'=', 1),
                                           home + QStringLiteral("/changed"), home + QStringLiteral("/go"));
        return;
    }
}

// ---- The reader and the scan agree ------------------------------------------------------------

namespace {

// A settings file from a seeded generator: sections (the groups', the first
// section's names, others, odd headers), entries, comments, blanks, lines
// without '=', quotes and continued lines across line ends, escaped names,
// a byte order mark, every form of line end; then bytes inserted, removed
// and replaced.
QByteArray scanGenerated(std::mt19937& rng) {
    auto one = [&](const auto& list) { return QByteArray(list[rng() % std::size(list)]); };
    static const char* const ends[] = {"\n", "\r\n", "\r"};
    const unsigned form = rng() % 4;  // one form of line end, or each line its own
    auto end = [&] { return QByteArray(ends[form < 3 ? form : rng() % 3]); };
    static const char* const headers[] = {"[settingsOrder]",
                                          "[settingsOrder]",
                                          "[settingsOrder]",
                                          "[settingsDigest]",
                                          "[settingsDigest]",
                                          "[General]",
                                          "[general]",
                                          "[%General]",
                                          "[a]",
                                          "[zzz]",
                                          "[settingsOrder/sub]",
                                          "[settingsOrder\\sub]",
                                          "[%73ettingsOrder]",
                                          "[settingsOrderX]",
                                          "[ settingsOrder ]",
                                          "[]",
                                          "[/]",
                                          "[/settingsOrder]",
                                          "[settingsDigest;x]",
                                          "[settingsOrder",
                                          "  [a]  after",
                                          "[settingsOrder]x=1",
                                          "[\"settingsOrder]",
                                          "[a\"\n\"]",
                                          "\t[zzz]",
                                          "[settingsOrder\\]",
                                          "[settingsOrder/]"};
    static const char* const keys[] = {"x",
                                       "y",
                                       "keep",
                                       "real",
                                       "a b",
                                       "a%20b",
                                       "%U00E4",
                                       "\xC3\xA4",
                                       "grp\\sub",
                                       "grp/sub",
                                       " spaced ",
                                       "%41",
                                       "\"q=k\"",
                                       "k;c",
                                       "",
                                       "#c",
                                       "%zz",
                                       "/lead",
                                       "x\\",
                                       "\xEF\xBB\xBFk",
                                       "\fx",
                                       "s",
                                       "settingsOrder",
                                       "settingsOrder/x",
                                       "settingsDigest\\y",
                                       "%73ettingsOrder/z"};
    static const char* const values[] = {"1",
                                         "yes",
                                         "",
                                         "12345678901234",
                                         "x=y",
                                         "[notheader]",
                                         "a, b",
                                         "\"quoted;semi\"",
                                         "v;comment",
                                         "\"a\nb\"",
                                         "\"a\r\n[zzz]\r\nb\"",
                                         "\"open",
                                         "tail\\",
                                         "one\\\ntwo",
                                         "one\\\r\n[zzz]",
                                         "\"a\\\"b\"",
                                         "x\"y\"z",
                                         "\"\"",
                                         "\\\\"};
    QByteArray t;
    if (rng() % 5 == 0) t += "\xEF\xBB\xBF";
    const int sections = int(rng() % 6);
    for (int s = -1; s < sections; ++s) {
        if (s >= 0) t += one(headers) + end();
        const int lines = int(rng() % 7);
        for (int l = 0; l < lines; ++l) {
            switch (rng() % 8) {
                case 0:
                    t += "; a note \"" + end();
                    break;
                case 1:
                    t += end();
                    break;
                case 2:
                    t += "no equals" + end();
                    break;
                case 3:
                    t += "  \t" + one(keys) + " = " + one(values) + end();
                    break;
                default: {
                    QByteArray value = one(values);
                    value.replace("\n", end());  // a value across lines, in this file's form
                    t += one(keys) + '=' + value + end();
                }
            }
        }
    }
    static const char bytes[] = "\n\r\"; =\\[]%/\t\fs\xEF\xBB\xBF";
    const int mutations = rng() % 3 == 0 ? 0 : int(rng() % 5);
    for (int m = 0; m < mutations; ++m) {
        const qsizetype at = t.isEmpty() ? 0 : qsizetype(rng() % (t.size() + 1));
        const char b = rng() % 8 == 0 ? char(rng() % 256) : bytes[rng() % (sizeof bytes - 1)];
        switch (rng() % 3) {
            case 0:
                t.insert(at, b);
                break;
            case 1:
                if (at < t.size()) t.remove(at, 1 + qsizetype(rng() % 3));
                break;
            default:
                if (at < t.size()) t[at] = b;
        }
    }
    return settingsscan::checked(t);
}

}  // namespace

// 3,000 generated files: the reader reads the same keys and values outside
// the stamp and digest groups with and without the group's sections, and
// the picker picks what the reader reads; most of the scans are sure (the
// others are read whole).
TEST(SettingsScanDifferential, GeneratedAndMutatedFilesReadAsTheReaderReadsThem) {
    std::mt19937 rng(6701);
    int sure = 0, spans = 0;
    QStringList failed;
    const int cases = 3000;
    for (int i = 0; i < cases && failed.size() < 5; ++i) {
        const QByteArray text = scanGenerated(rng);
        const settingsscan::Outcome out = settingsscan::check(text);
        sure += out.sure;
        spans += out.sure && text.contains("[settings");
        if (!out.disagreements.isEmpty())
            failed << QStringLiteral("case %1 \"%2\": %3")
                          .arg(i)
                          .arg(settingsscan::spelt(text), out.disagreements.join(QStringLiteral("; ")));
    }
    EXPECT_EQ(failed, QStringList());
    EXPECT_GT(sure, cases / 2);
    EXPECT_GT(spans, cases / 4);
}

// ---- No section lost, and the bound applies in every form -------------------------------------

namespace {

struct ScanRow {
    const char* name;
    // The file's text around `junk` (the group's entries beyond "x=1").
    std::function<QByteArray(const QByteArray& junk)> text;
    const char* end;  // the junk's line end
};

// The keys every row holds outside the group; "note" where a row has one.
const QStringList kScanKeys{QStringLiteral("keep"), QStringLiteral("zzz/real"), QStringLiteral("note")};

QList<ScanRow> scanRows() {
    return {
        {"BareCrInTheGroupsLastLine",
         [](const QByteArray& junk) {
             return "[General]\nkeep=yes\n[settingsOrder]\n" + junk + "x=1\r[zzz]\rreal=keep\n";
         },
         "\n"},
        {"QuotedValueAcrossLines",
         [](const QByteArray& junk) {
             return "[General]\nnote=\"one\n[settingsOrder]\ntwo\"\nkeep=yes\n[settingsOrder]\n" + junk +
                    "x=1\n[zzz]\nreal=keep\n";
         },
         "\n"},
        {"ContinuedLine",
         [](const QByteArray& junk) {
             return "[General]\nnote=one\\\n[settingsOrder]\nkeep=yes\n[settingsOrder]\n" + junk +
                    "x=1\n[zzz]\nreal=keep\n";
         },
         "\n"},
        {"ByteOrderMarkBeforeTheGroup",
         [](const QByteArray& junk) {
             return "\xEF\xBB\xBF[settingsOrder]\n" + junk + "x=1\n[General]\nkeep=yes\n[zzz]\nreal=keep\n";
         },
         "\n"},
        {"CrLineEnds",
         [](const QByteArray& junk) {
             return "[General]\rkeep=yes\r[settingsOrder]\r" + junk + "x=1\r[zzz]\rreal=keep\r";
         },
         "\r"},
        {"ByteOrderMarkAndCrLfLineEnds",
         [](const QByteArray& junk) {
             return "\xEF\xBB\xBF[settingsOrder]\r\n" + junk + "x=1\r\n[General]\r\nkeep=yes\r\n[zzz]\r\nreal=keep\r\n";
         },
         "\r\n"},
    };
}

struct ScanCase {
    ScanRow row;
    bool beyond;  // 5,000 junk entries: beyond the bound (else none)
};

std::ostream& operator<<(std::ostream& os, const ScanCase& c) {
    return os << c.row.name << (c.beyond ? "/beyond" : "/within");
}

QList<ScanCase> scanCases() {
    QList<ScanCase> out;
    for (const ScanRow& row : scanRows())
        for (const bool beyond : {false, true}) out.append({row, beyond});
    return out;
}

}  // namespace

class SettingsStampGroupForms : public ::testing::TestWithParam<ScanCase> {};

// The start shows every key outside the group as the reader reads the whole
// file, and the next write keeps them; beyond the bound the scan says so
// (the start reads only the stamps of the keys in use, and the write drops
// the junk), within it the file is read whole.
TEST_P(SettingsStampGroupForms, NoSectionIsLostAtTheStartNorAtTheNextWrite) {
    const ScanCase& c = GetParam();
    QTemporaryDir home;
    const QByteArray text = c.row.text(scanJunk(c.beyond ? 5000 : 0, c.row.end));
    const SettingsStampGroupScan scan = scanOf(text);
    EXPECT_TRUE(scan.sure);
    EXPECT_EQ(scan.withinBound(), !c.beyond) << scan.entries << " entries, " << scan.otherEntries << " others";
    // What the reader reads of the whole file: what the store must show and keep.
    const settingsscan::Read truth(text);
    ASSERT_EQ(truth.value("keep").toString(), "yes");
    ASSERT_EQ(truth.value("zzz/real").toString(), "keep");
    QStringList expected;
    for (const QString& key : kScanKeys) {
        const QVariant v = truth.value(key);
        expected << key + u' ' + (v.isValid() ? settingsscan::spelt(v.toString().toUtf8()) : QStringLiteral("-"));
    }

    ASSERT_NO_FATAL_FAILURE(scanWriteFile(home.path(), text));
    auto child = startScanChild(home.path(), "start", kScanKeys.join(u','));
    const QString out = finishScanChild(*child);
    EXPECT_EQ(scanPrinted(out, "VALUE"), expected) << out.toStdString();
    const bool beyondLogged = out.contains(QStringLiteral("beyond its bound"));
    EXPECT_EQ(beyondLogged, c.beyond) << out.toStdString();

    // The next write keeps them, also where the library reads the file with
    // a format error (a byte order mark before the first header).
    const QStringList written = scanPrinted(out, "WRITTEN");
    EXPECT_EQ(written, QStringList{"1 1"}) << out.toStdString() << (truth.formatError() ? " (format error)" : "");
    QSettings after(scanFile(home.path()), QSettings::IniFormat);
    EXPECT_EQ(after.value("last").toString(), "yes");
    for (const QString& key : kScanKeys) EXPECT_EQ(after.value(key), truth.value(key)) << key.toStdString();
    after.beginGroup(QStringLiteral("settingsOrder"));
    EXPECT_LT(after.allKeys().size(), 10) << "the junk was copied";
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsStampGroupForms, ::testing::ValuesIn(scanCases()), [](const auto& info) {
    return std::string(info.param.row.name) + (info.param.beyond ? "Beyond" : "Within");
});

// ---- The picker ------------------------------------------------------------------------------

// Beyond the bound, the stamps and digests of keys whose names the file
// spells escaped (as the library writes them, or by hand) are picked as
// the reader reads them.
TEST(SettingsStampGroupPicker, EscapedNamesArePickedAsTheReaderReadsThem) {
    struct Name {
        const char* key;      // as the store names it
        const char* section;  // the section its line stands in
        const char* spelt;    // its name there
    };
    const Name names[] = {
        {"a b", "settingsOrder", "a%20b"},
        {"tab\there", "settingsOrder", "tab%09here"},
        {"\xC3\xA4rger", "settingsOrder", "%U00E4rger"},
        {"\xC3\xBC"
         "ber",
         "settingsOrder",
         "\xC3\xBC"
         "ber"},
        {"\xE5\x90\x8D\xE5\x89\x8D", "settingsOrder", "%U540D%U524D"},
        {"grp/sub", "settingsOrder", "grp\\sub"},
        {"grp/other", "settingsOrder", "grp%2Fother"},
        {"deep/er", "settingsOrder/deep", "er"},
        {"percent%", "settingsOrder", "percent%25"},
        {"eq=sign", "settingsOrder", "eq%3Dsign"},
        {"semi;colon", "settingsOrder", "semi%3Bcolon"},
        {"AB", "settingsOrder", "%41%42"},
        {"spaced", "settingsOrder", " \tspaced \t"},
        {"viaSection", "%73ettingsOrder", "viaSection"},
        {"\xC3\xA4/b", "settingsOrder", "%U00E4\\b"},
    };
    QByteArray text = "[General]\nkeep=yes\n[settingsOrder]\n" + scanJunk(5000, "\n");
    QSet<QString> keys;
    for (qsizetype i = 0; i < qsizetype(std::size(names)); ++i) {
        const QByteArray n = QByteArray::number(1'700'000'000'000'000'000LL + i);
        text += QByteArray("[") + names[i].section + "]\n" + names[i].spelt + '=' + n + '\n';
        // Its digest in the digest group's section of the same name.
        const QByteArray digests = QByteArray(names[i].section).replace("ettingsOrder", "ettingsDigest");
        text += '[' + digests + "]\n" + names[i].spelt + '=' + n + ":d\n";
        keys.insert(QString::fromUtf8(names[i].key));
    }
    const SettingsStampGroupScan scan = scanOf(text);
    ASSERT_FALSE(scan.withinBound());
    const QHash<QString, QVariant> stamps = settingsscan::stampsOf(scan, text, keys);
    const settingsscan::Read reader(text);
    for (qsizetype i = 0; i < qsizetype(std::size(names)); ++i) {
        const QString key = QString::fromUtf8(names[i].key);
        const QString n = QString::number(1'700'000'000'000'000'000LL + i);
        SCOPED_TRACE(names[i].spelt);
        EXPECT_EQ(reader.value(settingsStampKey(key)).toString(), n);  // the table is right
        EXPECT_EQ(stamps.value(settingsStampKey(key)).toString(), n);
        EXPECT_EQ(stamps.value(settingsDigestKey(key)).toString(), n + QStringLiteral(":d"));
    }
}

// Beyond the bound the picker reads a name's plain lines itself (the last
// of the group's own sections counts) and hands every other name to the
// reader: a name spelt plain in one line and quoted, listed, spaced or in a
// section below the group in another reads as the reader reads it.
TEST(SettingsStampGroupPicker, PlainLinesReadAsTheReaderReadsThem) {
    const QByteArray lines[][2] = {
        // {section, its lines}
        {"settingsOrder", "twice=1\nmixed=5\nmixedFirst=\"7\"\nviaSub/x=9\nlist=1,2\nat=@Invalid()\n"},
        {"settingsDigest", "twice=1:a\nspaced= 11 \ncrlf=12:b\r\ncomment=13:c;a note\n"},
        {"settingsOrder/viaSub", "x=10\n"},
        {"settingsOrder", "twice=2\nmixed=\"6\"\nmixedFirst=8\nspaced=14\nescaped=\\61\n"},
        {"settingsDigest", "twice=2:b\nspaced=15:d\n"},
        {"settingsDigest", "twice=3:c\n"},
    };
    QByteArray text = "[General]\nkeep=yes\n[settingsOrder]\n" + scanJunk(5000, "\n");
    for (const auto& [section, body] : lines) text += '[' + section + "]\n" + body;
    const SettingsStampGroupScan scan = scanOf(text);
    ASSERT_FALSE(scan.withinBound());
    const QSet<QString> keys{"twice",  "mixed", "mixedFirst", "viaSub/x", "list",  "at",
                             "spaced", "crlf",  "comment",    "escaped",  "absent"};
    const QHash<QString, QVariant> stamps = settingsscan::stampsOf(scan, text, keys);
    const settingsscan::Read reader(text);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader.value(settingsStampKey("twice")).toString(), "2");  // the table is right
    EXPECT_EQ(reader.value(settingsDigestKey("twice")).toString(), "3:c");
    EXPECT_EQ(reader.value(settingsStampKey("mixed")).toString(), "6");
    EXPECT_EQ(reader.value(settingsStampKey("list")).toStringList(), QStringList({"1", "2"}));
    for (const QString& key : keys) {
        for (const QString& full : {settingsStampKey(key), settingsDigestKey(key)}) {
            SCOPED_TRACE(full.toStdString());
            EXPECT_EQ(stamps.value(full), reader.value(full))
                << "picked " << stamps.value(full).toStringList().join(u',').toStdString() << ", read "
                << reader.value(full).toStringList().join(u',').toStdString();
            EXPECT_EQ(stamps.contains(full), reader.value(full).isValid());
        }
    }
}

// The text read again for the copy and the stamps is the scanned one: one
// that ends before the spans' ends (cut short in place meanwhile) is told,
// never taken for a group without those stamps.
TEST(SettingsStampGroupPicker, AFileCutShortSinceTheScanIsToldAsUnread) {
    const QByteArray text = "[General]\nkeep=yes\n[settingsOrder]\n" + scanJunk(5000, "\n") + "keep=17\n[zzz]\nreal=keep\n";
    const SettingsStampGroupScan scan = scanOf(text);
    ASSERT_FALSE(scan.withinBound());
    bool read = false;
    {
        QBuffer whole;
        whole.setData(text);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        EXPECT_EQ(scan.stampsOf(whole, {QStringLiteral("keep")}, &read).value(settingsStampKey("keep")).toString(), "17");
        EXPECT_TRUE(read);
    }
    for (const qsizetype cut : {qsizetype(40), text.indexOf("keep=17")}) {
        SCOPED_TRACE(cut);
        // A file, as the store reads it: a seek past its end succeeds.
        QTemporaryFile shorter;
        ASSERT_TRUE(shorter.open());
        ASSERT_EQ(shorter.write(text.left(cut)), cut);
        ASSERT_TRUE(shorter.flush());
        EXPECT_TRUE(scan.stampsOf(shorter, {QStringLiteral("keep")}, &read).isEmpty());
        EXPECT_FALSE(read);
        QByteArray copied;
        EXPECT_FALSE(scan.copyWithout(shorter, [&](const char* d, qint64 n) { return copied.append(d, n), true; }));
    }
}

// ---- The bound ---------------------------------------------------------------------------------

// The digest group's entries count with the stamp group's: 2,500 of each
// is beyond the bound of 4,096, 2,000 of each within it.
TEST(SettingsStampGroupBound, TheDigestGroupsEntriesCount) {
    for (const int each : {2000, 2500}) {
        SCOPED_TRACE(each);
        const QByteArray text = "[General]\nkeep=yes\n[settingsOrder]\n" + scanJunk(each, "\n") + "[settingsDigest]\n" +
                                scanJunk(each, "\n") + "[zzz]\nreal=keep\n";
        const SettingsStampGroupScan scan = scanOf(text);
        EXPECT_EQ(scan.entries, 2 * each);
        EXPECT_EQ(scan.otherEntries, 2);
        EXPECT_EQ(scan.withinBound(), each == 2000);
    }
}

// ---- The writer beyond the bound -------------------------------------------------------------

// A process changes "gone" while the file's lock is held; meanwhile another
// confirms its removal (a stamp newer than the change), and the group grows
// beyond its bound. The first process's write passes its older change by:
// the stamp of the key it writes is read from the group and kept, so the
// removal holds.
TEST(SettingsStampGroupWriter, BeyondTheBoundTheStampOfAKeyItWritesIsKept) {
    QTemporaryDir home;
    ASSERT_NO_FATAL_FAILURE(scanWriteFile(home.path(), "[General]\nkeep=yes\ngone=here\n"));
    QLockFile lock(scanFile(home.path()) + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.tryLock(10'000));
    auto slow = startScanChild(home.path(), "slow", QStringLiteral("gone=older"));
    ASSERT_TRUE(scanAwait(home.path() + QStringLiteral("/changed"), 120'000));
    const QByteArray removed = QByteArray::number(QDateTime::currentMSecsSinceEpoch() * 1'000'000);
    ASSERT_NO_FATAL_FAILURE(scanWriteFile(
        home.path(), "[General]\nkeep=yes\n[settingsOrder]\ngone=" + removed + '\n' + scanJunk(5000, "\n")));
    lock.unlock();
    scanTouch(home.path() + QStringLiteral("/go"));
    finishScanChild(*slow);

    QSettings after(scanFile(home.path()), QSettings::IniFormat);
    EXPECT_EQ(after.value("keep").toString(), "yes");
    EXPECT_FALSE(after.contains("gone")) << after.value("gone").toString().toStdString();
    EXPECT_EQ(after.value("settingsOrder/gone").toString(), QString::fromLatin1(removed));
    after.beginGroup(QStringLiteral("settingsOrder"));
    EXPECT_LT(after.allKeys().size(), 10) << "the junk was copied";
}
