// The source-key grid's model without a screen: order, moves, hiding and
// restoring, digit hints, lighting during a mix, preset keys and "Nächstes",
// the thumbnail source, the key-string readers; and the adaptive grid maths.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUuid>

#include "support/TestSupport.h"
#include "switcher/BusKeyModel.h"
#include "widgets/GridMetrics.h"

namespace {

using Cell = BusKeyModel::Cell;

// The letters among its hex digits let the case of a preset key show; an id of digits only, such
// as kKeyA, would look the same either way.
const QUuid kP = QUuid::fromString(QStringLiteral("{3f2a9c1e-8b7d-4e21-a0c3-5d6e7f8091ab}"));
const QUuid kKeyA = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
const QUuid kKeyB = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"));

QString name(int id) { return QStringLiteral("N") + QString::number(id); }

// The fill source is the only value stored, so two presets whose thumbnails are to be told apart
// need different fills, such as 2001 and 1000 further down.
MSPreset keyPreset(const QUuid& id, const QString& title, int fill = 0) {
    MSPreset p;
    p.id = id;
    p.name = title;
    p.values.insert(QStringLiteral("multiSourceFillSource"), {JV(fill)});
    return p;
}

QString pk(const QUuid& id) { return BusKeyModel::presetKey(id); }

// Inputs 1 to 8, 1000 and 3010, one preset P (the state of the Part's cases).
BusKeyModel::Input standard() {
    // Of these eleven keys s1 to s8 are fixed, so only s1000, s3010 and the preset can change
    // places. With nothing stored they stand in just this order, the preset last.
    BusKeyModel::Input in;
    in.inputs = {1, 2, 3, 4, 5, 6, 7, 8, 1000, 3010};
    in.presets = {keyPreset(kP, QStringLiteral("P"))};
    return in;
}

// Takes the input by value, so a test can change its own copy afterwards and build again. A model
// reads the state it was built from; a later change needs a new one. Titles of inputs come from
// name(), for example N3010.
BusKeyModel model(BusKeyModel::Input in) { return BusKeyModel(std::move(in), name); }

QStringList keys(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* k : list) out << QString::fromLatin1(k);
    return out;
}

// Gives the first cell with that key, or nullptr when there is none. The pointer leads into the
// vector handed in and is good only as long as that vector lives unchanged.
const Cell* find(const std::vector<Cell>& cells, const QString& key) {
    for (const Cell& c : cells)
        if (c.key == key) return &c;
    return nullptr;
}

// --- Key strings ------------------------------------------------------------------

TEST(BusKeyModel, KeyStringsAreReadWithCheckedConversion) {
    struct Case {
        const char* key;
        std::optional<int> source;
        bool fixed;
    };
    // Reading a number and being fixed are separate answers: s9, s0 and s-3 give a source, yet
    // only 1 to 8 are fixed. A sign is read for -3 but refused for +1. 2147483647 is the largest
    // 32-bit int; one more gives no source instead of a wrapped number.
    const Case cases[] = {
        {"s1", 1, true},
        {"s8", 8, true},
        {"s9", 9, false},
        {"s0", 0, false},
        {"s3010", 3010, false},
        {"s-3", -3, false},
        {"s", {}, false},
        {"s1a", {}, false},
        {"s 1", {}, false},
        {"s+1", {}, false},
        {"s1.0", {}, false},
        {"S1", {}, false},
        {"s2147483647", 2147483647, false},
        {"s2147483648", {}, false},
        {"s99999999999999999999", {}, false},
        {"p1", {}, false},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(BusKeyModel::inputSource(key), c.source) << c.key;
        EXPECT_EQ(BusKeyModel::isFixed(key), c.fixed) << c.key;
    }
}

