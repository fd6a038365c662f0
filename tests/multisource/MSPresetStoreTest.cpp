// The MultiSource preset store: the stored text (writer, reader, backup of a
// text that does not load whole), the list operations, and the edit buffer
// with its undo history against a mixer on a recording link.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <limits>

#include "base/Settings.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "multisource/MSEditBuffer.h"
#include "multisource/MSPresetStore.h"
#include "support/ChildTest.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/Verbs.h"

using testsupport::RecordingLink;

namespace {

// Serves both as the settings key of the stored list and as the start of the names of its backup
// files.
const QString kKey = QStringLiteral("multiSourcePresets");

QString stored() { return Settings::shared().text(kKey); }

// The names of the backups in the application data folder, sorted by name. The tests count them to
// tell whether a save kept the old text aside.
QStringList backups() {
    QDir dir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return dir.entryList({kKey + QStringLiteral("-*")}, QDir::Files, QDir::Name);
}

void clearBackups() {
    QDir dir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    for (const QString& f : backups()) dir.remove(f);
}

// Gives each test empty settings, no backup files and, on request, a mixer whose sends are
// recorded. The cleanup runs before and after a test, so neither leftovers from elsewhere nor
// those of this test reach the next one.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        clearBackups();
    }
    void TearDown() override {
        // The mixer goes first, while the settings are still as the test left them; after this,
        // link must not be used any more.
        mixer.reset();
        Settings::shared().clear();
        clearBackups();
    }

    // A mixer on a recording link, connected, with a mirror holding
    // MultiSource values for windows 0..windows-1.
    MixerFace& connectedMixer(int windows = 4, int pgm = 1) {
        MixerDeps deps;
        // Both intervals are an hour, so no periodic query falls into a test and adds commands to
        // the recorded sends.
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        // Replaces the mixer of an earlier call. References to that one, and to its edit buffer,
        // are dangling from here on, so a test has to take them anew after each call. The link
        // pointer is set anew as well.
        mixer = testsupport::mixerOnRecordingLink(link, std::move(deps));
        // For values per window the first number is the index: colorHue with 0 and 40 ends up in
        // the mirror as "colorHue#0" holding 40.
        QList<Cmd> cmds{pus("multiSourceWindowCount", {JV(windows)}), pus("pgmIndex", {JV(pgm)}),
                        pus("multiSourceFillSource", {JV(2001)}), pus("colorHue", {JV(0), JV(40)}),
                        pus("colorHue", {JV(1), JV(80)})};
        for (int w = 0; w < windows; ++w) {
            cmds << pus("multiSourceWindowEnable", {JV(w), JV(1)}) << pus("multiSourceWindowSize", {JV(w), JV(50)})
                 << pus("multiSourceWindowXPosition", {JV(w), JV(w)});
        }
        link->deliver(cmds);
        // Drops what was sent while connecting, so that sent() lists just what the test itself
        // causes.
        link->sends.clear();
        return *mixer;
    }

    QStringList sent() const {
        QStringList out;
        for (const Cmd& c : link->sentCmds()) out << c.text();
        return out;
    }

    std::unique_ptr<MixerFace> mixer;
    RecordingLink* link = nullptr;
};

// --- Stored format ------------------------------------------------------------

TEST(StoredFormat, NumbersAreWrittenAsTheReaderExpects) {
    struct Case {
        JV value;
        const char* text;
    };
    // A number that is not finite is written as 0, a whole one below 1e15 without a decimal point,
    // and others rounded to thousandths with halves away from zero: -0.0625 * 1000 = -62.5 becomes
    // -63 and so -0.063.
    const Case cases[] = {
        {JV(2001), "2001"},
        {JV(-8.0), "-8"},
        {JV(0.12345), "0.123"},
        {JV(-0.0625), "-0.063"},
        {JV(std::numeric_limits<double>::quiet_NaN()), "0"},
        {JV(std::numeric_limits<double>::infinity()), "0"},
        {JV(999999999999999.0), "999999999999999"},
        {JV(1e15), "1000000000000000"},  // not whole-below-1e15: the decimal form, three places
        {JV(1e15 + 0.5), "1000000000000000.5"},
        {JV(true), "true"},
        {JV("a\"b"), "\"a\\\"b\""},
        {JV::null(), "null"},
    };
    for (const Case& c : cases) {
        MSPreset p{QUuid::createUuid(), QStringLiteral("n"), {{QStringLiteral("k"), {c.value}}}};
        // The expected text holds name and values but no id: ids are not stored, and reading makes
        // new ones.
        const QByteArray text = MSPresetStore::encode({p});
        EXPECT_EQ(text, QByteArray(R"([{"name":"n","values":{"k":[)") + c.text + "]}}]") << c.text;
    }
}

