#include "connection/Wire.h"

#include <QtEndian>
#include <cstring>
#include <vector>

namespace {

// Slicing-by-8 tables for CRC-16/MODBUS (reflected polynomial 0xA001).
struct CrcTables {
    quint16 t[8][256];
};

const CrcTables& crcTables() {
    static const CrcTables tables = [] {
        CrcTables t{};
        for (int i = 0; i < 256; ++i) {
            quint16 r = quint16(i);
            for (int k = 0; k < 8; ++k) r = (r & 1) ? quint16((r >> 1) ^ 0xA001) : quint16(r >> 1);
            t.t[0][i] = r;
        }
        for (int k = 1; k < 8; ++k)
            for (int i = 0; i < 256; ++i) t.t[k][i] = quint16((t.t[k - 1][i] >> 8) ^ t.t[0][t.t[k - 1][i] & 0xFF]);
        return t;
    }();
    return tables;
}

// The register after eight more bytes: the register meets the first two, the
// tables carry every byte's contribution through the remaining shifts.
inline quint16 step8(const CrcTables& tables, quint16 crc, const unsigned char* p) {
    const auto& t = tables.t;
    const quint64 w = qFromLittleEndian<quint64>(p) ^ crc;
    return quint16(t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF] ^
                   t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56]);
}

inline quint16 step1(const CrcTables& tables, quint16 crc, unsigned char byte) {
    return quint16((crc >> 8) ^ tables.t[0][(crc ^ byte) & 0xFF]);
}

// Running the register over m zero bytes is a linear map of its 16 bits. The
// maps for m = 1, 2, 4, … 2^16 as two byte-indexed tables each (low and high
// byte of the register), so any m up to one frame costs at most 17 steps.
struct ZeroRunTables {
    static constexpr int levels = 17;
    quint16 low[levels][256];
    quint16 high[levels][256];
};

const ZeroRunTables& zeroRunTables() {
    static const ZeroRunTables tables = [] {
        ZeroRunTables z{};
        const CrcTables& crc = crcTables();
        for (int i = 0; i < 256; ++i) {
            z.low[0][i] = step1(crc, quint16(i), 0);
            z.high[0][i] = step1(crc, quint16(i << 8), 0);
        }
        for (int k = 1; k < ZeroRunTables::levels; ++k) {
            auto half = [&](quint16 r) { return quint16(z.low[k - 1][r & 0xFF] ^ z.high[k - 1][r >> 8]); };
            for (int i = 0; i < 256; ++i) {
                z.low[k][i] = half(half(quint16(i)));
                z.high[k][i] = half(half(quint16(i << 8)));
            }
        }
        return z;
    }();
    return tables;
}

// The register `r` run over `m` zero bytes (m < 2^17).
quint16 overZeros(quint16 r, qsizetype m) {
    const ZeroRunTables& z = zeroRunTables();
    for (int k = 0; m; ++k, m >>= 1)
        if (m & 1) r = quint16(z.low[k][r & 0xFF] ^ z.high[k][r >> 8]);
    return r;
}

// Check values of many overlapping spans of one buffer, each in constant time.
// The register is linear in its start value and in the bytes, so with P(i)
// the register after the bytes from a fixed origin up to i, started at 0:
//     crc(bytes p … q-1) = overZeros(0xFFFF ^ P(p), q - p) ^ P(q).
// P is kept for every eighth position from the origin on, extended only as far
// as a span asks; positions in between take at most seven single steps.
class SpanChecks {
public:
    explicit SpanChecks(const unsigned char* bytes) : b_(bytes), tables_(crcTables()) {}

    // CRC-16/MODBUS of the bytes p … q-1. `p` never goes below the first p asked.
    quint16 crc(qsizetype p, qsizetype q) {
        if (origin_ < 0) {
            origin_ = p;
            marks_.push_back(0);
        }
        return quint16(overZeros(quint16(0xFFFF ^ registerAt(p)), q - p) ^ registerAt(q));
    }

private:
    quint16 registerAt(qsizetype i) {
        const qsizetype offset = i - origin_;
        const qsizetype mark = offset / 8;
        while (qsizetype(marks_.size()) <= mark) {
            const qsizetype at = origin_ + 8 * (qsizetype(marks_.size()) - 1);
            marks_.push_back(step8(tables_, marks_.back(), b_ + at));
        }
        quint16 r = marks_[size_t(mark)];
        for (qsizetype at = origin_ + 8 * mark; at < i; ++at) r = step1(tables_, r, b_[at]);
        return r;
    }

