// The camera operations of the PTZ store through a recording transport: the
// bytes of every command, where they go, the store's note and the preset it
// remembers; the failure report; the delayed one-push white-balance trigger.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "base/L10n.h"
#include "base/Settings.h"
#include "ptz/PTZStore.h"
#include "support/RecordingTransport.h"
#include "support/TestSupport.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Sets the fields a command depends on. The id is left as PTZCamera makes it, and the tests later
// use that id to select the record.
PTZCamera commandsCam(const QString& name, const QString& ip, CameraProto proto, qint64 port) {
    PTZCamera c;
    c.name = name;
    c.ip = ip;
    c.proto = proto;
    c.port = port;
    return c;
}

// The German source texts of the two notes. The row loop passes them through L10n::tr before
// comparing, so a row holds under whichever language is active, but the wording must match the
// store's text to the letter.
const QString kPleaseAddress = QStringLiteral("Bitte IP-Adresse und Port der Kamera eintragen.");
const QString kNoCamera = QStringLiteral("Keine Kamera ausgewählt.");

// Gives each test a store whose transport records commands instead of sending them. Main is
// selected at the start, so operations that take no camera go to it, while those with a camera
// argument are mostly given tile.
class PTZCommandsTest : public ::testing::Test {
public:
    // Must stand being called repeatedly on one fixture, because the table test runs it again for
    // each row. The settings are cleared before the store is built, and a new log starts the
    // command count at zero. The camera records are members and keep their ids across these calls.
    void SetUp() override {
        Settings::shared().clear();
        log = std::make_shared<RecordingTransport::Log>();
        PTZTiming t;
        // Short enough to wait for in a test. The one-push test spins 150 ms to show that no
        // trigger comes, so that wait has to stay well above this value.
        t.onePushDelayMs = 60;
        store = std::make_unique<PTZStore>(std::make_unique<RecordingTransport>(log), t);
        store->setCameras({main, tile, blanks, port0, port70000, noAddress});
        store->setSelected(main.id);
    }
    // The store goes before the settings are cleared. A second call is harmless, as resetting an
    // empty pointer does nothing; this matters because gtest calls it once more after the last
    // row.
    void TearDown() override {
        store.reset();
        Settings::shared().clear();
    }

    PTZCamera main = commandsCam("Main", "10.0.0.5", CameraProto::udp, 1259);
    PTZCamera tile = commandsCam("Tile", " 10.0.0.6\t", CameraProto::sony, 52381);  // blanks around the address
    PTZCamera blanks = commandsCam("Blanks", " \t ", CameraProto::udp, 1259);
    PTZCamera port0 = commandsCam("Port 0", "10.0.0.8", CameraProto::udp, 0);
    PTZCamera port70000 = commandsCam("Port 70000", "10.0.0.9", CameraProto::tcp, 70000);
    PTZCamera noAddress = commandsCam("No address", "", CameraProto::udp, 1259);

    // Shared with the transport, so the log outlives the store. Tests read it and report failures
    // through it after store.reset().
    std::shared_ptr<RecordingTransport::Log> log;
    std::unique_ptr<PTZStore> store;
};

// One case of the table. An empty note or active means that none may be set after the action, not
// that the value goes unchecked. The action also receives the fixture, so that it can reach the
// other camera records.
struct Row {
    const char* what;
    std::function<void(PTZCommandsTest&, PTZStore&)> action;  // runs with "Main" selected
    QStringList bytes;                                        // every command sent, in order
    std::optional<QString> note;                              // German text
    std::optional<qint64> active;
};

