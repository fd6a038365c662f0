// Frame codec figures against baselines measured in the same run:
//   unpack / pack  vs. the same frames through QJsonDocument,
//   crc16modbus    vs. the bitwise definition,
//   unpack of 1 MiB of magic pairs (EB A6 EB A6 …, a false start every two
//   bytes) vs. unpack of 1 MiB of valid frames, per byte.
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "connection/Wire.h"

namespace {

// What a switcher typically pushes: faders, meters, indexes, names, flags.
QList<Cmd> typicalPushes() {
    QList<Cmd> out;
    // The 400 rounds give 50 commands of each of the eight shapes. No number has more than three
    // decimals, the precision packWithQJson keeps, which lets main compare the round trip for
    // equality.
    for (int i = 0; i < 400; ++i) {
        const int k = i % 8;
        switch (k) {
            case 0:
                out << Cmd("audioMixerFader", "pus", {JV(i % 12), JV(-12.5 + i % 7)});
                break;
            case 1:
                out << Cmd("audioMeter", "pus", {JV(i % 10), JV(0.125 * (i % 8)), JV(0.5), JV(-60), JV(-3.25)});
                break;
            case 2:
                out << Cmd("pgmIndex", "pus", {JV(i % 6)});
                break;
            case 3:
                out << Cmd("pvwIndex", "pus", {JV(i % 6)});
                break;
            case 4:
                out << Cmd("inputName", "pus", {JV(i % 8), JV(QStringLiteral("Cam %1").arg(i % 8))});
                break;
            case 5:
                out << Cmd("recordState", "pus", {JV(i % 2 == 0)});
                break;
            case 6:
                out << Cmd("transitionPosition", "pus", {JV((i % 100) / 100.0)});
                break;
            default:
                out << Cmd("audioMixerInputSourceList", "pus", {JV("1,2,3,4,5,6,7,8")});
                break;
        }
    }
    return out;
}

QByteArray packedStream(const QList<Cmd>& cmds) {
    QByteArray out;
    for (const Cmd& c : cmds) Wire::packInto(c, out);
    return out;
}

// ---- Baselines ------------------------------------------------------------------

JV jvFromJson(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Bool:
            return JV(v.toBool());
        case QJsonValue::Double:
            return JV(v.toDouble());
        case QJsonValue::String:
            return JV(v.toString());
        default:
            return JV::null();
    }
}

// Returns nothing for text that is not a JSON object or has no string id; the caller counts that
// as a dropped frame. A type that is missing or not a string becomes "pus".
std::optional<Cmd> decodeWithQJson(QByteArrayView payload) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toByteArray(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QLatin1String("id"));
    if (!id.isString()) return std::nullopt;
    const QJsonValue type = o.value(QLatin1String("type"));
    Cmd c(id.toString(), type.isString() ? type.toString() : QStringLiteral("pus"));
    const QJsonValue value = o.value(QLatin1String("value"));
    if (value.isArray()) {
        for (const QJsonValue& e : value.toArray()) c.value << jvFromJson(e);
    } else if (!value.isNull() && !value.isUndefined()) {
        c.value << jvFromJson(value);
    }
    return c;
}

// The same frame cutting as Wire::unpack, decoding through QJsonDocument.
Wire::Unpacked unpackWithQJson(QByteArray& buffer) {
    Wire::Unpacked r;
    const qsizetype n = buffer.size();
    const auto* b = reinterpret_cast<const unsigned char*>(buffer.constData());
    qsizetype p = 0;
    while (n - p >= 5) {
        if (b[p] != 0xEB || b[p + 1] != 0xA6) {
            ++p;
            continue;
        }
        // L counts the payload and the two CRC bytes. A 10-byte payload has L = 12: the frame
        // takes 17 bytes, the CRC covers the first 15 and sits at offsets 15 and 16.
        const qsizetype L = b[p + 3] | (b[p + 4] << 8);
        if (n - p < L + 5) break;
        const quint16 want = quint16(b[p + L + 3] | (b[p + L + 4] << 8));
        // L must have room for the CRC; testing it first keeps the payload size L - 2 below from
        // going negative.
        if (L <= 1 || Wire::crc16modbus(QByteArrayView(buffer.constData() + p, L + 3)) != want) {
            ++r.dropped;
            // Only the magic pair is skipped, since the length of a false start means nothing and
            // a real frame may begin inside the span it announced.
            p += 2;
            continue;
        }
        if (auto c = decodeWithQJson(QByteArrayView(buffer.constData() + p + 5, L - 2)))
            r.cmds << std::move(*c);
        else
            ++r.dropped;
        // Once the CRC matches, the length holds, so the whole frame is passed over even when its
        // JSON was dropped.
        p += L + 5;
    }
    buffer.remove(0, p);
    return r;
}

