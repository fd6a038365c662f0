// The camera page on the offscreen platform: the control block (presence, the
// bytes of every key, HOME and the store mode), the switcher's PTZ menu list,
// the camera list's editor, and end to end against the simulator. Screenshots
// for a look by eye go to <build>/screenshots/ptz-*.png.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/LogBook.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "ptz/CamSlot.h"
#include "ptz/MiniJoystick.h"
#include "ptz/PTZCamerasCard.h"
#include "ptz/PTZControlPad.h"
#include "ptz/PTZPage.h"
#include "ptz/PTZPageParts.h"
#include "ptz/PTZStore.h"
#include "ptz/Visca.h"
#include "ptz/ViscaTransport.h"
#include "support/FakeCamera.h"
#include "support/LayoutCheck.h"
#include "support/MixerFixture.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/RecordingTransport.h"
#include "support/TestSupport.h"
#include "widgets/Buttons.h"
#include "widgets/HoldButton.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"

using testsupport::RecordingLink;
using testsupport::spin;
using testsupport::waitUntil;
using Proto = PTZCamera::Proto;

namespace {

// Drives the camera page with clicks, typed keys, mouse events and switcher messages, and checks
// what comes out: VISCA bytes, the store's camera list, the saved settings and the texts on
// screen. PageTest puts a mixer on a recording link beside a store on a recording transport, and
// open() builds the page over both, so a test can prepare either of them before the page exists.
// One test swaps in the real transport against a fake UDP camera, and PageOnSimulator takes the
// whole round trip through a switcher. The last test renders the page and its controls to check
// their layout.
QString pageHex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

// Puts the entry's index before the values. The type string stays the same however many values
// follow and of whatever kind, so a test can send short or oddly typed entries.
Cmd pageInfo(int index, const QList<JV>& values) {
    QList<JV> all{JV(index)};
    all.append(values);
    return Cmd(QStringLiteral("ptzInfo"), QStringLiteral("pus"), all);
}

// Presses and releases the left button at the widget's centre. sendEvent delivers at once, so
// whatever the handlers send directly is in the log when this returns.
void holdAndRelease(QWidget* w) {
    const QPointF c = QRectF(w->rect()).center();
    QMouseEvent down(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, c, w->mapToGlobal(c), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// The link starts out unconnected: a test that needs a connection reports one itself. The page is
// not opened here, because some tests must fill the store, the settings or the link first.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        MixerDeps deps;
        // An hour between polls keeps them out of the test.
        deps.timing.pollMs = 3600000;
        mixer = testsupport::mixerOnRecordingLink<MixerFace>(link, std::move(deps), false);
        auto t = std::make_unique<RecordingTransport>();
        // The log is fetched before the transport moves into the store. It is shared, so the test
        // can go on reading it afterwards.
        log = t->log();
        store = std::make_unique<PTZStore>(std::move(t));
        store->setMixer(mixer.get());
        // Taking cameras into the list should not also write to the switcher; PushRow starts from
        // this off state.
        store->setPushToMixer(false);
    }
    void TearDown() override {
        // Users go before what they use: the page points to the store and the mixer, and the store
        // points to the mixer.
        page.reset();
        store.reset();
        mixer.reset();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    void open() {
        AppStores stores;
        stores.mixer = mixer.get();
        stores.ptz = store.get();
        page = std::make_unique<PTZPage>(stores);
        page->resize(900, 900);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    PTZCamerasCard* card() const { return page->camerasCard(); }
    PTZControlPad* pad() const { return page->controlPad(); }
    // isVisibleTo() asks about the pad within its page, so the answer does not depend on the
    // window itself being on screen.
    bool padShown() const { return pad()->isVisibleTo(page.get()); }
    bool editorShown() const { return card()->editor()->isVisibleTo(page.get()); }
    QStringList rowTexts() const {
        QStringList out;
        for (StoredRow* r : page->storedRows())
            out << r->addressLabel()->text() + " | " + r->takeOver()->text() +
                       (r->takeOver()->isEnabled() ? "" : " (x)") +
                       (r->warning()->isVisibleTo(page.get()) ? " ! " + r->warning()->text() : "");
        return out;
    }

    // Filled in by mixerOnRecordingLink() in SetUp; the fixture never deletes it.
    RecordingLink* link = nullptr;
    std::unique_ptr<MixerFace> mixer;
    std::shared_ptr<RecordingTransport::Log> log;
    std::unique_ptr<PTZStore> store;
    std::unique_ptr<PTZPage> page;
};

}  // namespace

// ---- Control block --------------------------------------------------------------------

TEST_F(PageTest, ThePadShowsOnlyForAListedSelectedCamera) {
    open();
    EXPECT_FALSE(padShown());
    EXPECT_FALSE(editorShown());
    EXPECT_FALSE(card()->editButton()->isEnabled());
    // Assigning into the empty store also selects the camera, which is why the pad appears without
    // a call to setSelected().
    store->assign(1, "A", "10.0.0.1", Proto::udp, 1259);
    EXPECT_TRUE(padShown());
    // Neither value is the default, so finding both again below shows that the pad kept its state
    // while hidden.
    pad()->setSpeed(0.7);
    pad()->setSaving(true);
    store->setSelected(std::nullopt);
    EXPECT_FALSE(padShown());
    store->setSelected(store->camera(1)->id);
    EXPECT_TRUE(padShown());
    EXPECT_DOUBLE_EQ(pad()->speed(), 0.7);  // as they were
    EXPECT_TRUE(pad()->saving());
    store->setSelected(QUuid::createUuid());  // a camera that is not listed
    EXPECT_FALSE(padShown());
}

TEST_F(PageTest, EveryKeySendsItsBytes) {
    open();
    store->assign(1, "A", "10.0.0.1", Proto::udp, 1259);
    // The expected bytes below rest on this speed: 0.4 of 24 is 9.6, sent as pan speed 10, and 0.4
    // of 20 is tilt speed 8.
    ASSERT_DOUBLE_EQ(pad()->speed(), 0.4);
    EXPECT_EQ(pad()->speedSlider()->minimum(), 50);
    // x and y are the key's place on the pad, with -1 for left or up. xx and yy are the direction
    // bytes expected for it: -1 becomes 1, 1 becomes 2, and 0 becomes 3, which means no movement
    // on that axis. The key at (1, -1), right and up, therefore sends 2 and 1.
    struct Dir {
        int x, y;
        int xx, yy;
    };
    for (const Dir d : {Dir{-1, -1, 1, 1}, Dir{0, -1, 3, 1}, Dir{1, -1, 2, 1}, Dir{-1, 0, 1, 3}, Dir{1, 0, 2, 3},
                        Dir{-1, 1, 1, 2}, Dir{0, 1, 3, 2}, Dir{1, 1, 2, 2}}) {
        log->clear();
        HoldButton* key = pad()->directionKey(d.x, d.y);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->height(), HoldButton::keyHeight);
        EXPECT_EQ(key->accessibleName(), key->system().value_or(""));
        holdAndRelease(key);
        // The whole log is compared, so one hold must give exactly one drive and one stop, with
        // nothing repeated in between.
        EXPECT_EQ(log->hex(),
                  (QStringList{pageHex(Visca::panTiltDrive(10, 8, d.xx, d.yy)), pageHex(Visca::panTiltStop())}))
            << d.x << "," << d.y;
    }
    // Speed is read at the press.
    pad()->setSpeed(1);
    log->clear();
    holdAndRelease(pad()->directionKey(1, -1));
    // Full speed is pan 24 and tilt 20. value(0) yields an empty string if nothing was sent, so
    // the check fails instead of reading past the end.
    EXPECT_EQ(log->hex().value(0), pageHex(Visca::panTiltDrive(24, 20, 2, 1)));
    pad()->setSpeed(0.4);

    log->clear();
    pad()->homeKey()->click();
    EXPECT_EQ(log->hex(), QStringList{"81 01 06 04 FF"});

    log->clear();
    // The keys come in the order wide, tele, near, far, and each gives a start and a stop. In the
    // start byte the high digit 3 means wide or near and 2 means tele or far, while the low digit
    // is the speed; 00 stops the movement.
    for (HoldButton* k : pad()->zoomFocusKeys()) holdAndRelease(k);
    EXPECT_EQ(log->hex(),
              (QStringList{"81 01 04 07 33 FF", "81 01 04 07 00 FF", "81 01 04 07 23 FF", "81 01 04 07 00 FF",
                           "81 01 04 08 33 FF", "81 01 04 08 00 FF", "81 01 04 08 23 FF", "81 01 04 08 00 FF"}));
    QStringList titles;
    for (HoldButton* k : pad()->zoomFocusKeys()) titles << k->title();
    EXPECT_EQ(titles, (QStringList{"W  Weit", "T  Tele", "Fokus nah", "Fokus fern"}));

    log->clear();
    // In order: autofocus, manual focus, and a single autofocus run.
    for (PanelButton* k : pad()->focusModeKeys()) k->click();
    EXPECT_EQ(log->hex(), (QStringList{"81 01 04 38 02 FF", "81 01 04 38 03 FF", "81 01 04 18 01 FF"}));
}

TEST_F(PageTest, PresetKeysHomeAndTheStoreMode) {
    open();
    store->assign(1, "A", "10.0.0.1", Proto::udp, 1259);
    // Returns the numbers of all lit preset keys, so comparing with one number also proves the
    // other nine dark.
    auto lit = [&] {
        QList<int> out;
        for (int n = 1; n <= 10; ++n)
            if (pad()->presetKey(n)->on()) out << n;
        return out;
    };
    EXPECT_EQ(pad()->presetKey(10)->title(), L10n::trFormat("Preset {0}", 10));

    // Recall mode: a click recalls and lights; HOME unlights; a zoom unlights,
    // a focus mode does not.
    log->clear();
    pad()->presetKey(2)->click();
    // In the preset command 02 recalls and 01 stores; the byte after it is the preset number.
    EXPECT_EQ(log->hex(), QStringList{"81 01 04 3F 02 02 FF"});
    EXPECT_EQ(lit(), QList<int>{2});
    pad()->homeKey()->click();
    EXPECT_EQ(lit(), QList<int>{});
    pad()->presetKey(2)->click();
    pad()->focusModeKeys()[0]->click();
    EXPECT_EQ(lit(), QList<int>{2});
    // Key 1 is tele. Moving the zoom leaves the recalled position, so the preset no longer
    // describes where the camera is.
    holdAndRelease(pad()->zoomFocusKeys()[1]);
    EXPECT_EQ(lit(), QList<int>{});

    // The store mode: every key orange and outlined, none lit.
    pad()->presetKey(3)->click();
    // Key 3 was lit by the click just before, so the empty list below shows that the mode itself
    // puts the light out.
    pad()->savingToggle()->click();
    ASSERT_TRUE(pad()->saving());
    EXPECT_EQ(lit(), QList<int>{});
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(pad()->presetKey(n)->color(), RoleColor::orange);
        EXPECT_TRUE(pad()->outlined(n));
    }
    EXPECT_EQ(pad()->storeHint()->text(), L10n::tr("Kamera einrichten, dann eine Nummer anklicken – die aktuelle "
                                                   "Position wird dort gespeichert."));
    // A click stores, leaves the store mode and lights the key.
    log->clear();
    pad()->presetKey(4)->click();
    EXPECT_EQ(log->hex(), QStringList{"81 01 04 3F 01 04 FF"});
    // The flag, the toggle, the outline and the key's colour must all leave the store mode
    // together.
    EXPECT_FALSE(pad()->saving());
    EXPECT_FALSE(pad()->savingToggle()->isChecked());
    EXPECT_EQ(lit(), QList<int>{4});
    EXPECT_FALSE(pad()->outlined(4));
    EXPECT_EQ(pad()->presetKey(4)->color(), RoleColor::blue);