// What the list's text was first written with: QJsonDocument, compact.
QByteArray writtenByQtJson(const QList<MSPreset>& presets) {
    auto value = [](const JV& v) -> QJsonValue {
        switch (v.kind()) {
            case JV::Kind::num: {
                const double x = v.num();
                if (!std::isfinite(x)) return QJsonValue(qint64(0));
                // The cast to an integer also turns -0.0 into 0, so no "-0" is stored.
                if (x == std::trunc(x) && std::fabs(x) < 1e15) return QJsonValue(qint64(x));
                // From about 1.8e305 on, the product overflows to infinity. QJsonValue has no form
                // for that and writes null, which the store's own writer has to match.
                return QJsonValue(std::round(x * 1000.0) / 1000.0);
            }
            case JV::Kind::str:
                return QJsonValue(v.str());
            case JV::Kind::boolean:
                return QJsonValue(v.boolean());
            case JV::Kind::null:
                break;
        }
        return QJsonValue(QJsonValue::Null);
    };
    QJsonArray top;
    for (const MSPreset& p : presets) {
        QJsonObject values;
        for (auto it = p.values.cbegin(); it != p.values.cend(); ++it) {
            QJsonArray list;
            for (const JV& v : it.value()) list.append(value(v));
            // QJsonObject keeps its keys sorted, so the store's writer must put out the values in
            // the same order for the texts to agree byte by byte.
            values.insert(it.key(), list);
        }
        top.append(QJsonObject{{QStringLiteral("name"), p.name}, {QStringLiteral("values"), values}});
    }
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

TEST(StoredFormat, TheWriterWritesWhatQtsJsonWriterWrote) {
    // Covers the characters JSON must escape, control characters, text beyond ASCII and two
    // surrogates without a partner. The word between the surrogates keeps them from forming a
    // pair. The string is used as name, key and value, since each of them has to be escaped.
    const QString odd = QString::fromUtf8("Quote \" back\\ tab\t nl\n cr\r bell\x07 del\x7f é € 😀 ") + QChar(0xd800) +
                        QStringLiteral(" lone") + QChar(0xdc01) + QChar(0x2028);
    QList<MSPreset> presets;
    presets << MSPreset{QUuid::createUuid(), QString(), {}};
    presets << MSPreset{QUuid::createUuid(), odd, {{odd, {JV(odd)}}, {QStringLiteral("Z"), {}}}};
    MSPreset numbers{QUuid::createUuid(), QStringLiteral("Zahlen"), {}};
    const double samples[] = {0, -0.0, 1, -1, 2.0004, -2.0004, 0.1, 0.12345, 1e-4, 1e-7, 123456.789, 1e15, -1e15,
                              1e15 + 0.5, 9007199254740992.0, 1e16, 3e20, -5.5e-3, 1.0 / 3,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              999999999999999.0, 4503599627370495.5,
                              // Beyond 1.8e305 the rounding to thousandths overflows.
                              1e308, -1e308, 1.8e305, -1.8e306, 1.7e305, 9007199254740993.0,
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min()};
    int k = 0;
    // Two digits with a leading zero keep the keys in the order of the samples even when sorted as
    // text: n02 comes before n10.
    for (double x : samples) numbers.values.insert(QStringLiteral("n%1").arg(k++, 2, 10, QLatin1Char('0')), {JV(x)});
    numbers.values.insert(QStringLiteral("mixed"), {JV(1), JV(true), JV(false), JV::null(), JV("t"), JV(2.5)});
    presets << numbers;
    for (int i = 0; i < 20; ++i) {
        MSPreset p{QUuid::createUuid(), QStringLiteral("Layout %1").arg(i), {}};
        for (int w = 0; w < 16; ++w) {
            // Sixteen windows bring in indexes of two digits, which sort as text: "#10" stands
            // before "#2", and both writers have to agree on that. The sizes are quarters, so
            // whole and fractional numbers are mixed.
            p.values.insert(QStringLiteral("multiSourceWindowSize#%1").arg(w), {JV(10.25 * w + i)});
            p.values.insert(QStringLiteral("multiSourceWindowSource#%1").arg(w), {JV(1000 + w)});
        }
        presets << p;
    }
    // The lengths cover the empty list, a single preset, where no comma may appear, and the whole
    // list.
    for (qsizetype n : {qsizetype(0), qsizetype(1), presets.size()}) {
        const QList<MSPreset> part = presets.mid(0, n);
        EXPECT_EQ(MSPresetStore::encode(part), writtenByQtJson(part)) << n;
    }
}

TEST(StoredFormat, ReaderCases) {
    struct Case {
        const char* text;
        int presets;  // -1: not read at all
        bool whole;
    };
    // A text is refused as a whole when it is not an array or when an element is not an object. An
    // object with a bad name, without values, or with a value that is not a list is dropped while
    // its neighbours stay, and whole turns false. Unknown extra members are ignored and do not
    // count as a loss.
    const Case cases[] = {
        {"", -1, false},
        {"nonsense", -1, false},
        {"[]", 0, true},
        {R"({"name":"a","values":{}})", -1, false},
        {R"([1])", -1, false},
        {R"([{"name":"a","values":{}},{"name":3,"values":{}}])", 1, false},
        {R"([{"name":"a","values":{"k":[1],"j":2}},{"name":"b","values":{}}])", 1, false},
        {R"([{"name":"a"}])", 0, false},
        {R"([{"values":{"k":[1]},"name":"a","extra":1}])", 1, true},
    };
    for (const Case& c : cases) {
        // Starts as true, so that a false in the comparison below can only have been set by
        // decode.
        bool whole = true;
        const auto list = MSPresetStore::decode(QByteArray(c.text), &whole);
        if (c.presets < 0) {
            EXPECT_FALSE(list.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(list.has_value()) << c.text;
        EXPECT_EQ(list->size(), c.presets) << c.text;
        EXPECT_EQ(whole, c.whole) << c.text;
    }
}

TEST(StoredFormat, ValueKindsAndRoundTrip) {
    const auto list = MSPresetStore::decode(R"([{"name":"a","values":{"k":[true,1,"s",null,[1],{"x":1},1.5]}}])");
    ASSERT_TRUE(list && list->size() == 1);
    const QList<JV> v = list->first().values.value(QStringLiteral("k"));
    ASSERT_EQ(v.size(), 7);
    EXPECT_TRUE(v[0].isBool());
    EXPECT_TRUE(v[1].isNum());
    EXPECT_EQ(v[1].num(), 1.0);
    EXPECT_EQ(v[2].str(), QStringLiteral("s"));
    // A list or object nested inside a value list has no JV form and is read as null. It keeps its
    // place, so the values after it do not shift: 1.5 is still the seventh.
    EXPECT_TRUE(v[3].isNull());
    EXPECT_TRUE(v[4].isNull());
    EXPECT_TRUE(v[5].isNull());
    EXPECT_EQ(v[6].num(), 1.5);

    MSPreset p{QUuid::createUuid(),
               QStringLiteral("Zwei – 二"),
               {{QStringLiteral("multiSourceWindowSize#0"), {JV(0), JV(29.5)}},
                {QStringLiteral("multiSourceFillSource"), {JV(false)}}}};
    // The same preset goes in twice. Since the text holds no ids, both come back with new ones
    // that also differ from each other, although their contents are equal.
    const auto back = MSPresetStore::decode(MSPresetStore::encode({p, p}));
    ASSERT_TRUE(back && back->size() == 2);
    EXPECT_EQ(back->at(0).name, p.name);
    EXPECT_EQ(back->at(0).values, p.values);
    EXPECT_NE(back->at(0).id, p.id);
    EXPECT_NE(back->at(0).id, back->at(1).id);
}

TEST(StoredFormat, KeySplit) {
    struct Case {
        const char* key;
        const char* id;
        std::optional<int> index;
    };
    // A key is split only when a whole number that fits an int follows the "#"; a sign is allowed,
    // but a sign alone is not a number. Otherwise the entire key stays the id and there is no
    // index, so odd keys are kept unchanged instead of being cut.
    const Case cases[] = {
        {"colorHue#1", "colorHue", 1},
        {"colorHue##1", "colorHue", 1},
        {"odd#-3", "odd", -3},
        {"a#b#c", "a#b#c", std::nullopt},
        {"id#x", "id#x", std::nullopt},
        {"id#99999999999999999999", "id#99999999999999999999", std::nullopt},
        {"id#", "id#", std::nullopt},
        {"plain", "plain", std::nullopt},
        {"id#1x", "id#1x", std::nullopt},
        {"id#+", "id#+", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto [id, index] = MSPresetStore::splitKey(QString::fromLatin1(c.key));
        EXPECT_EQ(id, QString::fromLatin1(c.id)) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
}

// --- Loading, persisting and backups ------------------------------------------

TEST_F(Store, LoadSelectsTheFirstAndPersistsEveryChange) {
    // The store reads the settings when it is constructed, so the text has to be there before.
    Settings::shared().setText(kKey, QStringLiteral(R"([{"name":"A","values":{}},{"name":"B","values":{}}])"));
    MSPresetStore store;
    ASSERT_EQ(store.presets().size(), 2);
    EXPECT_EQ(store.selectedID(), store.presets().first().id);
    EXPECT_EQ(store.programID(), std::nullopt);

    MixerFace& m = connectedMixer();
    // Tab, ideographic space and no-break space are trimmed from a name as well as the plain
    // space. The next name shows the limit: line breaks stay.
    store.add(QStringLiteral(" \t\u3000Neu\u00a0 "), m);
    EXPECT_EQ(store.presets().last().name, QStringLiteral("Neu"));
    EXPECT_EQ(store.selectedID(), store.presets().last().id);
    EXPECT_EQ(store.presets().last().values, MSPresetStore::capture(m));
    store.add(QStringLiteral("\nx\n"), m);
    EXPECT_EQ(store.presets().last().name, QStringLiteral("\nx\n"));
    store.add(QStringLiteral("  "), m);
    // A name that is empty after trimming is replaced by one with the new preset's position: four
    // presets exist already, so this is number 5.
    EXPECT_EQ(store.presets().last().name, QStringLiteral("Preset 5"));
    EXPECT_TRUE(backups().isEmpty());  // the text loaded whole

    // A second store on the same settings stands for a restart: it sees just what the first one
    // has persisted.
    MSPresetStore again;
    ASSERT_EQ(again.presets().size(), 5);
    EXPECT_EQ(again.presets()[2].values, store.presets()[2].values);
}

// Whatever number a switcher pushes, the stored list reads back whole: no
// number JSON has no form for ("inf") is ever written.
TEST_F(Store, EveryNumberASwitcherPushesSurvivesARestart) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double pushed;
        std::optional<double> back;  // none: null
    };
    // The largest double is about 1.797e308. Rounding to thousandths multiplies by 1000 first, so
    // 1.8e305 overflows and comes back as null, while 1.7e305 becomes 1.7e308, still fits and
    // comes back as a number.
    const Case cases[] = {
        {inf, 0},
        {-inf, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e308, std::nullopt},
        {-1e308, std::nullopt},
        {1.8e305, std::nullopt},
        {1.7e305, std::round(1.7e305 * 1000.0) / 1000.0},
        {-0.0, 0},
        {9007199254740993.0, 9007199254740992.0},  // 2^53 + 1 as a double is 2^53
        {0.0625, 0.063},
    };
    MixerFace& m = connectedMixer(1);
    MSPresetStore store;
    for (const Case& c : cases) {
        // The push changes the mirror, and add then stores what the mirror holds, so preset i
        // carries the number of case i.
        link->deliver({pus("multiSourceWindowSize", {JV(0), JV(c.pushed)})});
        store.add(QStringLiteral("P"), m);
    }
    const QByteArray text = stored().toUtf8();
    EXPECT_FALSE(text.contains("inf")) << text.toStdString();
    EXPECT_FALSE(text.contains("nan")) << text.toStdString();
    // A text that cannot be read counts as an empty list here, so it fails the comparison of sizes
    // instead of ending in an access to a missing value.
    EXPECT_EQ(MSPresetStore::decode(text).value_or(QList<MSPreset>{}).size(), std::size(cases));
    MSPresetStore again;
    ASSERT_EQ(again.presets().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pushed);
        const QList<JV> v = again.presets()[qsizetype(i)].values.value(QStringLiteral("multiSourceWindowSize#0"));
        ASSERT_EQ(v.size(), 1);
        if (cases[i].back)
            EXPECT_EQ(v[0], JV(*cases[i].back));
        else
            EXPECT_EQ(v[0].kind(), JV::Kind::null);
    }
    EXPECT_TRUE(backups().isEmpty());  // read whole: nothing to keep aside
}

// Far beyond any real list, or nested deeper than the stored format ever
// is: not read at all, and kept aside before the first save replaces it.
TEST_F(Store, AListBeyondTheBoundsIsNotReadAndKeptBeforeItIsReplaced) {
    // One text is small but nested 100,000 lists deep, the other is flat but holds a single string
    // of 17 MiB. They reach the two bounds, depth and length, separately.
    QByteArray deep =
        QByteArray(R"([{"name":"A","values":{"k":)") + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}}]";
    QByteArray huge = R"([{"name":"A","values":{"k":[")" + QByteArray(17 * 1024 * 1024, 'x') + R"("]}}])";
    for (const QByteArray& text : {deep, huge}) {
        SCOPED_TRACE(text.size());
        clearBackups();
        Settings::shared().setText(kKey, QString::fromUtf8(text));
        EXPECT_EQ(MSPresetStore::decode(text), std::nullopt);
        MSPresetStore store;
        EXPECT_TRUE(store.presets().isEmpty());
        MixerFace& m = connectedMixer(1);
        // The first change is what saves the list, so the backup is made here and not when the
        // store is constructed.
        store.add(QStringLiteral("Neu"), m);
        ASSERT_EQ(backups().size(), 1);
        QFile kept(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u'/' + backups().first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The backup has to hold the old text byte for byte, although the store could not read it.
        EXPECT_EQ(kept.readAll(), text);
        mixer.reset();
    }
}

TEST_F(Store, RenameAndRemoveMatchWholePresetsAndMoveMarks) {
    Settings::shared().setText(
        kKey, QStringLiteral(R"([{"name":"A","values":{}},{"name":"B","values":{}},{"name":"C","values":{}}])"));
    MSPresetStore store;
    // These are copies. rename and remove compare a given preset as a whole with the ones in the
    // list, so a copy stops matching as soon as the original in the list changes.
    const MSPreset a = store.presets()[0], b = store.presets()[1], c = store.presets()[2];
    MSPreset copy = b;
    copy.name = QStringLiteral("other");
    // The copy has the id of B but another name, so nothing matches and the list stays as it is.
    store.rename(copy, QStringLiteral("X"));
    EXPECT_EQ(store.presets()[1].name, QStringLiteral("B"));
    // Renaming takes an empty name as it is, unlike add, which would make one up. From here on b
    // is out of date; the calls below therefore fetch the preset from the store again. Its id is
    // unchanged and still good for comparing.
    store.rename(b, QString());
    EXPECT_EQ(store.presets()[1].name, QString());

    store.edit(c, connectedMixer());  // selects c (link connected, mirror present)
    // With true the preset gets the program mark, with false the preview mark. The two marks and
    // the selection are separate, and the removals below clear or move them one by one.
    store.press(a, *mixer, true);
    store.press(store.presets()[1], *mixer, false);
    store.remove(c);  // the selected third: the selection goes to the first
    EXPECT_EQ(store.presets().size(), 2);
    EXPECT_EQ(store.selectedID(), a.id);
    store.remove(a);  // on program: the program mark goes, preview stays
    EXPECT_EQ(store.programID(), std::nullopt);
    EXPECT_EQ(store.previewID(), b.id);
    EXPECT_EQ(store.selectedID(), b.id);
    store.remove(store.presets()[0]);
    EXPECT_EQ(store.selectedID(), std::nullopt);
    EXPECT_EQ(store.previewID(), std::nullopt);
    EXPECT_EQ(stored(), QStringLiteral("[]"));
}

TEST_F(Store, EverySaveStoresTheWholeListAsWrittenAnew) {
    // A save writes again only the presets that changed; what it stores is
    // still the whole list's text.
    MixerFace& m = connectedMixer();
    MSPresetStore store;
    auto check = [&](const char* step) {
        // encode writes the complete list anew and so is the measure for a stored text that was
        // put together from parts written earlier.
        EXPECT_EQ(stored().toUtf8(), MSPresetStore::encode(store.presets())) << step;
    };
    store.add(QStringLiteral("A"), m);
    check("add");
    store.add(QStringLiteral("B"), m);
    check("second add");
    store.rename(store.presets()[0], QStringLiteral("A2"));
    check("rename");
    // Opens the edit buffer, so that the value set next lands in the draft and save has something
    // to take over into the selected preset.
    store.edit(store.presets()[1], m);
    m.set(QStringLiteral("multiSourceWindowSize"), 0, {JV(61.5)});
    store.save(m);
    EXPECT_EQ(store.presets()[1].values.value(QStringLiteral("multiSourceWindowSize#0")), QList<JV>{JV(61.5)});
    check("save of changed values");
    // Now two presets have the same name. If written parts were looked up by name, one could be
    // stored in place of the other, here or in the remove that follows.
    store.rename(store.presets()[1], QStringLiteral("A2"));
    check("a name twice");
    store.remove(store.presets()[0]);
    check("remove");
    store.add(QStringLiteral("C"), m);
    check("add after a remove");
}

TEST_F(Store, ATextThatDidNotLoadWholeIsBackedUpBeforeItIsReplaced) {
    // The first text cannot be read at all; the second loads one of its two presets. In both cases
    // saving would lose something that is in the old text.
    const QString texts[] = {
        QStringLiteral("{not json"),
        QStringLiteral(R"([{"name":"A","values":{}},{"name":1,"values":{}}])"),
    };
    for (const QString& text : texts) {
        clearBackups();
        Settings::shared().setText(kKey, text);
        MSPresetStore store;
        // Loading alone changes nothing on disk, so no backup is made yet.
        EXPECT_TRUE(backups().isEmpty());
        MixerFace& m = connectedMixer();
        store.add(QStringLiteral("N"), m);
        ASSERT_EQ(backups().size(), 1) << text.toStdString();
        QFile f(store.lastBackup());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), text.toUtf8());
        store.add(QStringLiteral("M"), m);
        EXPECT_EQ(backups().size(), 1);  // only before the first rewrite
        EXPECT_NE(stored(), text);
    }
}

