// The camera drag text: written and read back, and read as untrusted text.

#include <gtest/gtest.h>

#include "ptz/CamDrag.h"
#include "support/TestSupport.h"

using CamDrag::Parsed;
using Proto = PTZCamera::Proto;

TEST(CamDrag, PayloadJoinsTheFiveFields) {
    EXPECT_EQ(CamDrag::payload("192.168.1.90", Proto::sony, 52381, "CAM 2"), "ptzcam|192.168.1.90|sony|52381|CAM 2");
    EXPECT_EQ(CamDrag::payload("h", Proto::tcp, -5, ""), "ptzcam|h|tcp|-5|");
    EXPECT_EQ(CamDrag::payload("h", Proto::udp, 1234567, "a|b"), "ptzcam|h|udp|1234567|a|b");
}

TEST(CamDrag, ParseTable) {
    struct Row {
        const char* text;
        std::optional<Parsed> expect;
    };
    const auto p = [](const char* ip, Proto proto, qint64 port, const char* name) {
        return std::optional<Parsed>(Parsed{ip, proto, port, name});
    };
    const Row rows[] = {
        {"ptzcam|192.168.1.90|udp|1259|CAM 1", p("192.168.1.90", Proto::udp, 1259, "CAM 1")},
        {"ptzcam|10.0.0.2|sony|52381|", p("10.0.0.2", Proto::sony, 52381, "")},  // ends with the fourth "|"
        {"ptzcam|h|tcp|5678|a|b||c", p("h", Proto::tcp, 5678, "a|b||c")},        // the name keeps its bars
        {"ptzcam| spaced |udp|0|x", p(" spaced ", Proto::udp, 0, "x")},          // not trimmed, no range check
        {"ptzcam|h|udp|-7|x", p("h", Proto::udp, -7, "x")},
        {"ptzcam|h|udp|+7|x", p("h", Proto::udp, 7, "x")},
        {"ptzcam|h|udp|9223372036854775807|x", p("h", Proto::udp, std::numeric_limits<qint64>::max(), "x")},
        {"ptzcam|h|udp|-9223372036854775808|x", p("h", Proto::udp, std::numeric_limits<qint64>::min(), "x")},
        {"ptzcam|h|udp|9223372036854775808|x", std::nullopt},   // one past the top
        {"ptzcam|h|udp|-9223372036854775809|x", std::nullopt},  // one past the bottom
        {"ptzcam|h|udp|99999999999999999999|x", std::nullopt},  // far beyond
        {"ptzcam||udp|1259|x", std::nullopt},                   // empty address
        {"ptzcam|h|UDP|1259|x", std::nullopt},                  // capitals
        {"ptzcam|h|visca|1259|x", std::nullopt},
        {"ptzcam|h|udp|12a9|x", std::nullopt},   // a letter in the port
        {"ptzcam|h|udp| 1259|x", std::nullopt},  // a blank in the port
        {"ptzcam|h|udp||x", std::nullopt},       // empty port
        {"ptzcam|h|udp|+|x", std::nullopt},      // a sign alone
        {"ptzcam|h|udp|1259", std::nullopt},     // four fields
        {"PTZCAM|h|udp|1259|x", std::nullopt},   // the word in capitals
        {"ptzcam ", std::nullopt},
        {"", std::nullopt},  // a free tile's text
        {"hello world", std::nullopt},
        {"src|1000", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(CamDrag::parse(QString::fromUtf8(r.text)), r.expect) << r.text;
}

TEST(CamDrag, AnAddressWithABarOffersTheEmptyText) {
    PTZCamera cam;
    cam.ip = "1.2.3.4|tcp|23";
    cam.proto = Proto::udp;
    cam.port = 1259;
    cam.name = "evil";
    // Written as is, it would read back as a tcp camera on port 23.
    const auto shifted = CamDrag::parse(CamDrag::payload(cam.ip, cam.proto, cam.port, cam.name));
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->proto, Proto::tcp);
    EXPECT_EQ(CamDrag::payloadFor(cam), "");

    cam.ip = "1.2.3.4";
    cam.name = "with|bar";
    EXPECT_EQ(CamDrag::parse(CamDrag::payloadFor(cam)), (Parsed{"1.2.3.4", Proto::udp, 1259, "with|bar"}));
}

TEST(CamDrag, TheFirstTextThatParsesWins) {
    EXPECT_EQ(CamDrag::firstParsed({"nope", "ptzcam|a|udp|1|x", "ptzcam|b|tcp|2|y"}),
              (Parsed{"a", Proto::udp, 1, "x"}));
    EXPECT_EQ(CamDrag::firstParsed({"ptzcam|a|udp|1", "", "ptzcam|b|tcp|2|y"}), (Parsed{"b", Proto::tcp, 2, "y"}));
    EXPECT_EQ(CamDrag::firstParsed({"x", "y"}), std::nullopt);
    EXPECT_EQ(CamDrag::firstParsed({}), std::nullopt);
}