    // The context menu stores and leaves the mode as it is.
    for (bool saving : {false, true}) {
        pad()->setSaving(saving);
        log->clear();
        // The caller owns the menu, so it is deleted at the end of each round.
        std::unique_ptr<QMenu> menu(pad()->presetMenu(7));
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), L10n::trFormat("Aktuelle Position als Preset {0} speichern", 7));
        menu->actions()[0]->trigger();
        EXPECT_EQ(log->hex(), QStringList{"81 01 04 3F 01 07 FF"});
        EXPECT_EQ(pad()->saving(), saving);
        // The stored preset lights its key only outside the store mode; inside it no key is lit,
        // not even the one just stored.
        EXPECT_EQ(lit(), saving ? QList<int>{} : QList<int>{7});
    }
}

TEST_F(PageTest, AHeldKeyStopsOnceWhenThePageGoes) {
    FakeCamera camera(FakeCamera::Kind::udp);
    ASSERT_TRUE(camera.ok());
    // Replaces the fixture's store while no page is open, so nothing still points to the old one.
    // The new store has to have its push switched off again.
    store = std::make_unique<PTZStore>(std::make_unique<ViscaTransport>());
    store->setPushToMixer(false);
    store->assign(1, "A", "127.0.0.1", Proto::udp, camera.port());
    // The page can go in two ways, hidden or destroyed, and each must end the movement by itself.
    for (bool destroy : {false, true}) {
        camera.clear();
        // Opened in every round, since the round before ended with the page gone.
        open();
        HoldButton* tele = pad()->zoomFocusKeys()[1];
        const QPointF c = QRectF(tele->rect()).center();
        QMouseEvent down(QEvent::MouseButtonPress, c, tele->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        // Only the press is sent. No release follows, so the stop must come from the page going
        // away; without it a real camera would run on.
        QApplication::sendEvent(tele, &down);
        if (destroy)
            page.reset();  // the page is made anew on every visit
        else
            page->hide();
        // Two payloads are the start and the stop. The comparison below then covers everything
        // received, so a second stop would fail it.
        ASSERT_TRUE(camera.waitForPayloads(2));
        spin(100);  // nothing more may go out
        QStringList got;
        for (const QByteArray& p : camera.payloads()) got << pageHex(p);
        EXPECT_EQ(got, (QStringList{"81 01 04 07 23 FF", "81 01 04 07 00 FF"})) << destroy;
        // Ends the hidden page before the next round; after the other branch it is already gone
        // and this does nothing.
        page.reset();
    }
}

// ---- The switcher's PTZ menu ----------------------------------------------------------

TEST_F(PageTest, StoredListMessagesAndWarnings) {
    open();
    EXPECT_EQ(page->storedMessage()->text(), "Nicht mit dem Mischer verbunden.");
    EXPECT_TRUE(page->storedRows().isEmpty());
    // The page is already open and must follow the link without being rebuilt.
    link->report(LinkState::connected(QStringLiteral("sw")));
    EXPECT_EQ(page->storedMessage()->text(), "Im PTZ-Menü des Mischers ist keine Kamera zugewiesen.");
    // Entry 0 has no camera address and entry 1 no port. Both are skipped, so the list still
    // counts as empty and the message stays.
    link->deliver({pageInfo(0, {JV(QString("x")), JV(QString("0.0.0.0")), JV(1259)}),
                   pageInfo(1, {JV(QString("x")), JV(QString("10.0.0.9"))})});
    EXPECT_TRUE(page->storedMessage()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->storedRows().isEmpty());

    const QString udp = "PTZ Optics Visca UDP";
    // All five carry the same type text and differ in their ports, so the take-overs below show
    // that the port decides the transport and the text does not. Entry 3 sends its port as text.
    link->deliver({pageInfo(2, {JV(udp), JV(QString("192.168.1.91")), JV(1259), JV(QString()), JV(QString())}),
                   pageInfo(3, {JV(udp), JV(QString("192.168.1.92")), JV(QString("1259"))}),
                   pageInfo(4, {JV(udp), JV(QString("192.168.1.93")), JV(52381)}),
                   pageInfo(5, {JV(udp), JV(QString("192.168.1.94")), JV(5678)}),
                   pageInfo(6, {JV(udp), JV(QString("192.168.1.95")), JV(5000)})});
    EXPECT_FALSE(page->storedMessage()->isVisibleTo(page.get()));
    // The camera number is the entry's index plus one: entry 2 is offered as CAM 3.
    EXPECT_EQ(rowTexts(),
              (QStringList{"192.168.1.91 : 1259 | Übernehmen als CAM 3", "192.168.1.92 : 1259 | Übernehmen als CAM 4",
                           "192.168.1.93 : 52381 | Übernehmen als CAM 5", "192.168.1.94 : 5678 | Übernehmen als CAM 6",
                           "192.168.1.95 : 5000 | Übernehmen als CAM 7"}));
    EXPECT_EQ(page->storedRows()[0]->typeLabel()->text(), udp);
    // Address, transport, port and name, separated by bars: the same form that a camera tile
    // accepts when something is dropped on it.
    EXPECT_EQ(page->storedRows()[0]->dragText(), "ptzcam|192.168.1.91|udp|1259|CAM 3");

    // Take-overs: transport by port.
    struct Take {
        int row;
        int slot;
        Proto proto;
        qint64 port;
    };
    for (const Take t : {Take{0, 3, Proto::udp, 1259}, Take{1, 4, Proto::udp, 1259}, Take{2, 5, Proto::sony, 52381},
                         Take{3, 6, Proto::tcp, 5678}, Take{4, 7, Proto::udp, 5000}}) {
        page->storedRows()[t.row]->takeOver()->click();
        const auto cam = store->camera(t.slot);
        ASSERT_TRUE(cam) << t.slot;
        EXPECT_EQ(cam->name, L10n::trFormat("CAM {0}", t.slot));
        EXPECT_EQ(cam->proto, t.proto) << t.slot;
        EXPECT_EQ(cam->port, t.port) << t.slot;
        // Taking a camera over also selects it.
        EXPECT_EQ(store->selected(), cam->id);
    }
    EXPECT_EQ(rowTexts().first(), "192.168.1.91 : 1259 | Übernommen (x)");

    // The app's CAM 3 is another camera: warning with the tooltip; take-over open again.
    QList<PTZCamera> list = store->cameras();
    // cameras() is copied, changed and handed back through setCameras(), which is what makes the
    // page update its rows.
    for (PTZCamera& c : list)
        if (c.slot == 3) c.ip = "192.168.1.50";
    store->setCameras(list);
    EXPECT_EQ(rowTexts().first(), "192.168.1.91 : 1259 | Übernehmen als CAM 3 ! App: 192.168.1.50");
    EXPECT_EQ(page->storedRows()[0]->warning()->toolTip(),
              L10n::trFormat("In der App ist CAM {0} eine andere Kamera als im Mischer. „Alle jetzt an den Mischer "
                             "senden“ gleicht das an.",
                             3));

    // The link goes down: the message, and the entries still listed below it.
    link->report(LinkState::off());
    EXPECT_EQ(page->storedMessage()->text(), "Nicht mit dem Mischer verbunden.");
    EXPECT_TRUE(page->storedMessage()->isVisibleTo(page.get()));
}

TEST_F(PageTest, APortBeyondSixteenBitsIsKeptAndReported) {
    // Connected and filled before the page exists: it must show what the mixer already holds, not
    // just later changes.
    link->report(LinkState::connected(QStringLiteral("sw")));
    // This makes 66795, whose low 16 bits are 1259. Narrowed to 16 bits it would pass for an
    // ordinary port and hide the mistake.
    link->deliver({pageInfo(0, {JV(QString("x")), JV(QString("10.0.0.9")), JV(65536.0 + 1259)})});
    open();
    ASSERT_EQ(page->storedRows().size(), 1);
    EXPECT_EQ(page->storedRows()[0]->addressLabel()->text(), "10.0.0.9 : 66795");
    page->storedRows()[0]->takeOver()->click();
    ASSERT_TRUE(store->camera(1));
    EXPECT_EQ(store->camera(1)->port, 66795);
    // A port that cannot be used stops the command before the transport: nothing is logged, and
    // the user gets the note instead.
    store->send(Visca::panTiltHome());
    EXPECT_TRUE(log->all().isEmpty());
    EXPECT_EQ(store->note(), L10n::tr("Bitte IP-Adresse und Port der Kamera eintragen."));
    EXPECT_TRUE(card()->note()->isVisibleTo(page.get()));
}

// ---- The camera list ------------------------------------------------------------------

TEST_F(PageTest, PushRow) {
    open();
    EXPECT_FALSE(card()->pushToggle()->isChecked());
    card()->pushToggle()->click();
    EXPECT_TRUE(store->pushToMixer());
    // The switch is saved as text at once, not when the page closes.
    EXPECT_EQ(Settings::shared().text("ptzPushToMixer"), "true");
    card()->pushToggle()->click();
    EXPECT_FALSE(store->pushToMixer());

    // Sending all needs both a numbered camera and a connection. The steps add one at a time, and
    // the button must follow each without the page being reopened.
    store->assign(0, "loose", "10.0.0.3", Proto::udp, 1259);
    EXPECT_FALSE(card()->sendAllButton()->isEnabled());  // no number
    store->assign(2, "tcp", "10.0.0.4", Proto::tcp, 5678);
    EXPECT_FALSE(card()->sendAllButton()->isEnabled());  // not connected
    link->report(LinkState::connected(QStringLiteral("sw")));
    EXPECT_TRUE(card()->sendAllButton()->isEnabled());
    EXPECT_FALSE(card()->mixerNote()->isVisibleTo(page.get()));
    card()->sendAllButton()->click();
    // The note is optional, so it has to be there before the last line dereferences it.
    ASSERT_TRUE(store->mixerNote());
    EXPECT_TRUE(card()->mixerNote()->isVisibleTo(page.get()));
    EXPECT_EQ(card()->mixerNote()->text(), *store->mixerNote());
}

TEST_F(PageTest, AddingNumbersTheCameras) {
    open();
    // Leaves a gap at 3, which the new camera must fill.
    for (int n : {1, 2, 4}) store->assign(n, "x", QStringLiteral("10.0.0.%1").arg(n), Proto::udp, 1259);
    card()->addButton()->click();
    const PTZCamera added = store->cameras().last();
    EXPECT_EQ(added.slot, 3);
    EXPECT_EQ(added.name, "CAM 3");
    EXPECT_EQ(added.ip, "");
    EXPECT_EQ(added.port, 1259);
    // Adding also selects the new camera and opens its editor, ready for typing the address.
    EXPECT_EQ(store->selected(), added.id);
    EXPECT_TRUE(card()->editing());
    EXPECT_TRUE(editorShown());
    EXPECT_EQ(card()->nameField()->text(), "CAM 3");
    // Tiles are counted from 0, so index 2 is the tile of camera 3.
    EXPECT_TRUE(card()->tiles()[2]->selected());
    // A second store reads the same settings, so finding cameras there shows that they were
    // written out.
    EXPECT_FALSE(PTZStore(std::make_unique<RecordingTransport>()).cameras().isEmpty());  // saved

    // Four cameras plus these three take the numbers 1 to 7; the two loose ones bring the list to
    // nine. The next one added has no number left and is named after its place, 10.
    for (int n : {5, 6, 7}) store->assign(n, "x", QStringLiteral("10.0.0.%1").arg(n), Proto::udp, 1259);
    store->assign(0, "loose", "10.0.0.20", Proto::udp, 1259);
    store->assign(0, "loose2", "10.0.0.21", Proto::udp, 1259);
    ASSERT_EQ(store->cameras().size(), 9);
    card()->addButton()->click();
    EXPECT_EQ(store->cameras().last().name, "Kamera 10");
    EXPECT_EQ(store->cameras().last().slot, 0);
    // The two loose cameras and Kamera 10, in list order.
    ASSERT_EQ(card()->unnumberedKeys().size(), 3);
    EXPECT_EQ(card()->unnumberedKeys()[2]->title(), "Kamera 10");
    EXPECT_TRUE(card()->unnumberedKeys()[2]->on());
    EXPECT_FALSE(card()->unnumberedKeys()[0]->on());
    EXPECT_EQ(card()->unnumberedKeys()[0]->dragText(), "ptzcam|10.0.0.20|udp|1259|loose");
    card()->unnumberedKeys()[0]->click();
    // Seven numbered cameras come before it, so the first loose one has index 7 in the store's
    // list.
    EXPECT_EQ(store->selected(), store->cameras()[7].id);

    while (store->cameras().size() < 16) card()->addButton()->click();
    // Sixteen cameras are the limit, counted with the unnumbered ones.
    EXPECT_FALSE(card()->addButton()->isEnabled());
}

TEST_F(PageTest, EditingAndRemoving) {
    open();
    store->assign(1, "A", "10.0.0.1", Proto::udp, 1259);
    card()->editButton()->click();
    ASSERT_TRUE(editorShown());
    // The same button opens and closes the editor and changes its text with the state.
    EXPECT_EQ(card()->editButton()->text(), "Fertig");

    // Typing publishes and saves at every key; the cursor stays where it is.
    card()->nameField()->setFocus();
    // The cursor stands behind the "A", so typing two letters gives "Abc" with the cursor at 3.
    card()->nameField()->setCursorPosition(1);
    QTest::keyClicks(card()->nameField(), "bc");
    EXPECT_EQ(store->camera(1)->name, "Abc");
    EXPECT_EQ(card()->nameField()->cursorPosition(), 3);
    EXPECT_TRUE(Settings::shared().text("ptzCameras").contains("Abc"));

    // Port: locale digits, group separators refused, a non-integer leaves it.
    card()->portField()->setFocus();
    // With everything selected, the first digit replaces the old port instead of adding to it.
    card()->portField()->selectAll();
    QTest::keyClicks(card()->portField(), "5000");
    EXPECT_EQ(store->camera(1)->port, 5000);
    // "5000x" is not a number, so the store keeps the last good port while the field keeps what
    // was typed.
    QTest::keyClicks(card()->portField(), "x");
    EXPECT_EQ(store->camera(1)->port, 5000);
    EXPECT_EQ(card()->portField()->text(), "5000x");  // kept while typed

    // Another transport sets its default port.
    card()->protoChoice()->setCurrentIndex(2);
    // QComboBox emits activated() for a choice by the user, not for setCurrentIndex(), so the test
    // emits it itself. The same goes for the number choice below.
    emit card()->protoChoice()->activated(2);
    EXPECT_EQ(store->camera(1)->proto, Proto::sony);
    EXPECT_EQ(store->camera(1)->port, 52381);
    // A new transport also overwrites the field, including the unfinished "5000x".
    EXPECT_EQ(card()->portField()->text(), "52381");

    // "keine" moves the camera to an unnumbered key.
    card()->numberChoice()->setCurrentIndex(0);
    emit card()->numberChoice()->activated(0);
    // Number 1 is free again, but the camera itself stays in the list with its name.
    EXPECT_FALSE(store->camera(1));
    ASSERT_EQ(card()->unnumberedKeys().size(), 1);
    EXPECT_EQ(card()->unnumberedKeys()[0]->title(), "Abc");

    // An edit whose camera went away changes nothing.
    const QUuid gone = store->cameras()[0].id;
    PTZCamera other;
    other.name = "B";
    // The list now holds only another camera while the selection is set to the old id, as if the
    // camera had vanished during an edit.
    store->setCameras({other});
    store->setSelected(gone);
    // setText() does not emit textEdited(), so typing is imitated by emitting the signal directly.
    emit card()->nameField()->textEdited("zzz");
    emit card()->addressField()->textEdited("1.1.1.1");
    EXPECT_EQ(store->cameras(), QList<PTZCamera>{other});

    // Removing the only camera.
    store->setSelected(other.id);
    card()->setEditing(true);
    ASSERT_TRUE(editorShown());
    // With the last camera its selection, the editor, the pad and the edit button's use all go
    // too; none may be left pointing at a camera that no longer exists.
    card()->removeButton()->click();
    EXPECT_TRUE(store->cameras().isEmpty());
    EXPECT_FALSE(store->selected());
    EXPECT_FALSE(card()->editing());
    EXPECT_FALSE(editorShown());
    EXPECT_FALSE(padShown());
    EXPECT_FALSE(card()->editButton()->isEnabled());
}

TEST_F(PageTest, AStoredListOfAbsurdLengthOpensAndPaints) {
    // One unnumbered camera more than the store reads, and far more beyond:
    // the page opens with the cameras taken and paints them.
    QJsonArray stored;
    // The entries give just a name and an address and no number, so each one taken needs an
    // unnumbered key. Dividing by 250 keeps the last part of the address below 250: entry 251
    // becomes 10.1.1.1.
    for (int i = 0; i < 3 * PTZStore::kMaxStoredCameras; ++i)
        stored.append(QJsonObject{{"name", QStringLiteral("K%1").arg(i)},
                                  {"ip", QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250)}});
    const QByteArray raw = QJsonDocument(stored).toJson(QJsonDocument::Compact);
    Settings::shared().setData(QStringLiteral("ptzCameras"), raw);
    // The store reads the saved list when it is built, so the settings have to be written first.
    store = std::make_unique<PTZStore>(std::make_unique<RecordingTransport>());
    open();
    ASSERT_EQ(store->cameras().size(), PTZStore::kMaxStoredCameras);
    EXPECT_EQ(card()->unnumberedKeys().size(), PTZStore::kMaxStoredCameras);
    // Grabbing renders the whole page, which makes every key paint itself.
    EXPECT_FALSE(page->grab().isNull());
    // Reading takes only the first part of the list but must not write the shortened list back;
    // the saved bytes stay as they were.
    EXPECT_EQ(Settings::shared().data(QStringLiteral("ptzCameras")), raw);
}