TEST_F(Store, TheDemoReplacesTheListAfterBackingItUp) {
    const QString older = QStringLiteral(R"([{"name":"Alt","values":{"multiSourceFillSource":[7]}}])");
    Settings::shared().setText(kKey, older);
    MSPresetStore store;
    ASSERT_EQ(store.presets().size(), 1);
    MixerFace& m = connectedMixer(4, 1);
    // The old list loads whole, but the demo discards it entirely, which is why it is backed up
    // here even though an ordinary save would not do so.
    store.demo(m);
    QStringList names;
    for (const MSPreset& p : store.presets()) names << p.name;
    EXPECT_EQ(names, (QStringList{"Speaker left", "Speaker right", "Full screen"}));
    EXPECT_EQ(store.selectedID(), store.presets().first().id);
    // The demo also opens its first preset for editing, which shows in the draft.
    ASSERT_TRUE(MSEditBuffer::of(m).draft().has_value());
    const MSPreset::Values& left = store.presets()[0].values;
    EXPECT_EQ(left.value(QStringLiteral("multiSourceWindowXPosition#0")), QList<JV>{JV(-8)});
    EXPECT_EQ(left.value(QStringLiteral("multiSourceWindowSize#1")), QList<JV>{JV(26)});
    EXPECT_EQ(left.value(QStringLiteral("multiSourceWindowEnable#2")), QList<JV>{JV(0)});
    EXPECT_EQ(left.value(QStringLiteral("colorHue#0")), QList<JV>{JV(28)});
    EXPECT_EQ(store.presets()[2].values.value(QStringLiteral("multiSourceFillSource")), QList<JV>{JV(3)});
    ASSERT_EQ(backups().size(), 1);
    QFile f(store.lastBackup());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), older.toUtf8());

    // A second demo backs up the first one's list; an empty list is not backed up.
    clearBackups();
    // Without a stored list there is nothing to lose, so this demo must not leave a backup file.
    Settings::shared().clear();
    MSPresetStore fresh;
    fresh.demo(m);
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_EQ(fresh.presets().size(), 3);
}

