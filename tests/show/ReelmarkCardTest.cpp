// The Reelmark setup card against a scripted Reelmark on loopback: its four
// states, a disconnect after an empty list, the host field and the switch.
// Screenshots: <build>/screenshots/reelmark-<state>-<appearance>-<lang>.png

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "show/ReelmarkSetupCard.h"
#include "show/ShowStore.h"
#include "show/ShowTestSupport.h"
#include "support/FakeHttpPeer.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "widgets/Buttons.h"
#include "widgets/Theme.h"

using Response = FakeHttpPeer::Response;
using testsupport::waitUntil;

namespace {

// Fixture for the card tests. Colours, language and settings are shared by the whole process, so
// what a test changes there outlives its card. store() writes the host, shoot() changes appearance
// and language for its pictures, and TearDown() takes the appearance back.
class ReelmarkCard : public ::testing::Test, public showtest::ShowTest {
protected:
    void SetUp() override { Theme::install(); }
    // The last picture leaves "light" stored. Without the removal, the next test in this process
    // would start in that appearance.
    void TearDown() override { Settings::shared().remove(QStringLiteral("appearance")); }

    // The host does not travel in the options: it is written to the shared settings first, and the
    // store made afterwards takes it from there. The tests see it again in the card's field.
    ShowStore& store(const QString& host) {
        Settings::shared().setText(ShowSettings::reelmarkHost, host);
        ShowStore::Options o;
        o.timing.cuesTimeoutMs = 5000;  // the screenshots below take their time while a read is under way
        return makeStore(o);
    }

    static QString dir() {
        const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
        // mkpath() also succeeds for a directory that exists, so this may run once per picture. A
        // directory that cannot be made shows later as a failed save in shoot().
        QDir().mkpath(d);
        return d;
    }

    // The card on the window background, the width of a setup page.
    void shoot(ShowStore& s, const QString& state) {
        for (const char* appearance : {"dark", "light"}) {
            Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
            for (Lang lang : layoutcheck::languages()) {
                // The language is set before the widgets are built, so the new card takes its
                // texts in it from the start.
                L10n::set(lang);
                // The card's surface is painted by its parent, a plain container.
                ThemeBackground frame;
                // The frame lives on the stack and owns the layout, the holder and, through the
                // holder, the card. Each turn therefore ends with its card destroyed, while the
                // store it points to lives on.
                auto* outer = new QVBoxLayout(&frame);
                outer->setContentsMargins(0, 0, 0, 0);
                auto* holder = new QWidget(&frame);
                auto* column = new QVBoxLayout(holder);
                column->setContentsMargins(16, 16, 16, 16);
                column->addWidget(new ReelmarkSetupCard(&s));
                outer->addWidget(holder);
                // The width is fixed to that of a page and the height is what the content asks
                // for, which is known only now that the card is in the layout.
                frame.resize(layoutcheck::pageArea().width(), frame.sizeHint().height());
                frame.show();
                // Showing only queues part of the work. The events have to run first, or the
                // layout check and the picture would see sizes that are not final.
                QApplication::processEvents();
                EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(&frame)))
                    << state.toStdString() << ' ' << appearance << ' ' << LangInfo::code(lang).toStdString();
                const QString name = QStringLiteral("%1/reelmark-%2-%3-%4.png")
                                         .arg(dir(), state, QString::fromLatin1(appearance), LangInfo::code(lang));
                EXPECT_TRUE(frame.grab().save(name)) << name.toStdString();
            }
        }
        // The callers compare with German texts right after the pictures, so the language must not
        // stay at the last one of the list.
        L10n::set(Lang::de);
    }

    struct Shown {
        ReelmarkLook::Dot dot;
        QString text;
        bool disconnect;
    };
    static void expectShows(ReelmarkSetupCard& card, const Shown& shown) {
        EXPECT_EQ(card.dot()->dot(), shown.dot);
        EXPECT_EQ(card.statusLabel()->text(), shown.text);
        // isVisibleTo() tells whether the button would show if the card did, so a hidden window
        // around the card does not change the result.
        EXPECT_EQ(card.disconnectButton()->isVisibleTo(&card), shown.disconnect);
    }
};

}  // namespace