// ---- End to end on the simulator --------------------------------------------------------

namespace {
class PageOnSimulator : public testsupport::MixerFixture {};
}  // namespace

TEST_F(PageOnSimulator, TakeOverPushAndReadBack) {
    L10n::set(Lang::de);
    MixerTiming timing;
    // A short wait before the cameras are read again, so the read-back expected further down comes
    // soon after the push.
    timing.cameraRereadMs = 50;
    MixerFace& m = makeMixer(timing);
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    // Declared after the mixer and before the page, so that the page is destroyed first and the
    // store next, while the mixer still exists.
    PTZStore ptz(std::make_unique<RecordingTransport>());
    ptz.setMixer(&m);
    // The drop on tile 2 reaches the switcher only if pushing is on.
    ASSERT_TRUE(ptz.pushToMixer());
    AppStores stores;
    stores.mixer = &m;
    stores.ptz = &ptz;
    PTZPage page(stores);
    page.resize(900, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // The switcher holds a camera in its menu: it shows, and is taken over.
    auto client = connectClient();
    // A second client writes the entry, so the page can learn of it only from the switcher.
    client->send(
        "ptzInfo", "set",
        {JV(0), JV(QString("PTZ Optics Visca UDP")), JV(QString("10.0.0.50")), JV(1259), JV(QString()), JV(QString())});
    // The list may still be empty, so that is checked before the first row is read.
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = page.storedRows();
        return !rows.isEmpty() && rows[0]->entry().ip == "10.0.0.50";
    }));
    StoredRow* row = page.storedRows()[0];
    EXPECT_EQ(row->takeOver()->text(), "Übernehmen als CAM 1");
    row->takeOver()->click();
    ASSERT_TRUE(ptz.camera(1));
    // Reads the same row object as before the click: a take-over has to update the row in place
    // and not replace it.
    EXPECT_EQ(row->takeOver()->text(), "Übernommen");

    // A camera dropped on tile 2 is pushed; the switcher's read-back lists it as taken.
    CamSlot* tile = page.camerasCard()->tiles()[1];
    // The events only refer to the data and do not take it over, so the test deletes it after the
    // drop.
    QMimeData* mime = CamSlot::dragData("ptzcam|10.0.0.60|sony|52381|x");
    // A drop comes after an accepted enter, so the two events are sent in that order.
    QDragEnterEvent enter(tile->rect().center(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &enter);
    QDropEvent drop(QPointF(tile->rect().center()), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &drop);
    delete mime;
    ASSERT_TRUE(ptz.camera(2));
    // Waits for the full circle: the drop fills camera 2, the push writes it to the switcher, and
    // the read-back brings it in as entry 1, since entries count from 0.
    ASSERT_TRUE(waitUntil([&] {
        for (StoredRow* r : page.storedRows())
            if (r->entry().slot == 1) return r->takeOver()->text() == "Übernommen" && !r->takeOver()->isEnabled();
        return false;
    }));
    // Fetched anew, because the list has grown by a row since the first look.
    const auto rows = page.storedRows();
    EXPECT_EQ(rows[1]->addressLabel()->text(), "10.0.0.60 : 52381");
    // The dropped text named no type, only sony; the type shown here is the one the push wrote to
    // the switcher.
    EXPECT_EQ(rows[1]->typeLabel()->text(), "Sony VISCA over IP");
    // The language is global, so it is put back for the tests that follow.
    L10n::set(Lang::en);
}

