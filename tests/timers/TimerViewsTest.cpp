// The timer chip and the timer setup card, fed by a hub that follows a fake
// Ontime server on 127.0.0.1, and screenshots of both for a look by eye:
// <build>/screenshots/timer-bar-<appearance>-<state>.png and
// <build>/screenshots/timer-card-<kind>-<appearance>-<lang>.png, each checked
// for cut text, overlaps and controls outside their card.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/L10n.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "shell/TopBar.h"
#include "support/DebugLogFiles.h"
#include "support/FakeHttpPeer.h"
#include "support/LayoutCheck.h"
#include "support/ShownText.h"
#include "support/TestSupport.h"
#include "timers/TimerChip.h"
#include "timers/TimerSetupCard.h"
#include "timers/TimerTestSupport.h"
#include "widgets/Buttons.h"
#include "widgets/Page.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;
using timertest::HubRig;
using Response = FakeHttpPeer::Response;
using TimerRules::ChipTone;

namespace {

class TimerViews : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        Theme::install();
        Settings::shared().setText("timerKind", "ontime");
        Settings::shared().setText("ontimeHost", peer.address());
        answer(600000);
    }
    void TearDown() override {
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    // What the fake Ontime answers from now on.
    void answer(double current, const char* playback = "play", const QByteArray& message = {}) {
        QByteArray body =
            timertest::ontimePoll(current, playback, "Keynote mit einem sehr langen Titel, der gekürzt wird");
        if (!message.isEmpty()) {
            body.chop(2);
            body += R"(,"message":{"timer":{"text":")" + message + R"(","visible":true}}}})";
        }
        peer.setHandler([body](const FakeHttpPeer::Request&) { return Response::json(body); });
    }
    static QString dir() {
        const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
        QDir().mkpath(d);
        return d;
    }
    FakeHttpPeer peer;
};

}  // namespace

TEST_F(TimerViews, ChipFollowsTheHub) {
    HubRig hub;
    QWidget host;
    auto* chip = new TimerChip(hub.hub.get(), false, &host);
    host.show();
    EXPECT_TRUE(chip->isHidden());  // not connected: nothing, no space
    hub->connect();
    ASSERT_TRUE(waitUntil([&] { return hub->connected(); }));
    EXPECT_FALSE(chip->isHidden());

    struct Case {
        double current;
        const char* playback;
        QByteArray message;
        ChipTone tone;
        QString time;
        const char* symbol;
        QString tip;
    };
    const QString minus(QChar(0x2212));
    const Case cases[] = {
        {600000, "play", {}, ChipTone::white, "10:00", "timer", "Verbunden mit Ontime"},
        {60000, "start", {}, ChipTone::white, "01:00", "timer", "Verbunden mit Ontime"},
        {59999, "pause", {}, ChipTone::orange, "00:59", "pause.circle", "Verbunden mit Ontime"},
        {-1, "stop", {}, ChipTone::red, minus + "00:00", "pause.circle", "Verbunden mit Ontime"},
        {-3600000, "armed", "Bitte kürzen", ChipTone::red, minus + "1:00:00", "pause.circle", "Bitte kürzen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        answer(c.current, c.playback, c.message);
        ASSERT_TRUE(waitUntil([&] { return hub->remainingMs() == c.current && chip->toolTip() == c.tip; }));
        EXPECT_EQ(chip->tone(), c.tone);
        EXPECT_EQ(chip->timeText(), c.time);
        EXPECT_EQ(chip->symbol(), c.symbol);
    }
    EXPECT_EQ(chip->toneColor(), Theme::role(RoleColor::red, Appearance::dark));

    // Normal mode keeps a title line; compact mode has none.
    const int tall = chip->sizeHint().height();
    chip->setCompact(true);
    EXPECT_LT(chip->sizeHint().height(), tall);

    // Connected without a time: "--:--" in orange; a stale time is never shown.
    peer.setHandler([](const FakeHttpPeer::Request&) { return Response::json(R"({"payload":{}})"); });
    ASSERT_TRUE(waitUntil([&] { return !hub->remainingMs(); }));
    EXPECT_EQ(chip->timeText(), "--:--");
    EXPECT_EQ(chip->tone(), ChipTone::orange);
    EXPECT_EQ(chip->titleText(), " ");
    hub->disconnect();
    EXPECT_TRUE(chip->isHidden());
}

TEST_F(TimerViews, CardEnablementAndKinds) {
    Settings::shared().setText("ontimeHost", "   ");
    HubRig hub;
    TimerSetupCard card(hub.hub.get());
    card.show();
    EXPECT_EQ(card.kind(), TimerKind::ontime);
    EXPECT_FALSE(card.ontimeConnectButton()->isEnabled());  // blanks only
    card.hostField()->setText(" 10.0.0.5\n");
    emit card.hostField()->textEdited(card.hostField()->text());
    EXPECT_EQ(Settings::shared().text("ontimeHost"), "10.0.0.5");  // stored without blanks and line breaks at its ends
    EXPECT_EQ(card.hostField()->text(), " 10.0.0.5\n");            // the field keeps what is being typed
    EXPECT_TRUE(card.ontimeConnectButton()->isEnabled());

    card.chooseKind(TimerKind::stagetimer);
    EXPECT_EQ(Settings::shared().text("timerKind"), "stagetimer");
    EXPECT_FALSE(card.stagetimerConnectButton()->isEnabled());
    card.roomField()->setText(" ");
    emit card.roomField()->textEdited(" ");
    EXPECT_FALSE(card.stagetimerConnectButton()->isEnabled());
    card.keyField()->setText("k");
    emit card.keyField()->textEdited("k");
    EXPECT_TRUE(card.stagetimerConnectButton()->isEnabled());  // a room of one space counts
    EXPECT_EQ(card.keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(hub->apiKey(), "k");
    EXPECT_FALSE(Settings::shared().contains("stagetimerKey"));

    // A wheel over the kind menu scrolls past it and never switches the kind.
    QComboBox* menu = card.kindMenu();
    for (int dy : {120, -120}) {
        const QPointF at = menu->rect().center();
        QWheelEvent wheel(at, menu->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(menu, &wheel);
    }
    EXPECT_EQ(card.kind(), TimerKind::stagetimer);
    EXPECT_EQ(Settings::shared().text("timerKind"), "stagetimer");
}

TEST_F(TimerViews, CardFollowsAConnectionAndAusDisconnects) {
    answer(-12000, "play", "Bitte kürzen");
    HubRig hub;
    TimerSetupCard card(hub.hub.get());
    card.show();
    EXPECT_TRUE(card.statusRow()->isVisible());
    EXPECT_FALSE(card.disconnectButton()->isVisible());
    EXPECT_FALSE(card.timeRow()->isVisible());
    card.ontimeConnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return hub->connected(); }));
    EXPECT_TRUE(card.disconnectButton()->isVisible());
    EXPECT_TRUE(card.timeRow()->isVisible());
    EXPECT_EQ(card.timeLabel()->text(), QString(QChar(0x2212)) + "00:12");
    EXPECT_TRUE(card.transportButtons()->isVisible());

    // Ontime to Stagetimer: the client keeps running, the transport buttons go.
    card.chooseKind(TimerKind::stagetimer);
    EXPECT_TRUE(hub->connected());
    EXPECT_TRUE(card.timeRow()->isVisible());
    EXPECT_FALSE(card.transportButtons()->isVisible());

    // "Aus" disconnects and hides the status row.
    card.chooseKind(TimerKind::none);
    EXPECT_FALSE(hub->connected());
    EXPECT_EQ(Settings::shared().text("timerKind"), "none");
    EXPECT_FALSE(card.statusRow()->isVisible());
    EXPECT_FALSE(card.timeRow()->isVisible());
    EXPECT_FALSE(Settings::shared().flag("timerWasConnected", true));
}

