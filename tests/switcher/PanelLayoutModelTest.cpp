// The Master page's arrangement in its three settings: reading and repairing
// the layout, drops, own rows, weights, collapsed sections, reset, and the
// macro section leaving and returning in its place.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <limits>

#include "base/Settings.h"
#include "support/DebugLogFiles.h"
#include "switcher/PanelLayoutModel.h"

namespace {

using namespace PanelLayout;

// Checks the arrangement model through its texts: a test stores a string in the shared settings or
// calls an edit, then compares what the model answers or what the settings hold afterwards. In a
// layout text `|` separates rows, `;` the columns of a row and `,` the sections stacked in a
// column. The settings are one object for the whole process, so the fixtures empty them before and
// after a test to keep a leftover arrangement out of the next one. The PanelLayoutText tests need
// no settings and call the parsing and formatting functions directly.
const QString kDefault = QStringLiteral("pgm,pvw;trans|rec;stream|out|key|ptz|macro|return");

class PanelLayoutModelTest : public ::testing::Test {
protected:
    // Runs after the members are built, so `model` already exists when the settings are emptied.
    // The tests store their texts later still, which means the model must look at the settings
    // when asked and not rely on what it saw at construction.
    void SetUp() override { Settings::shared().clear(); }
    void TearDown() override { Settings::shared().clear(); }
    // The raw stored text, without the repair that `rows()` applies; it is empty when no edit has
    // written anything.
    QString layout() const { return Settings::shared().text(PanelLayoutModel::layoutKey); }
    Settings& s = Settings::shared();
    PanelLayoutModel model{Settings::shared()};
};

// Texts far beyond any real layout: read once per change, only the whole
// entries within the bound, the stored text left alone.
class PanelLayoutAbsurdText : public testsupport::DebugLogFolder {
protected:
    void SetUp() override {
        DebugLogFolder::SetUp();
        Settings::shared().clear();
    }
    void TearDown() override {
        Settings::shared().clear();
        DebugLogFolder::TearDown();
    }
    // `head`, then `filler` repeated, then `straddler` beginning 5 characters
    // before the bound (what a cut at the bound would keep of it is an entry
    // of its own), then `tail`, and all that again until the text is far
    // beyond the bound.
    static QString text(const QString& head, const QString& filler, const QString& straddler, const QString& tail,
                        QChar sep) {
        // The straddler starts at this index, so a plain cut at the bound would keep its first
        // five characters: `macro` of `macrox`, `out:3` of `out:3.5`, `trans` of `transition`. All
        // three would pass for real entries.
        const qsizetype at = PanelLayoutModel::maxText - 5;
        QString t = head + sep;
        while (t.size() + filler.size() + 1 < at) t += filler + sep;
        // The filler rarely ends exactly where it should, so a run of `x` fills the gap up to `at
        // - 1` and the separator brings the length to `at`. The loop above stops with the text
        // shorter than `at`, which keeps the count from going negative.
        t += QString(at - 1 - t.size(), QChar(u'x')) + sep;
        t += straddler + sep + tail;
        // Two doublings give four copies, enough for the length check of more than three bounds.
        for (int i = 0; i < 2; ++i) t += sep + t;
        return t;
    }
    // Gives the `[ui]` lines logged so far in the test, so the counts taken from it add up over
    // time.
    QStringList uiLines() {
        QStringList out;
        for (const QString& l : written())
            if (l.startsWith("[ui]")) out << l;
        return out;
    }
    Settings& s = Settings::shared();
};

TEST_F(PanelLayoutAbsurdText, TakesTheWholeEntriesThatFitOncePerChange) {
    // The repeated `pgm,pvw` counts once and the unknown `zz` drops out. Sections not named within
    // the bound follow as rows of their own in the default order. A `macro` cut out of the
    // straddler, or the `rec` beyond the bound, would show as a row ahead of `trans`.
    const QString layout = text("return;ptz", "pgm,pvw,zz", "macrox", "rec", u'|');
    const QString weights = text("key:2.0", "zz:1.0", "out:3.5", "rec:1.5", u',');
    const QString collapsed = text("stream", "zz", "transition", "out", u',');
    ASSERT_GT(layout.size(), 3 * PanelLayoutModel::maxText);
    s.setText(PanelLayoutModel::layoutKey, layout);
    s.setText(PanelLayoutModel::weightsKey, weights);
    s.setText(PanelLayoutModel::collapsedKey, collapsed);

    PanelLayoutModel model(s);
    // Many reads of an unchanged text must cost one parse per setting; the log lines counted below
    // would give away a second one.
    for (int i = 0; i < 50; ++i) {  // as often as a page refresh reads them
        ASSERT_EQ(formatRows(model.rows()), "return;ptz|pgm,pvw|trans|rec|stream|out|key|macro");  // no "macro" row
        ASSERT_DOUBLE_EQ(model.weight("key"), 2.0);
        ASSERT_DOUBLE_EQ(model.weight("out"), 1.0);  // not "out:3"
        ASSERT_DOUBLE_EQ(model.weight("rec"), 1.0);
        ASSERT_TRUE(model.collapsed("stream"));
        ASSERT_FALSE(model.collapsed("trans"));  // not the "trans" of "transition"
        ASSERT_FALSE(model.collapsed("out"));
        ASSERT_EQ(model.flatSections(true).size(), 10);
    }
    EXPECT_EQ(s.text(PanelLayoutModel::layoutKey), layout);
    EXPECT_EQ(s.text(PanelLayoutModel::weightsKey), weights);
    EXPECT_EQ(s.text(PanelLayoutModel::collapsedKey), collapsed);
    const QStringList lines = uiLines();
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    for (const char* key : {"panelLayout", "panelWeights", "panelCollapsed"})
        EXPECT_EQ(lines.filter(QStringLiteral("\"%1\"").arg(key)).size(), 1) << key;

    // A change is read anew (once); an edit writes what was taken.
    s.setText(PanelLayoutModel::collapsedKey, collapsed + ",x");
    EXPECT_TRUE(model.collapsed("stream"));
    EXPECT_TRUE(model.collapsed("stream"));
    // Three lines from the first reading and one for the changed text. The second query above adds
    // none.
    EXPECT_EQ(uiLines().size(), 4);
    model.setCollapsed("key", true);
    // What was taken fits the bound, and adding `,key` costs four more characters.
    EXPECT_LE(s.text(PanelLayoutModel::collapsedKey).size(), PanelLayoutModel::maxText + 4);
    EXPECT_TRUE(model.collapsed("key"));
    EXPECT_TRUE(model.collapsed("stream"));
}

// The part past the bound goes with the first edit: the whole stored text
// is kept first, once per setting.
TEST_F(PanelLayoutAbsurdText, TheWholeTextIsKeptBeforeTheFirstEditReplacesIt) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    auto copies = [&](const QString& key) {
        return QDir(dir).entryList({key + QStringLiteral("-cut-*.txt")}, QDir::Files);
    };
    // Copies left by an earlier run would spoil the exact count below, so they are deleted first.
    for (const QString& key : {PanelLayoutModel::layoutKey, PanelLayoutModel::collapsedKey})
        for (const QString& f : copies(key)) QFile::remove(dir + u'/' + f);
    const QString layout = text("return;ptz", "pgm,pvw,zz", "macrox", "rec", u'|');
    const QString collapsed = text("stream", "zz", "transition", "out", u',');
    s.setText(PanelLayoutModel::layoutKey, layout);
    s.setText(PanelLayoutModel::collapsedKey, collapsed);
    PanelLayoutModel model(s);
    model.collapsed("stream");
    // Two layout edits in a row, yet one copy is expected: by the second edit the stored text is
    // already the shortened one.
    model.placeLast("pgm");
    model.placeLast("pvw");
    model.setCollapsed("key", true);
    for (const auto& [key, whole] :
         {std::pair{PanelLayoutModel::layoutKey, layout}, std::pair{PanelLayoutModel::collapsedKey, collapsed}}) {
        SCOPED_TRACE(key.toStdString());
        const QStringList kept = copies(key);
        ASSERT_EQ(kept.size(), 1);
        QFile f(dir + u'/' + kept.first());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), whole);
    }
    EXPECT_EQ(copies(PanelLayoutModel::weightsKey), QStringList());  // never cut
}

