#include "connection/Wire.h"

#include <QtEndian>
#include <cstring>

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


}  // namespace

quint16 Wire::crc16modbus(QByteArrayView bytes) {
    const auto& t = crcTables().t;
    quint16 crc = 0xFFFF;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype n = bytes.size();
    // Eight bytes per step: the register meets the first two, the tables carry
    // every byte's contribution through the remaining shifts.
    for (; n >= 8; p += 8, n -= 8) {
        const quint64 w = qFromLittleEndian<quint64>(p) ^ crc;
        crc = quint16(t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF] ^
                      t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56]);
    }
    for (; n > 0; ++p, --n) crc = quint16((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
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
        const quint16 got = crc16modbus(QByteArrayView(buffer.constData() + p, L + 3));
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
