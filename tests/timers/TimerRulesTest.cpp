// The rules of the show timers without a network: the time text, the chip's
// look, the Ontime address and poll reply, the Stagetimer bases, addresses,
// replies and clock maths, the card's enablement and the search candidates.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cmath>
#include <limits>

#include "timers/OntimeSearch.h"
#include "timers/TimerHub.h"
#include "timers/TimerRules.h"

using namespace TimerRules;

namespace {
// Most tests here are tables: a row pairs an input with the expected result, and one loop runs
// them all. The functions under test turn a time into text, colour and symbol, a setting into
// addresses, a reply into values, and a status with the earlier values into new ones. They get
// what they need as arguments, even the current time, so no row depends on the real clock or on
// the row before it. An empty optional means no time, a refused reply or an unusable address and
// is kept apart from zero. kMinus is the true minus sign U+2212, which negative times carry.
const QString kMinus = QString(QChar(0x2212));
}

TEST(TimerFormat, Table) {
    struct Case {
        double ms;
        QString text;
    };
    // Part seconds are cut off toward zero: 59'999 gives 00:59, not 01:00. Hours appear from
    // 3'600'000 on, without a leading zero and with as many digits as they need. The sign follows
    // the value before the cut, so -1 shows a minus in front of 00:00, while -0.0 shows none.
    const Case cases[] = {
        {0, "00:00"},
        {-0.0, "00:00"},
        {999, "00:00"},
        {59'999, "00:59"},
        {60'000, "01:00"},
        {3'599'999, "59:59"},
        {3'600'000, "1:00:00"},
        {36'000'000, "10:00:00"},
        {360'000'000'0, "1000:00:00"},
        {-500, kMinus + "00:00"},
        {-1, kMinus + "00:00"},
        {-61'000, kMinus + "01:01"},
        {-3'600'000, kMinus + "1:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(TimerHub::format(c.ms), c.text) << c.ms;
    // Never the ASCII hyphen-minus.
    EXPECT_FALSE(TimerHub::format(-61'000).contains(u'-'));
    // Values no integer can hold are no time at all.
    EXPECT_EQ(usableMs(1e300), std::nullopt);
    EXPECT_EQ(usableMs(-1e15), std::nullopt);
    // NaN makes every ordered comparison false, so a check for "too large or too small" alone
    // would let it through.
    EXPECT_EQ(usableMs(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(usableMs(std::numeric_limits<double>::infinity()), std::nullopt);
    // One below the size refused above: still usable, and handed back unchanged.
    EXPECT_EQ(usableMs(999'999'999'999'999.0), 999'999'999'999'999.0);
    EXPECT_EQ(chipTime(1e300), "--:--");
}

TEST(TimerChipLook, ColourSymbolTimeAndTooltip) {
    struct Case {
        std::optional<double> ms;
        ChipTone tone;
        QString time;
    };
    // White from 60'000 up, orange from 59'999 down to 0, red below 0. An absent or unusable time
    // is orange too, so only the text "--:--" tells it from a timer about to end.
    const Case cases[] = {
        {std::nullopt, ChipTone::orange, "--:--"},
        {1e300, ChipTone::orange, "--:--"},
        {60'000, ChipTone::white, "01:00"},
        {59'999, ChipTone::orange, "00:59"},
        {0, ChipTone::orange, "00:00"},
        {-1, ChipTone::red, kMinus + "00:00"},
        {-3'600'000, ChipTone::red, kMinus + "1:00:00"},
        {5'400'000, ChipTone::white, "1:30:00"},
    };
    for (const Case& c : cases) {
        // The -42 appears only in the failure message, where it marks an absent time.
        EXPECT_EQ(chipTone(c.ms), c.tone) << c.ms.value_or(-42);
        EXPECT_EQ(chipTime(c.ms), c.time) << c.ms.value_or(-42);
    }
    // Only the exact texts "play" and "start" give the running symbol; other case, unknown words
    // and empty text fall back to the pause symbol.
    const std::pair<const char*, const char*> symbols[] = {
        {"play", "timer"},    {"start", "timer"},       {"pause", "pause.circle"}, {"stop", "pause.circle"},
        {"", "pause.circle"}, {"Play", "pause.circle"}, {"armed", "pause.circle"},
    };
    for (const auto& [playback, symbol] : symbols) EXPECT_EQ(chipSymbol(playback), symbol) << playback;
    // A message wins over the status, which shows only when the message is empty.
    EXPECT_EQ(chipTooltip("Bitte kürzen", "Verbunden mit Ontime"), "Bitte kürzen");
    EXPECT_EQ(chipTooltip("", "Verbunden mit Ontime"), "Verbunden mit Ontime");
}

TEST(OntimeRules, Address) {
    struct Case {
        const char* setting;
        const char* path;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {"192.168.1.20", "api/poll", "http://192.168.1.20:4001/api/poll"},
        {" \t192.168.1.20 \t", "api/poll", "http://192.168.1.20:4001/api/poll"},
        {"http://10.0.0.5:4100", "api/poll", "http://10.0.0.5:4100/api/poll"},
        {"10.0.0.5:4100", "api/start", "http://10.0.0.5:4100/api/start"},
        {"ontime.local", "api/poll", "http://ontime.local:4001/api/poll"},
        {"", "api/poll", std::nullopt},
        {"   ", "api/poll", std::nullopt},
        // Another scheme stays where it is and reaches no server.
        {"https://10.0.0.5", "api/poll", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto u = ontimeURL(c.setting, c.path);
        EXPECT_EQ(u ? std::optional<QString>(u->toString()) : std::nullopt, c.url) << c.setting;
    }
    // The lists are compared item by item, so the order of the commands is fixed here as well.
    EXPECT_EQ(ontimeCommands(), (QStringList{"start", "pause", "stop", "roll", "next", "previous"}));
}

TEST(OntimeRules, PollReplyIsReadStrictly) {
    struct Case {
        const char* name;
        const char* body;
        bool ok;
        // The defaults mean "nothing read", so a row that ends at true demands an accepted reply
        // with no time and empty texts.
        std::optional<double> current = std::nullopt;
        QString playback = {};
        QString title = {};
        QString message = {};
    };
    // A missing or null member below the payload counts as absent, but one of the wrong type
    // refuses the whole reply; the payload itself must be an object. The message is taken only
    // with a text and visible set to true, so a hidden one reads as empty.
    const Case cases[] = {
        {"full",
         R"({"payload":{"timer":{"current":61000,"playback":"play","duration":90000.5},
             "eventNow":{"title":"Keynote"},"message":{"timer":{"text":"Bitte kürzen","visible":true}}}})",
         true, 61000, "play", "Keynote", "Bitte kürzen"},
        {"payload only", R"({"payload":{}})", true},
        {"nulls are absent",
         R"({"payload":{"timer":{"current":null,"playback":null},"eventNow":null,"message":{"timer":null}}})", true},
        {"negative time", R"({"payload":{"timer":{"current":-4500}}})", true, -4500},
        {"message hidden", R"({"payload":{"message":{"timer":{"text":"x","visible":false}}}})", true},
        {"visible missing", R"({"payload":{"message":{"timer":{"text":"x"}}}})", true},
        {"visible without text", R"({"payload":{"message":{"timer":{"visible":true}}}})", true},
        {"unknown members ignored", R"({"payload":{"foo":[1,2],"timer":{"bar":"x"}},"extra":1})", true},
        {"no payload", R"({"timer":{"current":1}})", false},
        {"payload null", R"({"payload":null})", false},
        {"payload not an object", R"({"payload":[1]})", false},
        {"text for a number", R"({"payload":{"timer":{"current":"61000"}}})", false},
        {"number for a text", R"({"payload":{"timer":{"playback":1}}})", false},
        {"timer not an object", R"({"payload":{"timer":"x"}})", false},
        {"visible as text", R"({"payload":{"message":{"timer":{"visible":"true"}}}})", false},
        {"title as number", R"({"payload":{"eventNow":{"title":5}}})", false},
        {"not JSON", "<html>", false},
        {"top array", "[1]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = parseOntimePoll(c.body);
        ASSERT_EQ(p.has_value(), c.ok);
        // A refused reply has no fields to compare, and reading them through the empty optional
        // would be undefined.
        if (!p) continue;
        EXPECT_EQ(p->current, c.current);
        EXPECT_EQ(p->playback, c.playback);
        EXPECT_EQ(p->title, c.title);
        EXPECT_EQ(p->message, c.message);
    }
}

TEST(StagetimerRules, CandidateBases) {
    struct Case {
        const char* server;
        QStringList bases;
    };
    // Without a scheme, https comes before http, each with /api/v1, then /v1, then the bare
    // address, which makes six bases. With a scheme, the address is tried first as typed and then
    // with /api/v1, and the other scheme is not tried. Blank text leaves the public base alone.
    // The order is part of the check.
    const Case cases[] = {
        {"", {"https://public.example/v1"}},
        {" \t ", {"https://public.example/v1"}},
        {"  192.168.1.50:8080 ",
         {"https://192.168.1.50:8080/api/v1", "https://192.168.1.50:8080/v1", "https://192.168.1.50:8080",
          "http://192.168.1.50:8080/api/v1", "http://192.168.1.50:8080/v1", "http://192.168.1.50:8080"}},
        {"https://192.168.1.50:8443", {"https://192.168.1.50:8443", "https://192.168.1.50:8443/api/v1"}},
        {"http://timer.lan", {"http://timer.lan", "http://timer.lan/api/v1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stagetimerCandidates(c.server, "https://public.example/v1"), c.bases) << c.server;
    // The public base is https with the path /v1.
    const QUrl pub(stagetimerPublicBase());
    EXPECT_EQ(pub.scheme(), "https");
    EXPECT_EQ(pub.path(), "/v1");
    // Without a second argument the public base is the one used.
    EXPECT_EQ(stagetimerCandidates(""), QStringList{stagetimerPublicBase()});
}

TEST(StagetimerRules, AddressesEncodeBothIds) {
    // A raw "&" or "=" in the id would split the query into further parameters. The path of the
    // base is kept in front of the call's name, and without a timer id there is no timer_id
    // parameter.
    const auto a = stagetimerURL("http://127.0.0.1:9/api/v1", "get_status", "a&b=c d");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->toString(QUrl::FullyEncoded), "http://127.0.0.1:9/api/v1/get_status?room_id=a%26b%3Dc%20d");
    // A raw "#" would start the fragment and cut off the rest of the id, and many servers read a
    // raw "+" in a query as a blank.
    const auto b = stagetimerURL("http://127.0.0.1:9", "get_timer", "r+1", QString("x&y#z"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->toString(QUrl::FullyEncoded), "http://127.0.0.1:9/get_timer?room_id=r%2B1&timer_id=x%26y%23z");
    EXPECT_FALSE(stagetimerURL("not a base", "get_status", "r"));
}

TEST(StagetimerRules, EnvelopeAndPayloads) {
    // Two outcomes are kept apart here: text that is no valid envelope gives no result at all,
    // while a valid one with missing or null data gives an envelope whose data is empty. An empty
    // object still counts as data.
    EXPECT_FALSE(parseStagetimerEnvelope("nope"));
    EXPECT_FALSE(parseStagetimerEnvelope(R"({"data":"x"})"));
    EXPECT_FALSE(parseStagetimerEnvelope(R"({"message":3})"));
    EXPECT_FALSE(parseStagetimerEnvelope(R"({"data":null})")->data);
    EXPECT_FALSE(parseStagetimerEnvelope(R"({"message":"no"})")->data);
    EXPECT_TRUE(parseStagetimerEnvelope(R"({"data":{},"message":"ok"})")->data);

    // QJsonDocument turns broken JSON into an empty object without failing, so a slip in one of
    // these literals would show only as missing values.
    const auto obj = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    const auto s = parseStagetimerStatus(
        obj(R"({"timer_id":"t1","running":true,"start":1,"finish":2,"pause":0,"server_time":3})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->timerId, "t1");
    EXPECT_TRUE(s->running);
    EXPECT_EQ(s->serverTime, 3);
    // As in the Ontime reply, a wrong type refuses the whole status, while a null is read as if
    // the member were missing, here as not running.
    EXPECT_FALSE(parseStagetimerStatus(obj(R"({"running":"yes"})")));
    EXPECT_FALSE(parseStagetimerStatus(obj(R"({"finish":"2"})")));
    EXPECT_FALSE(parseStagetimerStatus(obj(R"({"timer_id":7})")));
    EXPECT_FALSE(parseStagetimerStatus(obj(R"({"running":null})"))->running);
    EXPECT_EQ(parseStagetimerName(obj(R"({"name":"Panel"})")), "Panel");
    // A missing name is absent and not empty text.
    EXPECT_EQ(parseStagetimerName(obj(R"({})")), std::nullopt);
}

TEST(StagetimerRules, RemainingDurationAndPlayback) {
    // The values held before the reply. No row computes 12345 or 99, so finding them in a result
    // proves that they were kept.
    const StagetimerValues before{12345.0, 99.0, "play"};
    struct Case {
        const char* name;
        StagetimerStatus s;
        std::optional<double> remaining;
        std::optional<double> duration;
        const char* playback;
    };
    // The service's clock is ahead by the offset, so its time is 1'000'250. A timer running to
    // 1'100'000 has 99'750 left, and one that ended at 1'000'000 is at -250.
    const double now = 1'000'000, offset = 250;
    // The remaining time is finish minus the service's clock when running, finish minus pause when
    // paused (1'100'000 - 1'050'000 = 50'000), and finish minus start when stopped. A pause of 0
    // counts as not paused.
    const Case cases[] = {
        {"running: finish minus the service's clock",
         {"t", true, 900'000, 1'100'000, std::nullopt, std::nullopt},
         1'100'000 - (now + offset),
         200'000,
         "play"},
        {"paused", {"t", false, 900'000, 1'100'000, 1'050'000, std::nullopt}, 50'000, 200'000, "pause"},
        {"stopped with a start: the full length",
         {"t", false, 900'000, 1'100'000, 0.0, std::nullopt},
         200'000,
         200'000,
         "stop"},
        {"stopped, no start: no time",
         {"t", false, std::nullopt, 1'100'000, std::nullopt, std::nullopt},
         std::nullopt,
         99.0,
         "stop"},
        {"no finish: time and duration kept",
         {"t", true, 900'000, std::nullopt, std::nullopt, std::nullopt},
         12345.0,
         99.0,
         "play"},
        {"start after finish: duration kept",
         {"t", false, 1'200'000, 1'100'000, std::nullopt, std::nullopt},
         -100'000,
         99.0,
         "stop"},
        {"overrun", {"t", true, 900'000, 1'000'000, std::nullopt, std::nullopt}, -250, 100'000, "play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a finish both earlier numbers stay. Stopped without a start, the time becomes
        // absent but the duration stays. A start after the finish gives a time of -100'000, yet a
        // negative length never replaces the duration, which stays 99.
        const auto v = stagetimerApply(c.s, before, offset, now);
        EXPECT_EQ(v.remainingMs, c.remaining);
        EXPECT_EQ(v.durationMs, c.duration);
        EXPECT_EQ(v.playback, c.playback);
    }
}

TEST(TimerCardRules, Enablement) {
    EXPECT_FALSE(ontimeConnectEnabled(""));
    // The Ontime host is judged without its blanks.
    EXPECT_FALSE(ontimeConnectEnabled("  \t "));
    EXPECT_TRUE(ontimeConnectEnabled(" 10.0.0.5 "));
    // Room and key are judged as they stand, so a single blank is enough to enable the button,
    // unlike the Ontime host above.
    EXPECT_TRUE(stagetimerConnectEnabled(" ", "k"));
    EXPECT_TRUE(stagetimerConnectEnabled("room", " "));
    EXPECT_FALSE(stagetimerConnectEnabled("", "k"));
    EXPECT_FALSE(stagetimerConnectEnabled("room", ""));
    EXPECT_EQ(statusDot(true, false), StatusDot::green);
    EXPECT_EQ(statusDot(false, true), StatusDot::yellow);
    EXPECT_EQ(statusDot(false, false), StatusDot::gray);
}

TEST(OntimeSearchRules, CandidatesAndInterfaces) {
    // The local machine is a candidate even when no interface has an address, and it stays at the
    // front of longer lists.
    EXPECT_EQ(searchCandidates({}), QStringList{"127.0.0.1"});
    const QStringList one = searchCandidates({"192.168.1.20"});
    ASSERT_EQ(one.size(), 255);
    EXPECT_EQ(one[1], "192.168.1.1");
    EXPECT_EQ(one.last(), "192.168.1.254");
    EXPECT_TRUE(one.contains("192.168.1.20"));  // the own address is probed too
    // Two interfaces in one /24: its addresses once; another /24 follows.
    QStringList two = searchCandidates({"192.168.1.20", "192.168.1.30", "10.0.0.2"});
    EXPECT_EQ(two.size(), 1 + 254 + 254);
    // removeDuplicates returns how many entries it took out, so 0 means there were none. It works
    // on the list itself, which is why this one is not const.
    EXPECT_EQ(two.removeDuplicates(), 0);
    // Index 0 is the local machine and 1 to 254 are the first network, so the second one starts at
    // 255.
    EXPECT_EQ(two[255], "10.0.0.1");

    using Entry = LocalAddress::Entry;
    using Kind = Entry::Kind;
    // Each row to be dropped has its own reason: the kind for lo and tun0, the third field for
    // eth1, a link-local address for eth2 and an empty one for eth3. The docker, veth, br- and
    // virbr rows look like good Ethernet otherwise, so only their names can rule them out.
    const QList<Entry> entries{
        {"lo", Kind::loopback, true, "127.0.0.1"},
        {"eth0", Kind::ethernet, true, "192.0.2.5"},
        {"wlp2s0", Kind::wifi, true, "198.51.100.7"},
        {"docker0", Kind::ethernet, true, "172.17.0.1"},
        {"veth1a", Kind::ethernet, true, "198.18.3.1"},
        {"br-4f2", Kind::ethernet, true, "198.18.4.1"},
        {"virbr0", Kind::ethernet, true, "198.18.5.1"},
        {"eth1", Kind::ethernet, false, "198.18.6.1"},
        {"eth2", Kind::ethernet, true, "169.254.1.1"},
        {"tun0", Kind::other, true, "198.18.7.1"},
        {"eth3", Kind::ethernet, true, ""},
    };
    // The addresses that remain keep the order of the entries, and Wi-Fi counts as well as
    // Ethernet.
    EXPECT_EQ(OntimeSearch::searchAddresses(entries), (QStringList{"192.0.2.5", "198.51.100.7"}));
}
