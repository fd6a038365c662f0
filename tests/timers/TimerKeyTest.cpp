// Where the hub keeps the Stagetimer API key: the secret store, with the key
// of the old setting "stagetimerKey" moved there and the setting removed only
// once the write is confirmed; without a secret store the key serves the run,
// the old setting stays and nothing new is written to the settings. First
// against a store in memory, then against a real gnome-keyring-daemon on a
// private session bus (tests/support/keyring-harness.sh), and against no bus.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "base/SecretStore.h"
#include "connection/DebugLog.h"
#include "support/FakeHttpPeer.h"
#include "support/KeyringHarness.h"
#include "support/MemorySecretStore.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"
#include "timers/TimerTestSupport.h"

using testsupport::MemorySecretStore;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

const char* const kNoteSetting = "Kein Schlüsselbund erreichbar: der API-Key bleibt ungeschützt in den Einstellungen.";
const char* const kNoteRun = "Kein Schlüsselbund erreichbar: der API-Key gilt nur bis zum Beenden.";

class TimerKey : public ::testing::Test {
protected:
    void SetUp() override { Settings::shared().clear(); }
    void TearDown() override {
        hub.reset();
        Settings::shared().clear();
    }
    TimerHub& make(SecretStore* store) {
        TimerHub::Options o;
        o.timing = timertest::shortTimings();
        o.secrets = store;
        hub = std::make_unique<TimerHub>(o);
        return *hub;
    }
    std::unique_ptr<TimerHub> hub;
};

}  // namespace