    const unsigned char* b_;
    const CrcTables& tables_;
    qsizetype origin_ = -1;
    std::vector<quint16> marks_;
};

}  // namespace

quint16 Wire::crc16modbus(QByteArrayView bytes) {
    const CrcTables& tables = crcTables();
    quint16 crc = 0xFFFF;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) crc = step8(tables, crc, p);
    for (; n > 0; ++p, --n) crc = step1(tables, crc, *p);
    return crc;
}

bool Wire::packInto(const Cmd& cmd, QByteArray& out) {
    const qsizetype start = out.size();
    out.append("\xEB\xA6\x00\x00\x00", 5);
    if (!Json::appendCommand(cmd, out)) {
        out.truncate(start);
        return false;
    }
    const qsizetype payload = out.size() - start - 5;
    if (payload + 2 > 65535) {
        out.truncate(start);
        return false;
    }
    const quint16 len = quint16(payload + 2);
    out[start + 3] = char(len & 0xFF);
    out[start + 4] = char(len >> 8);
    const quint16 crc = crc16modbus(QByteArrayView(out.constData() + start, out.size() - start));
    out.append(char(crc & 0xFF));
    out.append(char(crc >> 8));
    return true;
}

std::optional<QByteArray> Wire::pack(const Cmd& cmd) {
    QByteArray out;
    out.reserve(64 + cmd.id.size() + cmd.value.size() * 8);
    if (!packInto(cmd, out)) return std::nullopt;
    return out;
}

Wire::Unpacked Wire::unpack(QByteArray& buffer) {
    Unpacked result;
    const qsizetype n = buffer.size();
    const auto* b = reinterpret_cast<const unsigned char*>(buffer.constData());
    qsizetype search = 0;
    qsizetype keepFrom = n;  // nothing kept unless set below

    // A frame whose bytes no check has touched yet is checked in one pass. A
    // failed check moves the search only two bytes on, so the next candidate's
    // span overlaps bytes already run through the register: from then on the
    // spans are checked from the kept register states, which keeps the whole
    // call linear in the buffer however many false starts it holds.
    qsizetype checkedUpTo = 0;
    std::optional<SpanChecks> spans;

    while (n - search >= 2) {
        // Find the magic EB A6 at p <= n - 2.
        qsizetype p = -1;
        const unsigned char* from = b + search;
        const unsigned char* last = b + n - 1;  // p + 1 must exist
        while (from < last) {
            const void* hit = std::memchr(from, 0xEB, size_t(last - from));
            if (!hit) break;
            const auto* h = static_cast<const unsigned char*>(hit);
            if (h[1] == 0xA6) {
                p = h - b;
                break;
            }
            from = h + 1;
        }
        if (p < 0) break;
        if (n - p < 5) {
            keepFrom = p;
            search = -1;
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
            search = -1;
            break;
        }
        const quint16 want = quint16(b[p + L + 3]) | quint16(b[p + L + 4] << 8);
        quint16 got;
        if (p >= checkedUpTo) {
            got = crc16modbus(QByteArrayView(buffer.constData() + p, L + 3));
            checkedUpTo = p + L + 3;
        } else {
            if (!spans) spans.emplace(b);
            got = spans->crc(p, p + L + 3);
        }
        if (want != got) {
            ++result.dropped;
            search = p + 2;
            continue;
        }
        if (auto cmd = decode(QByteArrayView(buffer.constData() + p + 5, L - 2)))
            result.cmds.append(std::move(*cmd));
        else
            ++result.dropped;
        search = p + L + 5;
    }

    if (search >= 0) {
        // Keep a trailing 0xEB that may begin a frame still arriving (but never a
        // byte of a frame already taken).
        keepFrom = (n > 0 && n - 1 >= search && b[n - 1] == 0xEB) ? n - 1 : n;
    }
    if (keepFrom >= n)
        buffer.clear();
    else if (keepFrom > 0)
        buffer.remove(0, keepFrom);
    return result;
}

qint64 Wire::heldBytes(const Cmd& cmd) {
    qint64 n = qint64(sizeof(Cmd)) + 2 * (cmd.id.size() + cmd.type.size()) + qint64(sizeof(JV)) * cmd.value.size();
    for (const JV& v : cmd.value) n += 2 * v.strSize();
    return n;
}
