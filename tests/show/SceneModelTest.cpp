// Scenes: their JSON list, the store's start-up (stored list, scene file,
// output-defaults migration, copy of an unreadable list) and the list
// operations with their saves.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <limits>

#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "connection/Wire.h"
#include "show/ShowScene.h"
#include "show/ShowStore.h"
#include "show/ShowTestSupport.h"
#include "support/TestSupport.h"

using showtest::scene;
using showtest::storeList;

namespace {

// Upper case without braces, the form in which the encoder writes ids. The lower-case and braced
// variants in the cases are derived from it.
const QByteArray kId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// One scene object with every required key; `patch` replaces or adds keys,
// `drop` removes them.
QByteArray listWith(const QJsonObject& patch, const QStringList& drop = {}) {
    QJsonObject o{{"id", QString::fromLatin1(kId)},
                  {"name", "Band"},
                  {"symbol", "mic.fill"},
                  {"color", 3},
                  {"mix", true},
                  {"outputs", QJsonObject{{"21001", 10011}, {"20001", 5}}}};
    // Patching comes before dropping, so a key named in both ends up missing. The compact output
    // puts no space after the colon, which the text replacements with rawEdit rely on.
    for (auto it = patch.begin(); it != patch.end(); ++it) o.insert(it.key(), it.value());
    for (const QString& key : drop) o.remove(key);
    return "[" + QJsonDocument(o).toJson(QJsonDocument::Compact) + "]";
}

// Replaces the text `from` in the JSON (numbers QJsonObject cannot carry).
QByteArray rawEdit(QByteArray json, const QByteArray& from, const QByteArray& to) {
    // If the text were not found, the replacement would do nothing and the case would test the
    // unedited list without anyone noticing.
    EXPECT_TRUE(json.contains(from)) << json.constData();
    return json.replace(from, to);
}

}  // namespace

// --- The JSON list ---------------------------------------------------------------

TEST(SceneCodec, ReadsOrRefusesEachCase) {
    struct Case {
        const char* what;
        QByteArray json;
        bool readable;
    };
    // Cases of one kind differ from the valid list in a single point, so a wrong result names its
    // cause. 3.0 has to be edited in as text because QJsonObject would write it as 3. 2^63 is
    // 9223372036854775808, one more than a qint64 can hold. The expression mid(1, size - 2) strips
    // the outer brackets and leaves the bare object, which is refused at the top level but serves
    // as the good neighbour of "{}" in the spoiled list.
    const Case cases[] = {
        {"valid", listWith({}), true},
        {"mix missing", listWith({}, {"mix"}), false},
        {"outputs missing", listWith({}, {"outputs"}), false},
        {"id missing", listWith({}, {"id"}), false},
        {"name null", listWith({{"name", QJsonValue::Null}}), false},
        {"colour 1.5", listWith({{"color", 1.5}}), false},
        {"colour as text", listWith({{"color", "3"}}), false},
        {"colour 3.0 is whole", rawEdit(listWith({}), "\"color\":3", "\"color\":3.0"), true},
        {"output value 1e20", rawEdit(listWith({}), "\"20001\":5", "\"20001\":1e20"), false},
        {"output value 2^63", rawEdit(listWith({}), "\"20001\":5", "\"20001\":9223372036854775808"), false},
        {"output value as text", listWith({{"outputs", QJsonObject{{"21001", "2"}}}}), false},
        {"outputs not an object", listWith({{"outputs", QJsonArray{1, 2}}}), false},
        {"lower-case id", listWith({{"id", QString::fromLatin1(kId).toLower()}}), true},
        {"id in braces", listWith({{"id", "{" + QString::fromLatin1(kId) + "}"}}), false},
        {"id not a UUID", listWith({{"id", "scene-1"}}), false},
        {"extra keys", listWith({{"extra", 1}, {"note", QJsonObject{{"a", 1}}}}), true},
        {"optional keys absent", listWith({}), true},
        {"optional keys null", listWith({{"program", QJsonValue::Null}, {"cue", QJsonValue::Null}}), true},
        {"program 2.5", listWith({{"program", 2.5}}), false},
        {"cue a number", listWith({{"cue", 7}}), false},
        {"cueTitle a boolean", listWith({{"cueTitle", true}}), false},
        {"one bad object spoils the list", "[" + listWith({}).mid(1, listWith({}).size() - 2) + ",{}]", false},
        {"an object at the top", listWith({}).mid(1, listWith({}).size() - 2), false},
        {"empty text", "", false},
        {"empty list", "[]", true},
    };
    for (const Case& c : cases) {
        const auto list = SceneCodec::decode(c.json);
        // Readable means that the optional holds a list. "[]" therefore passes with an empty list,
        // while empty text gives nullopt; the store depends on this difference to tell "no scenes"
        // from "unreadable".
        EXPECT_EQ(list.has_value(), c.readable) << c.what << ": " << c.json.constData();
    }
}

