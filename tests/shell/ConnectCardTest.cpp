// The connection card driven against a real Mixer and the simulator on a free
// loopback port: typed addresses, the simulator button, the status row and the
// disconnect button, the found list fed through the card's own finder, and the
// search starting and stopping with the card.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/DeviceFinder.h"
#include "shell/ConnectCard.h"
#include "support/FinderAccess.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "widgets/Theme.h"

using testsupport::MixerFixture;
using testsupport::waitUntil;

namespace {

DeviceFinder::Service service(const QString& name, quint16 port) {
    return DeviceFinderTestAccess::loopbackService(name, port);
}

class ConnectCardTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        L10n::set(Lang::de);
    }
    void TearDown() override {
        cards.clear();
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }

    ConnectCard& showCard(MixerFace& m, bool search = false) {
        cards.push_back(std::make_unique<ConnectCard>(&m, search));
        ConnectCard& card = *cards.back();
        card.resize(520, 360);
        card.show();
        return card;
    }

    static bool connected(const MixerFace& m) { return m.link().kind() == LinkState::Kind::connected; }

    std::vector<std::unique_ptr<ConnectCard>> cards;
};

TEST_F(ConnectCardTest, ReturnConnectsToTheTrimmedAddressAndTheFieldKeepsItsSpaces) {
    MixerFace& m = makeMixer();
    ConnectCard& card = showCard(m);
    EXPECT_EQ(card.addressField()->text(), "");
    EXPECT_EQ(card.statusLabel()->text(), "Nicht verbunden");
    EXPECT_FALSE(card.disconnectButton()->isVisible());

    const QString typed = "  \t" + address() + "  ";
    card.addressField()->setText(typed);
    EXPECT_TRUE(card.connectButton()->isEnabled());
    QTest::keyClick(card.addressField(), Qt::Key_Return);

    EXPECT_EQ(m.address(), address());
    ASSERT_TRUE(waitUntil([&] { return connected(m); }, 10000));
    EXPECT_EQ(card.statusLabel()->text(), "Verbunden");
    EXPECT_TRUE(card.disconnectButton()->isVisible());
    EXPECT_EQ(card.addressField()->text(), typed);

    QTest::mouseClick(card.disconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m.link() == LinkState::off(); }, 5000));
    EXPECT_EQ(card.statusLabel()->text(), "Nicht verbunden");
    EXPECT_FALSE(card.disconnectButton()->isVisible());
}

// "Trennen" keeps its destructive red, light enough (dark) or dark enough
// (light) to read at 4.5:1 on the brightest pixel of its own face as painted,
// and on the card around it.
TEST_F(ConnectCardTest, DisconnectReadsOnItsButtonInBothAppearances) {
    Theme::install();
    MixerFace& m = makeMixer();
    ConnectCard& card = showCard(m);
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return connected(m); }, 10000));
    for (const char* appearance : {"dark", "light"}) {
        SCOPED_TRACE(appearance);
        Settings::shared().setText("appearance", appearance);
        QApplication::processEvents();
        QPushButton* b = card.disconnectButton();
        ASSERT_TRUE(b->isVisible());
        const QColor text = b->palette().color(QPalette::Active, QPalette::ButtonText);
        EXPECT_GT(text.red(), text.green() + 20) << "still red: " << text.name().toStdString();
        // The face without its text: the brightest grey inside the outline.
        const QString label = b->text();
        b->setText(QString());
        const QImage shot = b->grab().toImage();
        b->setText(label);
        QColor brightest = Qt::black, darkest = Qt::white;
        for (int y = 3; y < shot.height() - 3; ++y)
            for (int x = 3; x < shot.width() - 3; ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (Theme::luminance(c) > Theme::luminance(brightest)) brightest = c;
                if (Theme::luminance(c) < Theme::luminance(darkest)) darkest = c;
            }
        for (const QColor& face : {brightest, darkest})
            EXPECT_GE(Theme::contrast(text, face), Theme::textContrast)
                << text.name().toStdString() << " on " << face.name().toStdString();
    }
    Settings::shared().remove("appearance");
}

