// Keys and hosts left in the settings or the secret store with blanks or line
// breaks at their ends (an older version kept them as pasted) are read the way
// typed ones are kept: trimmed at both ends. The poll then reaches a fake
// service on 127.0.0.1 with exactly the trimmed value; a line break inside a
// key still keeps every request from going out.

#include <gtest/gtest.h>

#include "support/FakeHttpPeer.h"
#include "support/TestSupport.h"
#include "timers/TimerTestSupport.h"

using testsupport::spin;
using testsupport::waitUntil;
using timertest::HubRig;
using timertest::ontimePoll;
using Response = FakeHttpPeer::Response;

namespace {

struct StoredCase {
    const char* what;
    const char* kind;                  // "ontime" or "stagetimer"
    QString host;                      // the Ontime host or the Stagetimer server; "%1" stands for the peer's address
    std::optional<QString> secretKey;  // in the secret store
    std::optional<QString> oldKey;     // in the old setting, the secret store holding none
    bool refused = false;              // the key holds a line break inside: nothing goes out
};

// A hub made after the stores hold the case's values, so it reads them as at start-up.
std::unique_ptr<HubRig> hubFor(const StoredCase& c) {
    auto rig = std::make_unique<HubRig>();
    if (c.secretKey) rig->secrets.values.insert("stagetimerKey", *c.secretKey);
    if (c.oldKey) Settings::shared().setText("stagetimerKey", *c.oldKey);
    rig->hub.reset();
    TimerHub::Options o;
    o.timing = timertest::shortTimings();
    o.secrets = &rig->secrets;
    o.stagetimerPublicBase = "http://127.0.0.1:9/public-never-used";
    o.searchAddresses = [] { return QStringList(); };
    rig->hub = std::make_unique<TimerHub>(o);
    EXPECT_TRUE(waitUntil([&] { return rig->hub->keyLoaded(); }));
    return rig;
}

}  // namespace

TEST(TimerStoredValues, KeysAndHostsAreTrimmedWhenRead) {
    const StoredCase cases[] = {
        {"key with a trailing line break", "stagetimer", "http://%1", QString("key\n"), {}},
        {"key with blanks and CR LF at both ends", "stagetimer", "http://%1", QString(" \tkey\r\n"), {}},
        {"key of the old setting", "stagetimer", "http://%1", {}, QString("key\n")},
        {"server with line breaks", "stagetimer", "\nhttp://%1\r\n", QString("key"), {}},
        {"Ontime host with a trailing line break", "ontime", "%1\n", {}, {}},
        {"Ontime host with blanks and CR LF", "ontime", " %1\r\n", {}, {}},
        {"line break inside the key", "stagetimer", "http://%1\n", QString("ke\ny\n"), {}, true},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        Settings::shared().clear();
        FakeHttpPeer peer;
        peer.route("GET", "/api/poll", Response::json(ontimePoll(61000)));
        peer.route("GET", "/get_status", Response::json(R"({"data":{"running":false}})"));
        const QString host = QString(c.host).replace("%1", peer.address());
        const bool ontime = QByteArray(c.kind) == "ontime";
        Settings::shared().setText("timerKind", c.kind);
        Settings::shared().setText(ontime ? "ontimeHost" : "stagetimerServer", host);
        Settings::shared().setText("stagetimerRoom", "room1");
        auto rig = hubFor(c);
        TimerHub& hub = **rig;
        if (!ontime) {
            EXPECT_EQ(hub.apiKey(), QString(c.secretKey ? *c.secretKey : *c.oldKey).trimmed());
        }
        EXPECT_EQ(ontime ? hub.ontimeHost() : hub.server(), host.trimmed());
        hub.connect();

        if (c.refused) {
            EXPECT_TRUE(waitUntil([&] { return !hub.connecting(); }));
            EXPECT_EQ(hub.status(), "API-Key enthält einen Zeilenumbruch – nicht gesendet");
            EXPECT_FALSE(hub.connected());
            spin(30);  // nothing may go out
            EXPECT_TRUE(peer.requests().isEmpty());
            continue;
        }
        const bool connected = waitUntil([&] { return hub.connected(); });
        EXPECT_TRUE(connected) << hub.status().toStdString();
        if (!connected || peer.requests().isEmpty()) continue;
        const auto& first = peer.requests().first();
        EXPECT_EQ(first.header("Host"), peer.address().toUtf8());
        if (ontime) {
            EXPECT_EQ(first.target, "/api/poll");
        } else {
            EXPECT_EQ(first.target, "/get_status?room_id=room1");
            EXPECT_EQ(first.header("Authorization"), QByteArray("Bearer key"));
        }
        // The key moved from the old setting goes into the secret store trimmed.
        if (c.oldKey) {
            EXPECT_TRUE(waitUntil([&] { return rig->secrets.values.value("stagetimerKey") == "key"; }));
        }
    }
    Settings::shared().clear();
}
