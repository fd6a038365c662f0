/*
 * Checks the wire format from both ends: commands are packed into frames, payloads are decoded,
 * and frames are cut out of a growing receive buffer. A frame is the bytes EB A6, one more byte, a
 * two-byte length, the payload and a two-byte check value, both numbers low byte first. The small
 * helpers build and open frames by hand, so that damaged or misleading input can be put next to
 * valid frames. Unpacking edits the buffer it is given, so the tests look at what is left in it as
 * well as at the commands. The last tests cover how single values and value lists are read as
 * numbers, booleans and text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "connection/Wire.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A command that cannot be packed is recorded as a failure with its text, and an empty array is
// returned, so the calling test goes on instead of dereferencing an empty optional.
QByteArray frameOf(const Cmd& c) {
    const auto f = Wire::pack(c);
    EXPECT_TRUE(f) << c.text().toStdString();
    return f.value_or(QByteArray());
}

// A frame around any payload bytes, with a correct check value.
QByteArray rawFrame(const QByteArray& payload) {
    // The explicit size is needed because the third byte is zero; without it the array would end
    // after the magic.
    QByteArray f("\xEB\xA6\x00", 3);
    // The length counts the payload plus the two check bytes: a payload of 30 bytes is announced
    // as 32, written 20 00.
    const int len = int(payload.size()) + 2;
    f.append(char(len & 0xFF)).append(char(len >> 8)).append(payload);
    // The check value covers everything before it, magic and length included, so it has to be
    // computed before its own bytes are appended.
    const quint16 crc = Wire::crc16modbus(f);
    return f.append(char(crc & 0xFF)).append(char(crc >> 8));
}

// Five header bytes in front and two check bytes behind make the 7: a 37-byte frame gives back its
// 30 payload bytes.
QByteArray payloadOf(const QByteArray& frame) { return frame.mid(5, frame.size() - 7); }

// Works one bit at a time, lowest bit first: whenever the bit shifted out is 1, 0xA001 is xored
// in. It is slow but short enough to verify by reading, which makes it the yardstick for
// Wire::crc16modbus.
quint16 bitwiseCrc(QByteArrayView bytes) {
    quint16 r = 0xFFFF;
    for (char ch : bytes) {
        r ^= quint8(ch);
        for (int k = 0; k < 8; ++k) r = (r & 1) ? quint16((r >> 1) ^ 0xA001) : quint16(r >> 1);
    }
    return r;
}

QStringList ids(const QList<Cmd>& cmds) {
    QStringList out;
    for (const Cmd& c : cmds) out << c.id;
    return out;
}

}  // namespace

// ---- Check value -------------------------------------------------------------

TEST(WireCrc, CheckValueOfTheNineDigits) { EXPECT_EQ(Wire::crc16modbus(QByteArrayView("123456789")), 0x4B37); }

TEST(WireCrc, EqualsTheBitwiseDefinitionForEveryLengthAndAlignment) {
    std::mt19937 rng(7);
    QByteArray data(300, Qt::Uninitialized);
    for (char& c : data) c = char(rng());
    // The eight offsets start the data at each position within an 8-byte word. Lengths 0 to 16 are
    // all tried, then the step grows with the length (16, 18, 20, later 32, 35), which keeps the
    // run short.
    for (int offset = 0; offset < 8; ++offset)
        for (int len = 0; len + offset <= data.size(); len += 1 + len / 16) {
            const QByteArrayView v(data.constData() + offset, len);
            ASSERT_EQ(Wire::crc16modbus(v), bitwiseCrc(v)) << "offset " << offset << " len " << len;
        }
    // With no bytes the start value comes back unchanged.
    EXPECT_EQ(Wire::crc16modbus(QByteArrayView()), 0xFFFF);
}

// ---- Writing -----------------------------------------------------------------

TEST(WirePack, WorkedFramesByteForByte) {
    const auto a = Wire::pack(Cmd("pgmIndex", "get"));
    ASSERT_TRUE(a);
    // The payload is 30 bytes long, so the length field reads 20 00, which is 32. The last two
    // bytes, A0 CC, are the check value 0xCCA0 with its low byte first.
    EXPECT_EQ(a->toHex(' ').toUpper(),
              "EB A6 00 20 00 7B 22 69 64 22 3A 22 70 67 6D 49 6E 64 65 78 22 2C 22 74 79 70 65 22 3A 22 67 65 74 "
              "22 7D A0 CC");
    const auto b = Wire::pack(Cmd("pvwIndex", "set", {JV(2)}));
    ASSERT_TRUE(b);
    // The value member adds 12 bytes to the payload: 42 plus 2 gives 44, written 2C 00.
    EXPECT_EQ(b->toHex(' ').toUpper(),
              "EB A6 00 2C 00 7B 22 69 64 22 3A 22 70 76 77 49 6E 64 65 78 22 2C 22 74 79 70 65 22 3A 22 73 65 74 "
              "22 2C 22 76 61 6C 75 65 22 3A 5B 32 5D 7D BE 7E");
}

TEST(WirePack, NumbersAreWrittenByTheNumberRules) {
    struct Case {
        double x;
        const char* text;
    };
    // Fractions are rounded to three decimals with halves going away from zero, so 0.0005 becomes
    // 0.001 and 0.1234 becomes 0.123. Whole results carry no decimal point, negative zero loses
    // its sign, and NaN and the infinities, which JSON cannot express, are written as 0.
    const Case cases[] = {
        {2.0, "2"},
        {-3.0, "-3"},
        {-0.0, "0"},
        {-0.25, "-0.25"},
        {0.1234, "0.123"},
        {0.0005, "0.001"},
        {-0.0005, "-0.001"},
        {2.0004, "2"},
        {-12.5, "-12.5"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {kNaN, "0"},
        {kInf, "0"},
        {-kInf, "0"},
    };
    for (const Case& c : cases) {
        const auto f = Wire::pack(Cmd("n", "set", {JV(c.x)}));
        ASSERT_TRUE(f) << c.x;
        EXPECT_EQ(payloadOf(*f), QByteArray("{\"id\":\"n\",\"type\":\"set\",\"value\":[") + c.text + "]}") << c.x;
    }
}

TEST(WirePack, LargeNumbersLeaveTheIntegerFormAndOverflowMakesNoFrame) {
    // 1e15 is no longer written as an integer but as a JSON number that reads back the same.
    for (double x : {1e15, -1e15, 1e300}) {
        // Even 1e300 still passes, since its thousandfold, 1e303, fits into a double. Whole
        // numbers of this size must come back exactly equal.
        const auto f = Wire::pack(Cmd("n", "set", {JV(x)}));
        ASSERT_TRUE(f) << x;
        const auto back = Wire::decode(payloadOf(*f));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->value, QList<JV>{JV(x)});
    }
    EXPECT_EQ(payloadOf(*Wire::pack(Cmd("n", "set", {JV(1e15)}))).indexOf("1000000000000000]"), -1);
    // The thousandfold of 1e306 is infinite: the payload cannot be written.
    EXPECT_FALSE(Wire::pack(Cmd("n", "set", {JV(1e306)})));
    QByteArray out("keep");
    // The first value is fine and only the second fails, so the failure comes in the middle of the
    // list. The output must still be untouched: a caller collecting several frames in one array
    // must not find half a frame in it.
    EXPECT_FALSE(Wire::packInto(Cmd("n", "set", {JV(1), JV(-1e306)}), out));
    EXPECT_EQ(out, "keep");
}

TEST(WirePack, ValuesOfEveryKindAndEscapedText) {
    const Cmd c("a\"b\\c\nd\te\x01", "set", {JV("x/\u00e9\U0001F600"), JV(true), JV(false), JV::null(), JV(1.5)});
    const auto f = Wire::pack(c);
    ASSERT_TRUE(f);
    EXPECT_EQ(payloadOf(*f), QByteArray("{\"id\":\"a\\\"b\\\\c\\nd\\te\\u0001\",\"type\":\"set\",\"value\":[\"x/") +
                                 QString::fromUtf8("\u00e9\U0001F600").toUtf8() + "\",true,false,null,1.5]}");
    // Equality holds here because 1.5 needs no rounding to three decimals; a value such as 0.1234
    // would come back changed.
    EXPECT_EQ(Wire::decode(payloadOf(*f)), c);
}

TEST(WirePack, EmptyValueListHasNoValueMember) {
    // An empty list is expressed by leaving the member out, and a payload without it reads back as
    // an empty list, so the round trip loses nothing.
    const auto f = Wire::pack(Cmd("cutTransition", "set"));
    ASSERT_TRUE(f);
    EXPECT_EQ(payloadOf(*f), "{\"id\":\"cutTransition\",\"type\":\"set\"}");
    EXPECT_EQ(Wire::decode(payloadOf(*f)), Cmd("cutTransition", "set"));
}

TEST(WirePack, LongestPayloadStillMakesAFrame) {
    // {"id":"<id>","type":"get"} is 22 bytes plus the id.
    const QString id(Wire::maxPayload - 22, QLatin1Char('x'));
    const auto f = Wire::pack(Cmd(id, "get"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), Wire::maxFrame);
    // Both length bytes are FF, so the field holds 65535, the most that two bytes can express.
    // Less the two check bytes this leaves 65533 for the payload, and with the five header bytes
    // the frame is 65540 bytes long.
    EXPECT_EQ(quint8(f->at(3)), 0xFF);
    EXPECT_EQ(quint8(f->at(4)), 0xFF);
    QByteArray buffer = *f;
    const auto u = Wire::unpack(buffer);
    ASSERT_EQ(u.cmds.size(), 1);
    EXPECT_EQ(u.cmds[0].id, id);
    EXPECT_TRUE(buffer.isEmpty());

    // One more character would need a length of 65536, which no longer fits the field, so no frame
    // is made and packInto leaves its output alone.
    EXPECT_FALSE(Wire::pack(Cmd(id + QLatin1Char('x'), "get")));
    QByteArray out("a");
    EXPECT_FALSE(Wire::packInto(Cmd(id + QLatin1Char('x'), "get"), out));
    EXPECT_EQ(out, "a");
}

TEST(WirePack, PackIntoAppendsWholeFrames) {
    // Two bytes are already in the array to show that packInto appends behind existing content and
    // does not replace it.
    QByteArray out("\x01\x02", 2);
    ASSERT_TRUE(Wire::packInto(Cmd("a", "get"), out));
    ASSERT_TRUE(Wire::packInto(Cmd("b", "set", {JV(1)}), out));
    EXPECT_EQ(out, QByteArray("\x01\x02", 2) + frameOf(Cmd("a", "get")) + frameOf(Cmd("b", "set", {JV(1)})));
}

// ---- Reading one payload -----------------------------------------------------

TEST(WireDecode, PayloadTable) {
    // An empty want means that the payload yields no command at all, which is different from a
    // command with an empty value list.
    struct Case {
        const char* payload;
        std::optional<Cmd> want;
    };
    // A single value becomes a list of one, while a null value gives an empty list. Inside a list
    // each entry keeps its place, and objects and nested lists turn into null. A type that is
    // absent or not a string reads as "pus", but an id that is absent or not a string refuses the
    // payload, as does any broken JSON or UTF-8, even in a member that is otherwise ignored.
    const Case cases[] = {
        {R"({"id":"a","type":"set","value":5})", Cmd("a", "set", {JV(5)})},
        {R"({"id":"a","type":"set","value":null})", Cmd("a", "set")},
        {R"({"id":"a","type":"set","value":[true,1]})", Cmd("a", "set", {JV(true), JV(1)})},
        {R"({"id":"a","type":"set","value":"x"})", Cmd("a", "set", {JV("x")})},
        {R"({"id":"a","type":"set","value":false})", Cmd("a", "set", {JV(false)})},
        {R"({"id":"a","type":"set","value":{"k":1}})", Cmd("a", "set", {JV::null()})},
        {R"({"id":"a","value":[[1,2],{"k":[]},null,"s",-1.5e2]})",
         Cmd("a", "pus", {JV::null(), JV::null(), JV::null(), JV("s"), JV(-150)})},
        {R"({"id":"a","value":[]})", Cmd("a", "pus")},
        {R"({"id":"a"})", Cmd("a", "pus")},
        {R"({"id":"a","type":3})", Cmd("a", "pus")},
        {R"({"id":"a","type":null})", Cmd("a", "pus")},
        {R"({"id":"a","type":"whatever"})", Cmd("a", "whatever")},
        {" {\r\n\t\"value\" : [ 1 , 2 ] , \"x\" : {\"y\":[true]}, \"type\":\"pus\", \"id\" : \"b\" } ",
         Cmd("b", "pus", {JV(1), JV(2)})},
        {R"({"i\u0064":"\u00e9\ud83d\ude00\/","type":"get"})", Cmd(QString::fromUtf8("\u00e9\U0001F600/"), "get")},
        {"{\"id\":\"\xC3\xA9\",\"type\":\"get\"}", Cmd(QString::fromUtf8("\u00e9"), "get")},
        // No command:
        {R"({"id":3,"type":"get"})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {R"({"type":"get"})", std::nullopt},
        {R"([{"id":"a"}])", std::nullopt},
        {R"("id")", std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
        {R"({"id":"a",})", std::nullopt},
        {R"({"id":"a"} x)", std::nullopt},
        {R"({"id":"a","value":[1,]})", std::nullopt},
        {R"({"id":"a","value":[01]})", std::nullopt},
        {R"({"id":"a","value":[.5]})", std::nullopt},
        {R"({"id":"a","value":[NaN]})", std::nullopt},
        {R"({"id":"a","value":[tru]})", std::nullopt},
        {R"({"id":"a\q"})", std::nullopt},
        {"{\"id\":\"a\nb\"}", std::nullopt},
        {"{\"id\":\"\xC3\"}", std::nullopt},          // truncated UTF-8
        {"{\"id\":\"\xED\xA0\x80\"}", std::nullopt},  // encoded surrogate
        {"{\"id\":\"\xC0\xAF\"}", std::nullopt},      // overlong form
        {"{\"id\":\"a\",\"x\":\"\xFF\"}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // The view measures a plain char pointer up to its terminating zero, so a payload in this
        // table cannot contain a zero byte itself.
        const auto got = Wire::decode(QByteArrayView(c.payload));
        // Both sides must agree on whether there is a command before either is dereferenced, hence
        // the assert.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.want) << got->text().toStdString();
        }
    }
}

TEST(WireDecode, BooleansStayBooleansAndNestingIsBounded) {
    // True and 1 would both read as 1 through asInt, so the kind of each entry is checked and not
    // its number.
    const auto c = Wire::decode(QByteArrayView(R"({"id":"a","value":[true,1,0,false]})"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->value[0].isBool());
    EXPECT_TRUE(c->value[1].isNum());
    EXPECT_TRUE(c->value[2].isNum());
    EXPECT_TRUE(c->value[3].isBool());

    // Deep nesting inside a value is read as null up to a sane depth and refused beyond it.
    const QByteArray shallow = "{\"id\":\"a\",\"value\":[" + QByteArray(100, '[') + QByteArray(100, ']') + "]}";
    // The hundred nested lists are one entry of the value list and collapse into one null.
    const auto s = Wire::decode(shallow);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->value, QList<JV>{JV::null()});
    // A hundred thousand levels must be refused outright; a reader that calls itself for each
    // level would run out of stack without a limit.
    const QByteArray deep = "{\"id\":\"a\",\"value\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    EXPECT_FALSE(Wire::decode(deep));
}

// ---- Cutting frames out of the receive buffer ----------------------------------

TEST(WireUnpack, BufferTable) {
    const QByteArray a = frameOf(Cmd("a", "pus", {JV(1)}));
    const QByteArray b = frameOf(Cmd("b", "pus"));
    QByteArray aCorrupt = a;
    // Byte 8 is the fourth payload byte, the d of "id", and the flipped bit makes it a D. The
    // payload is still valid JSON, so it is the check value that has to expose the damage.
    aCorrupt[8] = char(aCorrupt[8] ^ 0x20);
    // A frame whose payload is no JSON and carries a complete valid frame: the inner
    // frame must not be found, since reading resumes behind the undecodable frame.
    const QByteArray notJsonHidingB = rawFrame("xx" + b);
    // A false header whose length covers a real frame: the check fails, the search
    // resumes two bytes after its magic and finds the real frame inside it.
    QByteArray falseHeader("\xEB\xA6\x00", 3);
    // The announced length is the 30 bytes of b plus 2, so b sits where a payload would be and
    // "zz" where the check value would be. The high byte can be zero because the sum stays below
    // 256.
    falseHeader.append(char(b.size() + 2)).append('\0');
    const QByteArray falseHidingB = falseHeader + b + "zz";
    // A complete frame ending in 0xEB (its check value's high byte).
    QByteArray endsInEB;
    QString ebId;
    // Tries x0, x1 and so on until a frame happens to end in EB. The id is set before the frame is
    // tested, so ebId belongs to the frame that was kept.
    for (int n = 0; endsInEB.isEmpty(); ++n) {
        ebId = QStringLiteral("x%1").arg(n);
        const QByteArray f = frameOf(Cmd(ebId, "pus"));
        if (quint8(f.back()) == 0xEB) endsInEB = f;
    }

    // dropped counts rejected frames and false headers, not bytes, and rest is what must still be
    // in the buffer after the call.
    struct Case {
        const char* name;
        QByteArray buffer;
        QStringList cmds;
        int dropped;
        QByteArray rest;
    };
    const QByteArray EB("\xEB", 1);
    // A trailing EB is kept because it may be the first half of a magic whose A6 comes with the
    // next chunk. Lengths 0 and 1 are rejected at once, since the length includes two check bytes.
    // In the waiting row the length bytes 00 01 mean 256, so 261 bytes are needed; until they
    // arrive nothing is taken, not even the complete frame behind the header.
    const Case cases[] = {
        {"empty", QByteArray(), {}, 0, QByteArray()},
        {"one EB byte", EB, {}, 0, EB},
        {"one other byte", QByteArray("\x00", 1), {}, 0, QByteArray()},
        {"two frames in one chunk", a + b, {"a", "b"}, 0, QByteArray()},
        {"leading junk is dropped uncounted", "junk\xA6" + a, {"a"}, 0, QByteArray()},
        {"junk ending in EB keeps it", "junk" + EB, {}, 0, EB},
        {"frame then EB keeps the EB", a + EB, {"a"}, 0, EB},
        {"junk ending in magic keeps it", "junk\xEB\xA6", {}, 0, QByteArray("\xEB\xA6")},
        {"header shorter than five bytes", "junk" + a.left(4), {}, 0, a.left(4)},
        {"incomplete frame is kept", a + b.left(b.size() - 1), {"a"}, 0, b.left(b.size() - 1)},
        {"corrupt payload byte", aCorrupt + b, {"b"}, 1, QByteArray()},
        {"corrupt check value", a.left(a.size() - 1) + QByteArray(1, char(a.back() ^ 1)) + b, {"b"}, 1, QByteArray()},
        {"length 0", QByteArray("\xEB\xA6\x00\x00\x00", 5) + b, {"b"}, 1, QByteArray()},
        {"length 1", QByteArray("\xEB\xA6\x00\x01\x00", 5) + b, {"b"}, 1, QByteArray()},
        {"length 1 at the end", QByteArray("\xEB\xA6\x00\x01\x00", 5), {}, 1, QByteArray()},
        {"length 1 then EB", QByteArray("\xEB\xA6\x00\x01\x00\xEB", 6), {}, 1, EB},
        {"not JSON hides a frame", notJsonHidingB + a, {"a"}, 1, QByteArray()},
        {"JSON array payload", rawFrame("[1,2]") + a, {"a"}, 1, QByteArray()},
        {"no string id", rawFrame("{\"id\":7}") + a, {"a"}, 1, QByteArray()},
        {"false header hides a frame", falseHidingB, {"b"}, 1, QByteArray()},
        {"false magic waits for its length",
         QByteArray("\xEB\xA6\x00\x00\x01", 5) + a,
         {},
         0,
         QByteArray("\xEB\xA6\x00\x00\x01", 5) + a},
        // The last byte of a frame already taken is no start of a new frame.
        {"consumed frame ending in EB", endsInEB, {ebId}, 0, QByteArray()},
        {"consumed frame ending in EB after another", a + endsInEB, {"a", ebId}, 0, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer = c.buffer;
        const auto u = Wire::unpack(buffer);
        EXPECT_EQ(ids(u.cmds), c.cmds);
        EXPECT_EQ(u.dropped, c.dropped);
        // Comparing as hex makes a failure readable, as most leftovers are not printable text.
        EXPECT_EQ(buffer.toHex(' '), c.rest.toHex(' '));
    }
}

TEST(WireUnpack, FrameSplitAtEveryPointArrivesWhole) {
    const Cmd first("audioMixerFader", "pus", {JV(3), JV(-12.5)});
    const Cmd second("inputName", "pus", {JV(1), JV("Cam 1")});
    const QByteArray bytes = frameOf(first) + frameOf(second);
    // Both ends are included: at cut 0 the first call sees an empty buffer, and at the full size
    // the second call gets nothing new.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        QByteArray buffer = bytes.left(cut);
        auto u1 = Wire::unpack(buffer);
        // An incomplete frame is waited for and must not be counted as dropped.
        EXPECT_EQ(u1.dropped, 0);
        buffer += bytes.mid(cut);
        auto u2 = Wire::unpack(buffer);
        EXPECT_EQ(u2.dropped, 0);
        EXPECT_EQ(u1.cmds + u2.cmds, (QList<Cmd>{first, second}));
        EXPECT_TRUE(buffer.isEmpty());
        // Before the first frame is complete the first call must deliver nothing, so a command
        // cannot come out early.
        if (cut < frameOf(first).size()) {
            EXPECT_TRUE(u1.cmds.isEmpty());
        }
    }
}

TEST(WireUnpack, NeverKeepsMoreThanOneIncompleteFrame) {
    // A false magic announcing the largest length keeps the buffer only until the
    // bytes it announces are there.
    QByteArray buffer("\xEB\xA6\x00\xFF\xFF", 5);
    // Five header bytes and these make maxFrame - 1, exactly one byte short of the announced
    // frame, so the whole buffer has to stay.
    buffer += QByteArray(Wire::maxFrame - 6, 'x');
    Wire::unpack(buffer);
    EXPECT_EQ(buffer.size(), Wire::maxFrame - 1);
    // The first byte of the real frame completes the false one, whose check then fails. The search
    // resumes two bytes behind the false magic, runs over the filler and still finds the real
    // frame in full.
    buffer += frameOf(Cmd("a", "pus"));
    const auto u = Wire::unpack(buffer);
    EXPECT_EQ(u.dropped, 1);
    EXPECT_EQ(ids(u.cmds), QStringList{"a"});
    EXPECT_TRUE(buffer.isEmpty());
}

// Random valid commands, packed back to back and cut into random chunks, come
// back in order and unchanged apart from the writer's number rules.
TEST(WireUnpack, RandomCommandsSurviveRandomChunking) {
    // The fixed seed repeats the same commands and chunks on every run, so a failure can be
    // reproduced.
    std::mt19937_64 rng(20240611);
    auto pick = [&](int n) { return int(rng() % uint64_t(n)); };
    const QString pool = QString::fromUtf8("abcXYZ019 _-\"\\/\n\t\x01\x1f\u00e9\u00fc\u20ac\u4e2d\U0001F600");
    // Holds only characters that stand alone. Half of a surrogate pair has no UTF-8 form and could
    // not come back unchanged.
    QList<QChar> chars;
    for (qsizetype i = 0; i < pool.size(); ++i) {
        if (pool[i].isHighSurrogate()) continue;  // kept as pairs below
        if (pool[i].isLowSurrogate()) continue;
        chars << pool[i];
    }
    // maxLen limits the number of draws, not the size: the emoji takes two QChars, so a text can
    // be longer than maxLen.
    auto text = [&](int maxLen) {
        QString s;
        const int len = pick(maxLen + 1);
        for (int i = 0; i < len; ++i) {
            if (pick(20) == 0)
                s += QString::fromUtf8("\U0001F600");
            else
                s += chars[pick(int(chars.size()))];
        }
        return s;
    };
    // Mixes small whole numbers, exact thousandths, wide-ranging magnitudes, values that are not
    // finite, whole numbers up to the 1e15 limit, values at or near half a thousandth, and powers
    // of two from 2^-100 to 2^99.
    auto number = [&]() -> double {
        switch (pick(8)) {
            case 0:
                return double(pick(2001) - 1000);
            case 1:
                return (double(rng() % 2000001) - 1000000) / 1000.0;
            case 2:
                return std::ldexp(double(rng() % (1ull << 53)), pick(80) - 60) * (pick(2) ? 1 : -1);
            case 3:
                return kNaN;
            case 4:
                return pick(2) ? kInf : -kInf;
            case 5:
                return double(int64_t(rng() % 2000000000000000ull) - 1000000000000000ll);
            case 6:
                return (double(pick(20001)) - 10000) / 10000.0 + 0.0005;
            default:
                return std::ldexp(1.0, pick(200) - 100);
        }
    };
    // Restates the writer's number rules to get the expected value: not finite gives 0, whole
    // numbers below 1e15 stay, and the rest is rounded to three decimals, so 0.0005 gives 0.001.
    auto normalised = [](double x) {
        if (!std::isfinite(x)) return 0.0;
        if (x == std::round(x) && std::fabs(x) < 1e15) return x;
        return std::round(x * 1000.0) / 1000.0;
    };

    QList<Cmd> sent, expected;
    QByteArray stream;
    const char* types[] = {"get", "set", "pus"};
    while (sent.size() < 4000) {
        // Nine times in ten the type is one of the usual three; otherwise it is random text,
        // possibly empty, which must survive just as well.
        Cmd c(text(24), pick(10) ? QString::fromLatin1(types[pick(3)]) : text(6));
        QList<JV> want;
        const int n = pick(7);
        for (int i = 0; i < n; ++i) {
            switch (pick(4)) {
                case 0: {
                    const double x = number();
                    c.value << JV(x);
                    want << JV(normalised(x));
                    break;
                }
                case 1:
                    c.value << JV(text(16));
                    want << c.value.back();
                    break;
                case 2:
                    c.value << JV(bool(pick(2)));
                    want << c.value.back();
                    break;
                default:
                    c.value << JV::null();
                    want << JV::null();
                    break;
            }
        }
        ASSERT_TRUE(Wire::packInto(c, stream)) << c.text().toStdString();
        sent << c;
        expected << Cmd(c.id, c.type, want);
    }

    QList<Cmd> got;
    QByteArray buffer;
    for (qsizetype at = 0; at < stream.size();) {
        // Most chunks are at most 60 bytes and often end inside a frame; about one in eight has up
        // to 4000 bytes and can carry many frames at once.
        const qsizetype len = pick(8) == 0 ? pick(4000) + 1 : pick(60) + 1;
        buffer += stream.mid(at, len);
        at += len;
        const auto u = Wire::unpack(buffer);
        ASSERT_EQ(u.dropped, 0);
        got += u.cmds;
        // Whatever is left after a call is an incomplete frame, hence shorter than the longest
        // one.
        ASSERT_LT(buffer.size(), Wire::maxFrame);
    }
    EXPECT_TRUE(buffer.isEmpty());
    // The sizes must match before the loop, which uses the index of one list on the other.
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << i << ": " << got[i].text().toStdString() << " vs "
                                       << expected[i].text().toStdString();
}

// ---- Lenient readers and texts ---------------------------------------------------

TEST(WireJV, LenientReaders) {
    struct Case {
        const char* name;
        JV v;
        std::optional<qint64> asInt;
        std::optional<double> asDouble;
        bool asBool;
        QString asString;
    };
    // Halves round away from zero, so 2.5 reads as 3 and -2.5 as -3, and from 1e15 on there is no
    // integer. Blanks and tabs around a number text are ignored, a newline is not, and asBool does
    // not trim at all: " on" is false. For a number asBool asks whether it differs from zero,
    // which makes NaN true, whereas the text "2.5" is false.
    const Case cases[] = {
        {"num 2.5", JV(2.5), 3, 2.5, true, "2.5"},
        {"num -2.5", JV(-2.5), -3, -2.5, true, "-2.5"},
        {"num 0.5", JV(0.5), 1, 0.5, true, "0.5"},
        {"num 0", JV(0), 0, 0.0, false, "0"},
        {"num -0", JV(-0.0), 0, -0.0, false, "0"},
        {"num 1e15", JV(1e15), std::nullopt, 1e15, true, "1e+15"},
        {"num just below 1e15", JV(999999999999999.0), 999999999999999, 999999999999999.0, true, "999999999999999"},
        {"num NaN", JV(kNaN), std::nullopt, std::nullopt, true, "nan"},
        {"num inf", JV(kInf), std::nullopt, std::nullopt, true, "inf"},
        {"text blank 2.5 blank", JV(" 2.5\t"), 3, 2.5, false, " 2.5\t"},
        {"text -2.5", JV("-2.5"), -3, -2.5, false, "-2.5"},
        {"text no number", JV("abc"), std::nullopt, std::nullopt, false, "abc"},
        {"text empty", JV(""), std::nullopt, std::nullopt, false, ""},
        {"text trailing junk", JV("2x"), std::nullopt, std::nullopt, false, "2x"},
        {"text newline first", JV("\n2"), std::nullopt, std::nullopt, false, "\n2"},
        {"text exponent", JV("1e3"), 1000, 1000.0, false, "1e3"},
        {"text 1e15", JV("1e15"), std::nullopt, 1e15, false, "1e15"},
        {"text 1", JV("1"), 1, 1.0, true, "1"},
        {"text ON", JV("ON"), std::nullopt, std::nullopt, true, "ON"},
        {"text True", JV("True"), std::nullopt, std::nullopt, true, "True"},
        {"text blank on", JV(" on"), std::nullopt, std::nullopt, false, " on"},
        {"text comma decimal", JV("2,5"), std::nullopt, std::nullopt, false, "2,5"},
        {"bool true", JV(true), 1, 1.0, true, "true"},
        {"bool false", JV(false), 0, 0.0, false, "false"},
        {"null", JV::null(), std::nullopt, std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.v.asInt(), c.asInt);
        // Doubles compare by value here, so the -0 row accepts a zero of either sign.
        EXPECT_EQ(c.v.asDouble(), c.asDouble);
        EXPECT_EQ(c.v.asBool(), c.asBool);
        EXPECT_EQ(c.v.asString(), c.asString);
    }
}

TEST(WireJV, WhatIsNoNumberOrOutOfRangeReadsAsAbsent) {
    struct Case {
        const char* name;
        JV v;
        std::optional<double> asDouble;
        std::optional<qint64> asInt;
        std::optional<int> asInt32;
    };
    // asInt32 adds a range check to asInt: 2147483647 is still delivered, while 2147483648 is
    // absent and not wrapped around. The smallest int is written as a subtraction because
    // 2147483648 is no int literal.
    const Case cases[] = {
        {"text NaN", JV("NaN"), std::nullopt, std::nullopt, std::nullopt},
        {"text nan(1)", JV("nan(1)"), std::nullopt, std::nullopt, std::nullopt},
        {"text inf", JV("inf"), std::nullopt, std::nullopt, std::nullopt},
        {"text -Infinity", JV("-Infinity"), std::nullopt, std::nullopt, std::nullopt},
        {"text 1e999", JV("1e999"), std::nullopt, std::nullopt, std::nullopt},
        {"num NaN", JV(kNaN), std::nullopt, std::nullopt, std::nullopt},
        {"num -inf", JV(-kInf), std::nullopt, std::nullopt, std::nullopt},
        {"id beyond 32 bits", JV(99999999999999.0), 99999999999999.0, 99999999999999, std::nullopt},
        {"id beyond 32 bits as text", JV("99999999999999"), 99999999999999.0, 99999999999999, std::nullopt},
        {"just above int", JV(2147483648.0), 2147483648.0, 2147483648, std::nullopt},
        {"just below int", JV(-2147483649.0), -2147483649.0, -2147483649, std::nullopt},
        {"largest int", JV(2147483647.0), 2147483647.0, 2147483647, 2147483647},
        {"smallest int", JV("-2147483648"), -2147483648.0, -2147483648, -2147483647 - 1},
        {"an output id", JV(20001), 20001.0, 20001, 20001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.v.asDouble(), c.asDouble);
        EXPECT_EQ(c.v.asInt(), c.asInt);
        EXPECT_EQ(c.v.asInt32(), c.asInt32);
    }
    // On the wire: a number text beyond a double's range arrives as no value.
    const auto cmd = Wire::decode(QByteArray(R"({"id":"transitionMixRate","type":"pus","value":[1e999,-1e400,2]})"));
    ASSERT_TRUE(cmd.has_value());
    // The numbers out of range leave null in their places, so the 2 keeps its index.
    EXPECT_EQ(cmd->value, (QList<JV>{JV::null(), JV::null(), JV(2)}));
}

TEST(WireJV, EqualityAndTexts) {
    // Numbers compare as doubles do, so the zeros are equal and NaN differs even from itself.
    // Values of different kinds are never equal in these checks, even where they would read alike.
    EXPECT_EQ(JV(0.0), JV(-0.0));
    EXPECT_NE(JV(kNaN), JV(kNaN));
    EXPECT_NE(JV(1), JV(true));
    EXPECT_NE(JV("1"), JV(1));
    EXPECT_EQ(JV::null(), JV::null());
    EXPECT_NE(JV(""), JV::null());

    EXPECT_EQ(JV(3).description(), "3");
    EXPECT_EQ(JV(0.1).description(), "0.1");
    // The description puts quotes around a text but escapes nothing inside, so it is for reading
    // and not JSON. Null gives nothing, which explains the gap between two commas in the last text
    // below.
    EXPECT_EQ(JV("a \"b\"\n").description(), "\"a \"b\"\n\"");
    EXPECT_EQ(JV(false).description(), "false");
    EXPECT_EQ(JV::null().description(), "");
    EXPECT_EQ(Wire::numberText(-42), "-42");
    // Sixteen digits appear here, while a frame would carry 0.333: the rounding to three decimals
    // belongs to packing.
    EXPECT_EQ(Wire::numberText(1.0 / 3), "0.3333333333333333");

    EXPECT_EQ(Cmd("pvwIndex", "set", {JV(3)}).text(), "pvwIndex [3]");
    EXPECT_EQ(Cmd("pvwIndex", "get").text(), "pvwIndex");
    EXPECT_EQ(Cmd("x", "pus", {JV(1), JV("a"), JV::null(), JV(true)}).text(), "x [1, \"a\", , true]");
}

TEST(WireLists, IntsTable) {
    struct Case {
        const char* name;
        QList<JV> values;
        QList<qint64> want;
    };
    // Null, numbers that are not finite and those from 1e15 on add nothing to the result. Texts
    // are cut into pieces, and a piece that is no whole number, such as 1.5 or 9a, is skipped.
    // Texts use the full 64-bit range instead of the 1e15 limit, so 9223372036854775807 is taken
    // and the number above it is not.
    const Case cases[] = {
        {"text with mixed separators", {JV("1, 2;3 x 4")}, {1, 2, 3, 4}},
        {"num, bool, null", {JV(1.6), JV(true), JV::null()}, {2, 1}},
        {"rounding half away", {JV(-2.5), JV(2.5), JV(false)}, {-3, 3, 0}},
        {"too large or not finite", {JV(1e15), JV(kNaN), JV(-kInf), JV(-999999999999999.0)}, {-999999999999999}},
        {"signs and junk pieces", {JV("+5,-6,+-7,--8,-,+,9a,1.5,\t10")}, {5, -6, 10}},
        {"64-bit range",
         {JV("9223372036854775807 -9223372036854775808 9223372036854775808")},
         {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}},
        {"empty text", {JV(""), JV(",;, ")}, {}},
        {"several texts", {JV("1"), JV(2), JV("3;4")}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wire::ints(c.values), c.want);
    }
}

TEST(WireLists, StringsTable) {
    struct Case {
        const char* name;
        QList<JV> values;
        QStringList want;
    };
    // A lone text is cut at its commas, but with two texts a comma belongs to the name. Empty
    // pieces are removed before trimming, so ",," yields nothing while a piece of blanks survives
    // as an empty text and keeps its position.
    const Case cases[] = {
        {"one text with commas", {JV("Cam 1, Cam 2,,PTZ ")}, {"Cam 1", "Cam 2", "PTZ"}},
        {"blank piece gives an empty text", {JV("A,  ,B")}, {"A", "", "B"}},
        {"tabs are trimmed", {JV("\tA\t,B")}, {"A", "B"}},
        {"text without comma, num, null", {JV("A"), JV(2), JV::null()}, {"A", "2"}},
        {"two texts with commas are not cut", {JV("A,B"), JV("C")}, {"A,B", "C"}},
        {"bool and empty text", {JV(true), JV(""), JV(0.5)}, {"true", "0.5"}},
        {"only commas", {JV(",,")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wire::strings(c.values), c.want);
    }
}