QByteArray packWithQJson(const Cmd& c) {
    QJsonObject o;
    o.insert(QLatin1String("id"), c.id);
    o.insert(QLatin1String("type"), c.type);
    if (!c.value.isEmpty()) {
        QJsonArray a;
        for (const JV& v : c.value) {
            switch (v.kind()) {
                case JV::Kind::num: {
                    const double x = v.num();
                    // JSON has no infinity or NaN, so these become 0. Whole numbers below 1e15 are
                    // written as integers, and the rest are rounded to three decimals: 0.12345
                    // gives 123 / 1000 = 0.123.
                    if (!std::isfinite(x))
                        a.append(0);
                    else if (x == std::round(x) && std::fabs(x) < 1e15)
                        a.append(qint64(x));
                    else
                        a.append(std::round(x * 1000) / 1000);
                    break;
                }
                case JV::Kind::str:
                    a.append(v.str());
                    break;
                case JV::Kind::boolean:
                    a.append(v.boolean());
                    break;
                case JV::Kind::null:
                    a.append(QJsonValue::Null);
                    break;
            }
        }
        o.insert(QLatin1String("value"), a);
    }
    const QByteArray payload = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // The size is passed because the third byte is zero and would otherwise end the string.
    QByteArray f("\xEB\xA6\x00", 3);
    const int len = int(payload.size()) + 2;
    // Low byte first: a 300-byte payload gives len = 302 = 0x012E, sent as 2E 01. Two bytes hold
    // at most 65535, so the payload must not exceed 65533 bytes, far more than typicalPushes
    // needs.
    f.append(char(len & 0xFF)).append(char(len >> 8)).append(payload);
    const quint16 crc = Wire::crc16modbus(f);
    return f.append(char(crc & 0xFF)).append(char(crc >> 8));
}

// Works one bit at a time, without a table. From 0xFFFF and a zero byte, the first step finds the
// lowest bit set and gives 0x7FFF ^ 0xA001 = 0xDFFE; the next finds it clear and gives 0x6FFF.
quint16 bitwiseCrc(QByteArrayView bytes) {
    quint16 r = 0xFFFF;
    for (char ch : bytes) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // flip the upper half of r too.
        r ^= quint8(ch);
        for (int k = 0; k < 8; ++k) r = (r & 1) ? quint16((r >> 1) ^ 0xA001) : quint16(r >> 1);
    }
    return r;
}

QByteArray randomMiB() {
    QByteArray data(1 << 20, Qt::Uninitialized);
    std::mt19937 rng(1);
    for (char& c : data) c = char(rng());
    return data;
}

// ---- Benchmarks -------------------------------------------------------------------

void BM_Unpack(benchmark::State& state) {
    const QList<Cmd> cmds = typicalPushes();
    const QByteArray stream = packedStream(cmds);
    for (auto _ : state) {
        // unpack takes the consumed bytes out of its buffer, so each round starts from a new copy
        // of stream.
        QByteArray buffer = stream;
        auto r = Wire::unpack(buffer);
        if (r.cmds.size() != cmds.size()) state.SkipWithError("lost commands");
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * cmds.size());
    state.SetBytesProcessed(state.iterations() * stream.size());
}

void BM_UnpackQJson(benchmark::State& state) {
    const QList<Cmd> cmds = typicalPushes();
    const QByteArray stream = packedStream(cmds);
    for (auto _ : state) {
        QByteArray buffer = stream;
        auto r = unpackWithQJson(buffer);
        if (r.cmds.size() != cmds.size()) state.SkipWithError("lost commands");
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * cmds.size());
    state.SetBytesProcessed(state.iterations() * stream.size());
}

