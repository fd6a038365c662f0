// The console's value reader and the log list model over a LogBook.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "connection/LogBook.h"
#include "pages/ConsoleModel.h"
#include "support/DebugLogFiles.h"

namespace {

struct ValuesCase {
    const char* typed;
    std::optional<QList<JV>> want;
};

}  // namespace

TEST(ConsoleValues, ReadsTypedValuesAsJson) {
    const QList<ValuesCase> cases = {
        {"", QList<JV>{}},
        {" \t  ", QList<JV>{}},
        {"0, \"Luma\"", QList<JV>{JV(0.0), JV("Luma")}},
        {"  true, 1, null\t", QList<JV>{JV(true), JV(1.0), JV::null()}},
        {"[1], {}", QList<JV>{JV::null(), JV::null()}},
        {"-2.5e1", QList<JV>{JV(-25.0)}},
        {"1 2", std::nullopt},
        {"'a'", std::nullopt},
        {"\"a", std::nullopt},
        {"1,", std::nullopt},
        {"abc", std::nullopt},
        {"1e400", std::nullopt},
        {"1, -1e400", std::nullopt},
    };
    for (const ValuesCase& c : cases) EXPECT_EQ(consoleValues(QString::fromUtf8(c.typed)), c.want) << c.typed;
    // true and 1 stay apart.
    const auto v = consoleValues("true, 1");
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)[0].isBool());
    EXPECT_TRUE((*v)[1].isNum());
}

TEST(ConsoleValues, LineBreaksAreNotTrimmed) {
    // A line break is no blank: it stays inside the brackets, where JSON
    // allows it as white space, and it is not taken for an empty list.
    EXPECT_EQ(consoleValues("\n"), QList<JV>{});
    EXPECT_EQ(consoleValues(" 1\n"), QList<JV>{JV(1.0)});
    EXPECT_EQ(consoleValues("\n,"), std::nullopt);
}

class LogListModelTest : public testsupport::DebugLogFolder {
protected:
    QStringList rows(const LogListModel& model) const {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r) out << model.index(r).data().toString();
        return out;
    }
    LogBook book;
};

TEST_F(LogListModelTest, FollowsTheBookRowByRowWithoutResets) {
    book.add("•", "a");
    LogListModel model(&book);
    EXPECT_EQ(rows(model), QStringList{"a"});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    book.add("→", "b");
    EXPECT_EQ(rows(model), (QStringList{"a", "b"}));
    EXPECT_EQ(model.index(1).data(LogListModel::DirRole).toString(), "→");
    EXPECT_EQ(model.index(1).data(LogListModel::IdRole).toInt(), 2);
    EXPECT_EQ(model.lastId(), 2);
    EXPECT_EQ(inserted.size(), 1);

    // Past the limit the book trims to its newest lines; the model removes them at the front.
    for (int i = 0; i < LogBook::trimAbove - 1; ++i) book.add("←", QString::number(i));
    EXPECT_EQ(model.rowCount(), book.lines().size());
    EXPECT_EQ(model.index(0).data(LogListModel::IdRole).toInt(), book.lines().front().id);
    EXPECT_EQ(model.lastId(), book.lines().back().id);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(LogListModelTest, ClearEmptiesAndIdsContinue) {
    LogListModel model(&book);
    book.add("•", "a");
    book.add("•", "b");
    QSignalSpy changed(&book, &LogBook::linesChanged);
    book.clear();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(book.next(), 2);
    book.clear();  // nothing to empty: no signal
    EXPECT_EQ(changed.size(), 1);
    book.add("•", "c");
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0).data(LogListModel::IdRole).toInt(), 3);
    EXPECT_EQ(rows(model), QStringList{"c"});
}

TEST_F(LogListModelTest, PausedBookAddsOnlyErrorRows) {
    LogListModel model(&book);
    book.setPaused(true);
    book.add("←", "x");
    book.add("!", "bad");
    EXPECT_EQ(rows(model), QStringList{"bad"});
}
