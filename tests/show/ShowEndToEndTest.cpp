// End to end: the application's mixer and scene store against the simulated
// switcher over loopback. Three scenes are built on the scenes page, key 2 is
// pressed on the show page, and the simulator reports the scene's program and
// outputs while tile 2 carries the blinking live mark.

#include <gtest/gtest.h>

#include <QPushButton>

#include "connection/NameBook.h"
#include "show/ClampedText.h"
#include "show/NameField.h"
#include "show/SceneCard.h"
#include "show/SceneGrid.h"
#include "show/SceneMenuButton.h"
#include "show/ScenePaint.h"
#include "show/SceneSources.h"
#include "show/SceneTable.h"
#include "show/SceneTile.h"
#include "show/ScenesPage.h"
#include "show/SegmentedPicker.h"
#include "show/ShowPage.h"
#include "show/ShowViewSupport.h"
#include "show/StatusChip.h"
#include "widgets/Capsule.h"

using showtest::action;
using testsupport::spin;
using testsupport::waitUntil;

namespace {
class ShowEndToEnd : public showtest::ViewTest {};
}  // namespace

TEST_F(ShowEndToEnd, ScenesBuiltOnTheScenesPageFireFromTheShowPageKeys) {
    MixerFace& m = makeMixer();
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 10000));
    ShowStore& store = makeStore();

    // Build three scenes; the second routes SDI Out 1 to input 3.
    {
        ScenesPage scenes(&m, &store);
        scenes.resize(1300, 800);
        activate(&scenes);
        for (int i = 0; i < 3; ++i) QTest::mouseClick(scenes.addButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return scenes.cards().size() == 3; }));
        SceneTable* table = scenes.cardAt(1)->table();
        int sdi1 = -1;
        for (int i = 0; i < table->rows().size(); ++i)
            if (table->rows()[i]->output() == 20001) sdi1 = i;
        ASSERT_GE(sdi1, 0) << "the simulator lists SDI Out 1";
        std::unique_ptr<QMenu> menu(table->buildSourceMenu(sdi1));
        QAction* three = action(menu.get(), SceneSources::label(3));
        ASSERT_TRUE(three);
        three->trigger();
        EXPECT_EQ(store.scenes()[1].outputs.value(QStringLiteral("20001")), 3);
    }
    // The editor has no Program row; a scene file brings one.
    ShowScene second = store.scenes()[1];
    second.program = 4;
    store.update(second);

    store.setTable(false);
    ShowPage show(&m, &store);
    show.resize(1100, 700);
    activate(&show);
    spin(30);  // the layouts settle
    QTest::keyClick(&show, Qt::Key_2);
    EXPECT_EQ(store.activeID(), second.id);

    auto client = connectClient();
    auto valueOf = [&](const char* id, QList<JV> index = {}) -> QList<JV> {
        const auto answer = client->ask(QString::fromLatin1(id), index);
        return answer ? answer->value : QList<JV>{};
    };
    EXPECT_TRUE(waitUntil([&] { return valueOf("pgmIndex") == QList<JV>{4}; }));
    // The outputs' commands may reach the switcher after the program's.
    for (const auto& [output, source] : {std::pair{20001, 3}, {21001, 10011}, {21002, 10010}, {22001, 10010}})
        EXPECT_TRUE(waitUntil([&] { return valueOf("outSource", {output}) == QList<JV>{output, source}; })) << output;

    auto* tile2 = qobject_cast<SceneTile*>(show.grid()->cellAt(1));
    ASSERT_TRUE(tile2);
    EXPECT_TRUE(tile2->isLive());
    EXPECT_TRUE(tile2->liveMark()->isVisible());
    EXPECT_TRUE(tile2->blink()->running());
    EXPECT_EQ(LiveBlink::runningCount(), 1);
    // The status bar follows the switcher.
    EXPECT_TRUE(
        waitUntil([&] { return !show.chips().isEmpty() && show.chips()[0]->value() == NameBook::displayName(4); }));
}
