// The editor rules without a screen: number range, snapping, text and
// stepper; picker entries; the text field's commits; what a parameter row
// reads and sends for each kind; the effective tab index and the miniature.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "pages/PageRules.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "widgets/ParamModels.h"

using testsupport::RecordingLink;

namespace {

// Checks the rules behind the editors by calling them with plain values and comparing what they
// return, without creating a widget. The number, picker, text, page, audio and key group tests
// need no connection. The row tests use a fixture that puts a mixer on a recording link: deliver()
// feeds in pushed commands, while sends and latest hold what the mixer sent. Pushed lists
// therefore have to be delivered before a row reads its options, and the records cleared before a
// write is counted.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Compares unequal even to itself, so results are tested with isnan or by their text.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- Number editor ------------------------------------------------------------

TEST(NumberRulesTest, RangeWidensToTheValueAndToOneStep) {
    struct Case {
        std::optional<double> value;
        double lo, hi, step, lower, upper;
    };
    // A value outside the limits moves the nearer one: 12 in 0 to 10 gives 0 to 12, and -80 in -75
    // to 10 gives -80 to 10. Equal limits are opened by one step, so 0 to 0 with step 1 becomes 0
    // to 1, while step 0 leaves them equal.
    const Case cases[] = {
        {-6, -75, 10, 0.5, -75, 10},  {std::nullopt, -75, 10, 0.5, -75, 10}, {12, 0, 10, 1, 0, 12},
        {-80, -75, 10, 0.5, -80, 10}, {std::nullopt, 0, 0, 1, 0, 1},         {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto r = NumberRules::range(c.value, c.lo, c.hi, c.step);
        EXPECT_EQ(r.lower, c.lower);
        EXPECT_EQ(r.upper, c.upper);
    }
}

TEST(NumberRulesTest, SnapTakesTheNearestStepHalvesAwayAndThreeDecimals) {
    struct Case {
        double x, step, out;
    };
    // The value is divided by the step, rounded with halves away from zero and multiplied back:
    // -3.25 / 0.5 = -6.5, rounded to -7, gives -3.5. A step of zero or less returns the value as
    // it is, without the rounding to three decimals, as 1.234567 shows.
    const Case cases[] = {
        {-3.26, 0.5, -3.5},
        {-3.25, 0.5, -3.5},
        {-3.24, 0.5, -3.0},
        {0.30000000000000004, 0.1, 0.3},
        {2.5, 1, 3},
        {-2.5, 1, -3},
        {1.234567, 0, 1.234567},
        {1.234567, -1, 1.234567},
        {0.0049, 0.001, 0.005},
        {7, 0.05, 7},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumberRules::snap(c.x, c.step), c.out) << c.x << " / " << c.step;
    // Values without a finite result come back unchanged, without a fault.
    EXPECT_TRUE(std::isnan(NumberRules::snap(kNaN, 1)));
    EXPECT_EQ(NumberRules::snap(kInf, 1), kInf);
    EXPECT_EQ(NumberRules::snap(1e300, 1), 1e300);
    // The quotient would be 1e318, beyond the largest double, so the input has to come back
    // instead of an infinity.
    EXPECT_EQ(NumberRules::snap(1e308, 1e-10), 1e308);
}

TEST(NumberRulesTest, FormatByStep) {
    struct Case {
        double x, step;
        const char* text;
    };
    // The step picks the decimals: none from 1 up, one for 0.5 and 0.1, two for 0.05 and for a
    // step of zero or less. Halves go away from zero, so 0.25 reads 0.3. Whole numbers are written
    // out while they fit 64 signed bits: -2^63 just does, 9.3e18 does not and takes the exponent
    // form.
    const Case cases[] = {
        {-6, 0.5, "-6.0"},
        {2.5, 1, "3"},
        {-2.5, 1, "-3"},
        {0.25, 0.1, "0.3"},
        {0.125, 0.05, "0.13"},
        {3, 0, "3.00"},
        {3, -2, "3.00"},
        {1234567, 1, "1234567"},
        {5, 10, "5"},
        {kNaN, 1, "nan"},
        {kInf, 1, "inf"},
        {-kInf, 1, "-inf"},
        {1e300, 1, "1.0000000000000001e+300"},
        {9.3e18, 1, "9.3e+18"},
        {-9.223372036854775808e18, 1, "-9223372036854775808"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberRules::format(c.x, c.step), QString::fromUtf8(c.text)) << c.x;
    // Fixes no wording for this pair, just that the field does not go blank.
    EXPECT_FALSE(NumberRules::format(kNaN, 0.5).isEmpty());
}

TEST(NumberRulesTest, TextShowsDashOrValueWithUnit) {
    EXPECT_EQ(NumberRules::text(-6, 0.5, "dB"), "-6.0 dB");
    // A missing value drops the unit as well, so no lone "dB" stands behind the dash.
    EXPECT_EQ(NumberRules::text(std::nullopt, 0.5, "dB"), "–");
    EXPECT_EQ(NumberRules::text(4, 1, ""), "4");
}

TEST(NumberRulesTest, StepperStaysInsideTheRange) {
    struct Case {
        std::optional<double> value;
        double lo, hi, step;
        int dir;
        double out;
    };
    // A missing value counts as the lower limit: -75 + 0.5 = -74.5. At a limit, a step outwards
    // leaves the value where it is.
    const Case cases[] = {
        {8, 0, 10, 4, +1, 10},  // 12 → 10 → snap 12 → 10
        {-6, -75, 10, 0.5, +1, -5.5}, {10, -75, 10, 0.5, +1, 10},
        {-75, -75, 10, 0.5, -1, -75}, {std::nullopt, -75, 10, 0.5, +1, -74.5},
    };
    // 10 + 4 = 14, clamped 10, snapped to 12 (10/4 = 2.5 → 3), clamped again 10.
    EXPECT_EQ(NumberRules::stepped(10, 0, 10, 4, +1), 10);
    // Counts by index so that a failure can name the case.
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(NumberRules::stepped(c.value, c.lo, c.hi, c.step, c.dir), c.out) << k;
    }
}

// --- Pickers --------------------------------------------------------------------

QString name(qint64 id) { return QStringLiteral("S%1").arg(id); }

TEST(PickerRulesTest, SourceEntries) {
    // The current source 7 is not in the list, so it is appended and selected at position 3. The
    // picker can thus show a value the list does not offer.
    auto m = PickerRules::sources(7, {1, 2, 3}, name);
    ASSERT_EQ(m.entries.size(), 4);
    EXPECT_EQ(m.entries.last().text, "S7");
    EXPECT_EQ(m.selected, 3);
    EXPECT_EQ(m.numberAt(0), 1);
    EXPECT_EQ(m.numberAt(3), 7);

    // Without a current value a dash is put in front and selected, which moves the real entries
    // down by one.
    m = PickerRules::sources(std::nullopt, {1, 2, 3}, name);
    ASSERT_EQ(m.entries.size(), 4);
    EXPECT_EQ(m.entries.first().text, "–");
    EXPECT_EQ(m.selected, 0);
    EXPECT_EQ(m.numberAt(0), std::nullopt);

    m = PickerRules::sources(std::nullopt, {}, name);
    EXPECT_EQ(m.entries.size(), 1);
    // A current source the list already holds adds no entry.
    m = PickerRules::sources(2, {1, 2}, name);
    EXPECT_EQ(m.entries.size(), 2);
    EXPECT_EQ(m.selected, 1);
    // Real display names come from the name book by default.
    EXPECT_FALSE(PickerRules::sources(1, {1}).entries.first().text.isEmpty());
}

TEST(PickerRulesTest, NameEntriesMatchIgnoringCase) {
    // The match ignores case, and nameAt() gives the spelling of the list, not that of the current
    // value.
    auto m = PickerRules::names("LUMA", {"Luma", "Chroma"});
    ASSERT_EQ(m.entries.size(), 2);
    EXPECT_EQ(m.selected, 0);
    EXPECT_EQ(m.nameAt(0), "Luma");

    // An unknown name is appended and selected, as with sources.
    m = PickerRules::names("Other", {"Luma"});
    ASSERT_EQ(m.entries.size(), 2);
    EXPECT_EQ(m.selected, 1);
    EXPECT_EQ(m.nameAt(1), "Other");

    m = PickerRules::names("", {"Luma"});
    ASSERT_EQ(m.entries.size(), 2);
    EXPECT_EQ(m.entries[0].text, "–");
    EXPECT_EQ(m.selected, 0);
    EXPECT_EQ(m.nameAt(0), std::nullopt);
}

TEST(PickerRulesTest, IndexEntries) {
    // Indices count from zero, so 5 lies past the three names and gets an entry of its own at
    // position 3. numberAt(3) must then return the value 5, not the position.
    auto m = PickerRules::indices(5, {"A", "B", "C"});
    ASSERT_EQ(m.entries.size(), 4);
    // Built through the tables like the entry itself, so the comparison holds in whichever
    // language is set.
    EXPECT_EQ(m.entries[3].text, L10n::trFormat("Wert {0}", QStringList{"5"}));
    EXPECT_EQ(m.selected, 3);
    EXPECT_EQ(m.numberAt(3), 5);

    // A negative index gets neither an extra entry nor a dash; nothing is selected.
    m = PickerRules::indices(-1, {"A", "B", "C"});
    EXPECT_EQ(m.entries.size(), 3);
    EXPECT_EQ(m.selected, -1);

    m = PickerRules::indices(std::nullopt, {"A", "B"});
    ASSERT_EQ(m.entries.size(), 3);
    EXPECT_EQ(m.selected, 0);
    EXPECT_EQ(m.numberAt(0), std::nullopt);
    // The dash takes position 0, so "B" stands at position 2 but still means index 1.
    EXPECT_EQ(m.numberAt(2), 1);
}

// --- Text field -------------------------------------------------------------------

TEST(TextDraftTest, CommitsOnceWhateverTheWayOut) {
    {  // type and leave → one commit
        TextDraft t("a");
        t.focusIn();
        t.edit("ab");
        EXPECT_EQ(t.leave(), "ab");
        // The first leave has handed the text out, so a second one must not send it again.
        EXPECT_EQ(t.leave(), std::nullopt);
    }
    {  // Return, then leave → one
        TextDraft t("a");
        t.focusIn();
        t.edit("ab");
        EXPECT_EQ(t.submit(), "ab");
        // Return often comes just before the focus is lost, and the two together must commit once.
        EXPECT_EQ(t.leave(), std::nullopt);
    }
    {  // leave unchanged → none
        TextDraft t("a");
        t.focusIn();
        EXPECT_EQ(t.leave(), std::nullopt);
    }
    {  // a push while focused keeps the draft; while not focused replaces it
        TextDraft t("a");
        t.focusIn();
        t.edit("typed");
        t.setValue("pushed");
        EXPECT_EQ(t.draft(), "typed");
        // The typed text is committed even though another value was pushed in the meantime.
        EXPECT_EQ(t.leave(), "typed");
        // The field has lost the focus, so the pushed value replaces the draft at once.
        t.setValue("later");
        EXPECT_EQ(t.draft(), "later");
    }
}

// --- Parameter row ------------------------------------------------------------------

class RowRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        MixerDeps deps;
        deps.simulatorPort = 0;
        // Stands in for a real simulator: it reports a port without starting anything.
        deps.startSimulator = [](quint16) -> quint16 { return 45678; };
        deps.stopSimulator = [] {};
        mixer = testsupport::mixerOnRecordingLink(link, std::move(deps));
        // Drops what was sent while the mixer was set up, so a test counts its own commands alone.
        link->sends.clear();
    }
    void TearDown() override { Settings::shared().clear(); }
    // Null until SetUp() passes it to mixerOnRecordingLink(), which fills it in.
    RecordingLink* link = nullptr;
    std::unique_ptr<MixerFace> mixer;
};