// ---- Screenshots ------------------------------------------------------------------------

namespace {
class PageScreenshots : public PageTest {
protected:
    // mkpath() also makes missing parent folders and succeeds if the folder is already there.
    static QString dir() {
        const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
        QDir().mkpath(d);
        return d;
    }
};
}  // namespace

TEST_F(PageScreenshots, CameraPageAndControlsFitTheSmallestWindowInFourLanguagesAndBothAppearances) {
    Theme::install();
    link->report(LinkState::connected(QStringLiteral("sw")));
    // Entry 0 matches CAM 1 and shows as taken. Entry 2 has another address than CAM 3 below, so
    // its row carries the warning, and both kinds of row are in the picture.
    link->deliver({pageInfo(0, {JV(QString("PTZ Optics Visca UDP")), JV(QString("192.168.1.90")), JV(1259)}),
                   pageInfo(2, {JV(QString("Sony VISCA over IP")), JV(QString("192.168.1.91")), JV(52381)})});
    store->assign(1, "CAM 1", "192.168.1.90", Proto::udp, 1259);
    store->assign(3, "CAM 3", "192.168.1.50", Proto::sony, 52381);
    // A camera without a number, so that the row of unnumbered keys is laid out too.
    store->assign(0, "Bühne", "192.168.1.77", Proto::tcp, 5678);
    store->assign(2, "CAM 2", "192.168.1.92", Proto::udp, 1259);
    store->recall(4);
    AppStores stores;
    stores.mixer = mixer.get();
    stores.ptz = store.get();
    // The page at the room of the smallest window, in four languages and both
    // appearances: nothing cut, outside its card or on another control.
    layoutcheck::Shot shot;
    shot.name = QStringLiteral("ptz-page");
    // Gives a new page at each call, always over the same store and mixer, so the pictures show
    // the same cameras.
    shot.make = [&] { return new PTZPage(stores); };
    // Made outside the lambda because arrange uses it each time a picture is set up; it has to
    // live until shoot() returns.
    std::unique_ptr<QMimeData> mime(CamSlot::dragData("ptzcam|1.2.3.4|udp|1259|x"));
    shot.arrange = [&](QWidget* page) {
        // The cast holds because make creates nothing but a PTZPage.
        auto* view = static_cast<PTZPage*>(page);
        view->camerasCard()->setEditing(true);
        // Tile 5 with a drag hovering over it.
        CamSlot* tile = view->camerasCard()->tiles()[4];
        // No leave or drop follows, so the tile keeps its hover look while the picture is taken.
        QDragEnterEvent enter(tile->rect().center(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &enter);
        QApplication::processEvents();
    };
    EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot)));

    int written = 0;
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));

        // The controls the switcher panel embeds: tiles with tally, the joystick
        // (at rest and deflected), the zoom keys (one held).
        L10n::set(Lang::de);
        // Lives for one appearance only. The controls inside belong to it through the layouts and
        // are deleted with it, so none of them needs a delete.
        ThemeBackground sheet;
        auto* v = new QVBoxLayout(&sheet);
        auto* tiles = new QHBoxLayout;
        for (int n = 1; n <= 7; ++n) {
            // Stays empty from tile 3 on, so tiles with and without a tally stand side by side.
            std::optional<QColor> tally;
            if (n == 1) tally = QColor(Qt::red);
            if (n == 2) tally = QColor(Qt::green);
            tiles->addWidget(new CamSlot(store.get(), n, tally));
        }
        v->addLayout(tiles);
        auto* row = new QHBoxLayout;
        auto* rest = new MiniJoystick(store.get(), 112);
        auto* pulled = new MiniJoystick(store.get(), 112);
        auto* off = new MiniJoystick(store.get(), 112);
        off->setEnabled(false);
        // The handlers are empty: the zoom keys are here for their looks and send nothing.
        auto* w = new HoldButton(
            "W", std::nullopt, [] {}, [] {});
        auto* t = new HoldButton(
            "T", std::nullopt, [] {}, [] {});
        w->setFixedWidth(46);
        t->setFixedWidth(46);
        // The list needs one common type, hence the casts to QWidget.
        for (QWidget* x : {static_cast<QWidget*>(rest), static_cast<QWidget*>(pulled), static_cast<QWidget*>(off),
                           static_cast<QWidget*>(w), static_cast<QWidget*>(t)})
            row->addWidget(x);
        row->addStretch(1);
        v->addLayout(row);
        sheet.resize(760, 200);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        // One key held, then (a press elsewhere lets go of it) the joystick pulled.
        const QPointF tc = QRectF(t->rect()).center();
        QMouseEvent hold(QEvent::MouseButtonPress, tc, t->mapToGlobal(tc), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(t, &hold);
        ASSERT_TRUE(t->pressed());
        layoutcheck::settle();
        // Taken now, because the press on the joystick below ends the hold.
        const QImage held = sheet.grab().toImage();
        // The centre of a joystick 112 wide. The press lands 20 to the right of it and 25 above,
        // so the stick is drawn pulled up and to the right.
        const QPointF c(56, 56);
        QMouseEvent down(QEvent::MouseButtonPress, c + QPointF(20, -25), pulled->mapToGlobal(c), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pulled, &down);
        // No release was sent to the key; the press on another control alone has to let go of it.
        EXPECT_FALSE(t->pressed());
        layoutcheck::settle();
        const QImage dragged = sheet.grab().toImage();
        // Twice the height, one picture above the other. The image starts with undefined contents,
        // which the two pictures cover.
        QImage both(held.width(), held.height() * 2, QImage::Format_ARGB32_Premultiplied);
        both.setDevicePixelRatio(held.devicePixelRatio());
        {
            // The braces end the painter before the image is saved below.
            QPainter p(&both);
            p.drawImage(QPointF(0, 0), held);
            // The painter works in logical units while height() counts device pixels, hence the
            // division: at a ratio of 2 the sheet is 400 pixels high and the second picture starts
            // at 200.
            p.drawImage(QPointF(0, held.height() / held.devicePixelRatio()), dragged);
        }
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(&sheet)));
        const QString name = QStringLiteral("%1/ptz-controls-%2.png").arg(dir(), QString::fromLatin1(appearance));
        EXPECT_TRUE(both.save(name));
        ++written;
        // Lets go of the joystick before the sheet is destroyed, so the pull ends with a proper
        // release.
        QMouseEvent upJ(QEvent::MouseButtonRelease, c, pulled->mapToGlobal(c), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
        QApplication::sendEvent(pulled, &upJ);
    }
    EXPECT_EQ(written, 2);
}
