/*
 * Checks the process-wide language and the translation lookup, in which the German text itself is
 * the key and two tables hold the other five languages. The tests follow the path of a text: a
 * language code is parsed, the current language is set or read from the "lang" setting, tr looks
 * the key up in the main table and then in the extra one, and trFormat fills the placeholders. The
 * current language is state shared by the whole process, so tests that change it use a fixture
 * that restores it. How that state gets its first value can be seen only once per process, so
 * those cases run in child processes. The last groups pin the contents of the tables and check
 * lookups during a language switch.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <atomic>
#include <cctype>
#include <latch>
#include <thread>
#include <vector>

#include "base/L10n.h"
#include "base/Settings.h"
#include "base/Translations.h"
#include "support/ChildTest.h"

namespace {

// The languages for which a table can return a text. German is left out because find() gives
// nullptr for it even when the key exists, so loops that demand a table hit use this list and not
// LangInfo::all().
const Lang kTranslated[] = {Lang::en, Lang::fr, Lang::es, Lang::ru, Lang::zh};

// Switches the process language for one test and puts the previous one back.
class L10nTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = L10n::current(); }
    // set() also stores the code, so this puts the "lang" setting in step with the restored
    // language and not just the value in memory.
    void TearDown() override { L10n::set(saved_); }

private:
    Lang saved_ = Lang::en;
};

// ---- Lang -----------------------------------------------------------------

TEST(Lang, ListsTheSixLanguagesInPickerOrderWithCodesAndNames) {
    struct Row {
        Lang lang;
        const char* code;
        const char* name;
    };
    const Row rows[] = {
        {Lang::en, "en", "English"}, {Lang::de, "de", "Deutsch"}, {Lang::fr, "fr", "Français"},
        {Lang::es, "es", "Español"}, {Lang::ru, "ru", "Русский"}, {Lang::zh, "zh", "中文"},
    };
    // Must stop the test on a mismatch, because the loop below indexes all() with the positions of
    // rows.
    ASSERT_EQ(LangInfo::all().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(LangInfo::all()[i], rows[i].lang) << i;
        EXPECT_EQ(LangInfo::code(rows[i].lang), QString::fromUtf8(rows[i].code));
        EXPECT_EQ(LangInfo::name(rows[i].lang), QString::fromUtf8(rows[i].name));
        // Closes the round trip: the code that belongs to a language has to lead back to that same
        // language.
        EXPECT_EQ(LangInfo::fromCode(QString::fromUtf8(rows[i].code)), rows[i].lang);
    }
}

// Matching is exact. The inputs are near misses of one kind each: other capitals, a region suffix,
// a blank before or after, a cut or lengthened code, the language's name, and codes of languages
// that are not offered.
TEST(Lang, FromCodeAcceptsExactlyTheSixCodes) {
    for (const char* text : {"EN", "De", "fR", "en-US", "de_DE", "zh-Hans", "", " en", "en ", "e", "eng", "English",
                             "Deutsch", "it", "pt"}) {
        EXPECT_EQ(LangInfo::fromCode(QString::fromUtf8(text)), std::nullopt) << '"' << text << '"';
    }
    // A null QString is a separate case from the "" in the loop, which arrives as an empty but
    // non-null string.
    EXPECT_EQ(LangInfo::fromCode(QString()), std::nullopt);
}

// ---- first use of the current language (one fresh process per case) -------
//
// The current language is read from the setting once per process, so each case
// runs this binary again with a child test that writes the setting, makes the
// first use and prints what it saw. Every test process has its own settings.

constexpr const char* kChildVar = "TAVINOR_L10N_CHILD";

CHILD_TEST(L10nChild, FirstUse, kChildVar) {
    const QString scenario = qEnvironmentVariable(kChildVar);
    // Without a scenario the code below would fall into the storing branch and report on a case
    // nobody asked for.
    ASSERT_FALSE(scenario.isEmpty());
    auto& settings = Settings::shared();
    // A scenario is "mode:value", split at the first colon: "store:fr" gives "store" and "fr",
    // "store:" gives an empty value, and "missing" has no colon, so the whole text is the mode and
    // the value stays empty.
    const QString mode = scenario.section(':', 0, 0);
    const QString value = scenario.section(':', 1);
    if (mode == "missing") {
        settings.remove("lang");
    } else {
        // Reached by each mode except "missing", so "set-first:de" and "race:ru" also begin with a
        // stored code.
        settings.setText("lang", value);
    }
    settings.sync();

    // The setting has to be complete by this point and nothing above may touch L10n, because the
    // first use happens in the branches below and fixes the language for the process.
    QString seen;
    if (mode == "set-first") {
        // The setting holds "de" here and has not been read yet. The expected result is "fr" for
        // both the language and the setting, so a late first read must not undo an earlier set().
        L10n::set(Lang::fr);
        seen = LangInfo::code(L10n::current());
    } else if (mode == "race") {
        // Many threads make the first use of the language and of both tables at once.
        constexpr int kThreads = 8;
        // Holds the threads back until all eight have arrived, so that their first calls overlap
        // as much as possible. The count has to equal the number of threads: with fewer arrivals
        // than the count, they would wait forever.
        std::latch start(kThreads);
        // Sized before the threads start, and each thread writes only its own three slots (thread
        // 2 writes 6, 7 and 8), so no lock is needed and the vector never reallocates under a
        // writer.
        std::vector<QString> results(kThreads * 3);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop goes on changing it. The rest may be
            // captured by reference since the threads are joined before those locals end.
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                results[size_t(t) * 3] = LangInfo::code(L10n::current());
                // This key has its entry in the main table and the next one only in the extra
                // table, so the two calls together reach both.
                results[size_t(t) * 3 + 1] = L10n::tr("Mischer");
                results[size_t(t) * 3 + 2] = L10n::tr("Szenen bauen");
            });
        }
        // The joins make the threads' writes visible here; results must not be read earlier.
        for (auto& th : threads) th.join();
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(results[size_t(t) * 3], "ru");
            EXPECT_EQ(results[size_t(t) * 3 + 1], QString::fromUtf8("Микшер"));
            EXPECT_EQ(results[size_t(t) * 3 + 2], QString::fromUtf8("Создание сцен"));
        }
        seen = results[0];
    } else {
        seen = LangInfo::code(L10n::current());
    }
    printf("RESULT current=%s lang=%s\n", qPrintable(seen),
           settings.contains("lang") ? qPrintable(settings.text("lang")) : "<none>");
    // Output to a pipe is normally held in a buffer, so the line is pushed out right away.
    fflush(stdout);
}

// One run of the child: the scenario handed to it, the language code it must report and the "lang"
// setting it must leave behind. For an unknown code the last two differ: "store:klingon" yields
// "en" while "klingon" stays stored, so falling back to English does not rewrite the setting.
struct FirstUseCase {
    const char* scenario;
    const char* current;
    const char* storedAfter;
};

// GoogleTest finds this overload through the parameter's namespace and shows the scenario in its
// messages; otherwise it would print the raw bytes of the struct.
void PrintTo(const FirstUseCase& c, std::ostream* os) { *os << c.scenario; }

class L10nFirstUse : public ::testing::TestWithParam<FirstUseCase> {};

TEST_P(L10nFirstUse, ReadsTheSettingOnce) {
    const FirstUseCase c = GetParam();
    QProcess child;
    // Starts from the parent's environment because the object passed to setProcessEnvironment
    // replaces the child's whole environment rather than adding to it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVar, QString::fromUtf8(c.scenario));
    // Lets the child run on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    // Starts this same binary, narrowed to the one child test, so that no other test in it can use
    // the language first.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=L10nChild.FirstUse"});
    // Also false when the program could not be started, so the output below is read only from a
    // child that really ran.
    ASSERT_TRUE(child.waitForFinished(60000)) << "child did not finish";
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // In the race mode the RESULT line carries only the first thread's language, so a wrong value
    // in another thread has to show through the exit code.
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    const QString expected = QString("RESULT current=%1 lang=%2").arg(c.current, c.storedAfter);
    // Searches within the output, as GoogleTest prints its own lines around the result.
    EXPECT_TRUE(out.contains(expected)) << "expected \"" << expected.toStdString() << "\" in:\n" << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Settings, L10nFirstUse,
                         ::testing::Values(FirstUseCase{"missing", "en", "<none>"},         // first start: English
                                           FirstUseCase{"store:fr", "fr", "fr"},            //
                                           FirstUseCase{"store:de", "de", "de"},            //
                                           FirstUseCase{"store:zh", "zh", "zh"},            //
                                           FirstUseCase{"store:FR", "en", "FR"},            // capitals
                                           FirstUseCase{"store:fr-FR", "en", "fr-FR"},      // region suffix
                                           FirstUseCase{"store:", "en", ""},                // empty
                                           FirstUseCase{"store:klingon", "en", "klingon"},  //
                                           FirstUseCase{"set-first:de", "fr", "fr"},        // set before any read
                                           FirstUseCase{"race:ru", "ru", "ru"}),            // concurrent first use
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique. Other characters become underscores and the index is
                             // appended: "store:fr-FR" at index 5 becomes "store_fr_FR_5".
                             std::string name;
                             // isalnum is undefined for negative values, which a plain char can
                             // have, hence the cast.
                             for (char ch : std::string(info.param.scenario))
                                 name += std::isalnum((unsigned char)ch) ? ch : '_';
                             return name + "_" + std::to_string(info.index);
                         });

// ---- set ------------------------------------------------------------------

TEST_F(L10nTest, SetChangesTheLanguageAndStoresItsCode) {
    for (Lang lang : LangInfo::all()) {
        L10n::set(lang);
        EXPECT_EQ(L10n::current(), lang);
        EXPECT_EQ(Settings::shared().text("lang"), LangInfo::code(lang));
    }
    L10n::set(Lang::es);
    // The loop ended in Chinese, so this shows that tr follows the newest set() and not a language
    // remembered from before.
    EXPECT_EQ(L10n::tr("Fertig"), "Listo");
}

// ---- lookup ----------------------------------------------------------------

TEST_F(L10nTest, GermanReturnsTheKeyWithoutConsultingTables) {
    L10n::set(Lang::de);
    // The umlauts make sure that the const char* overload decodes its argument as UTF-8.
    EXPECT_EQ(L10n::tr("Übergänge"), QString::fromUtf8("Übergänge"));
    EXPECT_EQ(L10n::tr(QString::fromUtf8("Übergänge")), QString::fromUtf8("Übergänge"));
    EXPECT_EQ(L10n::tr("Mischer"), "Mischer");
    // Placeholders are filled in German too, where there is no translation step.
    EXPECT_EQ(L10n::trFormat("Verbinde mit {0} …", {"192.168.1.80"}), QString::fromUtf8("Verbinde mit 192.168.1.80 …"));
}

TEST_F(L10nTest, TextWithoutEntryStaysGermanInEveryLanguage) {
    // Mostly near misses of real keys: "Verbunden" and "Mischer" exist, but another capital, a
    // blank or a full stop makes them different texts. "DSK" is kept out of both tables by
    // TableSizesAndKeys, and the empty text has to come back empty.
    const char* texts[] = {"DSK", "Kein solcher Text", "verbunden", "Verbunden ", " Verbunden", "Mischer.", ""};
    for (Lang lang : LangInfo::all()) {
        L10n::set(lang);
        for (const char* t : texts) {
            EXPECT_EQ(L10n::tr(t), QString::fromUtf8(t)) << LangInfo::code(lang).toStdString() << " " << t;
            EXPECT_EQ(L10n::tr(QString::fromUtf8(t)), QString::fromUtf8(t));
        }
    }
}

TEST_F(L10nTest, BothOverloadsAndExplicitLanguageAgree) {
    for (Lang lang : kTranslated) {
        L10n::set(lang);
        // Covers a key of the main table, one found only in the extra table, one whose placeholder
        // tr must leave alone, and one that is in both tables.
        for (const char* t : {"Mischer", "Szenen bauen", "Verbinde mit {0} …", "Presets"}) {
            const QString viaUtf8 = L10n::tr(t);
            EXPECT_EQ(L10n::tr(QString::fromUtf8(t)), viaUtf8);
            EXPECT_EQ(L10n::tr(lang, t), viaUtf8);
            // An empty QString compares equal to a null one, so this rules out both.
            EXPECT_NE(viaUtf8, QString()) << t;
        }
    }
    // The loop left the process in Chinese, so this line and the next show that the language
    // argument outranks the current one.
    EXPECT_EQ(L10n::tr(Lang::ru, "Mischer"), QString::fromUtf8("Микшер"));
    EXPECT_EQ(L10n::tr(Lang::de, "Mischer"), "Mischer");
}

// The eight keys in both tables show the main table's translation.
TEST_F(L10nTest, MainTableWinsForSharedKeys) {
    // The same eight keys are listed as the intersection of the two tables in TableSizesAndKeys; a
    // key added to both tables belongs in both lists.
    const char* shared[] = {"Anzeigen", "Farbe", "Fertig", "Löschen", "Name", "Presets", "Quellen", "Übergang"};
    for (const char* key : shared) {
        for (Lang lang : kTranslated) {
            const QString* main = Translations::table().find(lang, QString::fromUtf8(key));
            const QString* extra = TranslationsExtra::table().find(lang, QString::fromUtf8(key));
            // Both pointers have to be valid before main is dereferenced below. A missing entry in
            // either table would also mean that the key is not shared.
            ASSERT_TRUE(main && extra) << key;
            EXPECT_EQ(L10n::tr(lang, key), *main) << key << " " << LangInfo::code(lang).toStdString();
        }
    }
    struct Example {
        Lang lang;
        const char* key;
        const char* shown;
    };
    // These go through the current language instead of the explicit argument used above, so the
    // precedence is checked on that route as well.
    for (const Example& e : {Example{Lang::en, "Farbe", "Color"}, Example{Lang::fr, "Presets", "Presets"},
                             Example{Lang::es, "Fertig", "Listo"}, Example{Lang::zh, "Presets", "预置位"}}) {
        L10n::set(e.lang);
        EXPECT_EQ(L10n::tr(e.key), QString::fromUtf8(e.shown)) << e.key;
    }
    // The extra table words these differently, so the order of the lookups shows.
    EXPECT_NE(*TranslationsExtra::table().find(Lang::fr, QString("Presets")), "Presets");
    EXPECT_NE(*TranslationsExtra::table().find(Lang::es, QString("Fertig")), "Listo");
    EXPECT_NE(*TranslationsExtra::table().find(Lang::zh, QString("Presets")), QString::fromUtf8("预置位"));
    // A key only in the extra table is found there.
    EXPECT_EQ(L10n::tr(Lang::en, "Szenen bauen"), "Build scenes");
}

TEST(TranslationTable, EmptyOrAbsentTranslationCountsAsMissing) {
    // The columns are German, English, French, Spanish, Russian and Chinese. The first row lacks
    // French (an empty text) and Russian (a null pointer), while the second row has both. A lookup
    // in either language must still return nullptr, which shows that the search does not go on to
    // a repeated key to fill a gap.
    static const TranslationRow rows[] = {
        {"Hallo", "Hello", "", "Hola", nullptr, "你好"},
        {"Hallo", "Hi", "Salut", "Hola", "Привет", "嗨"},  // a repeated key keeps its first row
    };
    // A span does not own its rows, so they have to outlive the table; the static array does.
    const TranslationTable table{std::span<const TranslationRow>(rows)};
    EXPECT_EQ(*table.find(Lang::en, QString("Hallo")), "Hello");
    EXPECT_EQ(*table.find(Lang::en, std::string_view("Hallo")), "Hello");
    EXPECT_EQ(table.find(Lang::fr, QString("Hallo")), nullptr);
    EXPECT_EQ(table.find(Lang::ru, std::string_view("Hallo")), nullptr);
    // There is no translation into German even for a key that exists, so callers have to use the
    // key itself.
    EXPECT_EQ(table.find(Lang::de, QString("Hallo")), nullptr);
    EXPECT_EQ(table.find(Lang::en, QString("hallo")), nullptr);
}

// ---- trFormat ----------------------------------------------------------------

TEST_F(L10nTest, TrFormatFillsPlaceholdersAfterTranslation) {
    // A German key, the arguments for its placeholders and the finished text in the given
    // language.
    struct Case {
        Lang lang;
        const char* german;
        QStringList args;
        const char* expected;
    };
    // Arguments are put in one after another, each over the whole text so far. With "a{1}" and
    // "b{0}", the text "{0}: {1} – retrying" first becomes "a{1}: {1} – retrying" and then "ab{0}:
    // b{0} – retrying". The "{0}" that came in with the second argument stays, because the step
    // for index 0 is already over.
    const Case cases[] = {
        // The translation moves the punctuation; the arguments land where it puts them.
        {Lang::fr,
         "{0}: {1} – neuer Versuch läuft",
         {"192.168.1.80", "Zeitüberschreitung"},
         "192.168.1.80 : Zeitüberschreitung – nouvelle tentative"},
        {Lang::zh, "Verbinde mit {0} …", {"192.168.1.80"}, "正在连接 192.168.1.80…"},
        {Lang::zh, "{0}: {1} – neuer Versuch läuft", {"a", "b"}, "a：b – 正在重试"},
        {Lang::ru, "{0} Kamera(s) gefunden.", {"3"}, "Найдено камер: 3."},
        // A placeholder without an argument stays as written; surplus arguments are ignored.
        {Lang::en, "Firmware {0}", {}, "Firmware {0}"},
        {Lang::en, "Platz {0} – {1}", {"3"}, "Slot 3 – {1}"},
        {Lang::en, "CAM {0}", {"1", "2"}, "CAM 1"},
        // Argument by argument over the text so far.
        {Lang::en, "{0}: {1} – neuer Versuch läuft", {"a{1}", "b{0}"}, "ab{0}: b{0} – retrying"},
        // Every occurrence, literally, and "{1}" is not a prefix of "{10}".
        {Lang::en, "{0} + {0} = {1}{10}", {"x", "y"}, "x + x = y{10}"},
        {Lang::en, "{0}", {"$1 \\1 (.*)"}, "$1 \\1 (.*)"},
        // No table entry: the German text is filled.
        {Lang::es, "Nur {0} hier", {"7"}, "Nur 7 hier"},
    };
    for (const Case& c : cases) {
        L10n::set(c.lang);
        EXPECT_EQ(L10n::trFormat(c.german, c.args), QString::fromUtf8(c.expected)) << c.german;
        // The same case through the QString overload, which has to agree with the const char* one.
        EXPECT_EQ(L10n::trFormat(QString::fromUtf8(c.german), c.args), QString::fromUtf8(c.expected));
    }
}

TEST_F(L10nTest, TrFormatWritesNumbersAndTexts) {
    L10n::set(Lang::en);
    // Here the arguments are passed directly, numbers and texts mixed, instead of in a
    // QStringList.
    EXPECT_EQ(L10n::trFormat("CAM {0} · {1}", 3, QString("Totale")), "CAM 3 · Totale");
    EXPECT_EQ(L10n::trFormat("CAM {0} · {1}", 1234567, "x"), "CAM 1234567 · x");  // no grouping
    EXPECT_EQ(L10n::trFormat("Wert {0}", -12), "Value -12");
    // The value is widened before the shift, as shifting a 32-bit int by 40 is undefined. The
    // result does not fit in 32 bits, so a formatter that narrowed it would show.
    EXPECT_EQ(L10n::trFormat("Wert {0}", qint64(1) << 40), "Value 1099511627776");
    EXPECT_EQ(L10n::trFormat("Wert {0}", 1.5), "Value 1.5");
    EXPECT_EQ(L10n::trFormat(QString("Hochgeladen nach {0}/{1} – wird geladen."), "player1", "intro.mp4"),
              QString::fromUtf8("Uploaded to player1/intro.mp4 – loading."));
}

// ---- tables ------------------------------------------------------------------

TEST(Translations, TableSizesAndKeys) {
    const auto& main = Translations::table();
    const auto& extra = TranslationsExtra::table();
    // The counts here and below are pinned and depend on each other: 433 + 87 rows less the 8
    // shared keys gives the 512 different keys. Adding or removing a row means changing them
    // together.
    EXPECT_EQ(main.size(), 433);
    EXPECT_EQ(extra.size(), 87);

    // A set drops repeated keys, so its size equals the number of rows only if each key occurs
    // once. This matters because a lookup uses only the first row of a repeated key.
    QSet<QString> mainKeys, extraKeys;
    for (const auto& row : main.rows()) mainKeys.insert(QString::fromUtf8(row.de));
    for (const auto& row : extra.rows()) extraKeys.insert(QString::fromUtf8(row.de));
    EXPECT_EQ(mainKeys.size(), 433) << "keys repeat in the main table";
    EXPECT_EQ(extraKeys.size(), 87) << "keys repeat in the extra table";
    EXPECT_EQ((mainKeys | extraKeys).size(), 512);
    const QSet<QString> shared{"Anzeigen", "Farbe",   "Fertig",  QString::fromUtf8("Löschen"),
                               "Name",     "Presets", "Quellen", QString::fromUtf8("Übergang")};
    EXPECT_EQ(mainKeys & extraKeys, shared);

    // Every row is complete and reachable by both lookups.
    for (const auto* table : {&main, &extra}) {
        for (const auto& row : table->rows()) {
            for (Lang lang : kTranslated) {
                const char* t = row.text(lang);
                // An empty cell would cause no error at run time: find() treats it as missing and
                // tr shows the German text. This check is what makes such a gap visible.
                ASSERT_TRUE(t && *t) << row.de << " lacks " << LangInfo::code(lang).toStdString();
                ASSERT_NE(table->find(lang, QString::fromUtf8(row.de)), nullptr) << row.de;
                // The second lookup takes the key as UTF-8 bytes rather than as a QString, so it
                // is tested on its own.
                ASSERT_NE(table->find(lang, std::string_view(row.de)), nullptr) << row.de;
            }
        }
    }
    // Order anchors: first and last of each list, and the debug report card at the end.
    EXPECT_STREQ(main.rows().front().de, "4K · HDMI 1");
    EXPECT_STREQ(extra.rows().front().de, "Neu");
    // Index 81 is the 82nd of the 87 rows, so five more rows follow it.
    EXPECT_STREQ(extra.rows()[81].de, "Fehlerbericht");
    // Other tests use "DSK" as their example of a text without a translation, so it must stay out
    // of both tables.
    EXPECT_FALSE(mainKeys.contains("DSK") || extraKeys.contains("DSK"));
    // Quotes and commas inside a key belong to it and have to match character for character.
    EXPECT_TRUE(mainKeys.contains(QString::fromUtf8("Werte, z. B. 0, \"Luma\"")));
    EXPECT_TRUE(mainKeys.contains("Server (leer = api.stagetimer.io)"));
}

// One expected row. The flag names the table it must be in, true for the extra one; de is the key
// and the other texts are what the lookup must return.
struct Telling {
    bool extra;
    const char* de;
    const char* en;
    const char* fr;
    const char* es;
    const char* ru;
    const char* zh;
};

// The page titles, top bar, application menu and debug report card, word for word.
const Telling kTelling[] = {
    {false, "Master", "Master", "Master", "Master", "Мастер", "主控"},
    {true, "Show", "Show", "Show", "Show", "Шоу", "演出"},
    {true, "Szenen bauen", "Build scenes", "Créer des scènes", "Crear escenas", "Создание сцен", "创建场景"},
    {false, "MultiSource & Farben", "MultiSource & Colors", "MultiSource & couleurs", "MultiSource y colores",
     "MultiSource и цвета", "MultiSource 与颜色"},
    {false, "Übergänge", "Transitions", "Transitions", "Transiciones", "Переходы", "转场"},
    {false, "Ebenen", "Layers", "Calques", "Capas", "Слои", "图层"},
    {false, "Keyer", "Keyer", "Keyer", "Keyer", "Кейер", "键控器"},
    {false, "Audio", "Audio", "Audio", "Audio", "Аудио", "音频"},
    {false, "PTZ-Kameras", "PTZ Cameras", "Caméras PTZ", "Cámaras PTZ", "PTZ-камеры", "PTZ 摄像机"},
    {false, "Medien & Makros", "Media & Macros", "Médias & macros", "Medios y macros", "Медиа и макросы", "媒体与宏"},
    {false, "Aufnahme & Stream", "Recording & Stream", "Enregistrement & Stream", "Grabación y stream",
     "Запись и стрим", "录制与推流"},
    {false, "Ein-/Ausgänge", "Inputs/Outputs", "Entrées/sorties", "Entradas/salidas", "Входы/выходы", "输入/输出"},
    {false, "Protokoll", "Protocol", "Protocole", "Protocolo", "Протокол", "协议"},
    {false, "Setup", "Setup", "Configuration", "Configuración", "Настройки", "设置"},
    {false, "Tavinor 12", "Tavinor 12", "Tavinor 12", "Tavinor 12", "Tavinor 12", "Tavinor 12"},
    {false, "Seitenleiste ein-/ausblenden", "Show/hide sidebar", "Afficher/masquer la barre latérale",
     "Mostrar/ocultar barra lateral", "Показать/скрыть боковую панель", "显示/隐藏侧边栏"},
    {false, "Verbunden", "Connected", "Connecté", "Conectado", "Подключено", "已连接"},
    {false, "Nicht verbunden", "Not connected", "Non connecté", "Desconectado", "Не подключено", "未连接"},
    {false, "Verbinde mit {0} …", "Connecting to {0} …", "Connexion à {0} …", "Conectando con {0} …",
     "Подключение к {0} …", "正在连接 {0}…"},
    {false, "{0}: {1} – neuer Versuch läuft", "{0}: {1} – retrying", "{0} : {1} – nouvelle tentative",
     "{0}: {1} – reintentando", "{0}: {1} – повторная попытка", "{0}：{1} – 正在重试"},
    {false, "Gerät", "Device", "Appareil", "Dispositivo", "Устройство", "设备"},
    {false, "IP-Adresse", "IP address", "Adresse IP", "Dirección IP", "IP-адрес", "IP 地址"},
    {false, "Firmware {0}", "Firmware {0}", "Firmware {0}", "Firmware {0}", "Прошивка {0}", "固件 {0}"},
    {false, "Zustand neu vom Mischer einlesen (Strg+R)", "Reload state from switcher (Ctrl+R)",
     "Relire l'état depuis le mélangeur (Ctrl+R)", "Releer el estado desde el mezclador (Ctrl+R)",
     "Заново считать состояние с микшера (Ctrl+R)", "从导播台重新读取状态 (Ctrl+R)"},
    {false, "Mischer", "Switcher", "Mélangeur", "Mezclador", "Микшер", "导播台"},
    {false, "Zustand neu einlesen", "Refresh state", "Relire l'état", "Releer estado", "Перечитать состояние",
     "重新读取状态"},
    {true, "Fehlerbericht", "Error report", "Rapport d'erreur", "Informe de errores", "Отчёт об ошибках", "错误报告"},
    {true, "Debug-Bericht senden", "Send debug report", "Envoyer le rapport de débogage",
     "Enviar informe de depuración", "Отправить отчёт об отладке", "发送调试报告"},
    {true, "Protokolldatei zeigen", "Show log file", "Afficher le fichier journal", "Mostrar archivo de registro",
     "Показать файл журнала", "显示日志文件"},
    {true, "Die E-Mail mit dem Bericht wurde vorbereitet – bitte absenden.",
     "The e-mail with the report is ready – please send it.", "L'e-mail avec le rapport est prêt – veuillez l'envoyer.",
     "El correo con el informe está preparado – envíelo.", "Письмо с отчётом подготовлено – отправьте его.",
     "带报告的邮件已准备好 – 请发送。"},
    {true,
     "Kein Mailprogramm gefunden – die Berichtsdatei liegt im Dateimanager, bitte an die vorbereitete E-Mail "
     "anhängen.",
     "No mail program found – the report file is shown in the file manager, please attach it to the prepared "
     "e-mail.",
     "Aucun programme de messagerie trouvé – le fichier du rapport est affiché dans le gestionnaire de fichiers, "
     "joignez-le à l'e-mail préparé.",
     "No se encontró programa de correo – el archivo del informe está en el gestor de archivos, adjúntelo al correo "
     "preparado.",
     "Почтовая программа не найдена – файл отчёта показан в файловом менеджере, приложите его к подготовленному "
     "письму.",
     "未找到邮件程序 – 报告文件已在文件管理器中显示,请附加到准备好的邮件中。"},
    {true,
     "Tavinor schreibt im Hintergrund ein Protokoll mit (Verbindungen, Befehle an den Mischer, Fehler, Abstürze). "
     "Bei einem Problem schicken Sie es mit einem Klick per E-Mail. Es enthält keinen Namen und keine "
     "E-Mail-Adresse – wohl aber die IP-Adresse des Mischers.",
     "Tavinor keeps a log in the background (connections, commands to the switcher, errors, crashes). If there is "
     "a problem, send it by e-mail with one click. It contains no name and no e-mail address – but the IP address "
     "of the switcher.",
     "Tavinor tient un journal en arrière-plan (connexions, commandes au mélangeur, erreurs, plantages). En cas de "
     "problème, envoyez-le par e-mail en un clic. Il ne contient ni nom, ni adresse e-mail – mais l'adresse IP du "
     "mélangeur.",
     "Tavinor guarda un registro en segundo plano (conexiones, comandos al mezclador, errores, cierres "
     "inesperados). Si hay un problema, envíelo por correo con un clic. No contiene nombre ni correo, pero sí la "
     "dirección IP del mezclador.",
     "Tavinor ведёт журнал в фоне (подключения, команды микшеру, ошибки, сбои). При проблеме отправьте его по "
     "e-mail одним щелчком. В нём нет имени и e-mail, но есть IP-адрес микшера.",
     "Tavinor 在后台记录日志(连接、发给调音台的命令、错误、崩溃)。出现问题时可一键通过电子邮件发送。日志不含姓名和电子"
     "邮件,但包含调音台的 IP 地址。"},
};

// Uses the explicit-language overload throughout, so the process language is left alone and the
// restoring fixture is not needed.
TEST(Translations, TellingRowsMatchWordForWord) {
    for (const Telling& t : kTelling) {
        const TranslationTable& home = t.extra ? TranslationsExtra::table() : Translations::table();
        const TranslationTable& other = t.extra ? Translations::table() : TranslationsExtra::table();
        const QString key = QString::fromUtf8(t.de);
        // One language is enough to show that the key is absent, because TableSizesAndKeys demands
        // complete rows. A key that is in both tables therefore cannot be listed in kTelling.
        EXPECT_EQ(other.find(Lang::en, key), nullptr) << t.de << " is in the wrong table";
        const std::pair<Lang, const char*> expected[] = {
            {Lang::en, t.en}, {Lang::fr, t.fr}, {Lang::es, t.es}, {Lang::ru, t.ru}, {Lang::zh, t.zh}};
        for (const auto& [lang, text] : expected) {
            const QString* found = home.find(lang, key);
            ASSERT_NE(found, nullptr) << t.de;
            EXPECT_EQ(*found, QString::fromUtf8(text)) << t.de << " / " << LangInfo::code(lang).toStdString();
            // The table's own answer was checked above; this confirms that tr arrives at the same
            // text whichever of the two tables holds it.
            EXPECT_EQ(L10n::tr(lang, t.de), QString::fromUtf8(text));
        }
    }
    for (Lang lang : LangInfo::all()) EXPECT_EQ(L10n::tr(lang, "DSK"), "DSK");
}

// ---- threads -----------------------------------------------------------------

// Another thread translating while the main thread switches languages sees
// either the old or the new language, never anything else.
TEST_F(L10nTest, ReadersOnAnotherThreadSeeOldOrNewLanguage) {
    // Has to come before the reader starts, or its first lookups could run in the language left
    // from earlier and count as bad.
    L10n::set(Lang::en);
    std::atomic<bool> stop{false};
    // The reader only counts, and the verdict is given on the main thread. The number of reads
    // makes sure that the test does not end before a reader that was scheduled late has done at
    // least 100 lookups.
    std::atomic<int> bad{0}, reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const QString t = L10n::tr("Mischer");
            // Anything but the English or French text counts as bad, including the untranslated
            // key "Mischer".
            if (t != "Switcher" && t != QString::fromUtf8("Mélangeur")) bad.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    // Even steps choose French and odd steps English, so the last step, 1999, ends in English.
    for (int i = 0; i < 2000; ++i) L10n::set(i % 2 ? Lang::en : Lang::fr);
    while (reads.load() < 100) std::this_thread::yield();
    stop = true;
    // The reader uses locals of this test by reference, and TearDown may switch to a third
    // language, so it must have ended before the test returns.
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