// Runs each row against a fresh store and compares the complete list of commands, so an extra,
// missing or reordered command fails as well. In the move rows the speed scales pan to 24 and tilt
// to 20: 0.4 gives 9.6, rounded to 10 (0A), and 8 (08). The two bytes after the speeds are the
// directions: 01 left or up, 02 right or down, 03 no movement on that axis.
TEST_F(PTZCommandsTest, EveryOperationSendsItsBytesAndKeepsNoteAndPreset) {
    using S = PTZStore;
    using WB = PTZStore::WhiteBalance;
    const QList<Row> rows = {
        {"move up-left at 0.4", [](auto&, S& s) { s.move(-1, -1, 0.4); }, {"81 01 06 01 0A 08 01 01 FF"}, {}, {}},
        {"move right at full speed", [](auto&, S& s) { s.move(1, 0, 1); }, {"81 01 06 01 18 14 02 03 FF"}, {}, {}},
        {"move down at the slowest", [](auto&, S& s) { s.move(0, 1, 0.05); }, {"81 01 06 01 01 01 03 02 FF"}, {}, {}},
        {"move after a recall forgets the preset",
         [](auto&, S& s) {
             // The recall sets preset 4 first, so the empty preset at the end shows that the move
             // cleared it.
             s.recall(4);
             s.move(0, -1, 0.5);
         },
         {"81 01 04 3F 02 04 FF", "81 01 06 01 0C 0A 03 01 FF"},
         {},
         {}},
        {"drive: 4.5 rounds up; the same drive again sends nothing",
         [](auto&, S& s) {
             // A drive has lower top speeds than a move, 9 for pan and 8 for tilt: 0.5 gives 4.5,
             // rounded up to 5, and 0.25 gives 2. The second call yields the same command and is
             // held back.
             s.drive(0.5, -0.25);
             s.drive(0.5, -0.25);
         },
         {"81 01 06 01 05 02 02 01 FF"},
         {},
         {}},
        {"drive to rest stops once",
         [](auto&, S& s) {
             // A deflection of 0.05 still counts as rest, while 0.06 in a later row already
             // drives. The first rest after a drive sends the stop, and the second finds nothing
             // left to stop.
             s.drive(0.5, -0.25);
             s.drive(0.05, 0);
             s.drive(0.05, 0);
         },
         {"81 01 06 01 05 02 02 01 FF", "81 01 06 01 01 01 03 03 FF"},
         {},
         {}},
        {"drive at rest without a drive before sends nothing", [](auto&, S& s) { s.drive(0.05, 0); }, {}, {}, {}},
        {"drive just off rest", [](auto&, S& s) { s.drive(0.06, 0); }, {"81 01 06 01 01 01 02 03 FF"}, {}, {}},
        {"drive beyond the stick's range is held at full speed",
         [](auto&, S& s) { s.drive(-7, 3); },
         {"81 01 06 01 09 08 01 02 FF"},
         {},
         {}},
        {"drive keeps a preset only when nothing is sent",
         [](auto&, S& s) {
             s.recall(2);
             s.drive(0.01, 0.01);
         },
         {"81 01 04 3F 02 02 FF"},
         {},
         2},
        {"stopMove always sends and clears the last drive",
         [](auto&, S& s) {
             // Unlike a drive to rest, each stopMove sends. The last drive equals the first and
             // still goes out, because the stop cleared the remembered drive; otherwise the camera
             // would stay still with the stick held over.
             s.drive(1, 0);
             s.stopMove();
             s.stopMove();
             s.drive(1, 0);
         },
         {"81 01 06 01 09 01 02 03 FF", "81 01 06 01 01 01 03 03 FF", "81 01 06 01 01 01 03 03 FF",
          "81 01 06 01 09 01 02 03 FF"},
         {},
         {}},
        {"zoom tele at 0.4", [](auto&, S& s) { s.zoom(1, 0.4); }, {"81 01 04 07 23 FF"}, {}, {}},
        {"zoom wide at full speed", [](auto&, S& s) { s.zoom(-1, 1); }, {"81 01 04 07 37 FF"}, {}, {}},
        {"zoom stop ignores the speed and keeps the preset",
         [](auto&, S& s) {
             // Zoom speeds run up to 7 and share a byte with the direction: 0.4 gives 2.8, rounded
             // to 3, so tele is 23 and wide 33. A stop is plain 00 whatever speed is passed.
             s.recall(3);
             s.zoom(0, 0.9);
         },
         {"81 01 04 3F 02 03 FF", "81 01 04 07 00 FF"},
         {},
         3},
        {"zoom with a direction forgets the preset",
         [](auto&, S& s) {
             s.recall(3);
             s.zoom(1, 0.4);
         },
         {"81 01 04 3F 02 03 FF", "81 01 04 07 23 FF"},
         {},
         {}},
        {"zoom speed 1/7 per panel level", [](auto&, S& s) { s.zoom(1, 4.0 / 7); }, {"81 01 04 07 24 FF"}, {}, {}},
        {"focus near at 0.4 keeps the preset",
         [](auto&, S& s) {
             // Storing marks the preset as active just as a recall does, and focusing leaves it
             // so, unlike a move or a directed zoom.
             s.store(5);
             s.focus(-1, 0.4);
         },
         {"81 01 04 3F 01 05 FF", "81 01 04 08 33 FF"},
         {},
         5},
        {"focus far, focus stop",
         [](auto&, S& s) {
             s.focus(1, 1);
             s.focus(0, 1);
         },
         {"81 01 04 08 27 FF", "81 01 04 08 00 FF"},
         {},
         {}},
        {"recall 3", [](auto&, S& s) { s.recall(3); }, {"81 01 04 3F 02 03 FF"}, {}, 3},
        {"store 200 sends 127 and remembers 200", [](auto&, S& s) { s.store(200); }, {"81 01 04 3F 01 7F FF"}, {}, 200},
        {"recall -1 sends 0", [](auto&, S& s) { s.recall(-1); }, {"81 01 04 3F 02 00 FF"}, {}, -1},
        {"brightness up to the tile's camera",
         [](PTZCommandsTest& t, S& s) { s.brightness(1, t.tile); },
         {"81 01 04 3E 02 FF", "81 01 04 0E 02 FF"},
         {},
         {}},
        {"brightness down",
         [](PTZCommandsTest& t, S& s) { s.brightness(-2, t.tile); },
         {"81 01 04 3E 02 FF", "81 01 04 0E 03 FF"},
         {},
         {}},
        {"brightness reset", [](PTZCommandsTest& t, S& s) { s.brightness(0, t.tile); }, {"81 01 04 0E 00 FF"}, {}, {}},
        {"exposure auto", [](PTZCommandsTest& t, S& s) { s.exposureAuto(t.tile); }, {"81 01 04 39 00 FF"}, {}, {}},
        {"blue gain up",
         [](PTZCommandsTest& t, S& s) { s.whiteGain(false, true, t.tile); },
         {"81 01 04 35 05 FF", "81 01 04 04 02 FF"},
         {},
         {}},
        {"red gain down",
         [](PTZCommandsTest& t, S& s) { s.whiteGain(true, false, t.tile); },
         {"81 01 04 35 05 FF", "81 01 04 03 03 FF"},
         {},
         {}},
        {"white balance: every mode byte",
         [](PTZCommandsTest& t, S& s) {
             // One-push is left out because its second command follows after a delay; it has its
             // own test.
             for (WB m : {WB::autoMode, WB::indoor, WB::outdoor, WB::autoTracking, WB::manual})
                 s.whiteBalance(m, t.tile);
         },
         {"81 01 04 35 00 FF", "81 01 04 35 01 FF", "81 01 04 35 02 FF", "81 01 04 35 04 FF", "81 01 04 35 05 FF"},
         {},
         {}},
        {"home key of the pad through send",
         [](auto&, S& s) { s.send(QByteArray::fromHex("81010604FF")); },
         {"81 01 06 04 FF"},
         {},
         {}},
        {"an address of blanks only",
         [](PTZCommandsTest& t, S& s) {
             s.setSelected(t.blanks.id);
             s.zoom(1, 0.4);
         },
         {},
         kPleaseAddress,
         {}},
        {"an address of blanks only is still recorded as the preset",
         [](PTZCommandsTest& t, S& s) {
             // Blanks count as an address when the preset is recorded, and the command fails only
             // afterwards, so 6 is remembered. With a truly empty address, as in the noAddress
             // row, the recall records nothing.
             s.setSelected(t.blanks.id);
             s.recall(6);
         },
         {},
         kPleaseAddress,
         6},
        {"port 0", [](PTZCommandsTest& t, S& s) { s.exposureAuto(t.port0); }, {}, kPleaseAddress, {}},
        {"port 70000", [](PTZCommandsTest& t, S& s) { s.exposureAuto(t.port70000); }, {}, kPleaseAddress, {}},
        {"recall without an address leaves the preset",
         [](PTZCommandsTest& t, S& s) {
             s.setSelected(t.noAddress.id);
             s.recall(2);
         },
         {},
         kPleaseAddress,
         {}},
        {"a command that goes out clears the note",
         [](PTZCommandsTest& t, S& s) {
             // The first call sets the note and sends nothing. The zoom then goes to Main, which
             // is still selected, and takes the note away.
             s.exposureAuto(t.port0);
             s.zoom(0, 0);
         },
         {"81 01 04 07 00 FF"},
         {},
         {}},
        {"nothing selected: every selection-bound operation",
         [](auto&, S& s) {
             s.setSelected(std::nullopt);
             s.move(1, 1, 1);
             s.drive(1, 1);
             s.stopMove();
             s.zoom(1, 1);
             s.focus(1, 1);
             s.recall(1);
             s.store(1);
             s.send(QByteArray::fromHex("81010604FF"));
         },
         {},
         kNoCamera,
         {}},
        {"a selection that names no camera of the list",
         [](auto&, S& s) {
             // A fresh random id matches no record, so a stale selection is treated like no
             // selection at all.
             s.setSelected(QUuid::createUuid());
             s.recall(1);
         },
         {},
         kNoCamera,
         {}},
        {"nothing selected: the tile menu still works",
         [](PTZCommandsTest& t, S& s) {
             // The zoom leaves the no-camera note, then the command to the tile's camera goes out
             // and clears it. That is why this row expects no note.
             s.setSelected(std::nullopt);
             s.zoom(1, 1);
             s.exposureAuto(t.tile);
         },
         {"81 01 04 39 00 FF"},
         {},
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // gtest has already called SetUp once for this test, so the first row replaces that store.
        // The calls here keep notes, presets and the last drive of one row out of the next.
        SetUp();
        r.action(*this, *store);
        EXPECT_EQ(log->hex(), r.bytes);
        EXPECT_EQ(store->note(), r.note ? std::optional<QString>(L10n::tr(*r.note)) : std::nullopt);
        EXPECT_EQ(store->activePreset(), r.active);
        TearDown();
    }
}

TEST_F(PTZCommandsTest, CommandsGoToTheTrimmedAddressPortAndTransportOfTheirCamera) {
    store->zoom(1, 0.4);
    // A brightness reset is a single command, whereas a step up or down sends two, so exactly
    // three commands are expected below.
    store->brightness(0, tile);
    store->setSelected(tile.id);
    store->focus(0, 0);
    const auto sent = log->all();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].ip, "10.0.0.5");
    EXPECT_EQ(sent[0].port, 1259);
    EXPECT_EQ(sent[0].proto, CameraProto::udp);
    // Command 1 named the tile's camera as an argument and command 2 reached it through the
    // selection; both must end at the same place.
    for (int i : {1, 2}) {
        EXPECT_EQ(sent[i].ip, "10.0.0.6");  // spaces and tabs trimmed
        EXPECT_EQ(sent[i].port, 52381);
        EXPECT_EQ(sent[i].proto, CameraProto::sony);
    }
}

