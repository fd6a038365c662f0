// The plain rules of the show views: the column rule, the number keys, the
// border and its blink, the base colour, the drag payload, the source labels
// and choices of the scene table, the cue hint and the status-bar chips.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QMimeData>

#include "connection/Catalog.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "show/SceneLook.h"
#include "show/SceneSources.h"
#include "show/ShowLayout.h"
#include "show/ShowStatus.h"
#include "show/ShowTestSupport.h"
#include "show/TileDragPayload.h"
#include "support/FakeSwitcher.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"

using testsupport::waitUntil;

// ---------------------------------------------------------------- columns and keys

TEST(ShowLayoutRules, ColumnCountFollowsWidthModeAndSetting) {
    // One row of the table. `table` true stands for cards and false for tiles, and `setting` is
    // the operator's column limit, so `columns` is expected to be what fits in the width, capped
    // by that limit.
    struct Case {
        double width;
        bool table;
        int setting;
        int columns;
    };
    // The thresholds come in pairs one point apart. For tiles they sit at 24 + 160 per column: 344
    // = 24 + 2 * 160 gives two, 343 still one. Cards step by 310: 644 = 24 + 2 * 310. At width
    // 1000 six tiles would fit, but the setting of 4 caps them, while cards stop at 3. Widths
    // below 24, negative widths and a setting of 0 all still give one column.
    const Case cases[] = {
        {343, false, 4, 1}, {344, false, 4, 2}, {1000, false, 4, 4},  {1000, true, 4, 3},  {503, false, 8, 2},
        {504, false, 8, 3}, {664, false, 8, 4}, {1304, false, 8, 8},  {643, true, 8, 1},   {644, true, 8, 2},
        {954, true, 8, 3},  {2504, true, 8, 8}, {5000, false, 1, 1},  {5000, true, 1, 1},  {23.9, false, 4, 1},
        {0, true, 4, 1},    {-50, false, 8, 1}, {10000, false, 8, 8}, {1000, false, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowLayout::columns(c.width, c.table, c.setting), c.columns)
            << c.width << (c.table ? " cards" : " tiles") << " setting " << c.setting;
}

TEST(ShowLayoutRules, StepperRangeAndColumnSpans) {
    // The count is held to 1 through 8, so zero and negative values land on 1 and 9 falls back to
    // 8.
    EXPECT_EQ(ShowLayout::clampColumns(0), 1);
    EXPECT_EQ(ShowLayout::clampColumns(-3), 1);
    EXPECT_EQ(ShowLayout::clampColumns(5), 5);
    EXPECT_EQ(ShowLayout::clampColumns(9), 8);

    // The widths mix ones that divide evenly with ones that do not. With 1001 and two columns,
    // 1001 - 24 - 14 leaves 963, so the widths have to be 481 and 482 in some order.
    for (int width : {344, 1000, 1001, 1337}) {
        for (int cols = 1; cols <= 4; ++cols) {
            const auto spans = ShowLayout::columnSpans(width, cols);
            // The size is asserted, not just expected, because first(), last() and the indexing
            // below need that many entries.
            ASSERT_EQ(spans.size(), cols);
            EXPECT_EQ(spans.first().x, 12);
            // The spans must use up the whole width between the 12 point margins. A rounding
            // remainder that was dropped instead of handed to a column would show here.
            EXPECT_EQ(spans.last().x + spans.last().width, width - 12) << width << " " << cols;
            for (int i = 1; i < cols; ++i) {
                // Neighbours are exactly 14 points apart, so rounding may change a column's width
                // but not the gap.
                EXPECT_EQ(spans[i].x, spans[i - 1].x + spans[i - 1].width + 14);
                // A remainder is spread by single points, so a column may differ from the first by
                // one at most.
                EXPECT_LE(std::abs(spans[i].width - spans[0].width), 1);
            }
        }
    }
    // Never narrower than 10 points, however little room there is.
    for (const auto& s : ShowLayout::columnSpans(20, 3)) EXPECT_EQ(s.width, 10);
}

// Keys count from 1 and scenes from 0, so key 9 gives index 8. The result is empty for a key
// outside 1 to 9, for a key beyond the last scene, and for any key while arranging.
TEST(ShowLayoutRules, NumberKeysNameTheFirstNineScenes) {
    EXPECT_EQ(ShowLayout::sceneForKey(1, 12, false), 0);
    EXPECT_EQ(ShowLayout::sceneForKey(9, 12, false), 8);
    EXPECT_EQ(ShowLayout::sceneForKey(0, 12, false), std::nullopt);
    EXPECT_EQ(ShowLayout::sceneForKey(10, 12, false), std::nullopt);
    EXPECT_EQ(ShowLayout::sceneForKey(4, 3, false), std::nullopt);  // no scene there
    EXPECT_EQ(ShowLayout::sceneForKey(1, 0, false), std::nullopt);
    EXPECT_EQ(ShowLayout::sceneForKey(2, 12, true), std::nullopt);  // arranging
}

// ---------------------------------------------------------------- look

TEST(SceneLookRules, BaseColourWrapsEitherWay) {
    struct Case {
        qint64 color;
        int index;
    };
    // The index is the colour modulo 8, taken so that it does not go negative. C++ gives -9 % 8 as
    // -1, which has to become 7. The smallest qint64 is a multiple of 8 and gives 0; it is also a
    // value that cannot be negated without overflow, so taking the absolute value first would not
    // work.
    const Case cases[] = {{0, 0},
                          {3, 3},
                          {7, 7},
                          {8, 0},
                          {9, 1},
                          {11, 3},
                          {12, 4},
                          {-1, 7},
                          {-8, 0},
                          {-9, 7},
                          {std::numeric_limits<qint64>::min(), 0},
                          {std::numeric_limits<qint64>::max(), 7}};
    for (const Case& c : cases) EXPECT_EQ(SceneLook::baseIndex(c.color), c.index) << c.color;
    EXPECT_EQ(SceneLook::baseColor(11), ShowStyle::colors[3]);  // orange, like 3
}

TEST(SceneLookRules, BorderFollowsLiveThenArrangement) {
    const ShowStyle::Rgb orange = ShowStyle::colors[3];
    // Live wins over arranging: both passes expect the same solid, blinking red border, and the
    // scene's own colour plays no part.
    for (bool arrange : {false, true}) {
        const auto live = SceneLook::border(true, orange, arrange);
        EXPECT_EQ(live.kind, SceneLook::Border::Kind::live);
        EXPECT_EQ(live.color, SceneLook::liveRed);
        EXPECT_EQ(live.width, 4.0);
        EXPECT_TRUE(live.blinks);
        EXPECT_EQ(live.dashOn, 0.0);
    }
    const auto dashed = SceneLook::border(false, orange, true);
    EXPECT_EQ(dashed.kind, SceneLook::Border::Kind::dashed);
    // The extra parentheses keep the preprocessor from splitting the braces at their commas into
    // several macro arguments.
    EXPECT_EQ(dashed.color, (ShowStyle::Rgb{255, 255, 255}));
    EXPECT_DOUBLE_EQ(dashed.alpha, 0.6);
    EXPECT_EQ(dashed.width, 2.0);
    EXPECT_EQ(dashed.dashOn, 6.0);
    EXPECT_EQ(dashed.dashOff, 4.0);
    EXPECT_FALSE(dashed.blinks);
    // Only a scene that is neither live nor being arranged shows the base colour it was given.
    const auto solid = SceneLook::border(false, orange, false);
    EXPECT_EQ(solid.kind, SceneLook::Border::Kind::solid);
    EXPECT_EQ(solid.color, orange);
    EXPECT_DOUBLE_EQ(solid.alpha, 0.9);
    EXPECT_EQ(solid.width, 2.0);
    EXPECT_EQ(solid.dashOn, 0.0);
}

TEST(SceneLookRules, BlinkStepsOnHalfSecondsSinceTwoThousandOne) {
    const qint64 ref = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // The cases below are offsets from `ref`, so they mean nothing if the constant disagrees with
    // the calendar; the test stops here in that case.
    ASSERT_EQ(ref, SceneLook::referenceDateUnixMs);
    const qint64 may = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    struct Case {
        qint64 unixMs;
        double opacity;
        int toNext;
    };
    // Each second has a bright half at 1.0 and a dim half at 0.2. On a step the time to the next
    // one is the full 500, not 0. Times before the reference need a modulo that rounds down: ref -
    // 1 is phase 999, so dim with 1 ms left, and ref - 501 is phase 499, so bright with 1 ms left.
    const Case cases[] = {
        {ref, 1.0, 500},     {ref + 1, 1.0, 499},    {ref + 499, 1.0, 1},   {ref + 500, 0.2, 500},
        {ref + 999, 0.2, 1}, {ref + 1000, 1.0, 500}, {ref - 1, 0.2, 1},     {ref - 500, 0.2, 500},
        {ref - 501, 1.0, 1}, {may, 1.0, 500},        {may + 250, 1.0, 250}, {may + 750, 0.2, 250},
        {0, 1.0, 500},  // 1970 lies a whole number of seconds before 2001
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SceneLook::blinkOpacity(c.unixMs), c.opacity) << c.unixMs - ref;
        EXPECT_EQ(SceneLook::msToNextBlinkStep(c.unixMs), c.toNext) << c.unixMs - ref;
    }
}