TEST_F(RowRulesTest, EveryKindReadsAndSendsItsCommand) {
    // The source and device rows take their options from these pushed lists, so they have to
    // arrive before the reads below.
    link->deliver({Cmd("srcList", "pus", {JV(1), JV(2)}), Cmd("scoped", "pus", {JV(3), JV(4), JV(5)}),
                   Cmd("devs", "pus", {JV("A"), JV("B")})});
    struct Case {
        Param p;
        JV sent;
        // True if the write is expected in the link's latest list, false if it is expected in
        // sends.
        bool live;
    };
    const Case cases[] = {
        {{"n", "N", Scope::key, Kind::number(-75, 10, 0.5, "dB")}, RowRules::number(-3.5), true},
        {{"s", "S", Scope::key, Kind::source("srcList")}, RowRules::id(2), false},
        {{"ss", "SS", Scope::key, Kind::sourceScoped("scoped")}, RowRules::id(4), false},
        {{"nm", "NM", Scope::key, Kind::names({"Luma", "Chroma"})}, JV("Chroma"), false},
        {{"ix", "IX", Scope::key, Kind::index({"A", "B"})}, RowRules::id(1), false},
        {{"dv", "DV", Scope::key, Kind::deviceNames("devs")}, JV("B"), false},
        {{"tx", "TX", Scope::key, Kind::text(true)}, JV("secret"), false},
        {{"tg", "TG", Scope::key, Kind::toggle()}, RowRules::toggle(true), false},
    };
    for (const Case& c : cases) {
        link->sends.clear();
        link->latest.clear();
        RowRules::write(*mixer, c.p, 3, c.sent, c.live);
        // The index travels first, as a floating point number, and the new value second.
        const Cmd want(c.p.id, "set", {JV(3.0), c.sent});
        if (c.live) {
            ASSERT_EQ(link->latest.size(), 1) << c.p.id.toStdString();
            EXPECT_EQ(link->latest[0].second, want);
        } else {
            ASSERT_EQ(link->sends.size(), 1) << c.p.id.toStdString();
            // One write makes one batch with a single command in it.
            EXPECT_EQ(link->sends[0], QList<Cmd>{want});
        }
        // What the row now reads back.
        const RowReading r = RowRules::read(*mixer, c.p, 3);
        EXPECT_EQ(r.kind, c.p.kind.which());
    }
    // From here on the reads rely on the writes of the loop. The link never answered them, so the
    // values show that the mixer takes over its own writes at once.
    const Param src{"s", "S", Scope::key, Kind::source("srcList")};
    EXPECT_EQ(RowRules::read(*mixer, src, 3).sourceOptions, (QList<qint64>{1, 2}));
    EXPECT_EQ(RowRules::read(*mixer, src, 3).integer, 2);
    const Param dev{"dv", "DV", Scope::key, Kind::deviceNames("devs")};
    EXPECT_EQ(RowRules::read(*mixer, dev, 3).nameOptions, (QStringList{"A", "B"}));
    const Param tg{"tg", "TG", Scope::key, Kind::toggle()};
    EXPECT_TRUE(RowRules::read(*mixer, tg, 3).on);
    // Index 4 was never written: a toggle then reads as off, whereas a number reads as missing.
    EXPECT_FALSE(RowRules::read(*mixer, tg, 4).on);
    const Param n{"n", "N", Scope::key, Kind::number(-75, 10, 0.5, "dB")};
    EXPECT_EQ(RowRules::read(*mixer, n, 3).number, -3.5);
    EXPECT_EQ(RowRules::read(*mixer, n, 4).number, std::nullopt);
}