TEST_F(PTZCommandsTest, BlanksAndLineBreaksAtTheEndsAreTrimmed) {
    // An address kept as pasted by an older version is used as a typed one is kept.
    store->exposureAuto(commandsCam("Line break", " 10.0.0.5\r\n", CameraProto::udp, 1259));
    // This record was never added to the store's list. Operations with a camera argument work from
    // the record they are given.
    ASSERT_EQ(log->all().size(), 1);
    EXPECT_EQ(log->all()[0].ip, "10.0.0.5");
}

TEST_F(PTZCommandsTest, AnUnreachableCameraSetsTheNoteOnTheMainThread) {
    QSignalSpy changed(store.get(), &PTZStore::noteChanged);
    store->setSelected(tile.id);
    store->recall(1);
    log->fail(0);                 // from another thread
    EXPECT_FALSE(store->note());  // not written there
    // The report is delivered through the main thread's event loop, so the note appears only once
    // waitUntil lets events run.
    ASSERT_TRUE(waitUntil([&] { return store->note().has_value(); }));
    EXPECT_EQ(*store->note(), L10n::trFormat("Kamera {0} nicht erreichbar.", QStringLiteral("10.0.0.6")));
    EXPECT_EQ(changed.count(), 1);
    log->fail(0);  // the same note again: no change
    // Nothing may change: the same note.
    spin(30);
    EXPECT_EQ(changed.count(), 1);
    store->focus(0, 0);  // handed over: cleared
    EXPECT_FALSE(store->note());

    // A report that arrives after the store is gone does nothing.
    store->recall(1);
    // Taken before the store goes, to find the index of the newest command: recall, focus and
    // recall make three, so the failure is reported for index 2.
    const auto sent = log->all();
    store.reset();
    log->fail(int(sent.size()) - 1);
    spin(30);  // nothing may happen with the store gone
}

