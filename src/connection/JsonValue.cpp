/*
 * Converts message values to the C++ types callers ask for, and numbers and messages to text. The
 * readers branch on the value's kind and answer with none, false or an empty text where nothing
 * fits, so callers must check the result. For single values, numeric texts pass through one strict
 * parser. The list readers leave out what they cannot use, so positions in the result need not
 * match the input.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/Text.h"
#include "connection/Json.h"
#include "connection/JsonNumbers.h"

using namespace jsonnumbers;

namespace {

// The whole text must be one floating-point number in C syntax (strtod).
std::optional<double> parseDouble(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    // strtod skips leading white space by itself, so a text that still starts with it is refused
    // here.
    const QChar first = s[0];
    if (first == u' ' || first == u'\t' || first == u'\n' || first == u'\r' || first == u'\v' || first == u'\f')
        return std::nullopt;
    const QByteArray bytes = s.toUtf8();
    const char* begin = bytes.constData();
    char* end = nullptr;
    const double d = strtod_l(begin, &end, cLocale());
    // The whole text must be consumed: for "12abc" strtod stops after 12, and the text is refused.
    if (end == begin || end != begin + bytes.size()) return std::nullopt;
    // "nan", "inf", "infinity" and texts beyond the range of a double are no numbers.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace

// ---- JV ---------------------------------------------------------------------

bool operator==(const JV& a, const JV& b) {
    // Values of different kinds are never equal: 1, "1" and true all differ, although asInt reads
    // each as 1.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case JV::Kind::num:
            return a.num() == b.num();
        case JV::Kind::str:
            return a.str() == b.str();
        case JV::Kind::boolean:
            return a.boolean() == b.boolean();
        case JV::Kind::null:
            return true;
    }
    return false;
}

// Halves round away from zero, so "2.5" gives 3 and -2.5 gives -3.
std::optional<qint64> JV::asInt() const {
    double x = 0;
    switch (kind()) {
        case Kind::num:
            x = num();
            break;
        case Kind::str: {
            const auto d = parseDouble(trimBlanks(str()));
            if (!d) return std::nullopt;
            x = *d;
            break;
        }
        case Kind::boolean:
            return boolean() ? 1 : 0;
        case Kind::null:
            return std::nullopt;
    }
    // The limit also keeps the cast to qint64 defined, since converting an out-of-range double is
    // not.
    if (!std::isfinite(x) || std::fabs(x) >= intLimit) return std::nullopt;
    return qint64(roundHalfAway(x));
}

// Rounding comes first: 2147483647.4 still fits, while 2147483647.6 becomes 2147483648 and reads
// as none.
std::optional<int> JV::asInt32() const {
    const std::optional<qint64> n = asInt();
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
    return int(*n);
}

// The integer limit does not apply here, so 1e20 is a valid result.
std::optional<double> JV::asDouble() const {
    switch (kind()) {
        case Kind::num:
            if (!std::isfinite(num())) return std::nullopt;
            return num();
        case Kind::str:
            return parseDouble(trimBlanks(str()));
        case Kind::boolean:
            return boolean() ? 1.0 : 0.0;
        case Kind::null:
            return std::nullopt;
    }
    return std::nullopt;
}

bool JV::asBool() const {
    switch (kind()) {
        case Kind::num:
            return num() != 0;
        // Only these three texts are true, in any letter case; "2" is false although the number 2
        // is true.
        case Kind::str: {
            const QString s = str().toLower();
            return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("on");
        }
        case Kind::boolean:
            return boolean();
        case Kind::null:
            return false;
    }
    return false;
}

QString JV::asString() const {
    switch (kind()) {
        case Kind::num:
            return Json::numberText(num());
        case Kind::str:
            return str();
        case Kind::boolean:
            return boolean() ? QStringLiteral("true") : QStringLiteral("false");
        case Kind::null:
            return QString();
    }
    return QString();
}

QString JV::description() const {
    switch (kind()) {
        case Kind::num:
            return Json::numberText(num());
        case Kind::str:
            return QLatin1Char('"') + str() + QLatin1Char('"');
        case Kind::boolean:
            return boolean() ? QStringLiteral("true") : QStringLiteral("false");
        case Kind::null:
            return QString();
    }
    return QString();
}

QString Cmd::text() const {
    if (value.isEmpty()) return id;
    QString s = id;
    s += QLatin1String(" [");
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i) s += QLatin1String(", ");
        s += value[i].description();
    }
    s += QLatin1Char(']');
    return s;
}

// ---- Number texts and list readers ---------------------------------------------

QString Json::numberText(double x) {
    // 5.0 gives "5"; 1e15 is no longer below the limit and gives "1e+15" further down.
    if (std::isfinite(x) && isWhole(x) && std::fabs(x) < intLimit) return QString::number(qint64(x));
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    return QString::fromLatin1(buf, r.ptr - buf);
}

void Json::appendDecimal(QString& out, qint64 n) {
    char buf[24];
    int len = 0;
    // Negating as unsigned also works for the smallest qint64, which has no positive counterpart.
    quint64 u = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    // Digits come out lowest first and are copied back in reverse: -42 stores '2', '4' and appends
    // "-42". The loop runs once even for 0.
    do {
        buf[len++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0) out += u'-';
    while (len) out += QLatin1Char(buf[--len]);
}

QList<qint64> Json::ints(const QList<JV>& values) {
    QList<qint64> out;
    out.reserve(values.size());
    for (const JV& v : values) {
        switch (v.kind()) {
            case JV::Kind::num: {
                const double x = v.num();
                if (std::isfinite(x) && std::fabs(x) < intLimit) out.append(qint64(roundHalfAway(x)));
                break;
            }
            case JV::Kind::boolean:
                out.append(v.boolean() ? 1 : 0);
                break;
            case JV::Kind::str: {
                // One text may hold several integers: "1, 2;x 3" gives 1, 2 and 3. The separators
                // are ASCII, so they never match inside a multi-byte character.
                const QByteArray text = v.str().toUtf8();
                const char* p = text.constData();
                const char* e = p + text.size();
                while (p < e) {
                    while (p < e && (*p == ',' || *p == ' ' || *p == '\t' || *p == ';')) ++p;
                    const char* s = p;
                    while (p < e && !(*p == ',' || *p == ' ' || *p == '\t' || *p == ';')) ++p;
                    if (s == p) continue;
                    const char* digits = s;
                    if (*digits == '+') ++digits;  // from_chars takes '-' but not '+'
                    // A lone "+" and "+-5" are skipped.
                    if (digits == p || (*digits == '-' && digits != s)) continue;
                    qint64 value = 0;
                    const auto r = std::from_chars(digits, p, value);
                    // The whole piece must be an integer that fits qint64, so the text "2.5" is
                    // skipped although the number 2.5 gives 3.
                    if (r.ec == std::errc() && r.ptr == p) out.append(value);
                }
                break;
            }
            case JV::Kind::null:
                break;
        }
    }
    return out;
}

QStringList Json::strings(const QList<JV>& values) {
    QStringList out;
    // Only a single text is split at commas: "a, b" gives two entries, while "a,b" beside a second
    // value stays whole.
    if (values.size() == 1 && values[0].isStr() && values[0].str().contains(QLatin1Char(','))) {
        const QStringList pieces = values[0].str().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& piece : pieces) out.append(trimBlanks(piece));
        return out;
    }
    for (const JV& v : values) {
        const QString s = v.asString();
        if (!s.isEmpty()) out.append(s);
    }
    return out;
}