// --- Page rules -------------------------------------------------------------------------

TEST(PageRulesTest, EffectiveIndexAndMiniature) {
    // A wanted index that is not available falls back to the first available one: 3 in {0, 1}
    // gives 0, and 0 in {2, 5} gives 2. With nothing available the result is 0.
    EXPECT_EQ(PageRules::effectiveIndex(3, {0, 1}), 0);
    EXPECT_EQ(PageRules::effectiveIndex(1, {0, 1}), 1);
    EXPECT_EQ(PageRules::effectiveIndex(2, {}), 0);
    EXPECT_EQ(PageRules::effectiveIndex(0, {2, 5}), 2);
    EXPECT_FALSE(PageRules::miniatureShown(kInf));
    EXPECT_TRUE(PageRules::miniatureShown(239.9));
    // The limit of 240 itself is excluded, and there is no lower limit, as -50 shows.
    EXPECT_FALSE(PageRules::miniatureShown(240));
    EXPECT_TRUE(PageRules::miniatureShown(-50));
}

// --- Audio page ------------------------------------------------------------------------

TEST(AudioRulesTest, OneOpenChannelMicrophoneRowsAndHeadphonePairs) {
    EXPECT_EQ(AudioRules::toggleOpen(std::nullopt, 1), 1);
    EXPECT_EQ(AudioRules::toggleOpen(1, 2), 2);  // opening another closes the first
    EXPECT_EQ(AudioRules::toggleOpen(2, 2), std::nullopt);
    const QList<Param> channel = AudioRules::detailParams(1);
    // The details leave out the first two catalogue entries and start at the third.
    ASSERT_EQ(channel.size(), Catalog::audioChannel().size() - 2);
    EXPECT_EQ(channel.first(), Catalog::audioChannel()[2]);
    // The microphone rows follow the channel rows. The cases pin the range at its ends: 1301 and
    // 1399 have them, 1400 does not.
    const QList<Param> mic = AudioRules::detailParams(1301);
    EXPECT_EQ(mic.size(), channel.size() + Catalog::mic().size());
    EXPECT_EQ(mic.mid(channel.size()), Catalog::mic());
    EXPECT_EQ(AudioRules::detailParams(1399).size(), mic.size());
    EXPECT_EQ(AudioRules::detailParams(1400).size(), channel.size());
    // Level and source are sent as a pair in this order, so a missing half is filled in: 10010 for
    // the source here, -6 for the level below.
    EXPECT_EQ(AudioRules::headphoneLevel(-12, std::nullopt), (QList<JV>{JV(-12.0), JV(10010.0)}));
    EXPECT_EQ(AudioRules::headphoneLevel(-12, 3), (QList<JV>{JV(-12.0), JV(3.0)}));
    EXPECT_EQ(AudioRules::headphoneSource(std::nullopt, 4), (QList<JV>{JV(-6.0), JV(4.0)}));
    EXPECT_EQ(AudioRules::headphoneSource(-20.0, 4), (QList<JV>{JV(-20.0), JV(4.0)}));
}