// ---------------------------------------------------------------- drag payload

TEST(TileDragRules, PayloadIsTilePrefixAndTheUpperCaseId) {
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b"));
    const QString text = TileDragPayload::text(id);
    EXPECT_EQ(text, "tile|6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B");
    // Five characters for the prefix and 36 for the UUID with its hyphens.
    EXPECT_EQ(text.size(), 41);
    // The caller owns the returned object, so the test holds it in a unique_ptr.
    std::unique_ptr<QMimeData> mime(TileDragPayload::mimeData(id));
    EXPECT_EQ(mime->text(), text);
    // The id survives the round trip although the text is upper case, since QUuid compares values,
    // not spelling.
    EXPECT_EQ(TileDragPayload::parse(mime.get()), id);
}

TEST(TileDragRules, DropReadsOnlyATilePayload) {
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b"));
    // QUuid writes lower case and adds braces by default; both are changed here to match the
    // payload's form.
    const QString upper = id.toString(QUuid::WithoutBraces).toUpper();
    const QString lower = upper.toLower();
    struct Case {
        const char* what;
        std::optional<QString> text;
        std::optional<QUuid> id;
    };
    // The prefix is case-sensitive, the UUID is not. Braces are refused even though
    // QUuid::fromString accepts them, so parsing has to be stricter than that call.
    const Case cases[] = {
        {"no text", std::nullopt, std::nullopt},
        {"empty text", QString(), std::nullopt},
        {"prefix in another case", "TILE|" + upper, std::nullopt},
        {"prefix alone", QStringLiteral("tile|"), std::nullopt},
        {"not a UUID", QStringLiteral("tile|hello"), std::nullopt},
        {"a UUID in braces", "tile|{" + upper + "}", std::nullopt},
        {"a blank after the UUID", "tile|" + upper + " ", std::nullopt},
        {"no prefix", upper, std::nullopt},
        {"upper case", "tile|" + upper, id},
        {"lower case", "tile|" + lower, id},
    };
    for (const Case& c : cases) EXPECT_EQ(TileDragPayload::parse(c.text), c.id) << c.what;

    // The right bytes under a foreign format must not count: only the text entry of the mime data
    // is read.
    QMimeData noText;
    noText.setData(QStringLiteral("application/x-other"), "tile|" + upper.toLatin1());
    EXPECT_EQ(TileDragPayload::parse(&noText), std::nullopt);
    // The cast selects the overload for mime data; a null pointer gives an empty result.
    EXPECT_EQ(TileDragPayload::parse(static_cast<const QMimeData*>(nullptr)), std::nullopt);
}