TEST(PanelLayoutText, WeightsWriteNoNumberTheReaderCannotTake) {
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity and NaN are left out when writing, and negative zero loses its sign. 1e308 is
    // finite and is written, although it lies far above the weights the reader takes. The map is
    // ordered by key, hence `out`, `ptz`, `rec`.
    const QMap<QString, double> weights{{"pgm", inf}, {"pvw", -inf}, {"key", std::numeric_limits<double>::quiet_NaN()},
                                        {"out", 2.0}, {"rec", -0.0}, {"ptz", 1e308}};
    const QString text = formatWeights(weights);
    EXPECT_EQ(text, "out:2.0,ptz:1e+308,rec:0.0");
    // What is written reads back as written, within the reader's bounds.
    const auto back = parseWeights(text);
    EXPECT_EQ(back.value("out"), 2.0);
    EXPECT_FALSE(back.contains("pgm"));
}

TEST(PanelLayoutText, ReadingRepairsAnyText) {
    // In `pgm;pgm,pvw||trans;` the second `pgm` is dropped, which leaves `pvw` alone in the second
    // column, and the empty row and column vanish. The empty text gives the default arrangement,
    // but `x|y`, which names no known section, gives ten single rows instead.
    const QList<std::pair<QString, QString>> cases{
        {"", kDefault},
        {kDefault, kDefault},
        {"x|y", "pgm|pvw|trans|rec|stream|out|key|ptz|macro|return"},
        {"pgm;pgm,pvw||trans;", "pgm;pvw|trans|rec|stream|out|key|ptz|macro|return"},
        {" pgm|,,;;|", "pgm|pvw|trans|rec|stream|out|key|ptz|macro|return"},
        {"return;ptz", "return;ptz|pgm|pvw|trans|rec|stream|out|key|macro"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(formatRows(parseRows(in)), out) << in.toStdString();
    EXPECT_EQ(parseRows(QString()), defaultRows());
}

TEST_F(PanelLayoutModelTest, Drops) {
    struct Case {
        QString start;
        QString dragged, target;
        DropZone zone;
        QString stored;  // empty: nothing written
    };
    // Left and Right give the dragged section a column beside the target's column, while Above and
    // Below put it into that column next to the target. `stream` below `pgm` thus becomes
    // `pgm,stream,pvw`, and `rec` stays behind alone in its row. The first case drops `trans`
    // where it already stands and the layout is still written, unlike the last two, which store
    // nothing.
    const QList<Case> cases{
        {"", "trans", "pgm", DropZone::Right, kDefault},
        {"", "trans", "pgm", DropZone::Left, "trans;pgm,pvw|rec;stream|out|key|ptz|macro|return"},
        {"", "stream", "pgm", DropZone::Below, "pgm,stream,pvw;trans|rec|out|key|ptz|macro|return"},
        {"", "stream", "pvw", DropZone::Above, "pgm,stream,pvw;trans|rec|out|key|ptz|macro|return"},
        {"", "out", "rec", DropZone::Right, "pgm,pvw;trans|rec;out;stream|key|ptz|macro|return"},
        {"", "trans", "trans", DropZone::Left, ""},  // onto itself
        {"", "trans", "nope", DropZone::Left, ""},   // unknown target
    };
    for (const Case& c : cases) {
        // One model serves all the cases, so after the clearing it must start from the default
        // again.
        s.clear();
        if (!c.start.isEmpty()) s.setText(PanelLayoutModel::layoutKey, c.start);
        model.place(c.dragged, c.target, c.zone);
        EXPECT_EQ(layout(), c.stored) << c.dragged.toStdString() << " on " << c.target.toStdString();
    }
}

TEST_F(PanelLayoutModelTest, OwnRowsAndLastRow) {
    // `true` puts the new row below the one the section leaves, `false` above it, as `stream`
    // shows further down.
    model.isolate("pvw", true);
    EXPECT_EQ(layout(), "pgm;trans|pvw|rec;stream|out|key|ptz|macro|return");
    s.clear();
    model.isolate("out", true);
    EXPECT_FALSE(s.contains(PanelLayoutModel::layoutKey));  // already alone: nothing written
    model.isolate("stream", false);
    EXPECT_EQ(layout(), "pgm,pvw;trans|stream|rec|out|key|ptz|macro|return");
    model.placeLast("pgm");
    EXPECT_EQ(layout(), "pvw;trans|stream|rec|out|key|ptz|macro|return|pgm");
    // The only section of a column and the last of a row leave no empty ones.
    model.placeLast("trans");
    // `pvw` is by now the sole section of the first row, so moving it must remove the column and
    // the row with it.
    model.placeLast("pvw");
    EXPECT_EQ(layout(), "stream|rec|out|key|ptz|macro|return|pgm|trans|pvw");
}

TEST_F(PanelLayoutModelTest, Weights) {
    s.setText(PanelLayoutModel::weightsKey, "pgm:5,trans:0.2,out:x,key:1.5,key:2");
    // A weight out of range is dropped, not clamped: 5 would otherwise give 4.0. What answers here
    // is the default, 3.2 for `pgm` and 1.0 for `trans` and `out`. Of the two `key` entries the
    // later one wins.
    EXPECT_DOUBLE_EQ(model.weight("pgm"), 3.2);
    EXPECT_DOUBLE_EQ(model.weight("trans"), 1.0);
    EXPECT_DOUBLE_EQ(model.weight("out"), 1.0);
    EXPECT_DOUBLE_EQ(model.weight("key"), 2.0);
    model.setWeight("rec", 1.5);
    // The edit writes back the accepted entries plus the new one. The rejected ones disappear and
    // defaults are not stored.
    EXPECT_EQ(s.text(PanelLayoutModel::weightsKey), "key:2.0,rec:1.5");

    // Texts that are numbers of a sort but no usable weight.
    for (const char* bad : {"nan", "-nan", "inf", "-inf", "1e999", "-1", "0.29", "4.01", "", "1:2", "0x2"}) {
        // 0.29 and 4.01 sit just outside the accepted range, 1e999 overflows a double, and
        // `out:1:2` has a part too many.
        s.setText(PanelLayoutModel::weightsKey, QStringLiteral("out:") + bad);
        EXPECT_TRUE(model.weights().isEmpty()) << bad;
    }
    s.setText(PanelLayoutModel::weightsKey, "a:0.3,b:4.0,c:4,,d::2");
    // Both ends of the range, 0.3 and 4.0, are accepted. An empty entry is skipped, and so is the
    // empty part in `d::2`. Names are not checked against the known sections.
    EXPECT_EQ(model.weights(), (QMap<QString, double>{{"a", 0.3}, {"b", 4.0}, {"c", 4.0}, {"d", 2.0}}));
}

TEST(PanelLayoutText, WeightTextIsShortestWithFraction) {
    // The text has the fewest digits that still read back as the same double, with `.0` added to
    // whole numbers. The sum of 0.1 and 0.2 is not the double nearest to 0.3, so it needs all
    // seventeen digits.
    const QList<std::pair<double, QString>> cases{{1.0, "1.0"}, {0.5, "0.5"}, {1.5, "1.5"},
                                                  {3.2, "3.2"}, {3.0, "3.0"}, {0.1 + 0.2, "0.30000000000000004"}};
    for (const auto& [w, text] : cases) {
        EXPECT_EQ(weightText(w), text);
        EXPECT_EQ(text.toDouble(), w);
    }
}

TEST_F(PanelLayoutModelTest, CollapsedSetAndReset) {
    s.setText(PanelLayoutModel::collapsedKey, "b,a");
    EXPECT_TRUE(model.collapsed("a"));
    model.setCollapsed("a", false);
    EXPECT_EQ(s.text(PanelLayoutModel::collapsedKey), "b");
    model.setCollapsed("trans", true);
    EXPECT_EQ(s.text(PanelLayoutModel::collapsedKey), "b,trans");

    model.setWeight("pgm", 2.0);
    model.placeLast("pgm");
    QStringList written;
    auto c = QObject::connect(&s, &Settings::changed, [&](const QString& k) { written << k; });
    model.resetLayout();
    // The settings outlive this test, and a later change signal would append to a list that no
    // longer exists.
    QObject::disconnect(c);
    // A reset touches the three settings once each, in this order.
    EXPECT_EQ(written, (QStringList{"panelLayout", "panelWeights", "panelCollapsed"}));
    EXPECT_EQ(model.rows(), defaultRows());
    EXPECT_TRUE(model.weights().isEmpty());
    EXPECT_FALSE(model.collapsed("trans"));
}

TEST_F(PanelLayoutModelTest, MacroLeavesAndReturnsInItsPlace) {
    s.setText(PanelLayoutModel::layoutKey, "macro;pgm|pvw");
    const QList<Item> with = model.flatSections(true);
    ASSERT_EQ(with.size(), 10);
    EXPECT_EQ(with[0], (Item{"macro", 0, 0}));
    EXPECT_EQ(with[1], (Item{"pgm", 0, 1}));
    const QList<Item> without = model.flatSections(false);
    ASSERT_EQ(without.size(), 9);
    // An item holds the section, its row and its column. `pgm` keeps column 1 although nothing is
    // left in column 0.
    EXPECT_EQ(without[0], (Item{"pgm", 0, 1}));  // indices stay those of the layout
    EXPECT_EQ(without[1], (Item{"pvw", 1, 0}));
    // Leaving the macro section out is a matter of the query; the stored layout keeps its place.
    EXPECT_EQ(model.flatSections(true), with);
}

}  // namespace