TEST_F(PTZCommandsTest, OnePushTriggerFollowsToTheSameCameraRecord) {
    store->whiteBalance(PTZStore::WhiteBalance::onePush, tile);
    EXPECT_EQ(log->hex(), QStringList{"81 01 04 35 03 FF"});
    // The delayed trigger has to carry its own copy of the record; looking the camera up by id
    // when the time comes would find nothing.
    store->setCameras({main});  // the record is gone from the list: the trigger still goes to it
    ASSERT_TRUE(waitUntil([&] { return log->all().size() == 2; }));
    const auto sent = log->all();
    EXPECT_EQ(log->hex()[1], "81 01 04 10 05 FF");
    EXPECT_EQ(sent[1].ip, "10.0.0.6");
    EXPECT_EQ(sent[1].proto, CameraProto::sony);

    log->clear();
    store->whiteBalance(PTZStore::WhiteBalance::onePush, tile);
    store.reset();
    // Nothing may follow: no trigger once the store is gone.
    spin(150);
    EXPECT_EQ(log->hex(), QStringList{"81 01 04 35 03 FF"});  // no trigger once the store is gone
}

// lastPresetChanged follows the presets remembered for all cameras, activePresetChanged only the
// value shown for the selected one. Switching the selection can therefore fire the second without
// the first.
TEST_F(PTZCommandsTest, PresetSignalsFireOncePerChange) {
    QSignalSpy presets(store.get(), &PTZStore::lastPresetChanged);
    QSignalSpy active(store.get(), &PTZStore::activePresetChanged);
    store->recall(3);
    store->recall(3);  // unchanged
    EXPECT_EQ(presets.count(), 1);
    EXPECT_EQ(active.count(), 1);
    store->setSelected(tile.id);  // the tile's camera has no preset: active changes
    EXPECT_EQ(active.count(), 2);
    EXPECT_FALSE(store->activePreset());
    // Changes both: the tile's camera gets its first preset, and as it is selected the active
    // value goes from none to 3.
    store->store(3);
    store->setSelected(main.id);  // both on 3: active stays
    EXPECT_EQ(active.count(), 3);
    EXPECT_EQ(store->activePreset(), 3);
    store->forgetPreset();
    store->forgetPreset();
    EXPECT_EQ(presets.count(), 3);
    // Forgetting applies to the selected camera, Main; the entry of the tile's camera remains.
    EXPECT_EQ(store->lastPreset().size(), 1);
}

}  // namespace