TEST_F(TimerViews, MarkupFromTheServerIsShownAsWritten) {
    // What a server sends is words, never markup: no heading, no picture loaded by path.
    const QString title = "<b>Key</b> & note";
    const QString message = "<h1 style='color:red'>Stop</h1><img src='/etc/hostname'>";
    QByteArray body = timertest::ontimePoll(60000, "play", title.toUtf8().constData());
    body.chop(2);
    body += R"(,"message":{"timer":{"text":")" + message.toUtf8() + R"(","visible":true}}}})";
    peer.setHandler([body](const FakeHttpPeer::Request&) { return Response::json(body); });
    HubRig hub;
    QWidget host;
    auto* chip = new TimerChip(hub.hub.get(), false, &host);
    TimerSetupCard card(hub.hub.get());
    host.show();
    card.show();
    hub->connect();
    ASSERT_TRUE(waitUntil([&] { return hub->message() == message && hub->title() == title; }));
    EXPECT_EQ(testsupport::shownToolTip(chip->toolTip()), message);
    EXPECT_EQ(chip->titleText(), title);  // drawn as text
    for (QLabel* l : {card.titleLabel(), card.messageLabel(), card.statusLabel()}) {
        SCOPED_TRACE(l->text().toStdString());
        EXPECT_EQ(testsupport::shownLabel(l), l->text());
    }
    EXPECT_EQ(card.titleLabel()->text(), title);
    EXPECT_EQ(card.messageLabel()->text(), message);
}

// The card while a search runs and with its found lines: OntimeSearchTest
// (a search runs only inside a network namespace of the test's own).