TEST(SceneCodec, ReadsTheFieldsExactly) {
    // 9007199254740993 is 2^53 + 1. Read through a double it would become 9007199254740992, so the
    // outputs check below fails if the decoder ever takes that way.
    const QByteArray json = rawEdit(
        listWith({{"id", QString::fromLatin1(kId).toLower()}, {"program", 4}, {"cue", "c7"}, {"cueTitle", "Intro"}}),
        "\"20001\":5", "\"20001\":9007199254740993");  // beyond a double's precision, inside 64 bits
    const auto list = SceneCodec::decode(json);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    const ShowScene& s = list->first();
    // The JSON holds the id in lower case. QUuid compares the value, so the spelling does not
    // matter after reading.
    EXPECT_EQ(s.id, QUuid::fromString(QString::fromLatin1(kId)));
    EXPECT_EQ(s.name, "Band");
    EXPECT_EQ(s.symbol, "mic.fill");
    EXPECT_EQ(s.color, 3);
    EXPECT_EQ(s.program, 4);
    EXPECT_TRUE(s.mix);
    EXPECT_EQ(s.outputs, (QMap<QString, qint64>{{"21001", 10011}, {"20001", 9007199254740993LL}}));
    EXPECT_EQ(s.cue, "c7");
    EXPECT_EQ(s.cueTitle, "Intro");
}

TEST(SceneCodec, RoundTripKeepsAbsentKeysAbsent) {
    ShowScene bare = scene("Bare");
    ShowScene full = scene("Full", 3, true, {{"21001", 2}, {"x", -1}}, "cue/1");
    full.cueTitle = QStringLiteral("Titel");
    full.color = 12;  // outside the table: kept as it is
    // Collects what an encoder easily gets wrong: quotes, backslash, control characters, a
    // character outside the 16-bit range, the line separator U+2028, an escaped key and both ends
    // of the qint64 range. The minimum is written as a subtraction because 9223372036854775808
    // does not fit a signed literal.
    ShowScene odd =
        scene(QString::fromUtf8("Zitat \"a\" \\ \n\t\x01\x7f ü 🎬 \u2028"), -4, false,
              {{QString::fromUtf8("\"k\"\n"), -9223372036854775807LL - 1}, {"20001", 9223372036854775807LL}});
    // Symbol and cue are null strings here. QString treats null and empty as equal, so the
    // comparison after decoding holds if they come back as "".
    odd.symbol = QString();
    odd.cue = QString();
    const QByteArray json = SceneCodec::encode({bare, full, odd});

    // Qt's own parser reads the text first. Otherwise an encoder and a decoder sharing the same
    // mistake could agree with each other on invalid JSON.
    QJsonParseError error;
    const QJsonArray array = QJsonDocument::fromJson(json, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    ASSERT_EQ(array.size(), 3);
    const QJsonObject first = array[0].toObject();
    // An unset optional leaves its key out altogether; it is not written as null.
    EXPECT_FALSE(first.contains("program"));
    EXPECT_FALSE(first.contains("cue"));
    EXPECT_FALSE(first.contains("cueTitle"));
    EXPECT_EQ(first.value("id").toString(), bare.id.toString(QUuid::WithoutBraces).toUpper());
    // The third name does contain a newline, but inside a JSON string it is escaped, so a raw one
    // could only come from indentation.
    EXPECT_FALSE(json.contains('\n'));  // compact
    EXPECT_FALSE(json.contains("\": "));
    EXPECT_TRUE(array[2].toObject().contains("cue"));  // an empty cue is set

    const auto back = SceneCodec::decode(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (QList<ShowScene>{bare, full, odd}));
    // Encoding the decoded list gives the same bytes, so reading and saving without a change
    // leaves the stored text as it was.
    EXPECT_EQ(SceneCodec::encode(*back), json);
}

TEST(SceneCodec, OutputKeysAreStrictDecimals) {
    // Accepted are an optional sign and ASCII digits within the range of an int: "007" gives 7 and
    // 2147483647 still fits, while 2147483648 does not. Spaces, fractions, hex and a lone sign
    // give nullopt. The last key consists of Arabic-Indic digits, which are digits in Unicode but
    // not accepted here.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"21001", 21001},
        {"+5", 5},
        {"-3", -3},
        {"007", 7},
        {"0", 0},
        {"2147483647", 2147483647},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"١٢", std::nullopt},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(SceneCodec::outputIndex(QString::fromUtf8(key)), expected) << key;
}

