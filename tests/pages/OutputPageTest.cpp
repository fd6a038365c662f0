// The record and stream page: the stream cards and their indices, the ISO
// track switches (reading, writing, the narrow layout), and a stream key
// committed in a stream card against the simulator: the switcher receives it,
// while the protocol log, the debug log and the field hold only the mask.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "connection/LogBook.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "media/YouTubeCard.h"
#include "pages/OutputPage.h"
#include "support/DebugLogFiles.h"
#include "support/MixerFixture.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "support/Verbs.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/AppStores.h"
#include "widgets/ParamViews.h"

using testsupport::RecordingLink;
using testsupport::waitUntil;

namespace {

// link and mixer are plain pointers into rec and are initialised from it, so rec has to stay
// declared before them. It keeps ownership of the mixer.
class OutputPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        stores.mixer = mixer;
    }
    void TearDown() override {
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    testsupport::RecordingMixer rec;
    RecordingLink* link = rec.link;
    MixerFace* mixer = rec.mixer.get();
    AppStores stores;
};

TEST_F(OutputPageTest, ThreeStreamCardsWriteTheirIndexAndTheRecorderHasNoIsoUntilListed) {
    OutputPage page(stores);
    ASSERT_TRUE(page.youTube());
    ASSERT_EQ(page.streamCards().size(), 3);
    // Cards are titled from 1 while their rows carry the zero-based index: Stream 1 writes at
    // index 0. A slip between the two would send a key or an address to the wrong stream.
    for (int n = 0; n < 3; ++n) {
        Card* card = page.streamCards()[n];
        EXPECT_EQ(card->title(), L10n::trFormat("Stream {0}", n + 1));
        const QList<ParamRow*> rows = card->findChildren<ParamRow*>();
        ASSERT_EQ(rows.size(), Catalog::stream().size());
        for (ParamRow* r : rows) EXPECT_EQ(r->index(), std::optional<int>(n));
        // The key row is the secure field.
        auto* key = qobject_cast<TextEditorRow*>(rows.last()->editor());
        // The cast gives null if the last row has another kind of editor. The check thus also
        // fails when the key stops being the last stream parameter in the catalog.
        ASSERT_TRUE(key);
        EXPECT_TRUE(key->secure());
    }
    QStringList recorder;
    for (ParamRow* r : page.recordCard()->findChildren<ParamRow*>()) recorder << r->param().id;
    EXPECT_EQ(recorder, (QStringList{"recordFormat", "recordBitrate"}));
    // No ISO channel list has been reported, so the heading is hidden as well and does not stand
    // above nothing.
    EXPECT_TRUE(page.isoTitle()->isHidden());
    EXPECT_TRUE(page.isoSwitches().isEmpty());
}

TEST_F(OutputPageTest, IsoSwitchesReadTextsWriteOnceAndFoldToOneColumn) {
    QWidget host;
    auto* col = new QVBoxLayout(&host);
    col->setContentsMargins(0, 0, 0, 0);
    auto* page = new OutputPage(stores);
    // Adding the page to the layout hands it to host, which deletes it at the end of the test.
    col->addWidget(page);
    host.resize(900, 700);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    mixer->setName(3, "Totale");
    // The channel state comes in several spellings: "on", "true" and 1 read as on, "off" and "0"
    // as off. The first value of each is the channel, counted from 1 as in the list.
    link->deliver({pus("recordISOChannelList", {JV("1,2,3,4,5,6")}), pus("recordISOChannel", {JV(1), JV("on")}),
                   pus("recordISOChannel", {JV(2), JV("true")}), pus("recordISOChannel", {JV(3), JV(1)}),
                   pus("recordISOChannel", {JV(4), JV("off")}), pus("recordISOChannel", {JV(5), JV("0")})});
    ASSERT_EQ(page->isoSwitches().size(), 6);
    EXPECT_FALSE(page->isoTitle()->isHidden());
    const bool want[] = {true, true, true, false, false, false};  // channel 6: nothing reported
    for (int k = 0; k < 6; ++k) EXPECT_EQ(page->isoSwitches()[k]->toggle()->isChecked(), want[k]) << k;
    EXPECT_EQ(page->isoSwitches()[2]->label()->text(), "Totale");
    EXPECT_EQ(page->isoSwitches()[0]->label()->text(), NameBook::displayName(1));

    page->isoSwitches()[0]->toggle()->click();  // "on" -> off
    page->isoSwitches()[5]->toggle()->click();  // nothing -> on
    // Each click sends one command with the channel as listed, not shifted to start at zero, and
    // the opposite of the state shown.
    EXPECT_EQ(link->sentCmds(), (QList<Cmd>{Cmd("recordISOChannel", "set", {JV(1.0), JV(0.0)}),
                                            Cmd("recordISOChannel", "set", {JV(6.0), JV(1.0)})}));
    // The link has delivered no answer, so the switch has to show the new state without waiting
    // for a report.
    EXPECT_FALSE(page->isoSwitches()[0]->toggle()->isChecked());

    // Wide: several columns; too narrow for two 110 pt columns (2 x 110 + 6): one.
    QApplication::processEvents();
    EXPECT_GT(page->isoGrid()->metrics().columns, 2);
    struct Case {
        int width, columns;
    };
    // 226 is exactly 110 + 6 + 110 and still fits two columns; one pixel less folds to one. The
    // geometry is set on the layout directly, so the width of the window plays no part.
    for (const Case& c : {Case{226, 2}, Case{225, 1}, Case{120, 1}}) {
        page->isoGrid()->setGeometry(QRect(0, 0, c.width, 400));
        EXPECT_EQ(page->isoGrid()->metrics().columns, c.columns) << c.width;
        // Counts the distinct left edges the switches really got, so a column count that is
        // computed correctly but not used for placing them would be noticed.
        QList<int> xs;
        for (IsoSwitch* sw : page->isoSwitches())
            if (!xs.contains(sw->x())) xs << sw->x();
        EXPECT_EQ(xs.size(), c.columns) << c.width;
        EXPECT_EQ(xs.value(0), 0);  // leading
    }
}