TEST_F(ConnectCardTest, BlankAddressesNeverReachTheMixer) {
    MixerFace& m = makeMixer();
    ConnectCard& card = showCard(m);
    struct Case {
        QString text;
        bool enabled;
    };
    const Case cases[] = {
        {"", false},          {"   ", false},
        {"\t \t", false},     {QString(QChar(0x00A0)) + QChar(0x2003), false},  // no-break and em space are spaces too
        {" 10.0.0.9 ", true},
    };
    for (const Case& c : cases) {
        card.addressField()->setText(c.text);
        EXPECT_EQ(card.connectButton()->isEnabled(), c.enabled) << c.text.toStdString();
        if (c.enabled) continue;
        QTest::keyClick(card.addressField(), Qt::Key_Return);
        card.connectButton()->click();  // a disabled button does not fire
        EXPECT_EQ(m.link(), LinkState::off()) << c.text.toStdString();
        EXPECT_TRUE(m.address().isEmpty());
    }
    // Only spaces and tabs go; a line break is part of the text.
    EXPECT_EQ(ConnectCard::trimmedAddress(" \t1.2.3.4\t "), "1.2.3.4");
    EXPECT_EQ(ConnectCard::trimmedAddress("\n1.2.3.4 "), "1.2.3.4");
    EXPECT_EQ(ConnectCard::trimmedAddress("1.2.3.4\r\n"), "1.2.3.4");
}

TEST_F(ConnectCardTest, DisconnectWhileRetryingStopsTheAttempts) {
    MixerFace& m = makeMixer();
    ConnectCard& card = showCard(m);
    card.addressField()->setText(deadAddress());
    card.connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::retrying; }, 5000));
    EXPECT_EQ(card.statusLabel()->text(), "Nicht verbunden");
    ASSERT_TRUE(card.disconnectButton()->isVisible());

    card.disconnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m.link() == LinkState::off(); }, 5000));
    EXPECT_FALSE(card.disconnectButton()->isVisible());
    testsupport::spin(600);  // nothing may start: past several back-offs, no new attempt
    EXPECT_EQ(m.link(), LinkState::off());
}

TEST_F(ConnectCardTest, SimulatorButtonConnectsAndACardShownAnewShowsItsAddress) {
    MixerFace& m = makeMixer();
    ConnectCard& first = showCard(m);
    EXPECT_TRUE(first.simulatorButton()->isEnabled());
    QTest::mouseClick(first.simulatorButton(), Qt::LeftButton);
    EXPECT_TRUE(m.simulated());
    ASSERT_TRUE(waitUntil([&] { return connected(m); }, 10000));
    EXPECT_EQ(first.statusLabel()->text(), "Verbunden");
    const QString simAddress = address();
    EXPECT_EQ(first.addressField()->text(), simAddress);  // what the link is connected to

    ConnectCard& again = showCard(m);
    EXPECT_EQ(again.addressField()->text(), simAddress);
    EXPECT_EQ(again.statusLabel()->text(), "Verbunden");

    again.disconnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m.link() == LinkState::off(); }, 5000));
    EXPECT_FALSE(m.simulated());
    EXPECT_FALSE(sim->isServing());
    EXPECT_EQ(again.addressField()->text(), "");  // the model holds no address any more
    EXPECT_FALSE(again.connectButton()->isEnabled());
}

// Started with the simulator straight onto Setup: the card is shown before the
// simulator connects. It must not show "Verbunden" beside an empty field.
TEST_F(ConnectCardTest, AConnectionMadeElsewhereShowsItsAddressUnlessTheOperatorTyped) {
    MixerFace& m = makeMixer();
    ConnectCard& card = showCard(m);
    ASSERT_EQ(card.addressField()->text(), "");
    m.connectSimulator();
    ASSERT_TRUE(waitUntil([&] { return connected(m); }, 10000));
    EXPECT_EQ(card.statusLabel()->text(), "Verbunden");
    EXPECT_EQ(card.addressField()->text(), address());
    EXPECT_TRUE(card.connectButton()->isEnabled());

    // Once the operator types, the field is theirs until the card is shown anew.
    ConnectCard& typing = showCard(m);
    typing.addressField()->clear();
    QTest::keyClicks(typing.addressField(), "10.0.0.9");
    m.disconnect();
    ASSERT_TRUE(waitUntil([&] { return m.link() == LinkState::off(); }, 5000));
    EXPECT_EQ(typing.addressField()->text(), "10.0.0.9");
    EXPECT_EQ(card.addressField()->text(), "");
    typing.hide();
    typing.show();
    EXPECT_EQ(typing.addressField()->text(), "");
}