// Writing has one form, upper case after a small p, while reading takes either case. Stored orders
// are compared as text, so the one written form matters.
TEST(BusKeyModel, PresetKeysAreUpperCaseUuidTextWithHyphens) {
    EXPECT_EQ(pk(kP), QStringLiteral("p3F2A9C1E-8B7D-4E21-A0C3-5D6E7F8091AB"));
    EXPECT_EQ(BusKeyModel::presetId(pk(kP)), kP);
    EXPECT_EQ(BusKeyModel::presetId(QStringLiteral("p3f2a9c1e-8b7d-4e21-a0c3-5d6e7f8091ab")), kP);
    EXPECT_EQ(BusKeyModel::presetId(QStringLiteral("pnot-a-uuid")), std::nullopt);
    // The id itself is readable here; the leading s alone makes it no preset key.
    EXPECT_EQ(BusKeyModel::presetId(QStringLiteral("s3F2A9C1E-8B7D-4E21-A0C3-5D6E7F8091AB")), std::nullopt);
    EXPECT_EQ(BusKeyModel::presetId(QStringLiteral("p00000000-0000-0000-0000-000000000000")), std::nullopt);
}

// --- Order, moves, hiding -----------------------------------------------------------

TEST(BusKeyModel, OrderPlacesFixedKeysFirstThenTheStoredOrderThenTheRest) {
    struct Case {
        const char* name;
        const char* order;
        const char* hidden;
        QStringList ordered;  // "P" stands for the preset key
    };
    // In the second row s1 is stored after s3010 but stays in front, because a stored place counts
    // only for movable keys. s3010 then leads the rest, and s1000 and the preset, which are not
    // stored, follow in their usual order. Unknown keys, repeats and empty pieces drop out without
    // leaving a gap.
    const Case cases[] = {
        {"nothing stored", "", "", keys({"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s1000", "s3010", "P"})},
        {"s3010,s1 stored", "s3010,s1", "",
         keys({"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s3010", "s1000", "P"})},
        {"stale, doubled and empty pieces", ",s77,,s3010,s3010,pX,", "",
         keys({"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s3010", "s1000", "P"})},
        {"preset first", "P,s1000", "", keys({"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "P", "s1000", "s3010"})},
    };
    for (const Case& c : cases) {
        BusKeyModel::Input in = standard();
        // Only a capital P is replaced, so the piece pX in the stale row stays a key that belongs
        // to nothing.
        in.orderRaw = QString::fromLatin1(c.order).replace(QStringLiteral("P"), pk(kP));
        in.hiddenRaw = QString::fromLatin1(c.hidden);
        QStringList expected = c.ordered;
        // The anchors limit the change to the entry that is P and nothing else.
        expected.replaceInStrings(QRegularExpression(QStringLiteral("^P$")), pk(kP));
        EXPECT_EQ(model(in).ordered(), expected) << c.name;
        // No row hides anything, so both lists must agree; they part only once hiddenRaw names a
        // key of the grid.
        EXPECT_EQ(model(in).shown(), expected) << c.name;
    }
}

TEST(BusKeyModel, MoveWritesTheWholeOrderOrNothing) {
    BusKeyModel::Input in = standard();
    in.orderRaw = QStringLiteral("s3010,s1");
    // One model serves every row below: move() answers with a text and leaves the model as it was,
    // so the rows do not build on each other.
    const BusKeyModel m = model(in);
    const QString full = QStringLiteral("s1,s2,s3,s4,s5,s6,s7,s8,s1000,s3010,") + pk(kP);
    struct Case {
        const char* name;
        QString dragged, target;
        // The full order to store, or nullopt when there is nothing to write. The caller must tell
        // this from an empty text, which would stand for no stored order.
        std::optional<QString> written;
    };
    // The start is s1 to s8, s3010, s1000, preset. Dropping s1000 on s3010 puts it in front, which
    // gives `full`; dropping the preset there gives preset, s3010, s1000. The lower-case id would
    // still be read by presetId(), but it is not the exact text of a key in the grid, so it moves
    // nothing.
    const Case cases[] = {
        {"s1000 onto s3010", "s1000", "s3010", full},
        {"preset onto s3010", pk(kP), "s3010", QStringLiteral("s1,s2,s3,s4,s5,s6,s7,s8,") + pk(kP) + ",s3010,s1000"},
        {"onto a key that is gone: at the end", "s3010", "s55",
         QStringLiteral("s1,s2,s3,s4,s5,s6,s7,s8,s1000,") + pk(kP) + ",s3010"},
        {"fixed target", "s3010", "s2", std::nullopt},
        {"fixed dragged", "s2", "s3010", std::nullopt},
        {"onto itself", "s1000", "s1000", std::nullopt},
        {"not a key of the grid", "s55", "s3010", std::nullopt},
        {"two keys", "s3010,s1", "s1000", std::nullopt},
        {"lower-case preset id", pk(kP).toLower().replace(0, 1, u'p'), "s3010", std::nullopt},
        {"empty", "", "s3010", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(m.move(c.dragged, c.target), c.written) << c.name;

    // After the first move both rows read s1000 before s3010.
    in.orderRaw = full;
    // Feeding the written text back in shows that it reads as the order it was meant to be.
    const QStringList shown = model(in).shown();
    EXPECT_LT(shown.indexOf("s1000"), shown.indexOf("s3010"));
}

TEST(BusKeyModel, HidingKeepsASortedSetAndHiddenKeysKeepTheirPlace) {
    BusKeyModel::Input in = standard();
    EXPECT_EQ(model(in).hide("s3010"), "s3010");
    // hide() only returns the new set as text, so it has to be stored in the input before the next
    // model can add to it.
    in.hiddenRaw = model(in).hide("s3010");
    in.hiddenRaw = model(in).hide("s1000");
    EXPECT_EQ(in.hiddenRaw, "s1000,s3010");
    BusKeyModel::Input other = standard();
    other.hiddenRaw = model(other).hide("s1000");
    other.hiddenRaw = model(other).hide("s3010");
    EXPECT_EQ(other.hiddenRaw, in.hiddenRaw);           // whatever the order of hiding
    EXPECT_EQ(model(in).hide("s1000"), "s1000,s3010");  // each once

    // Hidden keys stay in `ordered`, so moving others keeps their place.
    const BusKeyModel m = model(in);
    EXPECT_FALSE(m.shown().contains("s1000"));
    EXPECT_TRUE(m.ordered().contains("s1000"));
    // The target s3010 is hidden here and still marks the place: the preset lands in front of it,
    // and s1000, hidden as well, keeps its place in the written order.
    EXPECT_EQ(m.move(pk(kP), "s3010"),
              QStringLiteral("s1,s2,s3,s4,s5,s6,s7,s8,s1000,") + pk(kP) + QStringLiteral(",s3010"));

    EXPECT_EQ(m.showOne("s3010"), "s1000");
    // Showing a key that was not hidden gives back the same set.
    EXPECT_EQ(m.showOne("s77"), "s1000,s3010");
    EXPECT_EQ(BusKeyModel::showAll(), QString());
}

TEST(BusKeyModel, RestoreEntriesFollowTheDisplayOrderAndSkipStaleKeys) {
    BusKeyModel::Input in = standard();
    EXPECT_TRUE(model(in).restoreEntries().isEmpty());
    // A fixed key cannot be moved, but it can be hidden and so needs an entry to bring it back.
    in.hiddenRaw = QStringLiteral("s5");
    EXPECT_EQ(model(in).restoreEntries(), (QList<BusKeyModel::RestoreEntry>{{"s5", "N5"}}));
    in.orderRaw = QStringLiteral("s3010");
    // The hidden text is out of order on purpose of the check: the entries follow ordered(), where
    // s3010 is stored first among the movable keys and so comes before s1000. s77 has no key and
    // gets no entry.
    in.hiddenRaw = QStringLiteral("s77,") + pk(kP) + QStringLiteral(",s1000,s3010,s2");
    EXPECT_EQ(model(in).restoreEntries(),
              (QList<BusKeyModel::RestoreEntry>{
                  {"s2", "N2"}, {"s3010", "N3010"}, {"s1000", "N1000"}, {pk(kP), "MultiSource – P"}}));
}

TEST(BusKeyModel, TitlesOfKeys) {
    const BusKeyModel m = model(standard());
    EXPECT_EQ(m.title("s3010"), "N3010");
    // title() puts the MultiSource prefix before a preset's name, while the cell in the grid
    // carries the bare name.
    EXPECT_EQ(m.title(pk(kP)), "MultiSource – P");
    EXPECT_EQ(m.title(pk(kKeyA)), "?");
    EXPECT_EQ(m.title("x1"), "?");
    EXPECT_EQ(m.preset(pk(kP))->name, "P");
    // A well-formed key whose preset is gone gives nullptr, just as an input key does, so callers
    // must check before reading the name.
    EXPECT_EQ(m.preset(pk(kKeyA)), nullptr);
    EXPECT_EQ(m.preset("s1"), nullptr);
}

// --- Hints --------------------------------------------------------------------

TEST(BusKeyModel, DigitHintsCountTheShownKeysOfThePreviewRow) {
    BusKeyModel::Input in;
    in.inputs = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    in.presets = {keyPreset(kKeyA, "A")};
    // Counted from 0, that is; the preset is the tenth key and s10 the eleventh.
    in.orderRaw = QStringLiteral("s9,") + pk(kKeyA);  // the preset takes place 9
    in.hints = true;
    auto hints = [](const BusKeyModel& m) {
        QStringList out;
        // A dash stands for a cell without a hint, which keeps it apart from the digit 0.
        for (const Cell& c : m.cells()) out << c.key + "=" + c.hint.value_or("-");
        return out;
    };
    // Places one to nine show their own number and the tenth shows 0. A preset uses up its place
    // without showing a digit: here it sits on the tenth, so no key shows 0. With s5 hidden it
    // moves to the ninth, 9 goes unused and s10 gets the 0.
    EXPECT_EQ(hints(model(in)), (QStringList{"s1=1", "s2=2", "s3=3", "s4=4", "s5=5", "s6=6", "s7=7", "s8=8", "s9=9",
                                             pk(kKeyA) + "=-", "s10=-", "s11=-", "s12=-"}));
    // Hiding s5 renumbers: the key after s4 now shows 5.
    in.hiddenRaw = model(in).hide("s5");
    EXPECT_EQ(hints(model(in)), (QStringList{"s1=1", "s2=2", "s3=3", "s4=4", "s6=5", "s7=6", "s8=7", "s9=8",
                                             pk(kKeyA) + "=-", "s10=0", "s11=-", "s12=-"}));
    // The program row shows no digits.
    in.hints = false;
    for (const Cell& c : model(in).cells()) EXPECT_EQ(c.hint, std::nullopt) << c.key.toStdString();
}

// --- Lighting -----------------------------------------------------------------

TEST(BusKeyModel, LightingOfBothRowsDuringAMix) {
    struct Case {
        const char* name;
        std::optional<int> active, incoming;
        double fade;
        QList<std::pair<int, BusKeyModel::Lighting>> lit;  // every other input unlit
    };
    // The row's own source is lit at 1 - fade and the incoming one at fade, so 0.3 gives 0.7 and
    // 0.3. At fade 0 the incoming source is not lit at all. A source on both buses stays at 1
    // throughout and does not dip during the mix.
    const Case cases[] = {
        {"program row, no mix", 2, 4, 0, {{2, {true, 1}}}},
        {"preview row, no mix", 4, 2, 0, {{4, {true, 1}}}},
        {"program row at 0.3", 2, 4, 0.3, {{2, {true, 0.7}}, {4, {true, 0.3}}}},
        {"preview row at 0.3", 4, 2, 0.3, {{4, {true, 0.7}}, {2, {true, 0.3}}}},
        {"same input on both", 3, 3, 0, {{3, {true, 1}}}},
        {"same input during a mix", 3, 3, 0.6, {{3, {true, 1}}}},
        {"nothing on the bus", std::nullopt, 4, 0, {}},
        {"nothing on the bus, mixing", std::nullopt, 4, 0.25, {{4, {true, 0.25}}}},
    };
    for (const Case& c : cases) {
        BusKeyModel::Input in = standard();
        in.active = c.active;
        in.incoming = c.incoming;
        in.fade = c.fade;
        const BusKeyModel m = model(in);
        for (int n : in.inputs) {
            // Stays at its default, unlit, for an input the row does not list, so stray light on
            // other keys fails as well.
            BusKeyModel::Lighting expected;
            for (const auto& [src, l] : c.lit)
                if (src == n) expected = l;
            const BusKeyModel::Lighting got = m.lighting(n);
            EXPECT_EQ(got.on, expected.on) << c.name << " s" << n;
            // 1 - 0.3 need not equal 0.7 exactly in floating point.
            EXPECT_NEAR(got.level, expected.level, 1e-12) << c.name << " s" << n;
            const Cell* cell = find(m.cells(), BusKeyModel::inputKey(n));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->on, expected.on) << c.name << " s" << n;
            EXPECT_EQ(cell->meter, n);
            EXPECT_EQ(cell->source, n);
        }
    }
}

// --- Preset keys --------------------------------------------------------------

struct PresetCase {
    const char* name;
    bool programRow;
    // Sources on the two buses. The ids below name the presets that go with them; an id alone
    // lights nothing while its bus carries another source.
    std::optional<int> pgm, pvw;
    std::optional<QUuid> programID, previewID;
    bool aLit, bLit;
    std::optional<QString> aHint, bHint;
};

TEST(BusKeyModel, PresetLightingAndNext) {
    const QString next = QStringLiteral("Nächstes");
    // A key lights when the row's own bus carries 5001 and the id for that bus is its own. The
    // word appears in the preview row only, on the preset of previewID, while program carries 5001
    // with a different preset. In the second row B therefore waits unlit with preview on 2; with
    // program on 2 there is no word.
    const PresetCase cases[] = {
        {"program row: A on program", true, 5001, 2, kKeyA, kKeyB, true, false, {}, {}},
        {"preview row: B waits", false, 5001, 2, kKeyA, kKeyB, false, false, {}, next},
        {"preview row: preview on 5001 lights B", false, 5001, 5001, kKeyA, kKeyB, false, true, {}, next},
        {"preview row: A on both, no Nächstes", false, 5001, 5001, kKeyA, kKeyA, true, false, {}, {}},
        {"preview row: program not MultiSource", false, 2, 5001, kKeyA, kKeyB, false, true, {}, {}},
        {"program row: B preview never hinted", true, 5001, 5001, kKeyA, kKeyB, true, false, {}, {}},
        {"no preset on the row", true, 5001, 2, std::nullopt, kKeyB, false, false, {}, {}},
    };
    for (const PresetCase& c : cases) {
        BusKeyModel::Input in;
        in.inputs = {1, 2};
        in.presets = {keyPreset(kKeyA, "A"), keyPreset(kKeyB, "B")};
        in.programRow = c.programRow;
        in.hints = !c.programRow;
        // The same two buses swap roles with the row: its own bus is active, the other one
        // incoming.
        in.active = c.programRow ? c.pgm : c.pvw;
        in.incoming = c.programRow ? c.pvw : c.pgm;
        // Needed besides active, because the preview row has to know what is on program to decide
        // about the word.
        in.program = c.pgm;
        in.programID = c.programID;
        in.previewID = c.previewID;
        // Kept in a variable because a and b point into it.
        const std::vector<Cell> cells = model(in).cells();
        const Cell* a = find(cells, pk(kKeyA));
        const Cell* b = find(cells, pk(kKeyB));
        ASSERT_TRUE(a && b) << c.name;
        EXPECT_EQ(a->on, c.aLit) << c.name;
        EXPECT_EQ(b->on, c.bLit) << c.name;
        EXPECT_EQ(a->hint, c.aHint) << c.name;
        EXPECT_EQ(b->hint, c.bHint) << c.name;
        // The level is 1 in the unlit rows too, so only `on` tells whether the key is lit.
        EXPECT_DOUBLE_EQ(a->level, 1) << c.name;
        EXPECT_EQ(a->source, 5001);
        EXPECT_EQ(a->meter, std::nullopt);
        EXPECT_EQ(a->title, "A");
        EXPECT_EQ(a->kind, Cell::Kind::preset);
        EXPECT_TRUE(a->movable);
    }
}

TEST(BusKeyModel, TheSelectedPresetShowsTheEditBuffer) {
    BusKeyModel::Input in;
    in.inputs = {1};
    in.presets = {keyPreset(kKeyA, "A", 2001), keyPreset(kKeyB, "B", 1000)};
    // The draft belongs to this preset alone; A must go on showing its stored values.
    in.selectedID = kKeyB;
    MSPreset::Values draft;
    draft.insert(QStringLiteral("multiSourceFillSource"), {JV(2002)});
    in.draft = draft;
    std::vector<Cell> cells = model(in).cells();
    EXPECT_EQ(find(cells, pk(kKeyB))->thumb, draft);
    EXPECT_EQ(find(cells, pk(kKeyA))->thumb, in.presets[0].values);
    // An input key has no layout to draw, so there is no thumbnail at all, not an empty one.
    EXPECT_EQ(find(cells, "s1")->thumb, std::nullopt);
    in.draft.reset();  // no buffer: the stored layout
    cells = model(in).cells();
    EXPECT_EQ(find(cells, pk(kKeyB))->thumb, in.presets[1].values);
}

// --- Adaptive grid ------------------------------------------------------------------

TEST(AdaptiveGrid, ColumnsBetweenMinimumAndMaximumWidth) {
    // Narrowest and widest column, then the gap between columns and the gap between rows.
    const GridSpec spec{84, 130, 6, 8};
    struct Case {
        double width;
        int columns;
        double columnWidth;
        double left;
    };
    // Two columns need 2 * 84 + 6 = 174. At 173 one column remains, stops at 130, and the spare 43
    // is split to leave 21.5 on the left. At 620 six columns fit and share 620 - 5 * 6 = 590, so
    // each is 98.33 wide. Below 84 the single column shrinks with the width.
    const Case cases[] = {
        {0, 1, 0, 0},    {50, 1, 50, 0},      {84, 1, 84, 0},  {173, 1, 130, 21.5},
        {174, 2, 84, 0}, {264, 3, 84, 0},     {300, 3, 96, 0}, {620, 6, 98.33333333333333, 0},
        {876, 9, 92, 0}, {1368, 15, 85.6, 0},
    };
    for (const Case& c : cases) {
        const GridMetrics m = AdaptiveGrid::metrics(c.width, spec);
        EXPECT_EQ(m.columns, c.columns) << c.width;
        EXPECT_NEAR(m.columnWidth, c.columnWidth, 1e-9) << c.width;
        EXPECT_NEAR(m.left, c.left, 1e-9) << c.width;
        EXPECT_LE(m.columnWidth, spec.maxColumn);
    }
    EXPECT_EQ(AdaptiveGrid::rowCount(0, 4), 0);
    // The third argument is a least number of rows, not an addition: eight cells in four columns
    // stay at two rows with it.
    EXPECT_EQ(AdaptiveGrid::rowCount(0, 4, 1), 1);
    EXPECT_EQ(AdaptiveGrid::rowCount(9, 4), 3);
    EXPECT_EQ(AdaptiveGrid::rowCount(8, 4, 1), 2);
    // Three rows of 46 and two gaps of 8 make 154; without rows no gap is counted.
    EXPECT_DOUBLE_EQ(AdaptiveGrid::height({46, 46, 46}, spec), 154);
    EXPECT_DOUBLE_EQ(AdaptiveGrid::height({}, spec), 0);
}

}  // namespace
