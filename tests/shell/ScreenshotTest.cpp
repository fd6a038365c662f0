// The window frame (top bar over the page list and a card on the window
// background), checked for cut text, overlaps and controls outside the window
// and rendered into PNG files for a look by eye:
// <build>/screenshots/frame-<wide|compact>-<appearance>-<lang>.png
// The mixer is connected to a simulator on a free port, recording, live and
// faded to black, so every tag of the bar shows; the page list has no focus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "shell/NorvaleBrand.h"
#include "shell/PageList.h"
#include "shell/TopBar.h"
#include "support/LayoutCheck.h"
#include "support/SimulatorFixture.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

using testsupport::SimulatorFixture;
using testsupport::waitUntil;

namespace {

class Screenshots : public SimulatorFixture {
protected:
    void SetUp() override {
        Settings::shared().clear();
        SimulatorFixture::SetUp();
        Theme::install();
    }
    void TearDown() override {
        SimulatorFixture::TearDown();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }

    static QString dir() {
        const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
        QDir().mkpath(d);
        return d;
    }
};

// The window frame as the root view lays it out: the bar, then the sidebar
// and the page area on the window background.
QWidget* makeFrame(MixerFace* m, TimerHub* hub, int width, bool compact) {
    auto* frame = new ThemeBackground;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new TopBar(m, hub, frame);
    bar->setCompact(compact);
    column->addWidget(bar);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* list = new PageList(frame);
    list->setFixedWidth(compact ? std::min(int(0.8 * width), 260) : PageList::sidebarWidth);
    list->setSection(Pane::compose);
    row->addWidget(list);
    auto* page = new QWidget(frame);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(12, 12, 12, 12);
    auto* content = new QLabel(L10n::tr("Verbunden"));
    content->setMinimumSize(200, 100);
    content->setAlignment(Qt::AlignCenter);
    pageColumn->addWidget(PanelSurface::wrap(content), 0, Qt::AlignTop | Qt::AlignLeft);
    pageColumn->addStretch(1);
    row->addWidget(page, 1);
    column->addLayout(row, 1);
    frame->resize(width, 520);
    return frame;
}

TEST_F(Screenshots, FrameFitsInEveryAppearanceWidthAndLanguage) {
    MixerDeps deps;
    deps.simulatorPort = port();
    deps.startSimulator = [p = port()](quint16) { return p; };
    deps.stopSimulator = [] {};
    deps.timing.secondWaveMs = 50;
    deps.timing.thirdWaveMs = 50;
    const auto made = makeMixer(std::move(deps));
    MixerFace& m = *made;
    TimerHub hub;
    m.connectSimulator();
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    auto client = connectClient();
    client->send(QStringLiteral("recordStart"), QStringLiteral("set"));
    client->send(QStringLiteral("liveStreamOutputEnable"), QStringLiteral("set"), {JV(0), JV(1)});
    client->send(QStringLiteral("live"), QStringLiteral("set"), {JV(true)});
    client->send(QStringLiteral("ftb"), QStringLiteral("set"));
    ASSERT_TRUE(waitUntil([&] { return m.recording() && m.liveStates().contains(1); }, 5000));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<JV> ftb = m.val(QStringLiteral("ftbStatus"));
            return !ftb.isEmpty() && ftb.first().asInt() != 0;
        },
        5000));

    // The frame at the smallest window's width, and compact as a narrow root
    // view lays it out, in every language and both appearances.
    for (bool compact : {false, true}) {
        layoutcheck::Shot shot;
        shot.name = compact ? QStringLiteral("frame-compact") : QStringLiteral("frame-wide");
        shot.size = compact ? QSize(640, 520) : QSize(layoutcheck::minimumWindowWidth, 520);
        shot.langs = {Lang::de, Lang::en, Lang::fr, Lang::es, Lang::ru, Lang::zh};
        shot.make = [&] { return makeFrame(&m, &hub, shot.size.width(), compact); };
        shot.options = [](QWidget* frame) {
            layoutcheck::Options o;
            o.handPlaced = {frame->findChild<TopBar*>()};
            return o;
        };
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << shot.name.toStdString();
    }
}

// The bar alone in its other states: connecting, reading (spinner), retrying.
TEST_F(Screenshots, BarStatesFit) {
    Settings::shared().setText(QStringLiteral("appearance"), QStringLiteral("dark"));
    L10n::set(Lang::de);
    MixerDeps deps;
    deps.timing.secondWaveMs = 3000;  // long enough to see the spinner
    const auto made = makeMixer(std::move(deps));
    MixerFace& m = *made;
    TimerHub hub;
    TopBar bar(&m, &hub);
    bar.resize(layoutcheck::minimumWindowWidth, 52);
    bar.show();
    m.connect(address());
    layoutcheck::Options options;
    options.handPlaced = {&bar};
    ASSERT_TRUE(waitUntil([&] { return bar.spinnerShown(); }, 10000));
    EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(&bar, options)));
    EXPECT_TRUE(bar.grab().save(dir() + QStringLiteral("/bar-reading-de.png")));
    sim->stop();
    ASSERT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::retrying; }, 15000));
    EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(&bar, options)));
    EXPECT_TRUE(bar.grab().save(dir() + QStringLiteral("/bar-retrying-de.png")));
}

// Every symbol large, on dark and on light, and the brand mark at three sizes:
// <build>/screenshots/symbols.png and brand.png.
TEST_F(Screenshots, SymbolsAndBrandLarge) {
    const QStringList names = Symbols::names();
    const int cell = 64;
    QImage sheet(cell * names.size(), cell * 2, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&sheet);
        p.fillRect(QRect(0, 0, sheet.width(), cell), DynColor(ThemeLevels::backgroundTop).resolve(Appearance::dark));
        p.fillRect(QRect(0, cell, sheet.width(), cell),
                   DynColor(ThemeLevels::backgroundTop).resolve(Appearance::light));
        for (int i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(Symbols::paint(p, QRectF(i * cell + 8, 8, 48, 48), names[i], Theme::accent(Appearance::dark)));
            Symbols::paint(p, QRectF(i * cell + 8, cell + 8, 48, 48), names[i], Theme::primaryText(Appearance::light));
        }
    }
    EXPECT_TRUE(sheet.save(dir() + QStringLiteral("/symbols.png")));

    QWidget host;
    host.setPalette(Theme::palette(Appearance::dark));
    host.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&host);
    for (qreal size : {15.0, 30.0, 60.0}) column->addWidget(new NorvaleBrandText(size, QFont::Bold, false));
    host.resize(420, 180);
    host.show();
    QApplication::processEvents();
    // Each mark gets the room it asks for.
    EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(&host)));
    EXPECT_TRUE(host.grab().save(dir() + QStringLiteral("/brand.png")));
}

}  // namespace