TEST_F(RowRulesTest, AudioChannelsAreDistinctAndAtMostSixtyFour) {
    EXPECT_TRUE(mixer->indices(Scope::audio).isEmpty());
    // The repeated 1 leaves three distinct ids, and the loop adds 70 more. Of these 73 the first
    // 64 are kept in order of first appearance, so the last one kept is 160.
    QList<JV> ids{JV(1), JV(1301), JV(1), JV(2)};
    for (int k = 0; k < 70; ++k) ids.append(JV(100 + k));
    link->deliver({Cmd("audioMixerInputSourceList", "pus", ids)});
    const QList<int> got = mixer->indices(Scope::audio);
    ASSERT_EQ(got.size(), 64);
    EXPECT_EQ(got.mid(0, 4), (QList<int>{1, 1301, 2, 100}));
}

TEST(KeyGroupsTest, KeyTypeSelectsTheCards) {
    // Reduces the groups to their titles, so the test pins which cards appear and in what order,
    // not their contents.
    auto titles = [](const QString& type) {
        QStringList out;
        for (const ParamGroup& g : Catalog::keyGroups(type)) out << g.title;
        return out;
    };
    const QStringList luma{"Quellen", "Key", "Maske", "Größe & Position"};
    EXPECT_EQ(titles(""), luma);
    EXPECT_EQ(titles("Luma"), luma);
    // An unknown type falls back to the luma cards, while known types are matched ignoring case.
    EXPECT_EQ(titles("something"), luma);
    EXPECT_EQ(titles("CHROMA"), (QStringList{"Quelle", "Farbe", "Maske", "Größe & Position"}));
    EXPECT_EQ(titles("Pattern"), (QStringList{"Quelle", "Muster", "Maske", "Größe & Position"}));
    EXPECT_EQ(titles("pip"), (QStringList{"Quelle", "Größe & Position", "Rahmen", "Maske"}));
}

}  // namespace