// --- Crash safety ------------------------------------------------------------------

const char* const kCrashRole = "TAVINOR_PRESET_CRASH_ROLE";

// Runs only as a child of the test below: "save" stores an edited preset and
// is killed the moment save returns; "read" prints what a fresh start reads.
CHILD_TEST(PresetCrashChild, Run, kCrashRole) {
    const QByteArray role = qgetenv(kCrashRole);
    // In a normal run of the whole binary the variable is not set, and without this the test would
    // go on to read the presets of the normal test run.
    if (role.isEmpty()) GTEST_SKIP() << "only run as a child process";
    if (role == "save") {
        RecordingLink* link = nullptr;
        const std::unique_ptr<MixerFace> owner = testsupport::mixerOnRecordingLink(link);
        MixerFace& m = *owner;
        link->deliver({pus("pgmIndex", {JV(1)}), pus("multiSourceWindowSize", {JV(0), JV(50)})});
        MSPresetStore store;
        store.add(QStringLiteral("Gesichert"), m);
        store.edit(store.presets().first(), m);
        // A different size from the 50 that add has already stored, so the reader can tell whether
        // the result of save or just that of add survived. SIGKILL cannot be caught: no destructor
        // and no exit handler gets to write anything later.
        m.set(QStringLiteral("multiSourceWindowSize"), 0, {JV(73.25)});
        store.save(m);
        ::kill(::getpid(), SIGKILL);
    }
    // Reached only in the reading role, as the saving one is killed above.
    MSPresetStore store;
    for (const MSPreset& p : store.presets())
        std::printf("PRESET %s %s\n", qPrintable(p.name),
                    qPrintable(p.values.value(QStringLiteral("multiSourceWindowSize#0")).value(0).asString()));
    std::fflush(stdout);
}