TEST_F(ReelmarkCard, ShowsEveryStateOfTheLink) {
    FakeHttpPeer peer;
    // The handler holds this variable by reference and reads it at each request. Assigning "[]"
    // further down changes the next answer without a new handler.
    QByteArray body = R"([{"id":1,"title":"Intro"},{"id":2,"title":"Outro"}])";
    // The answer waits 300 ms, which leaves time to see the yellow state straight after the click,
    // before the event loop delivers the list.
    peer.setHandler([&](const FakeHttpPeer::Request&) { return Response::json(body, 200, 300); });
    ShowStore& s = store(peer.address());
    ReelmarkSetupCard card(&s);
    card.resize(600, card.sizeHint().height());
    card.show();
    EXPECT_EQ(card.title(), "NORVALE Reelmark");
    EXPECT_EQ(card.hostField()->text(), peer.address());
    EXPECT_EQ(card.hostField()->placeholderText(), "127.0.0.1:8090");
    EXPECT_TRUE(card.autoStartSwitch()->isChecked());

    expectShows(card, {ReelmarkLook::Dot::gray, "Nicht verbunden", false});
    shoot(s, "off");

    QTest::mouseClick(card.connectButton(), Qt::LeftButton);
    expectShows(card, {ReelmarkLook::Dot::yellow, "Lade …", false});

    ASSERT_TRUE(waitUntil([&] { return s.reelmarkState() == "ok"; }));
    expectShows(card, {ReelmarkLook::Dot::green, "Verbunden – 2 Cues", true});
    shoot(s, "ok");

    s.setReelmarkHost(FakeHttpPeer::unusedAddress());
    QTest::mouseClick(card.connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.reelmarkState() == "fail"; }));
    expectShows(card, {ReelmarkLook::Dot::gray, "Reelmark nicht erreichbar.", false});
    shoot(s, "fail");

    // A disconnect after a read that found nothing.
    body = "[]";
    // An empty list is a successful read, so the dot turns green with 0 cues and the disconnect is
    // offered. The status text of that read outlives the disconnect: the gray card then says
    // "Keine Cues gefunden." and not "Nicht verbunden".
    s.setReelmarkHost(peer.address());
    QTest::mouseClick(card.connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.reelmarkState() == "ok"; }));
    expectShows(card, {ReelmarkLook::Dot::green, "Verbunden – 0 Cues", true});
    QTest::mouseClick(card.disconnectButton(), Qt::LeftButton);
    EXPECT_EQ(s.reelmarkState(), "");
    expectShows(card, {ReelmarkLook::Dot::gray, "Keine Cues gefunden.", false});
    shoot(s, "disconnected-empty");

    // Busy for as long as the pictures take: a peer that never answers.
    FakeHttpPeer quiet;
    quiet.setHandler([](const FakeHttpPeer::Request&) { return Response::silent(); });
    // The disconnect above also cleared the stored flag for a working link, so this store starts
    // idle and the click below is what makes it busy.
    ShowStore& held = store(quiet.address());
    ReelmarkSetupCard heldCard(&held);
    heldCard.show();
    QTest::mouseClick(heldCard.connectButton(), Qt::LeftButton);
    expectShows(heldCard, {ReelmarkLook::Dot::yellow, "Lade …", false});
    shoot(held, "busy");
}

TEST_F(ReelmarkCard, FieldStoresEveryKeystrokeAndGuardsTheButton) {
    ShowStore& s = store(QString());
    ReelmarkSetupCard card(&s);
    card.show();
    // With an empty host there is nothing to connect to, so the button starts disabled. It follows
    // the trimmed host: two blanks leave it disabled, "host:1" enables it.
    EXPECT_FALSE(card.connectButton()->isEnabled());

    showtest::WriteCounter writes(ShowSettings::reelmarkHost);
    // Stored without blanks and line breaks at its ends; the field keeps
    // what is being typed.
    QTest::keyClicks(card.hostField(), QStringLiteral("  "));
    EXPECT_EQ(s.reelmarkHost(), "");
    EXPECT_FALSE(card.connectButton()->isEnabled());
    QTest::keyClicks(card.hostField(), QStringLiteral("host:1 "));
    // Two blanks and the seven characters of "host:1 " make 9 writes. The blanks count too,
    // although trimming leaves the stored value as it was.
    EXPECT_EQ(writes.count(), 9);  // every keystroke is stored
    EXPECT_EQ(s.reelmarkHost(), "host:1");
    EXPECT_EQ(card.hostField()->text(), "  host:1 ");
    EXPECT_TRUE(card.connectButton()->isEnabled());

    // A change from elsewhere shows in the field without being written back.
    writes.reset();
    s.setReelmarkHost(QStringLiteral("other:2"));
    EXPECT_EQ(card.hostField()->text(), "other:2");
    // The one write is that of setReelmarkHost(). A field that answered the new text by storing it
    // again would make it two.
    EXPECT_EQ(writes.count(), 1);

    QTest::mouseClick(card.autoStartSwitch(), Qt::LeftButton);
    EXPECT_FALSE(s.reelmarkAutoStart());
    s.setReelmarkAutoStart(true);
    EXPECT_TRUE(card.autoStartSwitch()->isChecked());
}

// The rules are plain functions of state, status text and cue count, so they are checked without a
// store or a card. The count matters only for "ok", and there the status text is ignored, as the
// row with "Keine Cues gefunden." shows.
TEST(ReelmarkLookRules, DotTextAndButton) {
    L10n::set(Lang::de);
    struct Case {
        const char* state;
        const char* cueStatus;
        qsizetype cues;
        ReelmarkLook::Dot dot;
        const char* text;
        bool disconnect;
    };
    const Case cases[] = {
        {"", "", 0, ReelmarkLook::Dot::gray, "Nicht verbunden", false},
        {"busy", "Lade …", 0, ReelmarkLook::Dot::yellow, "Lade …", false},
        {"ok", "", 3, ReelmarkLook::Dot::green, "Verbunden – 3 Cues", true},
        {"ok", "Keine Cues gefunden.", 0, ReelmarkLook::Dot::green, "Verbunden – 0 Cues", true},
        {"fail", "Reelmark nicht erreichbar.", 0, ReelmarkLook::Dot::gray, "Reelmark nicht erreichbar.", false},
        {"", "Keine Cues gefunden.", 0, ReelmarkLook::Dot::gray, "Keine Cues gefunden.", false},
    };
    for (const Case& c : cases) {
        const QString state = QString::fromUtf8(c.state);
        EXPECT_EQ(ReelmarkLook::dot(state), c.dot) << c.state;
        EXPECT_EQ(ReelmarkLook::status(state, QString::fromUtf8(c.cueStatus), c.cues), QString::fromUtf8(c.text));
        EXPECT_EQ(ReelmarkLook::offersDisconnect(state), c.disconnect);
    }
    L10n::set(Lang::en);
    EXPECT_EQ(ReelmarkLook::status("ok", "", 2), "Connected – 2 cues");
    // The status goes in as German text and comes out in the current language, so the rule also
    // translates what the store reports.
    EXPECT_EQ(ReelmarkLook::status("fail", "Reelmark nicht erreichbar.", 0), "Reelmark not reachable.");
}
