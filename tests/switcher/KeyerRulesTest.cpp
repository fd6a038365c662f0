// The rules of the output and keyer sections as tables over a Mixer fed by a
// recording link: the cells and their order from the reported counts, what
// each keyer cell shows and toggles, the header's on-air tags, and the output
// cells' names and menu state.

#include <gtest/gtest.h>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/NameBook.h"
#include "support/RecordingMixer.h"
#include "switcher/KeyerRules.h"

using testsupport::RecordingMixer;
using namespace KeyerRules;

namespace {

// Settings, the name book and the language are shared by the whole process, so each test starts
// from known values and hands back the names and the language for whatever runs next.
class KeyerRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        NameBook::replace({});
        L10n::set(Lang::de);
    }
    void TearDown() override {
        NameBook::replace({});
        L10n::set(Lang::en);
    }
    // gtest makes a new fixture for each test, so reports pushed in one do not reach another. As a
    // member it is built before SetUp runs.
    RecordingMixer rig;
};

TEST_F(KeyerRulesTest, CellIdsFollowTheCounts) {
    const struct {
        // Unset means the count is never pushed, which is different from 0: an unreported count
        // gives four keys and two DSKs, a reported 0 gives none.
        std::optional<int> keys, dsks;
        const char* ids;
    } cases[] = {
        {std::nullopt, std::nullopt, "k0 k1 k2 k3 d0 d1"},  // not reported yet
        {0, std::nullopt, "d0 d1"},
        {2, 4, "k0 k1 d0 d1 d2 d3"},
        {12, 9, "k0 k1 k2 k3 k4 k5 k6 k7 d0 d1 d2 d3"},  // held to 8 and 4
        {0, 0, ""},
    };
    for (const auto& c : cases) {
        // A mixer for each row, since a count once pushed would stay and the unreported rows could
        // not be tested.
        RecordingMixer m;
        if (c.keys) m.push("keyCount", {JV(*c.keys)});
        if (c.dsks) m.push("dskCount", {JV(*c.dsks)});
        EXPECT_EQ(cellIds(*m.mixer).join(u' '), QString::fromLatin1(c.ids)) << c.ids;
    }
}

TEST_F(KeyerRulesTest, CellTitlesSubTextsAndParameters) {
    // Reports carry the index first, counted from 0, so index 2 is the cell k2 with the title KEY
    // 3.
    rig.push("keyType", {JV(2), JV("Chroma")});
    rig.push("keyType", {JV(1), JV(5)});
    rig.push("keyType", {JV(3), JV("Luma")});
    const struct {
        const char* id;
        Lang lang;
        KeyerCell cell;
    } cases[] = {
        {"k2", Lang::de, {"KEY 3", "Chroma", "keyOnAir", "keyEnable", 2}},
        {"k1", Lang::de, {"KEY 2", "5", "keyOnAir", "keyEnable", 1}},     // a number shows its text
        {"k0", Lang::de, {"KEY 1", "", "keyOnAir", "keyEnable", 0}},      // no type reported
        {"k3", Lang::zh, {"KEY 4", "亮度", "keyOnAir", "keyEnable", 3}},  // key types translated
        {"d1", Lang::de, {"DSK 2", "", "dskOnAir", "dskEnable", 1}},
        {"dx", Lang::de, {"DSK 1", "", "dskOnAir", "dskEnable", 0}},  // an unreadable index counts as 0
    };
    for (const auto& c : cases) {
        // Set before the cell is built, because the type's text is translated at that moment: the
        // same Luma report reads 亮度 under zh.
        L10n::set(c.lang);
        const KeyerCell got = keyerCell(*rig.mixer, QString::fromLatin1(c.id));
        EXPECT_EQ(got.title, c.cell.title) << c.id;
        EXPECT_EQ(got.sub, c.cell.sub) << c.id;
        EXPECT_EQ(got.air, c.cell.air) << c.id;
        EXPECT_EQ(got.tie, c.cell.tie) << c.id;
        EXPECT_EQ(got.index, c.cell.index) << c.id;
    }
}

TEST_F(KeyerRulesTest, OnAirTagsInOrderWithinTheCounts) {
    const struct {
        const char* what;
        // Each inner list is one report, index then value. Values arrive as bool, number or text,
        // and "ON", "On" and 1 all count as on, while "off" and 0 do not.
        QList<QList<JV>> keyOnAir, dskOnAir;
        std::optional<int> keyCount;
        const char* tags;
    } cases[] = {
        {"nothing on air", {}, {}, std::nullopt, ""},
        {"keys before DSKs", {{JV(1), JV(true)}}, {{JV(0), JV(true)}}, std::nullopt, "KEY 2,DSK 1"},
        {"lenient values",
         {{JV(0), JV("ON")}, {JV(1), JV(1)}, {JV(2), JV("off")}, {JV(3), JV(0)}},
         {{JV(1), JV("On")}},
         std::nullopt,
         "KEY 1,KEY 2,DSK 2"},
        {"beyond the key count", {{JV(5), JV(true)}, {JV(1), JV(true)}}, {}, 4, "KEY 2"},
        {"counted once reported", {{JV(5), JV(true)}}, {}, 8, "KEY 6"},
        {"no keys at all", {{JV(0), JV(true)}}, {{JV(0), JV(true)}}, 0, "DSK 1"},
    };
    for (const auto& c : cases) {
        RecordingMixer m;
        // The count limits what is tagged: index 5 on air gives no tag with 4 keys and KEY 6 with
        // 8. A count of 0 silences the keys but not the DSKs.
        if (c.keyCount) m.push("keyCount", {JV(*c.keyCount)});
        for (const auto& v : c.keyOnAir) m.push("keyOnAir", v);
        for (const auto& v : c.dskOnAir) m.push("dskOnAir", v);
        EXPECT_EQ(onAirTags(*m.mixer).join(u','), QString::fromLatin1(c.tags)) << c.what;
    }
}

TEST_F(KeyerRulesTest, OutputCells) {
    // 20001 is reported twice and gets one cell, at its first place.
    rig.push("outSourceList", {JV(20001), JV(21001), JV(20001)});
    EXPECT_EQ(rig.mixer->indices(Scope::output), (QList<int>{20001, 21001}));
    rig.push("outSource", {JV(21001), JV(3)});
    rig.push("outSourceRange", {JV(21001), JV(1), JV(2), JV(3)});
    // The text is no source number, so the output has no current source instead of falling back to
    // some default.
    rig.push("outSource", {JV(20001), JV("x")});
    // The names change after the reports; outputCell() must pick up the one that holds when it is
    // called.
    NameBook::replace({{21001, QStringLiteral("Beamer")}});

    const OutputCell sdi = outputCell(*rig.mixer, 20001);
    EXPECT_EQ(sdi.name, NameBook::displayName(20001));
    // The comparison before would also pass if both names were empty.
    EXPECT_FALSE(sdi.name.isEmpty());
    EXPECT_FALSE(sdi.current.has_value());  // unreadable
    // No range was reported for this output, so its menu has nothing to offer.
    EXPECT_TRUE(sdi.options.isEmpty());

    const OutputCell hdmi = outputCell(*rig.mixer, 21001);
    EXPECT_EQ(hdmi.name, "Beamer");  // the operator's name wins
    EXPECT_EQ(hdmi.current, 3);
    EXPECT_EQ(hdmi.options, (QList<qint64>{1, 2, 3}));
}

}  // namespace