TEST(ShowStyle, TablesHaveTheirFixedSizes) {
    EXPECT_EQ(ShowStyle::colors.size(), 8u);
    EXPECT_EQ(ShowStyle::colorNames.size(), 8u);
    // Pins a position and not just a size: scenes store their colour as a number, so reordering
    // the table would recolour scenes that are already saved.
    EXPECT_STREQ(ShowStyle::colorNames[5], "Türkis");
    // An assertion, because the checks below index into the list and must not run on a shorter
    // one.
    ASSERT_EQ(ShowStyle::symbols().size(), 20);
    EXPECT_EQ(ShowStyle::symbols().first(), "laptopcomputer");
    // The symbol of a default-constructed scene has to be an entry of the table, at this very
    // place.
    EXPECT_EQ(ShowStyle::symbols()[3], ShowScene().symbol);
    EXPECT_EQ(ShowStyle::symbols().last(), "hand.wave.fill");
}

// --- Start-up ----------------------------------------------------------------------

class SceneStartUp : public ::testing::Test, public showtest::ShowTest {};

TEST_F(SceneStartUp, FirstStartStoresAnEmptyListAndMarksTheMigration) {
    ShowStore& store = makeStore();
    EXPECT_TRUE(store.scenes().isEmpty());
    // The empty list is written at start-up, before any change is made.
    EXPECT_EQ(Settings::shared().text(ShowSettings::scenes), "[]");
    // The flag is set although there was nothing to migrate. Without it the next start would take
    // scenes added in the meantime for old ones and drop their programs.
    EXPECT_TRUE(Settings::shared().flag(ShowSettings::defaultsV2));
    EXPECT_EQ(store.columns(), 4);
    EXPECT_TRUE(store.table());
    EXPECT_TRUE(store.reelmarkAutoStart());
    EXPECT_FALSE(store.reelmarkWasConnected());
    EXPECT_EQ(store.reelmarkHost(), "127.0.0.1:8090");
    EXPECT_EQ(store.reelmarkState(), "");
    EXPECT_FALSE(store.activeID());
    EXPECT_TRUE(store.backupFile().isEmpty());
}

TEST_F(SceneStartUp, MigrationSetsTheDefaultOutputsAndDropsProgram) {
    ShowScene old = scene("Alt", 3, true, {{"20001", 5}, {"21001", 2}}, "c1");
    // The false leaves the migration flag unset, so the store takes the list for one from before
    // the migration.
    storeList({old}, false);
    ShowStore& store = makeStore();
    ASSERT_EQ(store.scenes().size(), 1);
    ShowScene expected = old;
    expected.program.reset();
    // The old outputs are merged with the defaults: 20001 has no default and keeps 5, 21001 goes
    // from 2 to 10011, and 21002 and 22001 are added with 10010. Mix and cue stay as they were,
    // since the expected scene started as a copy.
    expected.outputs = {{"20001", 5}, {"21001", 10011}, {"21002", 10010}, {"22001", 10010}};
    EXPECT_EQ(store.scenes().first(), expected);
    EXPECT_TRUE(store.defaultsV2());
    // The migrated list must also be in the settings by now and not only in memory.
    EXPECT_EQ(SceneCodec::decode(store.raw().toUtf8()), QList<ShowScene>{expected});

    // Once only: the next start leaves the scenes as they are.
    ShowScene edited = expected;
    // A program is what a second migration would remove, so its survival proves that the migration
    // ran once.
    edited.program = 7;
    store.update(edited);
    // A second store on the same settings stands for a restart of the program.
    ShowStore& again = makeStore();
    EXPECT_EQ(again.scenes(), QList<ShowScene>{edited});
}

