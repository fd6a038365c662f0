// The stream setup, network inputs and return-channel cards on the simulator,
// checked for cut text, overlaps and controls outside their card on a page as
// wide as the smallest window gives one, in four languages and both
// appearances, and rendered into PNG files for a look by eye:
//   <build>/screenshots/stream-youtube-<appearance>-<lang>.png   (after a setup)
//   <build>/screenshots/stream-netinputs-<appearance>-<lang>.png (NDI list; SRT caller)
//   <build>/screenshots/stream-return-<appearance>-<lang>.png    (drop zone, targeted, demo, refusal)
// The return card with a real page is drawn by the namespace test of the web view.

#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "media/DemoStream.h"
#include "media/DemoStreamView.h"
#include "media/NetInputsCard.h"
#include "media/ReturnChannelCard.h"
#include "media/YouTubeCard.h"
#include "support/LayoutCheck.h"
#include "support/MixerFixture.h"
#include "widgets/Page.h"
#include "widgets/ParamViews.h"
#include "widgets/Segments.h"
#include "widgets/Theme.h"

using testsupport::waitUntil;

class StreamCardsScreens : public testsupport::MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        Theme::install();
    }
    void TearDown() override {
        Settings::shared().remove(QStringLiteral("appearance"));
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }
    MixerFace& synced() {
        MixerFace& m = makeMixer();
        m.connect(address());
        EXPECT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
        return m;
    }
    // Every language and appearance: `build` fills a fresh page as wide as
    // the smallest window gives one, which is checked and saved.
    void shoot(const char* name, int height, const std::function<void(Page&)>& build) {
        layoutcheck::Shot shot;
        shot.name = QStringLiteral("stream-%1").arg(QString::fromLatin1(name));
        shot.size = QSize(layoutcheck::pageArea().width(), height);
        shot.make = [&] {
            auto* page = new Page;
            build(*page);
            return page;
        };
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << name;
    }
};

TEST_F(StreamCardsScreens, YouTubeAfterSetupFitsInFourLanguagesAndBothAppearances) {
    MixerFace& m = synced();
    shoot("youtube", 300, [&](Page& page) {
        auto* card = new YouTubeCard(&m);
        page.addWidget(card);
        card->streams()->button(1)->click();
        card->keyField()->setText("abcd-efgh-ijkl-mnop");
        card->applyButton()->click();
    });
}

TEST_F(StreamCardsScreens, NetworkInputsFitInFourLanguagesAndBothAppearances) {
    MixerFace& m = synced();
    m.fire("ndiInputSearch", {}, {});
    m.set("auxType", 4004, {JV("SRT Caller")});
    ASSERT_TRUE(waitUntil([&] { return !m.val("ndiSource", 1).value(0).asString().isEmpty(); }));
    shoot("netinputs", 520, [&](Page& page) {
        auto* card = new NetInputsCard(&m, {4003, 4004});
        page.addWidget(card);
        AuxInputRow* row = card->rows().at(1);
        const auto lines = row->visibleLines();
        if (lines.size() == 3) {
            lines[0].edit->setText("192.168.1.44");
            lines[1].edit->setText("9002");
        }
    });
}

TEST_F(StreamCardsScreens, ReturnChannelFitsInFourLanguagesAndBothAppearances) {
    MixerFace& plain = makeMixer();
    MixerFace& sim = makeMixer();
    sim.connectSimulator();
    ASSERT_TRUE(waitUntil([&] { return sim.simulated(); }));
    shoot("return", 980, [&](Page& page) {
        auto* zone = new ReturnChannelCard(&plain);
        page.addWidget(zone);
        auto* targeted = new ReturnChannelCard(&plain);
        page.addWidget(targeted);
        QMimeData data;
        data.setText("https://youtu.be/x");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(targeted, &enter);
        auto* demo = new ReturnChannelCard(&sim);
        demo->demo()->setClock([] { return DemoStream::referenceEpochMs + 1234567; });
        demo->set("kein Link");
        page.addWidget(demo);
    });
}
