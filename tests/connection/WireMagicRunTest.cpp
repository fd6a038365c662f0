// Cutting frames out of bytes full of false starts: runs of the magic EB A6,
// false headers whose check fails, real frames hidden behind or inside them.
// The results must be exactly those of the plain frame rules, which the
// reference below spells out step by step (it checks every false start from
// scratch, so it is only fed inputs of moderate size).
#include <gtest/gtest.h>

#include <random>

#include "connection/Wire.h"

namespace {

// The frame rules written out directly: search the magic, read the length,
// wait for a whole frame, compare the check value; a failed check moves the
// search two bytes on, a decoded or undecodable frame moves it behind the frame.
Wire::Unpacked referenceUnpack(QByteArray& buffer) {
    Wire::Unpacked result;
    const qsizetype n = buffer.size();
    const auto* b = reinterpret_cast<const unsigned char*>(buffer.constData());
    qsizetype search = 0;
    qsizetype keepFrom = n;
    bool waiting = false;
    while (n - search >= 2) {
        qsizetype p = -1;
        for (qsizetype i = search; i + 1 < n; ++i)
            if (b[i] == 0xEB && b[i + 1] == 0xA6) {
                p = i;
                break;
            }
        if (p < 0) break;
        if (n - p < 5) {
            keepFrom = p;
            waiting = true;
            break;
        }
        const qsizetype L = qsizetype(b[p + 3]) | (qsizetype(b[p + 4]) << 8);
        if (L <= 1) {
            ++result.dropped;
            search = p + 2;
            continue;
        }
        if (n - p < L + 5) {
            keepFrom = p;
            waiting = true;
            break;
        }
        const quint16 want = quint16(b[p + L + 3]) | quint16(b[p + L + 4] << 8);
        if (want != Wire::crc16modbus(QByteArrayView(buffer.constData() + p, L + 3))) {
            ++result.dropped;
            search = p + 2;
            continue;
        }
        if (auto cmd = Wire::decode(QByteArrayView(buffer.constData() + p + 5, L - 2)))
            result.cmds.append(std::move(*cmd));
        else
            ++result.dropped;
        search = p + L + 5;
    }
    if (!waiting) keepFrom = (n > 0 && n - 1 >= search && b[n - 1] == 0xEB) ? n - 1 : n;
    buffer = buffer.mid(keepFrom);
    return result;
}

QByteArray magicFrameOf(const Cmd& c) { return Wire::pack(c).value_or(QByteArray()); }

// A frame around any payload with a correct check value.
QByteArray magicRawFrame(const QByteArray& payload) {
    QByteArray f("\xEB\xA6\x00", 3);
    const int len = int(payload.size()) + 2;
    f.append(char(len & 0xFF)).append(char(len >> 8)).append(payload);
    const quint16 crc = Wire::crc16modbus(f);
    return f.append(char(crc & 0xFF)).append(char(crc >> 8));
}

QByteArray pairs(qsizetype count) {
    QByteArray out;
    out.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) out.append("\xEB\xA6", 2);
    return out;
}

QByteArray repeated(const QByteArray& unit, qsizetype times) {
    QByteArray out;
    for (qsizetype i = 0; i < times; ++i) out += unit;
    return out;
}

// A false header announcing `len` and carrying a wrong check value, `len` + 5 bytes.
QByteArray falseFrame(int len, char fill) {
    QByteArray f("\xEB\xA6\x00", 3);
    f.append(char(len & 0xFF)).append(char(len >> 8));
    f += QByteArray(len - 2, fill);
    const quint16 crc = Wire::crc16modbus(f) ^ 0x5A5A;
    return f.append(char(crc & 0xFF)).append(char(crc >> 8));
}

struct FeedOutcome {
    QList<Cmd> cmds;
    int dropped = 0;
    QByteArray rest;
    int calls = 0;
};

