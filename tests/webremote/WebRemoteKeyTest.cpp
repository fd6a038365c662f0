// Where the web remote keeps its access key: the secret store, with the key of
// the old setting "webKey" moved there and the setting removed once the write
// is confirmed; without a secret store the settings never receive a new key.
// First against a store in memory, then against a real gnome-keyring-daemon on
// a private session bus (tests/support/keyring-harness.sh), and against no bus
// at all (the test main points the session bus nowhere).

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

#include "base/SecretStore.h"
#include "base/Settings.h"
#include "support/KeyringHarness.h"
#include "support/MemorySecretStore.h"
#include "support/RawHttp.h"
#include "support/TestSupport.h"
#include "webremote/WebRemote.h"

using testsupport::MemorySecretStore;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

const char* const kNoteSetting =
    "Kein Schlüsselbund erreichbar: der Zugangsschlüssel bleibt ungeschützt in den Einstellungen.";
const char* const kNoteRun = "Kein Schlüsselbund erreichbar: der Zugangsschlüssel gilt nur bis zum Beenden.";

bool isNewKey(const QString& key) {
    static const QRegularExpression re("^[a-hjkmnp-z2-9]{10}$");
    return re.match(key).hasMatch();
}

class WebKey : public ::testing::Test {
protected:
    void SetUp() override { Settings::shared().clear(); }
    void TearDown() override {
        web.reset();
        Settings::shared().clear();
    }
    WebRemote& make(SecretStore* store) {
        WebRemote::Options o;
        o.secrets = store;
        web = std::make_unique<WebRemote>(o);
        return *web;
    }
    std::unique_ptr<WebRemote> web;
};

}  // namespace

TEST_F(WebKey, NewKeysComeFromTheAlphabet) {
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(isNewKey(WebRemote::makeKey()));
    EXPECT_NE(WebRemote::makeKey(), WebRemote::makeKey());
}

