// The Master page's arrangement in its three settings: reading and repairing
// the layout, drops, own rows, weights, collapsed sections, reset, and the
// macro section leaving and returning in its place.

#include <gtest/gtest.h>

#include "base/Settings.h"
#include "switcher/PanelLayoutModel.h"

namespace {

using namespace PanelLayout;

const QString kDefault = QStringLiteral("pgm,pvw;trans|rec;stream|out|key|ptz|macro|return");

class PanelLayoutModelTest : public ::testing::Test {
protected:
    void SetUp() override { Settings::shared().clear(); }
    void TearDown() override { Settings::shared().clear(); }
    QString layout() const { return Settings::shared().text(PanelLayoutModel::layoutKey); }
    Settings& s = Settings::shared();
    PanelLayoutModel model{Settings::shared()};
};

TEST(PanelLayoutText, ReadingRepairsAnyText) {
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
        s.clear();
        if (!c.start.isEmpty()) s.setText(PanelLayoutModel::layoutKey, c.start);
        model.place(c.dragged, c.target, c.zone);
        EXPECT_EQ(layout(), c.stored) << c.dragged.toStdString() << " on " << c.target.toStdString();
    }
}

TEST_F(PanelLayoutModelTest, OwnRowsAndLastRow) {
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
    model.placeLast("pvw");
    EXPECT_EQ(layout(), "stream|rec|out|key|ptz|macro|return|pgm|trans|pvw");
}

TEST_F(PanelLayoutModelTest, Weights) {
    s.setText(PanelLayoutModel::weightsKey, "pgm:5,trans:0.2,out:x,key:1.5,key:2");
    EXPECT_DOUBLE_EQ(model.weight("pgm"), 3.2);
    EXPECT_DOUBLE_EQ(model.weight("trans"), 1.0);
    EXPECT_DOUBLE_EQ(model.weight("out"), 1.0);
    EXPECT_DOUBLE_EQ(model.weight("key"), 2.0);
    model.setWeight("rec", 1.5);
    EXPECT_EQ(s.text(PanelLayoutModel::weightsKey), "key:2.0,rec:1.5");

    // Texts that are numbers of a sort but no usable weight.
    for (const char* bad : {"nan", "-nan", "inf", "-inf", "1e999", "-1", "0.29", "4.01", "", "1:2", "0x2"}) {
        s.setText(PanelLayoutModel::weightsKey, QStringLiteral("out:") + bad);
        EXPECT_TRUE(model.weights().isEmpty()) << bad;
    }
    s.setText(PanelLayoutModel::weightsKey, "a:0.3,b:4.0,c:4,,d::2");
    EXPECT_EQ(model.weights(), (QMap<QString, double>{{"a", 0.3}, {"b", 4.0}, {"c", 4.0}, {"d", 2.0}}));
}

TEST(PanelLayoutText, WeightTextIsShortestWithFraction) {
    const QList<std::pair<double, QString>> cases{
        {1.0, "1.0"}, {0.5, "0.5"}, {1.5, "1.5"}, {3.2, "3.2"}, {3.0, "3.0"}, {0.1 + 0.2, "0.30000000000000004"}};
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
    QObject::disconnect(c);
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
    EXPECT_EQ(without[0], (Item{"pgm", 0, 1}));  // indices stay those of the layout
    EXPECT_EQ(without[1], (Item{"pvw", 1, 0}));
    EXPECT_EQ(model.flatSections(true), with);
}

}  // namespace