// Feeds `input` in chunks of the given sizes (repeated; the last one for the
// rest) and collects every call's result.
template <typename Unpack>
FeedOutcome feed(const QByteArray& input, const QList<qsizetype>& chunks, Unpack unpack) {
    FeedOutcome out;
    QByteArray buffer;
    qsizetype at = 0, k = 0;
    do {
        const qsizetype len = chunks.isEmpty() ? input.size() : chunks[k++ % chunks.size()];
        buffer += input.mid(at, len);
        at += len;
        const Wire::Unpacked u = unpack(buffer);
        out.cmds += u.cmds;
        out.dropped += u.dropped;
        ++out.calls;
    } while (at < input.size());
    out.rest = buffer;
    return out;
}

void expectSame(const FeedOutcome& got, const FeedOutcome& want) {
    ASSERT_EQ(got.calls, want.calls);
    EXPECT_EQ(got.dropped, want.dropped);
    EXPECT_EQ(got.cmds, want.cmds);
    EXPECT_EQ(got.rest.size(), want.rest.size());
    EXPECT_TRUE(got.rest == want.rest);
}

}  // namespace

// A table of magic runs, each cut the way the reference cuts it: as one buffer
// and split across calls at several chunk sizes.
TEST(WireMagicRun, DecodedExactlyAsTheFrameRulesSay) {
    const QByteArray a = magicFrameOf(Cmd("pgmIndex", "pus", {JV(2)}));
    const QByteArray b = magicFrameOf(Cmd("inputName", "pus", {JV(1), JV("Cam 1")}));
    const QByteArray EB("\xEB", 1);
    // A run's false header announces 0xEBA6 (60,326) bytes: a run must be
    // longer than one such frame before its false starts can be checked.
    const qsizetype longRun = 30800;  // 61,600 bytes: about 600 false starts to check
    struct Case {
        const char* name;
        QByteArray input;
    };
    const Case cases[] = {
        {"one pair", pairs(1)},
        {"three pairs", pairs(3)},
        {"short run then EB", pairs(500) + EB},
        {"run just short of one false frame", pairs(30165)},
        {"run of exactly one false frame and a byte", pairs(30166)},
        {"run of one false frame and a pair", pairs(30167)},
        {"long run", pairs(longRun)},
        {"long run shifted by one", "\xA6" + pairs(longRun)},
        {"long run, a frame, then more run", pairs(longRun) + a + pairs(500)},
        {"frame, long run, frame", a + pairs(longRun) + b},
        {"long run then two frames and a trailing EB", pairs(longRun) + a + b + EB},
        {"long run ending in a lone EB", pairs(longRun) + EB},
        {"long run, junk, frame", pairs(longRun) + QByteArray(3000, 'x') + a},
        {"run of short false headers", repeated(QByteArray("\xEB\xA6\x00\x02\x00", 5), 20000) + a},
        {"run of length-one headers", repeated(QByteArray("\xEB\xA6\x00\x01\x00", 5), 5000) + b},
        {"magic with reserved EB", repeated(QByteArray("\xEB\xA6\xEB\xA6\x07\x00", 6), 10200) + a + b},
        {"false frames hiding real ones", repeated(falseFrame(int(b.size()) + 2, 'z').left(5) + b + "zz", 3000) + a},
        {"nested false headers", repeated(falseFrame(40, '\xEB') + falseFrame(300, '\xA6'), 400) + b},
        {"undecodable frames between runs", repeated(magicRawFrame("not json") + pairs(20), 800) + a},
    };
    const QList<QList<qsizetype>> splits = {{}, {1, 2, 3}, {7}, {4096}, {65536}, {65535, 3}, {333, 40000}};
    for (const Case& c : cases) {
        for (const auto& chunks : splits) {
            if (chunks.size() == 3 && c.input.size() > 20000) continue;  // tiny chunks: short inputs only
            SCOPED_TRACE(testing::Message() << c.name << ", chunks " << (chunks.isEmpty() ? 0 : chunks[0]));
            const FeedOutcome want = feed(c.input, chunks, referenceUnpack);
            const FeedOutcome got = feed(c.input, chunks, [](QByteArray& buf) { return Wire::unpack(buf); });
            expectSame(got, want);
        }
    }
}