// ---------------------------------------------------------------- labels

class SceneLabels : public ::testing::Test, public showtest::ShowTest {
protected:
    // The names are shared by the whole process, so they are emptied here; otherwise later tests
    // would see these names instead of the defaults.
    void TearDown() override { NameBook::replace({}); }
};

TEST_F(SceneLabels, InputsCarryTheirNumberOtherSourcesTheirNameAlone) {
    NameBook::replace({{7, QStringLiteral("Kamera")},
                       {5001, QStringLiteral("Bild im Bild")},
                       {2001, QStringLiteral("Hintergrund")},
                       {21001, QStringLiteral("Beamer")}});
    EXPECT_EQ(SceneSources::label(7), "7 Kamera");
    EXPECT_EQ(SceneSources::label(5001), "Bild im Bild");
    EXPECT_EQ(SceneSources::label(2001), "Hintergrund");
    // 3 and 10011 have no entry above, so the label falls back to the translated default name and
    // must equal it exactly.
    EXPECT_EQ(SceneSources::label(3), L10n::tr(Catalog::defaultNameRaw(3)));
    EXPECT_EQ(SceneSources::label(10011), L10n::tr(Catalog::defaultNameRaw(10011)));
    EXPECT_EQ(SceneSources::label(21001), "Beamer");
}

