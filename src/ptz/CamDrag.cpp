/*
 * Writes a camera as one line of text joined by bars and reads such a line back strictly. parse
 * splits at the first four bars, then checks the fields from left to right and gives up at the
 * first that does not fit, so a caller gets either a complete Parsed or nothing. Since no field is
 * escaped, only the last one can hold a bar and survive the round trip.
 */
#include "ptz/CamDrag.h"

#include <limits>

namespace CamDrag {

namespace {

const QString kWord = QStringLiteral("ptzcam");
constexpr QChar kBar = u'|';

// A whole decimal number of 64 bits: optional sign, then digits only.
std::optional<qint64> decimal(QStringView s) {
    if (s.isEmpty()) return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (s[0] == u'+' || s[0] == u'-') {
        negative = s[0] == u'-';
        i = 1;
    }
    if (i == s.size()) return std::nullopt;
    // Accumulated as a negative number so that the lowest value fits.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int d = c - u'0';
        // Tested before the multiplication, which could otherwise overflow. After the digits
        // 922337203685477580, an 8 reaches the lowest value exactly and a 9 is refused.
        if (value < (lowest + d) / 10) return std::nullopt;
        value = value * 10 - d;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 is accepted only
        // with a minus sign.
        if (value == lowest) return std::nullopt;
        value = -value;
    }
    return value;
}

}  // namespace

QString payload(const QString& ip, PTZCamera::Proto proto, qint64 port, const QString& name) {
    return kWord + kBar + ip + kBar + proto.rawValue() + kBar + QString::number(port) + kBar + name;
}

QString payloadFor(const PTZCamera& cam) {
    // The empty text has no bar, so parse refuses it and dropping it assigns nothing.
    if (cam.ip.contains(kBar)) return QString();
    return payload(cam.ip, cam.proto, cam.port, cam.name);
}

std::optional<Parsed> parse(const QString& text) {
    // Four separators at most; the rest is the name.
    qsizetype cuts[4];
    qsizetype from = 0;
    for (int k = 0; k < 4; ++k) {
        const qsizetype at = text.indexOf(kBar, from);
        if (at < 0) return std::nullopt;
        cuts[k] = at;
        from = at + 1;
    }
    const QStringView all(text);
    if (all.first(cuts[0]) != kWord) return std::nullopt;
    const QStringView ip = all.sliced(cuts[0] + 1, cuts[1] - cuts[0] - 1);
    if (ip.isEmpty()) return std::nullopt;
    const auto proto = PTZCamera::Proto::fromRaw(all.sliced(cuts[1] + 1, cuts[2] - cuts[1] - 1).toString());
    if (!proto) return std::nullopt;
    const auto port = decimal(all.sliced(cuts[2] + 1, cuts[3] - cuts[2] - 1));
    if (!port) return std::nullopt;
    return Parsed{ip.toString(), *proto, *port, all.sliced(cuts[3] + 1).toString()};
}

// The order of the texts decides when several would parse.
std::optional<Parsed> firstParsed(const QStringList& texts) {
    for (const QString& t : texts)
        if (auto p = parse(t)) return p;
    return std::nullopt;
}

}  // namespace CamDrag
