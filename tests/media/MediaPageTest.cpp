// The media page against a recording link: what its controls send, the still
// titles, the player blocks by count, and macro removal only after confirming.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "base/AppStores.h"
#include "base/L10n.h"
#include "media/MediaPage.h"
#include "media/MediaUploader.h"
#include "support/RecordingMixer.h"

namespace {

using testsupport::RecordingMixer;

class MediaPageTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::set(Lang::de); }
    void TearDown() override {
        page.reset();
        L10n::set(Lang::en);
    }
    MediaPage& make() {
        AppStores stores;
        stores.mixer = rig.mixer.get();
        stores.uploader = &uploader;
        page = std::make_unique<MediaPage>(stores);
        page->resize(800, 1200);
        return *page;
    }
    QPushButton* button(const QString& text) {
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    RecordingMixer rig;
    MediaUploader uploader;
    std::unique_ptr<MediaPage> page;
};

TEST_F(MediaPageTest, PlayerBlocksFollowTheReportedCount) {
    make();
    EXPECT_EQ(page->playerBlocks(), 2);
    const std::pair<int, int> rows[] = {{0, 0}, {3, 3}, {6, 4}};
    for (const auto& [count, blocks] : rows) {
        rig.push("playCount", {JV(count)});
        EXPECT_EQ(page->playerBlocks(), blocks) << count;
    }
}

TEST_F(MediaPageTest, TypedLoadIsTrimmedAndABlankNameSendsNothing) {
    make();
    auto fields = page->findChildren<QLineEdit*>();
    QLineEdit* name = nullptr;
    for (QLineEdit* f : fields)
        if (f->placeholderText() == "Dateiname, z. B. intro.mp4") {
            name = f;
            break;
        }
    ASSERT_NE(name, nullptr);
    name->setText("   ");
    QPushButton* load = button("Laden");
    ASSERT_NE(load, nullptr);
    EXPECT_FALSE(load->isEnabled());
    emit name->returnPressed();
    EXPECT_TRUE(rig.sent().isEmpty());
    name->setText("  intro.mp4 ");
    EXPECT_TRUE(load->isEnabled());
    load->click();
    const QList<Cmd> sent = rig.sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].id, "playOpen");
    EXPECT_EQ(sent[0].value, (QList<JV>{JV(0), JV("intro.mp4")}));
    EXPECT_EQ(name->text(), "  intro.mp4 ");
}

TEST_F(MediaPageTest, RecordingNamesAndRemovalOnlyAfterConfirming) {
    rig.push("macroInfos", {JV(2), JV(""), JV("")});
    make();
    QPushButton* start = button("Aufnahme starten");
    ASSERT_NE(start, nullptr);
    start->click();
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].value, (QList<JV>{JV(0), JV("Makro 1"), JV("")}));
    rig.forget();

    const Mixer::Macro macro = rig.mixer->macros().value(0);
    page->askRemove(macro);
    ASSERT_TRUE(page->deleting());
    page->confirmRemove(false);
    EXPECT_FALSE(page->deleting());
    EXPECT_TRUE(rig.sent().isEmpty());
    page->askRemove(macro);
    page->confirmRemove(true);
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].id, "removeMacro");
    EXPECT_EQ(rig.sent()[0].value, (QList<JV>{JV(2)}));
}

}  // namespace