TEST_F(TimerKey, LoadingAndMovingTable) {
    enum class Store { holds, empty, refusesWrites, unreachable };
    struct Case {
        const char* name;
        Store store;
        const char* inStore;
        const char* setting;  // "stagetimerKey" before; null: absent
        const char* key;      // the key the hub uses
        bool settingAfter;
        bool storedAfter;
        const char* note;
    };
    const Case cases[] = {
        {"store holds it", Store::holds, "stored", nullptr, "stored", false, true, nullptr},
        {"store wins, clear copy dropped", Store::holds, "stored", "old", "stored", false, true, nullptr},
        {"moved from the setting", Store::empty, nullptr, "old", "old", false, true, nullptr},
        {"nothing anywhere", Store::empty, nullptr, nullptr, "", false, false, nullptr},
        {"write refused: setting kept", Store::refusesWrites, nullptr, "old", "old", true, false, kNoteSetting},
        {"no store: setting kept", Store::unreachable, nullptr, "old", "old", true, false, kNoteSetting},
        {"no store, no key", Store::unreachable, nullptr, nullptr, "", false, false, kNoteRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::shared().clear();
        if (c.setting) Settings::shared().setText("stagetimerKey", c.setting);
        MemorySecretStore store;
        store.available = c.store != Store::unreachable;
        store.acceptWrites = c.store != Store::refusesWrites;
        if (c.inStore) store.values.insert("stagetimerKey", c.inStore);
        TimerHub& h = make(&store);
        EXPECT_FALSE(h.keyLoaded());  // asynchronous
        ASSERT_TRUE(waitUntil([&] { return h.keyLoaded(); }));
        spin(20);  // the write, when there is one (none may come otherwise)
        EXPECT_EQ(h.apiKey(), c.key);
        EXPECT_EQ(Settings::shared().contains("stagetimerKey"), c.settingAfter);
        if (c.settingAfter) {
            EXPECT_EQ(Settings::shared().text("stagetimerKey"), c.setting);
        }
        EXPECT_EQ(store.values.contains("stagetimerKey") && store.values.value("stagetimerKey") == h.apiKey(),
                  c.storedAfter);
        EXPECT_EQ(h.keyNote(), c.note ? std::optional<QString>(QString::fromUtf8(c.note)) : std::nullopt);
        EXPECT_EQ(store.reads, 1);
        hub.reset();
    }
}

TEST_F(TimerKey, SettingStaysUntilTheWriteIsConfirmed) {
    Settings::shared().setText("stagetimerKey", "old");
    MemorySecretStore store;
    store.hold = true;
    TimerHub& h = make(&store);
    store.release();  // the read: nothing in the store
    EXPECT_EQ(h.apiKey(), "old");
    ASSERT_EQ(store.pending(), 1);
    EXPECT_TRUE(Settings::shared().contains("stagetimerKey"));
    store.release();
    EXPECT_FALSE(Settings::shared().contains("stagetimerKey"));
    EXPECT_EQ(store.values.value("stagetimerKey"), "old");
}

TEST_F(TimerKey, TypedKeysGoToTheStoreOnly) {
    MemorySecretStore store;
    TimerHub& h = make(&store);
    ASSERT_TRUE(waitUntil([&] { return h.keyLoaded(); }));
    h.binding(TimerHub::Field::apiKey).set("typed");
    EXPECT_EQ(h.apiKey(), "typed");
    ASSERT_TRUE(waitUntil([&] { return store.values.value("stagetimerKey") == "typed"; }));
    EXPECT_FALSE(Settings::shared().contains("stagetimerKey"));
    hub.reset();

    // Without a store: for this run only, and the old setting is left as it was.
    Settings::shared().setText("stagetimerKey", "old");
    MemorySecretStore none;
    none.available = false;
    TimerHub& h2 = make(&none);
    ASSERT_TRUE(waitUntil([&] { return h2.keyLoaded(); }));
    h2.binding(TimerHub::Field::apiKey).set("typed");
    spin(20);  // nothing may be written
    EXPECT_EQ(h2.apiKey(), "typed");
    EXPECT_EQ(Settings::shared().text("stagetimerKey"), "old");
    EXPECT_EQ(h2.keyNote(), QString::fromUtf8(kNoteRun));
}

TEST_F(TimerKey, AConnectBeforeTheStoreAnsweredWaitsForTheKey) {
    FakeHttpPeer peer;
    peer.route("GET", "/get_status", FakeHttpPeer::Response::json(R"({"data":{"running":false}})"));
    Settings::shared().setText("timerKind", "stagetimer");
    Settings::shared().setText("stagetimerRoom", "r");
    Settings::shared().setText("stagetimerServer", "http://" + peer.address());
    MemorySecretStore store;
    store.hold = true;
    store.values.insert("stagetimerKey", "late");
    TimerHub& h = make(&store);
    h.connect();
    spin(40);  // nothing may go out while the key is loading
    EXPECT_TRUE(h.connecting());
    EXPECT_TRUE(peer.requests().isEmpty());
    store.release();
    ASSERT_TRUE(waitUntil([&] { return h.connected(); }));
    EXPECT_EQ(peer.requests().first().header("Authorization"), QByteArray("Bearer late"));
}

TEST_F(TimerKey, NeverInTheDebugLog) {
    QTemporaryDir dir;
    DebugLog::shared().resetForTesting(dir.path());
    FakeHttpPeer peer;
    peer.setFallback(FakeHttpPeer::Response::json(R"({"message":"bad key"})", 401));
    Settings::shared().setText("timerKind", "stagetimer");
    Settings::shared().setText("stagetimerRoom", "r");
    Settings::shared().setText("stagetimerServer", "http://" + peer.address());
    Settings::shared().setText("stagetimerKey", "Zq9SuperSecretKey");
    MemorySecretStore store;
    store.available = false;
    TimerHub& h = make(&store);
    ASSERT_TRUE(waitUntil([&] { return h.keyLoaded(); }));
    h.connect();
    ASSERT_TRUE(waitUntil([&] { return h.status() == "API-Key ungültig"; }));
    EXPECT_EQ(peer.requests().first().header("Authorization"), QByteArray("Bearer Zq9SuperSecretKey"));
    DebugLog::shared().flush();
    QFile f(DebugLog::shared().file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    EXPECT_TRUE(log.contains("[timer] API-Key ung")) << log.toStdString();
    EXPECT_FALSE(log.contains("SuperSecret"));
    EXPECT_FALSE(h.status().contains("SuperSecret"));
}

// ---- the desktop's secret service --------------------------------------------------------

TEST_F(TimerKey, WithoutASessionBusTheSettingStaysAndNothingIsWritten) {
    if (qEnvironmentVariableIsSet("TAVINOR_KEYRING_CHILD")) GTEST_SKIP() << "runs in the parent only";
    ASSERT_TRUE(qgetenv("DBUS_SESSION_BUS_ADDRESS").contains("nonexistent"));
    Settings::shared().setText("stagetimerKey", "old");
    TimerHub& h = make(nullptr);  // the real secret store
    ASSERT_TRUE(waitUntil([&] { return h.keyLoaded(); }, 10000));
    EXPECT_EQ(h.apiKey(), "old");
    EXPECT_EQ(h.keyNote(), QString::fromUtf8(kNoteSetting));
    h.binding(TimerHub::Field::apiKey).set("typed");
    spin(50);  // nothing may be written
    EXPECT_EQ(Settings::shared().text("stagetimerKey"), "old");
    // No other setting holds the key either.
    Settings::shared().sync();
    // Read once the writer thread has written it (it drops the journal then).
    ASSERT_TRUE(waitUntil([] { return !QFile::exists(Settings::shared().journalFileName()); }, 10000));
    QFile f(Settings::shared().fileName());
    if (f.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(f.readAll().contains("typed"));
    }
}

TEST_F(TimerKey, RealKeyringTakesTheOldSetting) {
    if (qEnvironmentVariableIsSet("TAVINOR_KEYRING_CHILD")) {
        Settings::shared().setText("stagetimerKey", "legacy-key-7");
        {
            TimerHub& h = make(nullptr);
            ASSERT_TRUE(waitUntil([&] { return h.keyLoaded(); }, 15000));
            EXPECT_EQ(h.apiKey(), "legacy-key-7");
            ASSERT_TRUE(waitUntil([] { return !Settings::shared().contains("stagetimerKey"); }, 15000));
            EXPECT_EQ(h.keyNote(), std::nullopt);
            hub.reset();
        }
        // A later start reads it from the keyring alone.
        TimerHub& again = make(nullptr);
        ASSERT_TRUE(waitUntil([&] { return again.keyLoaded(); }, 15000));
        EXPECT_EQ(again.apiKey(), "legacy-key-7");
        std::printf("KEYRING CHILD DONE\n");
        return;
    }
    testsupport::runInKeyring("TimerKey.RealKeyringTakesTheOldSetting");
}