TEST_F(SceneStartUp, SceneFileAfterTheMigrationLeavesTheStoredListUntilTheFirstChange) {
    const QList<ShowScene> stored{scene("Gespeichert")};
    storeList(stored, true);
    // Kept as text, so that even a rewrite with the same scenes but other bytes would show.
    const QString storedText = Settings::shared().text(ShowSettings::scenes);

    QTemporaryDir dir;
    const QList<ShowScene> fromFile{scene("Datei 1", 2), scene("Datei 2")};
    const QString path = dir.filePath("scenes.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SceneCodec::encode(fromFile));
    // Closing flushes the buffered bytes; the store opens the file by its path when it is made.
    file.close();

    ShowStore::Options o;
    o.scenesFile = path;
    ShowStore& store = makeStore(o);
    EXPECT_EQ(store.scenes(), fromFile);  // program kept: no migration
    EXPECT_EQ(Settings::shared().text(ShowSettings::scenes), storedText);

    ShowScene renamed = fromFile[1];
    renamed.name = "Umbenannt";
    store.update(renamed);
    // The first change saves the whole list from the scene file, so "Gespeichert" is gone from the
    // settings from here on.
    EXPECT_EQ(SceneCodec::decode(store.raw().toUtf8()), (QList<ShowScene>{fromFile[0], renamed}));
}

TEST_F(SceneStartUp, SceneFileIsTakenLiterallyAndIgnoredWhenUnreadable) {
    storeList({scene("Gespeichert")}, true);
    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.json");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON, but without the required keys, so the decoder refuses it and the file counts as
    // unreadable.
    file.write("[{\"name\":\"x\"}]");
    file.close();
    // Four ways to get no list: bad content, a missing file, a tilde that is not expanded to the
    // home folder, and a null path. In each the store falls back to the stored scenes.
    for (const QString& path : {bad, dir.filePath("missing.json"), QStringLiteral("~/scenes.json"), QString()}) {
        ShowStore::Options o;
        o.scenesFile = path;
        ShowStore& store = makeStore(o);
        ASSERT_EQ(store.scenes().size(), 1) << path.toStdString();
        EXPECT_EQ(store.scenes().first().name, "Gespeichert");
    }

    // The path is handed on exactly as given, with neither "~" nor ".." resolved.
    qputenv("TAVINOR_SCENES_FILE", "~/x/../scenes.json");
    EXPECT_EQ(ShowStore::Options::fromEnvironment().scenesFile, "~/x/../scenes.json");
    qputenv("TAVINOR_SCENES_FILE", "");
    EXPECT_EQ(ShowStore::Options::fromEnvironment().scenesFile, "");  // present, though empty
    // Only a variable that is not set gives nullopt. Unsetting it also keeps the value from
    // reaching later tests in the same process.
    qunsetenv("TAVINOR_SCENES_FILE");
    EXPECT_FALSE(ShowStore::Options::fromEnvironment().scenesFile);
}

TEST_F(SceneStartUp, UnreadableListIsCopiedOnceBeforeItIsOverwritten) {
    QTemporaryDir logDir;
    // Sends the log to a folder of this test, so the lines read back below were written during it.
    DebugLog::shared().resetForTesting(logDir.path());
    // The Ä checks that the copy is written as UTF-8 and not in a narrower encoding; the trailing
    // text makes the whole list unreadable.
    const QString old = QStringLiteral("[{\"id\":\"x\",\"name\":\"Ä\"}] unlesbar");

    struct Case {
        const char* what;
        bool migrated;  // true: nothing is overwritten until the first change
    };
    for (const Case c : {Case{"overwritten by the migration", false}, Case{"overwritten by the first change", true}}) {
        SCOPED_TRACE(c.what);
        // Removes the copy left by the previous case; the count of one file below would otherwise
        // include it.
        QDir(backups.path()).removeRecursively();
        Settings::shared().setText(ShowSettings::scenes, old);
        Settings::shared().setFlag(ShowSettings::defaultsV2, c.migrated);
        ShowStore& store = makeStore();
        EXPECT_TRUE(store.scenes().isEmpty());
        // With the migration done, start-up writes nothing: the unreadable text is still in place
        // and no copy exists yet. The add() is the first overwrite and has to trigger the copy. In
        // the other case makeStore() has already overwritten the text.
        if (c.migrated) {
            EXPECT_EQ(store.raw(), old);
            EXPECT_TRUE(store.backupFile().isEmpty());
            store.add();
        }
        EXPECT_NE(store.raw(), old);
        const QString copy = store.backupFile();
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_TRUE(copy.startsWith(backups.path()));
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The copy must hold the old text in full, since the settings no longer have it.
        EXPECT_EQ(QString::fromUtf8(f.readAll()), old);

        // The stored text is readable by now, so there is nothing left to rescue.
        store.add();  // no second copy
        EXPECT_EQ(QDir(backups.path()).entryList(QDir::Files).size(), 1);

        // Brings pending log lines to the file before it is read.
        DebugLog::shared().flush();
        QFile log(DebugLog::shared().file());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString lines = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(lines.contains(QStringLiteral("[scenes] ")));
        // The log line names the path of the copy, so a user can find the old list.
        EXPECT_TRUE(lines.contains(copy));
    }
}

// A switcher's numbers reach a scene only as whole numbers (its source
// choices are read as such); the extremes of those survive a restart
// exactly, and no number JSON has no form for is ever written.
TEST_F(SceneStartUp, EveryNumberASwitcherPushesSurvivesARestart) {
    const double inf = std::numeric_limits<double>::infinity();
    const QList<JV> pushed{JV(inf),
                           JV(-inf),
                           JV(std::numeric_limits<double>::quiet_NaN()),
                           JV(1e308),
                           JV(-1e308),
                           JV(-0.0),
                           JV(9007199254740993.0),
                           JV(10010.0),
                           JV(2.5)};
    // Of nine values three remain: -0.0 becomes 0, 10010.0 becomes 10010 and 2.5 is rounded to 3.
    // Infinities, NaN and ±1e308 are dropped, and so is 9007199254740993.0, which as a double is
    // already 2^53.
    EXPECT_EQ(Wire::ints(pushed), (QList<qint64>{0, 10010, 3}));

    const qint64 big = std::numeric_limits<qint64>::max(), small = std::numeric_limits<qint64>::min();
    const qint64 past53 = 9007199254740993;  // 2^53 + 1: no double holds it
    QList<ShowScene> list;
    for (qint64 n : {big, small, past53, -past53, qint64(0), qint64(-1)})
        list << scene(QStringLiteral("S %1").arg(n), n, false, {{"21001", n}, {"20001", -n}});
    // Called without a flag, storeList marks the migration as done; otherwise the start would drop
    // the programs and the comparison below would fail.
    storeList(list);
    ShowStore& store = makeStore();
    EXPECT_EQ(store.scenes(), list);
    store.add();  // the store's own save
    const QByteArray text = store.raw().toUtf8();
    // "e+" would betray a number written in exponent form through a double, and "null" an unset
    // optional written out instead of left out. The scene names contain none of these strings.
    for (const char* bad : {"inf", "nan", "e+", "null"}) EXPECT_FALSE(text.contains(bad)) << bad;
    ShowStore& again = makeStore();
    // One more than stored, for the scene just added; it sits at the end, so the first part can be
    // compared with the original list as it is.
    ASSERT_EQ(again.scenes().size(), list.size() + 1);
    EXPECT_EQ(again.scenes().mid(0, list.size()), list);
}

// Far beyond any real list, or nested deeper than the stored format ever
// is: not read at all, and copied before the first change replaces it.
TEST_F(SceneStartUp, AListBeyondTheBoundsIsNotReadAndCopiedBeforeItIsReplaced) {
    // The brackets are balanced, so this is valid JSON and only its depth of 200,001 levels can be
    // the reason for refusing it.
    const QByteArray deep = "[" + QByteArray(200'000, '[') + QByteArray(200'000, ']') + "]";
    // A complete scene in every other respect; only the name of 17 × 1024 × 1024 characters takes
    // it over the bound.
    const QByteArray huge = listWith({{"name", QString(17 * 1024 * 1024, u'x')}});
    for (const QByteArray& text : {deep, huge}) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(SceneCodec::decode(text), std::nullopt);
        QDir(backups.path()).removeRecursively();
        Settings::shared().setText(ShowSettings::scenes, QString::fromUtf8(text));
        // Set, so that start-up does not migrate and the add() below is the first write.
        Settings::shared().setFlag(ShowSettings::defaultsV2, true);
        ShowStore& store = makeStore();
        EXPECT_TRUE(store.scenes().isEmpty());
        store.add();
        QFile f(store.backupFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Both texts are pure ASCII, so the way through QString and back to UTF-8 gives the same
        // bytes and can be compared directly.
        EXPECT_EQ(f.readAll(), text);
    }
}

TEST_F(SceneStartUp, SaveWritesThroughToTheSettingsFile) {
    ShowStore& store = makeStore();
    store.add();
    // Another reader of the same file sees the list once the writer thread
    // has written it (it drops the journal then).
    Settings::shared().sync();
    ASSERT_TRUE(testsupport::waitUntil([] { return !QFile::exists(Settings::shared().journalFileName()); }, 10000));
    // A separate QSettings object reads the file from disk, so the check cannot be met by values
    // that Settings still holds in memory.
    QSettings reader(Settings::shared().fileName(), QSettings::IniFormat);
    const auto list = SceneCodec::decode(reader.value(ShowSettings::scenes.key).toString().toUtf8());
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, store.scenes());
}

// --- List operations -------------------------------------------------------------

class SceneOperations : public ::testing::Test, public showtest::ShowTest {};

TEST_F(SceneOperations, EachOperationFindsChangesAndSaves) {
    using List = QList<ShowScene>;
    struct Case {
        const char* what;
        int initial;                                       // scenes made with add()
        std::function<void(ShowStore&, const List&)> act;  // given the list before
        std::function<void(const List& before, const List& after)> check;
        // Serves as the expected number of writes and of scenesChanged signals alike, since each
        // save publishes once.
        int saves;
    };
    auto names = [](const List& l) {
        QStringList out;
        for (const auto& s : l) out << s.name;
        return out;
    };
    // The operations find their scene in different ways. duplicate() compares the whole scene, so
    // a changed copy finds nothing, while update() and swap() go by id alone. Operations that find
    // nothing, or would move a scene past either end, do not save. remove() is the exception and
    // saves even when the id is unknown.
    const Case cases[] = {
        {"add after 8 scenes", 8, [](ShowStore& s, const List&) { s.add(); },
         [&](const List&, const List& after) {
             // The name counts on from the list, so 8 scenes lead to "Szene 9". The colour is the
             // former count modulo the 8 table entries: 8 gives 0, and 2 in the next case gives 2.
             // A failed assertion only leaves this lambda, not the test.
             ASSERT_EQ(after.size(), 9);
             EXPECT_EQ(after.last().name, "Szene 9");
             EXPECT_EQ(after.last().color, 0);
             EXPECT_EQ(after.last().symbol, "play.rectangle.fill");
             EXPECT_FALSE(after.last().program);
             EXPECT_FALSE(after.last().mix);
             EXPECT_EQ(after.last().outputs, ShowScene::defaultOutputs());
             EXPECT_FALSE(after.last().cue);
         },
         1},
        {"add after 2 scenes", 2, [](ShowStore& s, const List&) { s.add(); },
         [](const List&, const List& after) { EXPECT_EQ(after.last().color, 2); }, 1},
        {"duplicate inserts the copy right after", 3, [](ShowStore& s, const List& b) { s.duplicate(b[1]); },
         [&](const List& before, const List& after) {
             // The copy's name is the original's with " 2" appended, so "Szene 2" becomes "Szene 2
             // 2"; it is not a new number in the list.
             EXPECT_EQ(names(after), (QStringList{"Szene 1", "Szene 2", "Szene 2 2", "Szene 3"}));
             EXPECT_NE(after[2].id, before[1].id);
             // With id and name set back, the copy must equal the original, which covers the other
             // fields without listing them.
             ShowScene copy = after[2];
             copy.id = before[1].id;
             copy.name = before[1].name;
             EXPECT_EQ(copy, before[1]);
         },
         1},
        {"duplicate the last scene", 2, [](ShowStore& s, const List& b) { s.duplicate(b[1]); },
         [&](const List&, const List& after) { EXPECT_EQ(names(after).last(), "Szene 2 2"); }, 1},
        {"duplicate of a changed copy finds nothing", 2,
         [](ShowStore& s, const List& b) {
             // The id still matches; only mix differs, and that is enough for the scene not to be
             // found.
             ShowScene changed = b[0];
             changed.mix = true;
             s.duplicate(changed);
         },
         [](const List& before, const List& after) { EXPECT_EQ(after, before); }, 0},
        {"move the first by -1", 3, [](ShowStore& s, const List& b) { s.move(b[0], -1); },
         [](const List& before, const List& after) { EXPECT_EQ(after, before); }, 0},
        {"move the last by +1", 3, [](ShowStore& s, const List& b) { s.move(b[2], +1); },
         [](const List& before, const List& after) { EXPECT_EQ(after, before); }, 0},
        {"move by +2 exchanges two places", 4, [](ShowStore& s, const List& b) { s.move(b[0], +2); },
         [&](const List&, const List& after) {
             // The scenes in between keep their places: 1, 2, 3, 4 becomes 3, 2, 1, 4. Shifting
             // them would give 2, 3, 1, 4.
             EXPECT_EQ(names(after), (QStringList{"Szene 3", "Szene 2", "Szene 1", "Szene 4"}));
         },
         1},
        {"move by -1", 3, [](ShowStore& s, const List& b) { s.move(b[2], -1); },
         [&](const List&, const List& after) {
             EXPECT_EQ(names(after), (QStringList{"Szene 1", "Szene 3", "Szene 2"}));
         },
         1},
        {"swap with a missing id", 3, [](ShowStore& s, const List& b) { s.swap(b[0].id, QUuid::createUuid()); },
         [](const List& before, const List& after) { EXPECT_EQ(after, before); }, 0},
        {"swap with itself", 3, [](ShowStore& s, const List& b) { s.swap(b[1].id, b[1].id); },
         [](const List& before, const List& after) { EXPECT_EQ(after, before); }, 0},
        {"swap two scenes", 3, [](ShowStore& s, const List& b) { s.swap(b[2].id, b[0].id); },
         [&](const List&, const List& after) {
             EXPECT_EQ(names(after), (QStringList{"Szene 3", "Szene 2", "Szene 1"}));
         },
         1},
        {"update of an unknown id", 2, [](ShowStore& s, const List&) { s.update(scene("Fremd")); },
         [](const List& before, const List& after) { EXPECT_EQ(after, before); }, 0},
        {"update replaces the whole scene", 2,
         [](ShowStore& s, const List& b) {
             // Built from scratch with only the id taken over, so a field that update() merged
             // instead of replaced would show.
             ShowScene changed = scene("Neu", 5, true, {{"20001", 1}}, "c");
             changed.id = b[1].id;
             s.update(changed);
         },
         [](const List& before, const List& after) {
             ASSERT_EQ(after.size(), 2);
             EXPECT_EQ(after[0], before[0]);
             EXPECT_EQ(after[1].id, before[1].id);
             EXPECT_EQ(after[1].name, "Neu");
             EXPECT_EQ(after[1].outputs, (QMap<QString, qint64>{{"20001", 1}}));
         },
         1},
        {"remove of an unknown id still saves", 2, [](ShowStore& s, const List&) { s.remove(scene("Fremd")); },
         [](const List& before, const List& after) { EXPECT_EQ(after, before); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case a first start with an empty list; otherwise the scenes of the case
        // before would be loaded.
        Settings::shared().clear();
        ShowStore& store = makeStore();
        for (int i = 0; i < c.initial; ++i) store.add();
        const List before = store.scenes();
        // Counter and spy are made only after the initial scenes, because each add() saves and
        // publishes too.
        showtest::WriteCounter saves(ShowSettings::scenes);
        QSignalSpy published(&store, &ShowStore::scenesChanged);
        c.act(store, before);
        c.check(before, store.scenes());
        EXPECT_EQ(saves.count(), c.saves);
        EXPECT_EQ(published.size(), c.saves);
        // Holds for the cases without a save as well: the stored text must never lag behind the
        // list in memory.
        EXPECT_EQ(SceneCodec::decode(store.raw().toUtf8()), store.scenes());
        EXPECT_EQ(store.raw(), QString::fromUtf8(SceneCodec::encode(store.scenes())));
    }
}

// A save writes again only the scenes that changed: on one store, through a
// run of every operation (scenes with one id, texts that need escaping or do
// not encode cleanly), the stored text stays the whole list's encoding.
TEST_F(SceneOperations, StoredTextIsTheWholeEncodingAfterEveryOperation) {
    ShowScene a = scene("A", 3, true, {{"1", 2}, {"+07", 5}}, "cue-1");
    // The lone surrogate 0xD800 has no valid UTF-8 form, so it does not come through encoding
    // unchanged. The test therefore compares the encoded texts and does not decode the stored one.
    ShowScene b = scene(QStringLiteral("Bühne \"1\"\n\t\x01 ") + QChar(0xD800) + QStringLiteral(" 音"));
    ShowScene twin = scene("A-Zwilling");
    // Two scenes with one id: anything remembered per id instead of per place in the list would be
    // mixed up between them.
    twin.id = a.id;
    storeList({a, b, twin}, false);  // the start migrates and saves
    ShowStore& store = makeStore();
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        // The reference is a fresh encoding of the full list, so a stale, missing or misplaced
        // piece in the stored text shows at once.
        EXPECT_EQ(store.raw(), QString::fromUtf8(SceneCodec::encode(store.scenes())));
    };
    check("start");
    ShowScene renamedTwin = store.scenes()[2];
    renamedTwin.name = QStringLiteral("Zwilling neu");
    store.update(renamedTwin);  // changes the first scene with the id
    check("update of a scene with a twin");
    store.add();
    check("add");
    store.duplicate(store.scenes()[1]);
    check("duplicate");
    store.move(store.scenes()[0], 2);
    check("move");
    // The scene at index 3 carries the doubled id, and its twin stands at index 2 after the move.
    // swap() takes the first match, so places 1 and 2 are exchanged.
    store.swap(store.scenes()[1].id, store.scenes()[3].id);
    check("swap");
    // Each edit changes one field, or the cue with its title, so a field left out when looking for
    // changes leaves old text behind. The edits build on one another: the program is set before it
    // is reset and the outputs are filled before they are cleared, so each reset has something to
    // remove.
    const QList<std::function<void(ShowScene&)>> edits{
        [](ShowScene& s) { s.name = QStringLiteral("Neu \\ \"x\""); },
        [](ShowScene& s) { s.symbol = QStringLiteral("star"); },
        [](ShowScene& s) { s.color = 7; },
        [](ShowScene& s) { s.program = -4; },
        [](ShowScene& s) { s.program.reset(); },
        [](ShowScene& s) { s.mix = !s.mix; },
        [](ShowScene& s) { s.outputs.insert(QStringLiteral("20001"), 9); },
        [](ShowScene& s) { s.outputs.clear(); },
        [](ShowScene& s) { s.cue = QStringLiteral("c\r"), s.cueTitle = QStringLiteral("Titel"); },
        [](ShowScene& s) { s.cue.reset(); },
    };
    for (const auto& edit : edits) {
        // First and last place are both tried, because the separators around a scene differ at the
        // two ends of the list.
        for (qsizetype i : {qsizetype(0), store.scenes().size() - 1}) {
            ShowScene s = store.scenes()[i];
            edit(s);
            store.update(s);
            check("update");
        }
    }
    // With nothing changed, the text must come out complete again, not empty or shortened.
    store.save();
    check("save without a change");
    store.remove(store.scenes()[2]);
    check("remove");
    store.remove(scene("Fremd"));
    check("remove of an unknown id");
    // Adding after a removal checks that later scenes are still matched to their own text once the
    // places have shifted.
    store.add();
    check("add after remove");
    while (!store.scenes().isEmpty()) store.remove(store.scenes().first());
    check("all removed");
    // Emptying the list leads back to the same text that a first start stores.
    EXPECT_EQ(store.raw(), QStringLiteral("[]"));
}

TEST_F(SceneOperations, RemoveTakesEverySceneWithTheIdAndKeepsActiveAndEditing) {
    ShowScene a = scene("A"), b = scene("B");
    ShowScene twin = scene("A-Zwilling");
    twin.id = a.id;  // a scene file can bring two scenes with one id
    storeList({a, b, twin});
    ShowStore& store = makeStore();
    store.setEditing(a.id);
    // Both scenes with the id go, although the twin differs in name: remove() goes by id and not
    // by the whole scene.
    store.remove(a);
    ASSERT_EQ(store.scenes().size(), 1);
    EXPECT_EQ(store.scenes().first().name, "B");
    // The id being edited stays set although no scene has it any more, so users of editing() must
    // cope with an id that finds nothing.
    EXPECT_EQ(store.editing(), a.id);

    // update and swap act on the first of two scenes with one id.
    storeList({a, b, twin});
    // A new store, since the first one has already loaded its list and removed the scenes.
    ShowStore& other = makeStore();
    ShowScene renamed = a;
    renamed.name = "A neu";
    other.update(renamed);
    EXPECT_EQ(other.scenes()[0].name, "A neu");
    EXPECT_EQ(other.scenes()[2].name, "A-Zwilling");
    // The first match for a.id is at index 0, so indexes 0 and 1 change places and the twin at
    // index 2 stays where it is.
    other.swap(b.id, a.id);
    EXPECT_EQ(other.scenes()[0].name, "B");
    EXPECT_EQ(other.scenes()[1].name, "A neu");
}

TEST_F(SceneOperations, AddNamesTheSceneInTheCurrentLanguage) {
    ShowStore& store = makeStore();
    // Set after the store is made, so the name has to be picked when add() runs and not at
    // start-up.
    L10n::set(Lang::en);
    store.add();
    // Switched back before the check: the name is stored as plain text and stays "Scene 1" in the
    // other language. This also keeps English from leaking into later tests, which expect "Szene".
    L10n::set(Lang::de);
    EXPECT_EQ(store.scenes().first().name, "Scene 1");
}