TEST(PresetCrash, AChildKilledRightAfterSaveLosesNothing) {
    QTemporaryDir home;
    // Starts this binary again with just the child test, waits for its end and returns what it
    // printed. How it ended is handed back through status, since one run is meant to be killed and
    // the other to end normally.
    auto run = [&](const char* role, QProcess::ExitStatus* status) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kCrashRole, role);
        // Both children get the same home folder. Otherwise the second would not find the settings
        // the first one left.
        env.insert(QStringLiteral("TAVINOR_TEST_SHARED_HOME"), home.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PresetCrashChild.Run"});
        EXPECT_TRUE(child.waitForFinished(60'000));
        *status = child.exitStatus();
        return QString::fromUtf8(child.readAllStandardOutput());
    };
    QProcess::ExitStatus status{};
    run("save", &status);
    // Being killed by a signal is reported as a crash. A normal exit would mean that the child
    // never got as far as the kill after save, and the second half would prove nothing.
    EXPECT_EQ(status, QProcess::CrashExit);
    const QString out = run("read", &status);
    EXPECT_EQ(status, QProcess::NormalExit);
    EXPECT_TRUE(out.contains(QStringLiteral("PRESET Gesichert 73.25\n"))) << out.toStdString();
}

// --- Edit buffer and undo ------------------------------------------------------

TEST_F(Store, EditOpensLiveHeldOrClosedBuffers) {
    Settings::shared().setText(kKey, QStringLiteral(R"([{"name":"A","values":{"multiSourceFillSource":[3]}}])"));
    MSPresetStore store;
    const MSPreset a = store.presets().first();

    // Not connected: closed, selection moves.
    const auto idleMixer = makeMixer(MixerDeps::fromEnvironment());
    MixerFace& idle = *idleMixer;
    // An empty draft is still a draft. It is put in by hand so that its removal by edit can be
    // seen.
    MSEditBuffer::of(idle).setDraft(MixerFace::State{});
    store.edit(std::nullopt, idle);
    EXPECT_EQ(store.selectedID(), std::nullopt);
    store.edit(a, idle);
    EXPECT_FALSE(MSEditBuffer::of(idle).draft().has_value());
    EXPECT_EQ(store.selectedID(), a.id);

    // Live: the preset is sent and the buffer is completed from the mirror.
    MixerFace& m = connectedMixer();
    store.edit(a, m);
    const MSEditBuffer& buffer = MSEditBuffer::of(m);
    EXPECT_TRUE(buffer.live());
    // Just the one value the preset holds is sent; the keys it lacks are filled into the draft
    // from the mirror without being sent.
    EXPECT_EQ(sent(), QStringList{"multiSourceFillSource [3]"});
    ASSERT_TRUE(buffer.draft().has_value());
    EXPECT_EQ(buffer.draft()->value(QStringLiteral("multiSourceFillSource")), QList<JV>{JV(3)});
    EXPECT_TRUE(buffer.draft()->contains(QStringLiteral("multiSourceWindowSize#3")));
    EXPECT_TRUE(store.isDirty(m));  // the preset lacks the mirror's other keys
    // Saving takes the completed draft into the preset, so both now hold the same keys and nothing
    // counts as changed.
    store.save(m);
    EXPECT_FALSE(store.isDirty(m));
    EXPECT_FALSE(store.isOnAir(store.presets().first(), m));

    // Held: MultiSource on program sends nothing; save marks it stale.
    connectedMixer(4, 5001);
    store.press(store.presets().first(), *mixer, true);
    // Drops what press has sent, so that the next check sees the sends of edit alone.
    link->sends.clear();
    store.edit(store.presets().first(), *mixer);
    EXPECT_FALSE(MSEditBuffer::of(*mixer).live());
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(store.isOnAir(store.presets().first(), *mixer));
    // While the buffer is held, the change goes into the draft and not to the switcher; the preset
    // then differs from the draft and counts as changed.
    mixer->set(QStringLiteral("multiSourceWindowSize"), 0, {JV(77)});
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(store.isDirty(*mixer));
    // add while held stores the mirror, not the edits, and keeps the buffer.
    store.add(QStringLiteral("B"), *mixer);
    EXPECT_EQ(store.presets().last().values.value(QStringLiteral("multiSourceWindowSize#0")), (QList<JV>{JV(50)}));
    EXPECT_TRUE(MSEditBuffer::of(*mixer).draft().has_value());
}

TEST_F(Store, AFourWindowPresetOnAnEightWindowSwitcherIsDirtyAtOnce) {
    MixerFace& four = connectedMixer(4);
    MSPresetStore store;
    // This preset holds keys for windows 0 to 3. The draft opened further down also gets those of
    // windows 4 to 7 from the mirror, and that difference alone makes it count as changed, before
    // anything is edited.
    store.add(QStringLiteral("Vier"), four);
    MixerFace& eight = connectedMixer(8);
    store.edit(store.presets().first(), eight);
    EXPECT_TRUE(MSEditBuffer::of(eight).draft()->contains(QStringLiteral("multiSourceWindowSize#7")));
    EXPECT_TRUE(store.isDirty(eight));
    store.save(eight);
    EXPECT_FALSE(store.isDirty(eight));
}

TEST_F(Store, UndoSnapshotsAreSpacedAndBounded) {
    qint64 now = 1'000'000;
    // The store asks this function for the time in milliseconds, so the test moves the clock
    // itself and never has to wait.
    MSPresetStore store([&] { return now; });
    MixerFace& m = connectedMixer();
    store.add(QStringLiteral("A"), m);
    store.edit(store.presets().first(), m);
    QSignalSpy depth(&store, &MSPresetStore::undoDepthChanged);
    auto write = [&](int v) { m.set(QStringLiteral("multiSourceWindowSize"), 0, {JV(v)}); };
    write(1);  // t = 0
    EXPECT_EQ(store.undoDepth(), 1);
    now += 500;
    write(2);
    // The gap has to be more than 800 ms and is measured from the last snapshot, not from the last
    // write. Snapshot at 0: the writes at 500 and 800 take none, the one at 1000 does, though it
    // comes only 200 ms after the write before it.
    now += 300;  // exactly 0.8 s
    write(3);
    EXPECT_EQ(store.undoDepth(), 1);
    now += 200;  // 1.0 s
    write(4);
    EXPECT_EQ(store.undoDepth(), 2);
    EXPECT_EQ(depth.count(), 2);

    // Each write comes 801 ms after the last and so takes a snapshot. With the two from before
    // that would be 62, more than the limit, so the oldest are dropped.
    for (int i = 0; i < 60; ++i) {
        now += 801;
        write(10 + i);
    }
    EXPECT_EQ(store.undoDepth(), MSPresetStore::undoLimit);

    // A live undo re-sends every key of the snapshot.
    link->sends.clear();
    store.undo(m);
    EXPECT_EQ(store.undoDepth(), 49);
    const MSEditBuffer& buffer = MSEditBuffer::of(m);
    // A snapshot is taken before the write it belongs to. The last write set 69, so undoing it
    // brings back the 68 of the write before.
    EXPECT_EQ(buffer.draft()->value(QStringLiteral("multiSourceWindowSize#0")), QList<JV>{JV(68)});
    EXPECT_EQ(link->sentCmds().size(), buffer.draft()->size());
    for (int i = 0; i < 49; ++i) store.undo(m);
    EXPECT_EQ(store.undoDepth(), 0);
    // Undo on an empty history does nothing, and the depth does not go below 0.
    store.undo(m);
    EXPECT_EQ(store.undoDepth(), 0);

    // lastPush outlives edit and save: a write right after takes no snapshot.
    now += 100;
    store.edit(store.presets().first(), m);
    write(5);
    EXPECT_EQ(store.undoDepth(), 0);
}

TEST_F(Store, HeldUndoSendsNothingAndTheHookHoldsItsPartsWeakly) {
    qint64 now = 0;
    // Held by pointer so that the store can be destroyed further down while the mixer and its
    // buffer live on.
    auto store = std::make_unique<MSPresetStore>([&] { return now; });
    MixerFace& m = connectedMixer(4, 5001);
    store->add(QStringLiteral("A"), m);
    store->edit(store->presets().first(), m);
    now += 1000;
    m.set(QStringLiteral("multiSourceWindowSize"), 0, {JV(9)});
    ASSERT_EQ(store->undoDepth(), 1);
    link->sends.clear();
    // The program source is 5001, so the buffer is held: undo puts the old size of 50 back into
    // the draft but sends nothing to the switcher.
    store->undo(m);
    EXPECT_TRUE(link->sentCmds().isEmpty());
    const MSEditBuffer& buffer = MSEditBuffer::of(m);
    EXPECT_EQ(buffer.draft()->value(QStringLiteral("multiSourceWindowSize#0")), QList<JV>{JV(50)});
    store.reset();
    // The write after the store's end has to get through the hook without touching the destroyed
    // store and still land in the draft.
    m.set(QStringLiteral("multiSourceWindowSize"), 0, {JV(10)});  // the hook finds no store
    EXPECT_EQ(buffer.draft()->value(QStringLiteral("multiSourceWindowSize#0")), QList<JV>{JV(10)});
}

TEST_F(Store, CaptureAndApplyRestoreTheDraftPause) {
    MixerFace& m = connectedMixer();
    MSEditBuffer& buffer = MSEditBuffer::of(m);
    // The draft says 9 while the mirror holds 2001, so the results below show which of the two was
    // read or written.
    buffer.setDraft(MixerFace::State{{QStringLiteral("multiSourceFillSource"), {JV(9)}}});
    // Both starting states are tried, since code that simply set the pause to a fixed value
    // afterwards would pass with one of them and fail with the other.
    for (bool paused : {false, true}) {
        buffer.setPaused(paused);
        const auto layout = MSPresetStore::capture(m);
        // capture reads past the open draft, so a stored layout holds what the switcher reports
        // and not edits in progress.
        EXPECT_EQ(layout.value(QStringLiteral("multiSourceFillSource")), QList<JV>{JV(2001)});
        EXPECT_EQ(buffer.paused(), paused);
        MSPresetStore::apply(layout, m);
        EXPECT_EQ(buffer.paused(), paused);
    }
    // apply bypasses the draft as well: after two rounds it still holds its own 9, not the 2001 of
    // the layout applied.
    EXPECT_EQ(buffer.draft()->value(QStringLiteral("multiSourceFillSource")), QList<JV>{JV(9)});
}

}  // namespace