TEST(SceneCueRules, HintOnlyWhileTheListIsEmpty) {
    EXPECT_EQ(SceneSources::cueHint(true, QStringLiteral("ok")), "Keine Cues gefunden.");
    // Any state other than "ok" asks for a connection, since an empty list then says nothing about
    // whether cues exist.
    for (const char* state : {"", "busy", "fail"})
        EXPECT_EQ(SceneSources::cueHint(true, QString::fromLatin1(state)), "Reelmark in Setup verbinden") << state;
    EXPECT_EQ(SceneSources::cueHint(false, QStringLiteral("ok")), std::nullopt);

    ShowScene s;
    s = SceneSources::withCue(s, QStringLiteral("c1"), QStringLiteral("Intro"));
    EXPECT_EQ(s.cue, "c1");
    EXPECT_EQ(s.cueTitle, "Intro");
    // Clearing the cue clears its title too, even when a title is passed along, so no title is
    // left without a cue.
    s = SceneSources::withCue(s, std::nullopt, QStringLiteral("ignored"));
    EXPECT_EQ(s.cue, std::nullopt);
    EXPECT_EQ(s.cueTitle, std::nullopt);
}

TEST(SceneOutputRules, EntriesAreKeyedByTheDecimalId) {
    ShowScene s;
    // A new scene already carries an entry for 21001 but none for 20001, and a missing entry reads
    // as empty rather than as source 0.
    EXPECT_EQ(SceneSources::outputValue(s, 21001), 10011);
    EXPECT_EQ(SceneSources::outputValue(s, 20001), std::nullopt);
    s = SceneSources::withOutput(s, 20001, 4);
    EXPECT_EQ(s.outputs.value(QStringLiteral("20001")), 4);
    s = SceneSources::withOutput(s, 21001, std::nullopt);
    EXPECT_FALSE(s.outputs.contains(QStringLiteral("21001")));
    // A new scene starts with three entries; adding 20001 makes four and removing 21001 leaves
    // three. Passing an empty value deletes the key instead of storing a blank.
    EXPECT_EQ(s.outputs.size(), 3);  // 20001, 21002, 22001
}

// ---------------------------------------------------------------- what the mixer reports

// A mixer connected to a fake switcher that reports what each test feeds it.
class ReportedState : public testsupport::MixerFixture, public showtest::ShowTest {
protected:
    // Waits for both ends, the mixer's link and the switcher's client, so that a command sent
    // afterwards has a receiver. The checks are EXPECT because ASSERT returns without a value,
    // which a function returning a reference cannot do.
    MixerFace& fedMixer() {
        MixerFace& m = makeMixer();
        m.connect(sw.address());
        EXPECT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::connected; }));
        EXPECT_TRUE(sw.waitForClient());
        return m;
    }
    // Sends one report and returns once the mixer holds it, since it arrives asynchronously. For
    // an indexed report the first value is the index itself and is not part of what is stored:
    // {21002, 10010} at index 21002 is expected to read back as {10010}.
    void feed(MixerFace& m, const QString& id, const QList<JV>& value, std::optional<int> index = std::nullopt) {
        sw.sendCmds({Cmd(id, QStringLiteral("pus"), value)});
        QList<JV> expected = value;
        if (index) expected.removeFirst();
        EXPECT_TRUE(waitUntil([&] { return m.val(id, index) == expected; })) << id.toStdString();
    }
    FakeSwitcher sw;
};