void BM_Pack(benchmark::State& state) {
    const QList<Cmd> cmds = typicalPushes();
    for (auto _ : state) {
        for (const Cmd& c : cmds) {
            auto f = Wire::pack(c);
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(state.iterations() * cmds.size());
}

void BM_PackQJson(benchmark::State& state) {
    const QList<Cmd> cmds = typicalPushes();
    for (auto _ : state) {
        for (const Cmd& c : cmds) {
            auto f = packWithQJson(c);
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(state.iterations() * cmds.size());
}

void BM_Crc1MiB(benchmark::State& state) {
    const QByteArray data = randomMiB();
    for (auto _ : state) benchmark::DoNotOptimize(Wire::crc16modbus(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_CrcBitwise1MiB(benchmark::State& state) {
    const QByteArray data = randomMiB();
    for (auto _ : state) benchmark::DoNotOptimize(bitwiseCrc(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}

// About 1 MiB of typical pushes, back to back.
QByteArray validMiB() {
    // Whole streams are appended, so the result runs past 1 MiB by less than one stream and ends
    // with a complete frame.
    const QByteArray one = packedStream(typicalPushes());
    QByteArray out;
    while (out.size() < (1 << 20)) out += one;
    return out;
}

QByteArray magicPairsMiB() {
    QByteArray out;
    out.reserve(1 << 20);
    while (out.size() < (1 << 20)) out.append("\xEB\xA6", 2);
    return out;
}

void BM_UnpackValidMiB(benchmark::State& state) {
    const QByteArray stream = validMiB();
    for (auto _ : state) {
        QByteArray buffer = stream;
        auto r = Wire::unpack(buffer);
        if (r.dropped != 0 || !buffer.isEmpty()) state.SkipWithError("frames lost");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

// A hard case for finding the next frame: a reader that checks each false start by itself, as
// unpackWithQJson does, would run a CRC over 60329 bytes 494123 times, about 30 GB for 1 MiB of
// input.
void BM_UnpackMagicPairsMiB(benchmark::State& state) {
    const QByteArray stream = magicPairsMiB();
    for (auto _ : state) {
        QByteArray buffer = stream;
        // Every pair is read as a header with L = 0xEBA6 = 60326, a frame of 60331 bytes. False
        // starts are dropped two bytes at a time until fewer than that remain, at offset 988246:
        // 988246 / 2 = 494123 drops, and 1048576 - 988246 = 60330 bytes left.
        auto r = Wire::unpack(buffer);
        // Every false start whose announced length has arrived fails its check.
        if (r.dropped != 494123 || buffer.size() != 60330) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

// The function names become the keys under which main looks up the times; a renamed benchmark has
// to be renamed there too, or its ratio is silently left out.
BENCHMARK(BM_Unpack);
BENCHMARK(BM_UnpackQJson);
BENCHMARK(BM_Pack);
BENCHMARK(BM_PackQJson);
BENCHMARK(BM_Crc1MiB);
BENCHMARK(BM_CrcBitwise1MiB);
BENCHMARK(BM_UnpackValidMiB);
BENCHMARK(BM_UnpackMagicPairsMiB);

}  // namespace

int main(int argc, char** argv) {
    // Both sides of every ratio must be consistent before timing them.
    {
        const QList<Cmd> cmds = typicalPushes();
        QByteArray a = packedStream(cmds), b = a;
        if (Wire::unpack(a).cmds != unpackWithQJson(b).cmds) std::fprintf(stderr, "baseline decodes differently\n");
        // Taking off five header bytes and two CRC bytes leaves the payload. A difference is only
        // reported; the timing still runs.
        for (const Cmd& c : cmds)
            if (Wire::decode(packWithQJson(c).mid(5).chopped(2)) != c)
                std::fprintf(stderr, "baseline encodes %s differently\n", qPrintable(c.text()));
    }
    CollectingReporter reporter(/*cpuTime=*/true);
    if (!runBenchmarksWithMedians(argc, argv, reporter)) return 1;

    struct Ratio {
        const char* label;
        const char* ours;
        const char* baseline;
        double goal;
    };
    const Ratio ratios[] = {
        {"unpack speed-up vs QJsonDocument", "BM_Unpack", "BM_UnpackQJson", 4},
        {"pack speed-up vs QJsonDocument", "BM_Pack", "BM_PackQJson", 4},
        {"crc16modbus speed-up vs bitwise", "BM_Crc1MiB", "BM_CrcBitwise1MiB", 8},
    };
    for (const Ratio& r : ratios) {
        const auto ours = reporter.seconds.find(r.ours);
        const auto base = reporter.seconds.find(r.baseline);
        // A benchmark without a result leaves its ratio out, and a zero time would divide by zero.
        if (ours == reporter.seconds.end() || base == reporter.seconds.end() || ours->second <= 0) continue;
        // Baseline over ours, so larger is better: 8 ms against 2 ms is 4.0x. The goal is compared
        // before rounding, so 3.96 prints as 4.0x and still counts as missed.
        const double x = base->second / ours->second;
        std::printf("%s: %.1fx (goal %.0fx%s)\n", r.label, x, r.goal, x >= r.goal ? ", met" : ", MISSED");
    }

    // Cost per byte of a run of false starts against that of valid frames.
    const auto magic = reporter.seconds.find("BM_UnpackMagicPairsMiB");
    const auto valid = reporter.seconds.find("BM_UnpackValidMiB");
    if (magic != reporter.seconds.end() && valid != reporter.seconds.end() && valid->second > 0) {
        // The two streams differ in length, so the times are put per byte. Building them again
        // gives the same sizes as in the benchmarks. Here smaller is better.
        const double perByteMagic = magic->second / double(magicPairsMiB().size());
        const double perByteValid = valid->second / double(validMiB().size());
        const double x = perByteMagic / perByteValid;
        std::printf("unpack of 1 MiB of magic pairs vs 1 MiB of valid frames: %.2fx the cost (goal < 10x%s)\n", x,
                    x < 10 ? ", met" : ", MISSED");
    }
    // Missed goals and baseline differences are printed but do not change the exit code.
    return 0;
}