// "Trennen" comes and goes with the link; the status row, the card and what
// follows the card keep their height and place.
TEST_F(ConnectCardTest, NothingMovesWhenTrennenComesAndGoes) {
    MixerFace& m = makeMixer();
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* card = new ConnectCard(&m, false);
    auto* below = new QLabel("below");
    column->addWidget(card);
    column->addWidget(below);
    column->addStretch(1);
    host.resize(520, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    struct Seen {
        int rowHeight, cardHeight, belowY;
        bool trennen;
        bool operator==(const Seen&) const = default;
    };
    auto seen = [&] {
        testsupport::spin(20);  // the layouts settle
        return Seen{card->statusRow()->height(), card->height(), below->y(), card->disconnectButton()->isVisible()};
    };
    const Seen off = seen();
    EXPECT_FALSE(off.trennen);
    EXPECT_GE(off.rowHeight, card->disconnectButton()->sizeHint().height());

    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return connected(m); }, 10000));
    const Seen on = seen();
    EXPECT_TRUE(on.trennen);
    EXPECT_EQ(on.rowHeight, off.rowHeight);
    EXPECT_EQ(on.cardHeight, off.cardHeight);
    EXPECT_EQ(on.belowY, off.belowY);

    card->disconnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m.link() == LinkState::off(); }, 5000));
    EXPECT_EQ(seen(), off);
}

TEST_F(ConnectCardTest, FoundSwitchersAreListedInOrderAndAClickConnects) {
    MixerFace& m = makeMixer();
    ConnectCard& card = showCard(m);
    EXPECT_TRUE(card.searchMark()->isVisible());
    EXPECT_TRUE(card.foundRows().isEmpty());

    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    DeviceFinder& f = *card.finder();
    // One at a time, so the probes complete in a known order.
    DeviceFinderTestAccess::resolve(f, {service("Studio A", other.serverPort())});
    ASSERT_TRUE(waitUntil([&] { return f.found().size() == 1; }, 5000));
    DeviceFinderTestAccess::resolve(f, {service("Studio A", other.serverPort()), service("Studio B", port())});
    ASSERT_TRUE(waitUntil([&] { return f.found().size() == 2; }, 5000));

    QList<FoundRow*> rows = card.foundRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->device().name, "Studio A");
    EXPECT_EQ(rows[1]->device().name, "Studio B");
    EXPECT_EQ(rows[1]->device().address, address());  // not the default port: written with it
    EXPECT_FALSE(card.searchMark()->isVisible());
    EXPECT_TRUE(rows[0]->isVisible());

    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(card.addressField()->text(), address());
    EXPECT_EQ(m.address(), address());
    ASSERT_TRUE(waitUntil([&] { return connected(m); }, 10000));

    // A result set without "Studio A" removes its row; the other row stays the same widget.
    FoundRow* kept = rows[1];
    DeviceFinderTestAccess::resolve(f, {service("Studio B", port())});
    rows = card.foundRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], kept);
}

TEST_F(ConnectCardTest, TheSearchRunsWhileTheCardIsShown) {
    MixerFace& m = makeMixer();
    ConnectCard& card = showCard(m, true);
    EXPECT_NE(DeviceFinderTestAccess::search(*card.finder()), 0u);
    card.hide();
    EXPECT_EQ(DeviceFinderTestAccess::search(*card.finder()), 0u);
    card.show();
    EXPECT_NE(DeviceFinderTestAccess::search(*card.finder()), 0u);
    EXPECT_TRUE(card.searchMark()->isVisible());  // nothing found, no time-out, no message
}

TEST_F(ConnectCardTest, AnUnreachableDaemonIsOneLineAndTheAddressCanStillBeTyped) {
    MixerFace& m = makeMixer();
    ConnectCard& card = showCard(m);
    DeviceFinder& f = *card.finder();
    EXPECT_TRUE(card.searchMark()->isVisible());
    EXPECT_FALSE(card.unavailableLabel()->isVisible());

    DeviceFinderTestAccess::setUnavailable(f, true);
    EXPECT_FALSE(card.searchMark()->isVisible());  // no search that spins forever
    EXPECT_TRUE(card.unavailableLabel()->isVisible());
    EXPECT_EQ(card.unavailableLabel()->text(),
              "Suche nicht möglich: mDNS-Dienst nicht erreichbar. Adresse bitte von Hand eingeben.");
    card.addressField()->setText(address());
    QTest::mouseClick(card.connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return connected(m); }, 10000));

    // The daemon is back: the search mark again.
    DeviceFinderTestAccess::setUnavailable(f, false);
    EXPECT_TRUE(card.searchMark()->isVisible());
    EXPECT_FALSE(card.unavailableLabel()->isVisible());
}

}  // namespace