TEST_F(ReportedState, SourceChoicesFollowTheRangeElseTheInputs) {
    MixerFace& m = fedMixer();
    // Neither reported: Multiview, program and preview only.
    EXPECT_EQ(SceneSources::sourceChoices(m, 21001), (QList<qint64>{9001, 10010, 10011}));

    // 10011 is in the input list as well as among the fixed choices, and 3 comes after it. The
    // result must list it once and in ascending order.
    feed(m, QStringLiteral("inputList"), {JV("1,2,10011,3")});
    EXPECT_EQ(SceneSources::sourceChoices(m, 21001), (QList<qint64>{1, 2, 3, 9001, 10010, 10011}));

    // An output with a range of its own keeps the switcher's order and repeats.
    feed(m, QStringLiteral("outSourceRange"), {JV(20001), JV(10010), JV(2), JV(2), JV(9001)}, 20001);
    // The leading 20001 is the index. The rest is taken as it stands, and the fixed choices are
    // not added: 10011 is absent.
    EXPECT_EQ(SceneSources::sourceChoices(m, 20001), (QList<qint64>{10010, 2, 2, 9001}));
    // The range applies to output 20001 alone; 21001 still gets the inputs and the fixed choices.
    EXPECT_EQ(SceneSources::sourceChoices(m, 21001), (QList<qint64>{1, 2, 3, 9001, 10010, 10011}));
}

TEST_F(ReportedState, StatusChipsNameEveryOutputOnceAndSourceZeroWhenMissing) {
    MixerFace& m = fedMixer();
    auto titles = [](const QList<ShowStatus::Chip>& chips) {
        QStringList out;
        for (const auto& c : chips) out << c.title;
        return out;
    };
    QList<ShowStatus::Chip> chips = ShowStatus::chips(m, QString());
    EXPECT_EQ(titles(chips), (QStringList{"PROGRAM", "PREVIEW", "REELMARK"}));
    EXPECT_EQ(chips[0].value, NameBook::displayName(0));  // nothing reported: source 0
    // Pins the name of source 0 itself, as the line above only compares against the same name
    // lookup.
    EXPECT_EQ(chips[0].value, L10n::tr("Black"));
    EXPECT_EQ(chips[2].value, "nicht verbunden");

    // 21001 is listed twice but must yield a single chip, at its first position.
    feed(m, QStringLiteral("outSourceList"), {JV("21001,21002,21001,22001")});
    feed(m, QStringLiteral("pgmIndex"), {JV(3)});
    feed(m, QStringLiteral("pvwIndex"), {JV("x")});
    feed(m, QStringLiteral("outSource"), {JV(21002), JV(10010)}, 21002);
    // The chips are a list built at the time of the call, so they are fetched again after the
    // reports. Outputs sit between PREVIEW and REELMARK, here at positions 2 to 4.
    chips = ShowStatus::chips(m, QStringLiteral("ok"));
    EXPECT_EQ(titles(chips), (QStringList{"PROGRAM", "PREVIEW", NameBook::displayName(21001).toUpper(),
                                          NameBook::displayName(21002).toUpper(),
                                          NameBook::displayName(22001).toUpper(), "REELMARK"}));
    EXPECT_EQ(chips[0].value, NameBook::displayName(3));
    EXPECT_EQ(chips[1].value, NameBook::displayName(0));  // not a number: source 0
    EXPECT_EQ(chips[2].value, NameBook::displayName(0));  // 21001 not reported
    EXPECT_EQ(chips[3].value, NameBook::displayName(10010));
    EXPECT_EQ(chips[5].value, "bereit");
    for (const char* state : {"busy", "fail", ""})
        EXPECT_EQ(ShowStatus::chips(m, QString::fromLatin1(state)).last().value, "nicht verbunden") << state;
    EXPECT_EQ(ShowStatus::chips(m, QString()).first().tone, ShowStatus::Tone::program);
}