// The bar with the chip in its colours (German) and the setup card of each
// kind in four languages, checked for cut text, overlaps and controls outside
// their card, in both appearances: the bar at the smallest window's width,
// the card at the width the Setup page gives it there.
TEST_F(TimerViews, BarAndCardFitTheSmallestWindowInEveryAppearance) {
    QStringList findings;
    struct BarCase {
        const char* name;
        double current;
        const char* playback;
        bool compact;
    };
    const BarCase bars[] = {{"white", 1'754'000, "play", false},
                            {"orange", 42'000, "play", false},
                            {"red", -75'000, "pause", false},
                            {"compact", 3'725'000, "play", true}};
    L10n::set(Lang::de);
    for (const BarCase& b : bars) {
        answer(b.current, b.playback);
        HubRig hub;
        const auto made = makeMixer(MixerDeps::fromEnvironment());
        MixerFace& m = *made;
        TopBar bar(&m, hub.hub.get());
        bar.setCompact(b.compact);
        bar.resize(b.compact ? 640 : layoutcheck::minimumWindowWidth, 60);
        bar.show();
        hub->connect();
        ASSERT_TRUE(waitUntil([&] { return hub->remainingMs() == b.current; }));
        layoutcheck::Options options;
        options.handPlaced = {&bar};
        for (const QString& appearance : layoutcheck::appearances()) {
            Settings::shared().setText("appearance", appearance);
            QApplication::processEvents();
            for (const QString& f : layoutcheck::check(&bar, options))
                findings.append(QStringLiteral("%1 %2 %3").arg(b.name, appearance, f));
            const QString name = QStringLiteral("%1/timer-bar-%2-%3.png").arg(dir(), appearance, b.name);
            EXPECT_TRUE(bar.grab().save(name));
        }
    }
    EXPECT_TRUE(layoutcheck::clean(findings));

    // The card for each kind, in the Setup page's column.
    for (const char* kind : {"none", "ontime", "stagetimer"}) {
        Settings::shared().setText("timerKind", kind);
        Settings::shared().setText("ontimeHost", peer.address());
        Settings::shared().setText("stagetimerRoom", "studio-a");
        answer(-12'000, "play", "Bitte kürzen");
        HubRig hub(timertest::shortTimings(), false, false);  // no keyring: the key field's note shows
        if (QString(kind) == "ontime") {
            hub->connect();
            ASSERT_TRUE(waitUntil([&] { return hub->connected(); }));
        }
        layoutcheck::Shot shot;
        shot.name = QStringLiteral("timer-card-%1").arg(QString::fromLatin1(kind));
        shot.size = QSize(layoutcheck::pageArea().width(), 460);
        shot.make = [&] {
            auto* page = new Page;
            page->addWidget(
                new Card(QStringLiteral("Verbindung zu Ontime / Stagetimer"), new TimerSetupCard(hub.hub.get())));
            return page;
        };
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << kind;
    }
}

// A key pasted with its line break works; one with a break inside never
// leaves, and the card says why (never the key itself).
TEST_F(TimerViews, APastedKeyIsTrimmedAndOneWithAnInnerLineBreakNeverLeaves) {
    L10n::set(Lang::de);
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    DebugLog::shared().resetForTesting(logDir.path() + "/Tavinor");
    FakeHttpPeer service;
    service.setHandler([](const FakeHttpPeer::Request& r) {
        if (r.header("Authorization") != QByteArray("Bearer k3y")) return Response::json("{}", 401);
        return Response::json(R"({"data":{"running":false}})");
    });
    Settings::shared().setText("timerKind", "stagetimer");
    Settings::shared().setText("stagetimerRoom", "room1");
    Settings::shared().setText("stagetimerServer", "http://" + service.address());
    HubRig hub;
    ASSERT_TRUE(waitUntil([&] { return hub->keyLoaded(); }));
    TimerSetupCard card(hub.hub.get());
    card.show();
    auto type = [&](const QString& key) {
        card.keyField()->setText(key);
        emit card.keyField()->textEdited(key);
    };

    type(QStringLiteral("k3y\r\n"));
    EXPECT_EQ(hub->apiKey(), "k3y");
    card.stagetimerConnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return hub->connected(); }));
    EXPECT_EQ(hub->status(), "Verbunden mit Stagetimer");
    ASSERT_FALSE(service.requests().isEmpty());
    EXPECT_EQ(service.requests().first().header("Authorization"), QByteArray("Bearer k3y"));

    hub->disconnect();
    type(QStringLiteral(" k3y\r\nX-Injected: yes\n"));
    EXPECT_EQ(hub->apiKey(), "k3y\r\nX-Injected: yes");
    service.clearRequests();
    card.stagetimerConnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return hub->status() == "API-Key enthält einen Zeilenumbruch – nicht gesendet"; }));
    ASSERT_TRUE(waitUntil([&] { return !hub->connecting(); }));
    EXPECT_FALSE(hub->connected());
    EXPECT_EQ(card.statusLabel()->text(), "API-Key enthält einen Zeilenumbruch – nicht gesendet");
    EXPECT_FALSE(card.statusLabel()->text().contains("k3y"));
    spin(50);  // nothing may reach the service, not even a connection
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(service.openConnections(), 0);
    // The log says why, never with the key.
    DebugLog::shared().flush();
    const QString logged = QString::fromUtf8(testsupport::readAll(DebugLog::shared().file()));
    EXPECT_TRUE(logged.contains("[timer] API-Key enthält einen Zeilenumbruch – nicht gesendet"))
        << logged.toStdString();
    EXPECT_FALSE(logged.contains("k3y")) << logged.toStdString();
}