// Random mixtures of magic bytes, short false headers, damaged and valid frames,
// arriving in random chunks.
TEST(WireMagicRun, RandomFalseStartsMatchTheFrameRules) {
    std::mt19937_64 rng(1101);
    auto pick = [&](int n) { return int(rng() % uint64_t(n)); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        QByteArray input;
        QList<Cmd> sent;
        while (input.size() < 3000 + round * 20) {
            switch (pick(9)) {
                case 0:
                    input += pairs(1 + pick(40));
                    break;
                case 1: {
                    // A header with a small length and whatever follows.
                    const int len = pick(12);
                    input.append("\xEB\xA6", 2).append(char(pick(256))).append(char(len)).append('\0');
                    break;
                }
                case 2:
                    input += falseFrame(2 + pick(60), char(pick(2) ? 0xEB : 0xA6));
                    break;
                case 3: {
                    QByteArray f = magicFrameOf(Cmd(QStringLiteral("id%1").arg(pick(50)), "pus", {JV(pick(1000))}));
                    f[5 + pick(int(f.size()) - 5)] ^= char(1 + pick(255));  // damaged somewhere
                    input += f;
                    break;
                }
                case 4:
                    input.append(char(pick(2) ? 0xEB : 0xA6));
                    break;
                case 5:
                    input += QByteArray(1 + pick(8), char(pick(256)));
                    break;
                case 6:
                    input += magicRawFrame(pick(2) ? "[1]" : "{}");
                    break;
                default: {
                    const Cmd c(QStringLiteral("id%1").arg(pick(50)), "pus", {JV(pick(1000)), JV("x")});
                    sent << c;
                    input += magicFrameOf(c);
                }
            }
        }
        QList<qsizetype> chunks;
        for (int i = 0; i < 8; ++i) chunks << (pick(4) == 0 ? 1 + pick(3000) : 1 + pick(40));
        if (round % 10 == 0) chunks.clear();  // now and then the whole input at once
        const FeedOutcome want = feed(input, chunks, referenceUnpack);
        const FeedOutcome got = feed(input, chunks, [](QByteArray& buf) { return Wire::unpack(buf); });
        expectSame(got, want);
        if (::testing::Test::HasFailure()) break;
    }
}

// Runs far too long for the reference above (it needs minutes for them); their
// results were recorded with it. Among half a million false starts some pass
// the 16-bit check by chance: their undecodable frames are dropped whole, and
// one of them swallows the real frame behind the run.
TEST(WireMagicRun, MebibyteRunsGiveTheRecordedResults) {
    const QByteArray a = magicFrameOf(Cmd("pgmIndex", "pus", {JV(2)}));
    const QByteArray run = pairs(1 << 19);  // 1 MiB

    QByteArray whole = run;
    auto u = Wire::unpack(whole);
    EXPECT_TRUE(u.cmds.isEmpty());
    EXPECT_EQ(u.dropped, 494123);
    EXPECT_TRUE(whole == pairs(60330 / 2));

    QByteArray withFrame = run + a;
    u = Wire::unpack(withFrame);
    EXPECT_TRUE(u.cmds.isEmpty());
    EXPECT_EQ(u.dropped, 494148);
    EXPECT_EQ(withFrame.size(), 60329);  // the frame waits behind the last false header
    EXPECT_TRUE(withFrame.endsWith(a));

    const FeedOutcome chunked =
        feed(run + a + QByteArray(70000, 'x'), {65536}, [](QByteArray& buf) { return Wire::unpack(buf); });
    EXPECT_EQ(chunked.calls, 18);
    EXPECT_TRUE(chunked.cmds.isEmpty());
    EXPECT_EQ(chunked.dropped, 514810);
    EXPECT_TRUE(chunked.rest.isEmpty());
}