TEST_F(WebKey, LoadingAndMovingTable) {
    enum class Store { holds, empty, refusesWrites, unreachable };
    struct Case {
        const char* name;
        Store store;
        const char* inStore;  // value held by the store, if any
        const char* setting;  // "webKey" before, null: absent
        const char* key;      // expected key, null: a new one
        bool settingAfter;    // "webKey" still there afterwards
        bool storedAfter;     // the store holds the key afterwards
        const char* note;
    };
    const Case cases[] = {
        {"store holds it", Store::holds, "storedkey2", nullptr, "storedkey2", false, true, nullptr},
        {"store wins, clear copy dropped", Store::holds, "storedkey2", "legacykey3", "storedkey2", false, true,
         nullptr},
        {"moved from the setting", Store::empty, nullptr, "legacykey3", "legacykey3", false, true, nullptr},
        {"eight characters are enough", Store::empty, nullptr, "abcdefgh", "abcdefgh", false, true, nullptr},
        {"seven are not", Store::empty, nullptr, "abcdefg", nullptr, false, true, nullptr},
        {"nothing anywhere", Store::empty, nullptr, nullptr, nullptr, false, true, nullptr},
        {"too short in the store", Store::holds, "short", nullptr, nullptr, false, true, nullptr},
        {"write refused: setting kept", Store::refusesWrites, nullptr, "legacykey3", "legacykey3", true, false,
         kNoteSetting},
        {"write refused: key for this run", Store::refusesWrites, nullptr, nullptr, nullptr, false, false, kNoteRun},
        {"no store: setting kept", Store::unreachable, nullptr, "legacykey3", "legacykey3", true, false, kNoteSetting},
        {"no store: key for this run", Store::unreachable, nullptr, nullptr, nullptr, false, false, kNoteRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::shared().clear();
        if (c.setting) Settings::shared().setText("webKey", c.setting);
        MemorySecretStore store;
        store.available = c.store != Store::unreachable;
        store.acceptWrites = c.store != Store::refusesWrites;
        if (c.inStore) store.values.insert("webKey", c.inStore);
        WebRemote& w = make(&store);
        // A key the setting holds is taken at once; the store's answer (and
        // the write, when there is one) follows.
        const auto note = c.note ? std::optional<QString>(QString::fromUtf8(c.note)) : std::nullopt;
        waitUntil([&] {
            return !w.key().isEmpty() && Settings::shared().contains("webKey") == c.settingAfter &&
                   (store.values.value("webKey") == w.key()) == c.storedAfter && w.keyNote() == note;
        });
        spin(20);  // nothing more changes
        if (c.key) {
            EXPECT_EQ(w.key(), c.key);
        } else {
            EXPECT_TRUE(isNewKey(w.key())) << w.key().toStdString();
        }
        EXPECT_EQ(Settings::shared().contains("webKey"), c.settingAfter);
        if (c.settingAfter) {
            EXPECT_EQ(Settings::shared().text("webKey"), c.setting);  // never a new key
        }
        EXPECT_EQ(store.values.value("webKey") == w.key(), c.storedAfter);
        EXPECT_EQ(w.keyNote(), c.note ? std::optional<QString>(QString::fromUtf8(c.note)) : std::nullopt);
        web.reset();
    }
}

TEST_F(WebKey, SettingStaysUntilTheWriteIsConfirmed) {
    Settings::shared().setText("webKey", "legacykey3");
    MemorySecretStore store;
    store.hold = true;
    WebRemote& w = make(&store);
    store.release();  // the read: nothing in the store
    EXPECT_EQ(w.key(), "legacykey3");
    ASSERT_EQ(store.pending(), 1);  // the write, not yet confirmed
    EXPECT_TRUE(Settings::shared().contains("webKey"));
    store.release();
    EXPECT_FALSE(Settings::shared().contains("webKey"));
    EXPECT_EQ(store.values.value("webKey"), "legacykey3");
}

TEST_F(WebKey, RenewingRevokesTheOldKeyEverywhere) {
    // With a store: the new key replaces the old one there.
    {
        MemorySecretStore store;
        store.values.insert("webKey", "storedkey2");
        WebRemote& w = make(&store);
        ASSERT_TRUE(waitUntil([&] { return w.key() == "storedkey2"; }));
        QSignalSpy keys(&w, &WebRemote::keyChanged);
        w.renewKey();
        EXPECT_EQ(keys.count(), 1);
        EXPECT_TRUE(isNewKey(w.key()));
        EXPECT_TRUE(waitUntil([&] { return store.values.value("webKey") == w.key(); }));
        web.reset();
    }
    // Without one: the old key must not come back from the settings at the next
    // start, and the new one is never written there.
    {
        Settings::shared().setText("webKey", "legacykey3");
        MemorySecretStore store;
        store.available = false;
        WebRemote& w = make(&store);
        ASSERT_TRUE(waitUntil([&] { return w.keyNote() == QString::fromUtf8(kNoteSetting); }));  // the store answered
        EXPECT_EQ(w.key(), "legacykey3");
        w.renewKey();
        EXPECT_FALSE(Settings::shared().contains("webKey"));
        EXPECT_TRUE(waitUntil([&] { return w.keyNote() == QString::fromUtf8(kNoteRun); }));
    }
}

TEST_F(WebKey, RenewingBeforeTheStoreAnsweredWins) {
    MemorySecretStore store;
    store.hold = true;
    store.values.insert("webKey", "storedkey2");
    WebRemote& w = make(&store);
    EXPECT_TRUE(w.key().isEmpty());
    w.renewKey();
    const QString renewed = w.key();
    EXPECT_TRUE(isNewKey(renewed));
    store.release();  // the late read and the write
    EXPECT_EQ(w.key(), renewed);
    EXPECT_EQ(store.values.value("webKey"), renewed);
}

// ---- the desktop's secret service --------------------------------------------------------

TEST_F(WebKey, WithoutASessionBusTheSettingStaysAndNoKeyIsWritten) {
    if (qEnvironmentVariableIsSet("TAVINOR_KEYRING_CHILD")) GTEST_SKIP() << "runs in the parent only";
    ASSERT_TRUE(qgetenv("DBUS_SESSION_BUS_ADDRESS").contains("nonexistent"));
    Settings::shared().setText("webKey", "legacykey3");
    WebRemote& w = make(nullptr);                                            // the real secret store
    ASSERT_TRUE(waitUntil([&] { return w.keyNote().has_value(); }, 10000));  // the store answered
    EXPECT_EQ(w.key(), "legacykey3");
    EXPECT_EQ(Settings::shared().text("webKey"), "legacykey3");
    EXPECT_EQ(w.keyNote(), QString::fromUtf8(kNoteSetting));
    web.reset();

    Settings::shared().clear();
    WebRemote& fresh = make(nullptr);
    ASSERT_TRUE(waitUntil([&] { return !fresh.key().isEmpty(); }, 10000));
    EXPECT_TRUE(isNewKey(fresh.key()));
    EXPECT_FALSE(Settings::shared().contains("webKey"));
    EXPECT_EQ(fresh.keyNote(), QString::fromUtf8(kNoteRun));
}

TEST_F(WebKey, RealKeyringTakesTheOldSettingAndKeepsIt) {
    if (qEnvironmentVariableIsSet("TAVINOR_KEYRING_CHILD")) {
        // Inside: the session bus is the harness's private one.
        Settings::shared().setText("webKey", "legacykey3");
        {
            WebRemote& w = make(nullptr);
            ASSERT_TRUE(waitUntil([&] { return !w.key().isEmpty(); }, 15000));
            EXPECT_EQ(w.key(), "legacykey3");
            ASSERT_TRUE(waitUntil([] { return !Settings::shared().contains("webKey"); }, 15000));
            EXPECT_EQ(w.keyNote(), std::nullopt);
            web.reset();
        }
        // A later start reads it from the keyring alone.
        WebRemote& again = make(nullptr);
        ASSERT_TRUE(waitUntil([&] { return !again.key().isEmpty(); }, 15000));
        EXPECT_EQ(again.key(), "legacykey3");
        EXPECT_EQ(again.keyNote(), std::nullopt);
        // A new key replaces it there.
        again.renewKey();
        const QString renewed = again.key();
        web.reset();
        bool read = false;
        QString value;
        QObject context;
        SecretStore::shared().read("webKey", &context, [&](const SecretStore::ReadResult& r) {
            read = true;
            value = r.value;
        });
        ASSERT_TRUE(waitUntil([&] { return read; }, 15000));
        EXPECT_EQ(value, renewed);
        std::printf("KEYRING CHILD DONE\n");
        return;
    }
    testsupport::runInKeyring("WebKey.RealKeyringTakesTheOldSettingAndKeepsIt");
}

TEST_F(WebKey, AKeyTheSettingsHoldIsAnsweredWhileTheStoreIsSilent) {
    Settings::shared().setText("webKey", "legacykey3");
    MemorySecretStore store;
    store.hold = true;  // the store takes the read and says nothing until released
    store.values.insert("webKey", "storedkey2");
    WebRemote::Options o;
    o.secrets = &store;
    o.ports = {0};
    o.listenAddress = QHostAddress::LocalHost;
    o.localAddress = [] { return std::optional<QString>("127.0.0.1"); };
    QElapsedTimer since;
    since.start();
    web = std::make_unique<WebRemote>(o);
    WebRemote& w = *web;
    w.start(0);
    EXPECT_EQ(w.key(), "legacykey3");  // at once, before any answer
    ASSERT_TRUE(waitUntil([&] { return w.running(); }));
    ASSERT_EQ(store.pending(), 1);  // the read is still unanswered
    const auto phone = testsupport::RawHttp::exchange(w.port(), testsupport::RawHttp::get("/?k=legacykey3"));
    ASSERT_TRUE(phone);
    EXPECT_NE(phone->status(), 403);  // the key passes (there is no mixer here to answer more)
    std::printf("[ figures ] secret store silent: the phone's key answered %lld ms after the start\n", since.elapsed());
    // The store's own key, once it answers, is the one that counts.
    store.release();
    EXPECT_EQ(w.key(), "storedkey2");
    EXPECT_FALSE(Settings::shared().contains("webKey"));
    const auto old = testsupport::RawHttp::exchange(w.port(), testsupport::RawHttp::get("/?k=legacykey3"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->status(), 403);
}
