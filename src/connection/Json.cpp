/*
 * Converts a message between its JSON text and a Cmd, in both directions. Reading is one forward
 * pass by Reader over the caller's bytes: its methods share a cursor, and a false from one of them
 * travels up until the whole payload is refused, so no half-read command comes out. Writing
 * appends compact JSON to the caller's buffer and takes it back if a number cannot be written. The
 * two directions are not exact mirrors: numbers with a fraction are rounded to three decimals on
 * the way out, and nested arrays or objects are read as null.
 */
#include "connection/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "connection/JsonNumbers.h"

using namespace jsonnumbers;

namespace {

// The longest qint64, "-9223372036854775808", is 20 characters, so the buffer cannot be too small
// and the error code needs no check. to_chars writes no terminator; the length comes from r.ptr.
void appendInt(QByteArray& out, qint64 v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// Without a precision argument, to_chars gives the shortest text that reads back as the same
// double, whatever the locale: 0.1 gives "0.1", not a long tail of digits. It may choose an
// exponent form, which is still valid JSON.
void appendShortest(QByteArray& out, double v) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// Writes one number by the payload rules; false when it cannot be written.
bool appendJsonNumber(QByteArray& out, double x) {
    // JSON has no form for NaN or the infinities. They become 0 and count as written, so they do
    // not fail the command.
    if (!std::isfinite(x)) {
        out.append('0');
        return true;
    }
    // The bound is tested before the cast because converting a double outside qint64's range is
    // undefined; intLimit must stay within that range.
    if (isWhole(x) && std::fabs(x) < intLimit) {
        appendInt(out, qint64(x));
        return true;
    }
    // Rounds to three decimals: 1.23456 becomes 1234.56, then 1235, then 1.235. Large values that
    // skipped the integer branch come here too, and near the top of the double range the product
    // overflows to infinity; that is the one case that returns false.
    const double thousand = x * 1000.0;
    if (!std::isfinite(thousand)) return false;
    double y = roundHalfAway(thousand) / 1000.0;
    // Minus zero compares equal to 0, so the assignment replaces it with plain zero. Without it a
    // value such as -0.0004 could come out with a sign.
    if (y == 0) y = 0;  // no "-0"
    appendShortest(out, y);
    return true;
}

// Escapes one UTF-8 byte run into a JSON string body (bytes >= 0x80 pass through).
void appendEscapedUtf8(QByteArray& out, const char* p, qsizetype n) {
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < n; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the c < 0x20 test
        // below, so it would be escaped as a control character.
        const auto c = static_cast<unsigned char>(p[i]);
        switch (c) {
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            case '\b':
                out.append("\\b", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            default:
                if (c < 0x20) {
                    const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                    out.append(esc, 6);
                } else {
                    out.append(char(c));
                }
        }
    }
}

// Writes a JSON string with standard escaping. Plain ASCII runs are copied
// without an intermediate UTF-8 conversion.
void appendString(QByteArray& out, QStringView s) {
    const char16_t* p = s.utf16();
    const char16_t* e = p + s.size();
    const qsizetype start = out.size();
    // Room for the opening quote and one byte per UTF-16 unit, the most the plain run can need.
    // The run is then written through a raw pointer, so nothing may resize the buffer until it
    // ends.
    out.resize(start + 1 + s.size());
    char* w = out.data() + start;
    *w++ = '"';
    while (p < e && *p < 0x80 && *p >= 0x20 && *p != u'"' && *p != u'\\') *w++ = char(*p++);
    // Cuts off the room that was not used. This has to come before the appends below, which would
    // otherwise land after the unused bytes.
    out.resize(w - out.constData());
    // For ab"c the loop copies ab and the rest, "c, is escaped here. The loop stops at the first
    // non-ASCII unit, so a surrogate pair is never split between the two ways.
    if (p < e) {
        // Escapes or non-ASCII text: take the rest the slow way.
        const QByteArray rest = QStringView(p, e).toUtf8();
        appendEscapedUtf8(out, rest.constData(), rest.size());
    }
    out.append('"');
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const unsigned char* p, const unsigned char* e) {
    while (p < e) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        qsizetype len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // C0 and C1 are left out because they could only encode values below 0x80, which have a
        // one-byte form.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // The narrowed second byte carries the rules plain lead and continuation tests miss:
            // E0 80 80 would be overlong, and ED A0 80 would be the surrogate U+D800. Below, F0
            // needs at least 90 for the same overlong reason, and F4 8F BF BF is U+10FFFF, the
            // last code point.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // Must precede the reads of p[1] and beyond: a sequence cut off by the end of the text is
        // refused, not read past.
        if (e - p < len) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (qsizetype i = 2; i < len; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += len;
    }
    return true;
}

// Message names repeat all the time: the texts of recent ids are shared instead
// of being converted again for every message (one small table per thread).
struct ViewHash {
    using is_transparent = void;
    // Together with is_transparent and std::equal_to<>, hashing a view lets find() look up the raw
    // bytes without building a std::string first. Stored keys go through the same hash, so both
    // sides agree.
    size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
};

QString internedId(std::string_view raw) {
    static constexpr size_t kMaxEntries = 1024;
    static constexpr size_t kMaxLength = 64;
    // Long ids bypass the table, which together with the entry limit bounds the memory it can
    // hold.
    if (raw.size() > kMaxLength) return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    thread_local std::unordered_map<std::string, QString, ViewHash, std::equal_to<>> table;
    if (const auto it = table.find(raw); it != table.end()) return it->second;
    // When 1024 ids are stored, the next new one empties the table instead of evicting a single
    // entry. Texts already handed out survive, since a QString shares its data by reference count.
    if (table.size() >= kMaxEntries) table.clear();
    QString text = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    // The key is a copy of its own because raw points into the payload or the reader's scratch
    // buffer, and neither outlives the message.
    table.emplace(std::string(raw), text);
    return text;
}

// The match is exact and case-sensitive. An unknown type is not an error here: its text is passed
// on for the caller to judge.
QString internedType(std::string_view raw) {
    if (raw == "pus") return Verb::pus;
    if (raw == "get") return Verb::get;
    if (raw == "set") return Verb::set;
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

// ---- A small strict JSON reader for the payload object ----------------------

class Reader {
public:
    // Keeps bare pointers and copies nothing, so the bytes must outlive the reader.
    Reader(const char* p, const char* e) : p_(p), e_(e) {}

    // Takes the members in any order. Unknown ones are checked and dropped, a repeated one
    // replaces the earlier, and only "id" is required.
    std::optional<Cmd> readCommand() {
        ws();
        if (!eat('{')) return std::nullopt;
        // Optional tells a missing id from an empty one: "id":"" is accepted, no id is refused at
        // the end.
        std::optional<QString> id;
        std::optional<QString> type;
        QList<JV> values;
        ws();
        if (!eat('}')) {
            for (;;) {
                ws();
                std::string_view key;
                if (!readRaw(key)) return std::nullopt;
                ws();
                if (!eat(':')) return std::nullopt;
                ws();
                if (key == "id" || key == "type") {
                    std::optional<QString>& field = key == "id" ? id : type;
                    if (p_ < e_ && *p_ == '"') {
                        std::string_view raw;
                        if (!readRaw(raw)) return std::nullopt;
                        field = key == "id" ? internedId(raw) : internedType(raw);
                    } else {
                        if (!skipValue(1)) return std::nullopt;
                        // A value that is not a string also wipes an earlier one:
                        // {"id":"a","id":null} ends without an id and is refused, while a wiped
                        // type falls back to the default.
                        field = std::nullopt;
                    }
                } else if (key == "value") {
                    // Without this a repeated "value" would add to the first list instead of
                    // replacing it.
                    values.clear();
                    if (p_ < e_ && *p_ == '[') {
                        ++p_;
                        values.reserve(4);
                        ws();
                        if (!eat(']')) {
                            for (;;) {
                                ws();
                                // The elements sit at depth 2 because the surrounding array is
                                // level 1.
                                if (!appendValue(values, 2)) return std::nullopt;
                                ws();
                                // After a comma the loop demands another value, so a trailing
                                // comma as in [1,] fails.
                                if (eat(',')) continue;
                                if (eat(']')) break;
                                return std::nullopt;
                            }
                        }
                    } else if (literal("null", 4)) {
                        // null: no values
                    } else {
                        // A bare value is read as a list of one: "value":5 gives the same command
                        // as "value":[5].
                        if (!appendValue(values, 1)) return std::nullopt;
                    }
                } else {
                    if (!skipValue(1)) return std::nullopt;
                }
                ws();
                if (eat(',')) continue;
                if (eat('}')) break;
                return std::nullopt;
            }
        }
        ws();
        // Anything but blanks after the closing brace refuses the payload, so two objects in a row
        // are not read as one command.
        if (p_ != e_) return std::nullopt;
        if (!id) return std::nullopt;
        return Cmd(std::move(*id), type ? std::move(*type) : Verb::pus, std::move(values));
    }

private:
    // skipValue and skipContainer call each other once per nesting level, so this limit keeps
    // hostile or broken nesting from exhausting the stack. Depth 256 is still accepted, 257 is
    // not.
    static constexpr int kMaxDepth = 256;

    void ws() {
        while (p_ < e_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool eat(char c) {
        if (p_ < e_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Needs n to be the length of word. It does not look at what follows: in "trueX" the word
    // matches, and the caller then fails because it finds neither a comma nor a closing bracket.
    bool literal(const char* word, size_t n) {
        if (size_t(e_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    static int hexVal(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Moves the cursor only when all four digits are good; after a failure it stands where it was,
    // though out may be partly filled.
    bool read4(unsigned& out) {
        if (e_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexVal(p_[i]);
            if (h < 0) return false;
            out = out * 16 + unsigned(h);
        }
        p_ += 4;
        return true;
    }
    // Expects a code point up to U+10FFFF that is no surrogate, which the caller ensures. Example:
    // 0xE9 gives C0|3 and 80|29, the bytes C3 A9.
    static void appendUtf8(std::string& s, unsigned cp) {
        if (cp < 0x80) {
            s += char(cp);
        } else if (cp < 0x800) {
            s += char(0xC0 | (cp >> 6));
            s += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += char(0xE0 | (cp >> 12));
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        } else {
            s += char(0xF0 | (cp >> 18));
            s += char(0x80 | ((cp >> 12) & 0x3F));
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        }
    }

    // Reads one JSON string and gives its UTF-8 content: a view into the payload
    // when it has no escapes, else a view of the decoded text in scratch_.
    // Text that is not well-formed UTF-8 is no JSON.
    bool readRaw(std::string_view& out) {
        if (!eat('"')) return false;
        const char* start = p_;
        // Collects the bits of all bytes passed, so one look at the top bit afterwards tells
        // whether there was any non-ASCII byte; plain ASCII skips the UTF-8 check.
        unsigned char any = 0;
        while (p_ < e_ && *p_ != '"' && *p_ != '\\') {
            const auto c = static_cast<unsigned char>(*p_);
            if (c < 0x20) return false;
            any |= c;
            ++p_;
        }
        if (p_ < e_ && *p_ == '"') {
            if ((any & 0x80) &&
                !isValidUtf8(reinterpret_cast<const unsigned char*>(start), reinterpret_cast<const unsigned char*>(p_)))
                return false;
            out = std::string_view(start, size_t(p_ - start));
            ++p_;
            return true;
        }
        std::string& buf = scratch_;
        // Keeps the part already passed and goes on from the backslash. If the input ended
        // instead, the loop below does not run and the string is refused as unclosed.
        buf.assign(start, size_t(p_ - start));
        while (p_ < e_) {
            const char c = *p_++;
            if (c == '"') {
                const auto* b = reinterpret_cast<const unsigned char*>(buf.data());
                // Checked on the joined text, so a multi-byte sequence interrupted by an escape is
                // refused as well.
                if (!isValidUtf8(b, b + buf.size())) return false;
                out = std::string_view(buf);
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                buf += c;
                continue;
            }
            if (p_ >= e_) return false;
            const char esc = *p_++;
            switch (esc) {
                case '"':
                    buf += '"';
                    break;
                case '\\':
                    buf += '\\';
                    break;
                case '/':
                    buf += '/';
                    break;
                case 'b':
                    buf += '\b';
                    break;
                case 'f':
                    buf += '\f';
                    break;
                case 'n':
                    buf += '\n';
                    break;
                case 'r':
                    buf += '\r';
                    break;
                case 't':
                    buf += '\t';
                    break;
                case 'u': {
                    unsigned cp = 0;
                    if (!read4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF && e_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                        const char* save = p_;
                        p_ += 2;
                        unsigned lo = 0;
                        if (read4(lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            p_ = save;
                            cp = 0xFFFD;
                        }
                    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                        cp = 0xFFFD;  // a lone surrogate cannot be text
                    }
                    appendUtf8(buf, cp);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    bool readNumber(double& out) {
        const char* start = p_;
        const bool negative = p_ < e_ && *p_ == '-';
        if (negative) ++p_;
        if (p_ >= e_) return false;
        qint64 whole = 0;
        const char* digits = p_;
        // A leading zero ends the integer part. In "01" the 1 stays unread and the caller refuses
        // it.
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < e_ && *p_ >= '0' && *p_ <= '9') {
                // Stops adding after 15 digits so whole cannot overflow. Longer numbers leave it
                // incomplete, but they take the from_chars path, which does not use it.
                if (p_ - digits < 15) whole = whole * 10 + (*p_ - '0');
                ++p_;
            }
        } else {
            return false;
        }
        qsizetype intDigits = p_ - digits;
        qsizetype fracDigits = 0;
        if (p_ < e_ && *p_ == '.') {
            ++p_;
            if (p_ >= e_ || *p_ < '0' || *p_ > '9') return false;
            const char* frac = p_;
            while (p_ < e_ && *p_ >= '0' && *p_ <= '9') {
                // Fraction digits extend the same integer: 12.345 gives whole = 12345 and
                // fracDigits = 3, so the result is 12345 / 1000.
                if (intDigits + (p_ - frac) < 15) whole = whole * 10 + (*p_ - '0');
                ++p_;
            }
            fracDigits = p_ - frac;
        }
        if (intDigits + fracDigits <= 15 && (p_ >= e_ || (*p_ != 'e' && *p_ != 'E'))) {
            // At most 15 digits are exact in a double, and so is 10^k for k <= 22:
            // one correctly rounded division gives the nearest double.
            static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const double x = double(whole) / kPow10[fracDigits];
            out = negative ? -x : x;
            return true;
        }
        if (p_ < e_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < e_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= e_ || *p_ < '0' || *p_ > '9') return false;
            while (p_ < e_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        // Reads the whole text again from its sign. The scan above has already enforced JSON's
        // grammar, which is stricter than what from_chars accepts.
        const auto r = std::from_chars(start, p_, out);
        // from_chars leaves out unchanged in this case, so the value must come from elsewhere. The
        // temporary string provides the terminator that the payload lacks.
        if (r.ec == std::errc::result_out_of_range) {
            // Out of double range: behave like strtod (±inf or 0).
            out = strtod_l(std::string(start, p_).c_str(), nullptr, cLocale());
            return true;
        }
        return r.ec == std::errc() && r.ptr == p_;
    }

    // Reads one value and appends it to `into`; arrays and objects are checked,
    // skipped and give null.
    bool appendValue(QList<JV>& into, int depth) {
        if (p_ >= e_) return false;
        switch (*p_) {
            case '"': {
                std::string_view raw;
                if (!readRaw(raw)) return false;
                into.emplaceBack(QString::fromUtf8(raw.data(), qsizetype(raw.size())));
                return true;
            }
            case 't':
                if (!literal("true", 4)) return false;
                into.emplaceBack(true);
                return true;
            case 'f':
                if (!literal("false", 5)) return false;
                into.emplaceBack(false);
                return true;
            case 'n':
                if (!literal("null", 4)) return false;
                into.emplaceBack();
                return true;
            case '[':
            case '{':
                // The null is added before the container is checked. If the check fails the extra
                // entry does not matter, as the whole command is refused.
                into.emplaceBack();
                return skipContainer(depth);
            default: {
                double d = 0;
                if (!readNumber(d)) return false;
                // A number beyond the range of a double (1e999) is no value.
                if (std::isfinite(d))
                    into.emplaceBack(d);
                else
                    into.emplaceBack();
                return true;
            }
        }
    }

    // Checks one value of any kind and passes over it.
    bool skipValue(int depth) {
        // Skipped values are held to the same grammar as kept ones: strings are decoded and
        // numbers converted just to find errors. Unlike a malformed number, 1e999 passes.
        if (p_ >= e_) return false;
        switch (*p_) {
            case '"': {
                std::string_view raw;
                return readRaw(raw);
            }
            case 't':
                return literal("true", 4);
            case 'f':
                return literal("false", 5);
            case 'n':
                return literal("null", 4);
            case '[':
            case '{':
                return skipContainer(depth);
            default: {
                double d = 0;
                return readNumber(d);
            }
        }
    }

    // The caller has already seen the opening bracket at the cursor, so the first read needs no
    // bounds check.
    bool skipContainer(int depth) {
        if (depth > kMaxDepth) return false;
        const char open = *p_++;
        const char close = open == '[' ? ']' : '}';
        ws();
        // The empty container is accepted only here, before the first element; after a comma
        // another element must follow.
        if (eat(close)) return true;
        for (;;) {
            ws();
            if (open == '{') {
                std::string_view key;
                if (!readRaw(key)) return false;
                ws();
                if (!eat(':')) return false;
                ws();
            }
            if (!skipValue(depth + 1)) return false;
            ws();
            if (eat(',')) continue;
            if (eat(close)) return true;
            return false;
        }
    }

    const char* p_;
    const char* e_;
    // Reused for each string with escapes, so a view into it holds only until the next such string
    // is read.
    std::string scratch_;
};

}  // namespace

// ---- Json -------------------------------------------------------------------

std::optional<Cmd> Json::readCommand(QByteArrayView payload) {
    Reader reader(payload.data(), payload.data() + payload.size());
    return reader.readCommand();
}

// Appends after whatever out already holds. On false, out has its former content again.
bool Json::appendCommand(const Cmd& cmd, QByteArray& out) {
    const qsizetype start = out.size();
    out.append("{\"id\":", 6);
    appendString(out, cmd.id);
    out.append(",\"type\":", 8);
    appendString(out, cmd.type);
    bool ok = true;
    // An empty list leaves the member out altogether; readCommand gives an empty list for a
    // missing "value", so nothing is lost.
    if (!cmd.value.isEmpty()) {
        out.append(",\"value\":[", 10);
        // Stops at the first number that cannot be written, since the text is thrown away anyway.
        for (qsizetype i = 0; i < cmd.value.size() && ok; ++i) {
            if (i) out.append(',');
            const JV& v = cmd.value[i];
            switch (v.kind()) {
                case JV::Kind::num:
                    ok = appendJsonNumber(out, v.num());
                    break;
                case JV::Kind::str:
                    appendString(out, v.str());
                    break;
                case JV::Kind::boolean:
                    out.append(v.boolean() ? "true" : "false");
                    break;
                case JV::Kind::null:
                    out.append("null", 4);
                    break;
            }
        }
        out.append(']');
    }
    out.append('}');
    if (!ok) out.truncate(start);
    return ok;
}