// --- Against the simulator: a stream key ---------------------------------------------

class StreamKeySecret : public testsupport::MixerFixture {
protected:
    // The debug log is pointed into a temporary directory, so the file searched at the end holds
    // what this test wrote and the user's own log is left alone. The directory is checked first,
    // since an invalid one has no usable path.
    void SetUp() override {
        MixerFixture::SetUp();
        ASSERT_TRUE(tmp.isValid());
        DebugLog::shared().resetForTesting(tmp.path() + "/Tavinor");
        L10n::set(Lang::de);
    }
    void TearDown() override {
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }
    QTemporaryDir tmp;
};

TEST_F(StreamKeySecret, ACommittedKeyReachesTheSwitcherAndNothingElse) {
    const QString secret = "live-9f8e-7d6c-5b4a";
    MixerTiming timing;
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    MixerFace& m = makeMixer(timing);
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    m.log().setShowMeters(false);
    // A second connection to the same switcher. It can ask for the stored key without going
    // through the mixer under test, whose own state would also look right if nothing had been
    // sent.
    auto client = connectClient();

    AppStores stores;
    stores.mixer = &m;
    // Declared after stores, so the host and its page are destroyed while the stores they were
    // built on still exist.
    QWidget host;
    auto* col = new QVBoxLayout(&host);
    auto* page = new OutputPage(stores);
    col->addWidget(page);
    host.resize(900, 800);
    host.show();
    // Focus and typed keys need an active window, so the test waits for it before it touches the
    // field.
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    // Card 1 is Stream 2. An index other than 0 shows that the key is written at the card's own
    // stream.
    TextEditorRow* key = nullptr;
    for (ParamRow* r : page->streamCards()[1]->findChildren<ParamRow*>())
        if (r->param().id == "liveStreamOutputKey") key = qobject_cast<TextEditorRow*>(r->editor());
    ASSERT_TRUE(key);
    key->setFocus();
    QTest::keyClick(key, Qt::Key_A, Qt::ControlModifier);  // whatever the switcher holds is typed over
    QTest::keyClicks(key, secret);
    QTest::keyClick(key, Qt::Key_Return);

    // Committed at stream 2, and the switcher has it.
    ASSERT_EQ(m.val("liveStreamOutputKey", 1), QList<JV>{JV(secret)});
    EXPECT_TRUE(waitUntil([&] {
        // The answer repeats the index before the key, so the key is at place 1. value() gives a
        // default for a short answer, which compares unequal and lets the wait go on.
        const auto answer = client->ask("liveStreamOutputKey", {JV(1)}, 1000);
        return answer && answer->value.value(1) == JV(secret);
    }));
    // A received key too (the echo and a fresh read) leaves only the mask.
    m.sendRaw(Cmd("liveStreamOutputKey", "get", {JV(1)}));
    // Waits until the received line is in the log; the search for the key further down would
    // otherwise run before there is anything received to search.
    EXPECT_TRUE(waitUntil([&] {
        for (const LogLine& l : m.log().lines())
            if (l.dir == LogBook::received && l.text().startsWith("liveStreamOutputKey")) return true;
        return false;
    }));

    // The field: bullets only, nothing readable out of it.
    EXPECT_EQ(key->text(), secret);         // what it holds ...
    EXPECT_NE(key->displayText(), secret);  // ... is not what it shows
    EXPECT_FALSE(key->displayText().contains(secret.left(4)));
    // The shown text has one character for each typed, so the field gives away the length of the
    // key but not its content.
    EXPECT_EQ(key->displayText().size(), secret.size());
    EXPECT_TRUE(key->toolTip().isEmpty());
    // Screen readers get at a field by another way than its painted text, so its value, name and
    // description are searched too. The interface can be null, and these checks are then skipped.
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(key)) {
        EXPECT_FALSE(a->text(QAccessible::Value).contains(secret));
        EXPECT_FALSE(a->text(QAccessible::Name).contains(secret));
        EXPECT_FALSE(a->text(QAccessible::Description).contains(secret));
    }
    const QImage shot = host.grab().toImage();
    EXPECT_FALSE(shot.isNull());

    // The protocol log and the debug log: the mask, never the key.
    int masked = 0;
    // Every line is searched for the key. Counting the masked lines and the get requests besides
    // shows that the traffic was logged at all; an empty log would pass the search just as well.
    for (const LogLine& l : m.log().lines()) {
        EXPECT_FALSE(l.text().contains(secret)) << l.text().toStdString();
        if (l.text().startsWith("liveStreamOutputKey [1, ***]") || l.text().startsWith("get liveStreamOutputKey"))
            ++masked;
    }
    EXPECT_GE(masked, 2);
    // Flushed before the file is read, so lines still waiting to be written are part of the
    // search.
    DebugLog::shared().flush();
    const QByteArray file = testsupport::readAll(DebugLog::shared().file());
    EXPECT_TRUE(file.contains("liveStreamOutputKey [1, ***]"));
    EXPECT_FALSE(file.contains(secret.toUtf8()));
}

}  // namespace
