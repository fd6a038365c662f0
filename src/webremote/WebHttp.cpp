/*
 * Takes a request apart and builds the answer as plain bytes, with no state kept between calls.
 * The path of a request is headEnd() to find where the head stops, requestTarget() to cut out the
 * target and parseTarget() to split it into path and query; response() then writes the reply.
 * Inside parseTarget() the order is fixed: check the raw text with wellFormed(), split it, and
 * decode the pieces last.
 */
#include "webremote/WebHttp.h"

#include <QStringDecoder>

namespace WebHttp {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Needs a character isHex() accepts; anything else gives a meaningless number. For example 'F'
// gives 70 - 65 + 10 = 15.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The characters a path, query or fragment may hold besides "%" escapes:
// unreserved, sub-delims, ":", "@", "/" and "?".
bool isAllowed(char16_t c) {
    // The parameter is a full UTF-16 unit, so raw non-ASCII text is refused here and has to arrive
    // percent-encoded.
    if (c >= 0x80) return false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':  // unreserved
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':  // sub-delims
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case ':':
        case '@':
        case '/':
        case '?':
            return true;
        default:
            return false;
    }
}

// Whether `part` holds only allowed characters and well-formed escapes.
bool wellFormed(QStringView part) {
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char16_t c = part[i].unicode();
        if (c == '%') {
            // Both digits must lie inside the part: "%41" passes with 0 + 2 < 3, "%4" fails with 0
            // + 2 >= 2. decode() relies on this and reads ahead without a check.
            if (i + 2 >= part.size()) return false;
            const char16_t a = part[i + 1].unicode(), b = part[i + 2].unicode();
            // The range test comes before the narrowing to char: U+0141 would otherwise shrink to
            // 0x41 and pass as the hex digit 'A'.
            if (a >= 0x80 || b >= 0x80 || !isHex(char(a)) || !isHex(char(b))) return false;
            i += 2;
        } else if (!isAllowed(c)) {
            return false;
        }
    }
    return true;
}

// Percent-decodes a well-formed part; none when the bytes are not UTF-8.
std::optional<QString> decode(QStringView part) {
    QByteArray bytes;
    bytes.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char c = char(part[i].unicode());
        if (c == '%') {
            // Two digits make one byte: "%2F" gives 2 * 16 + 15 = 47, the slash. A character
            // outside ASCII takes several escapes, so the bytes are collected first and decoded as
            // UTF-8 together.
            bytes.append(char(hexValue(char(part[i + 1].unicode())) * 16 + hexValue(char(part[i + 2].unicode()))));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    // Stateless makes a sequence cut off at the end count as an error at once, instead of being
    // held back for a next call that does not come.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

}  // namespace

qsizetype headEnd(QByteArrayView buffer, qsizetype from) {
    // A negative `from` counts as 0. For "GET / HTTP/1.1" followed by the blank line the match is
    // at 14 and the result is 18.
    const qsizetype at = buffer.indexOf(QByteArrayView("\r\n\r\n", 4), std::max<qsizetype>(0, from));
    return at < 0 ? -1 : at + 4;
}

QString requestTarget(QByteArrayView head) {
    const QString text = QString::fromUtf8(head);
    for (QStringView line : QStringView(text).split(u"\r\n", Qt::SkipEmptyParts)) {
        // The loop returns in its first pass, so it only picks the first non-empty line; the
        // return after it serves a head without one.
        const auto pieces = line.split(u' ', Qt::SkipEmptyParts);
        return pieces.size() >= 2 ? pieces[1].toString() : QStringLiteral("/");
    }
    return QStringLiteral("/");
}

std::optional<Target> parseTarget(const QString& target) {
    QStringView rest(target);
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        // The fragment is checked although it is dropped afterwards, so a bad escape behind "#"
        // still refuses the whole target. A second "#" does too, as isAllowed() does not list it.
        if (!wellFormed(rest.mid(hash + 1))) return std::nullopt;
        rest = rest.left(hash);
    }
    if (!wellFormed(rest)) return std::nullopt;
    const qsizetype question = rest.indexOf(u'?');
    const QStringView path = question < 0 ? rest : rest.left(question);

    Target out;
    auto decodedPath = decode(path);
    if (!decodedPath) return std::nullopt;
    out.path = *decodedPath;
    if (question < 0) return out;

    // Splitting comes before decoding, so an escaped separator stays data: "a=1%262" gives a the
    // value "1&2" and no second parameter.
    for (QStringView item : rest.mid(question + 1).split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        const auto name = decode(eq < 0 ? item : item.left(eq));
        const auto value = decode(eq < 0 ? QStringView() : item.mid(eq + 1));
        if (!name || !value) return std::nullopt;
        // For "k=a&k=b" the value stays "a"; a plain insert would let the later one replace it.
        if (!out.query.contains(*name)) out.query.insert(*name, *value);
    }
    return out;
}

const char* reason(int status) {
    switch (status) {
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 503:
            return "Unavailable";
        default:
            return "OK";
    }
}

QByteArray response(int status, QByteArrayView contentType, QByteArrayView body) {
    QByteArray out;
    // Room for the header lines and the body in one allocation; the string still grows if the head
    // is longer.
    out.reserve(160 + body.size());
    out.append("HTTP/1.1 ").append(QByteArray::number(status)).append(' ').append(reason(status)).append("\r\n");
    out.append("Content-Type: ").append(contentType).append("; charset=utf-8\r\n");
    // The length is in bytes, not characters, so the body must already be encoded in UTF-8.
    out.append("Content-Length: ").append(QByteArray::number(body.size())).append("\r\n");
    out.append("Cache-Control: no-store\r\n");
    out.append("Connection: close\r\n\r\n");
    out.append(body);
    return out;
}

bool sameKey(const QString& given, const QString& key) {
    // While no key is set nothing matches, not even a request without a key.
    if (key.isEmpty()) return false;
    // Different lengths set a bit that no later step can clear, since the loop only ORs. That is
    // why the loop may compare against key[0] once `given` runs past the end of `key`. There is no
    // early return: "abd" against "abc" runs through and ends with 'd' ^ 'c' = 7, so not equal.
    char16_t diff = given.size() == key.size() ? 0 : 1;
    for (qsizetype i = 0; i < given.size(); ++i)
        diff |= char16_t(given[i].unicode() ^ key[i < key.size() ? i : 0].unicode());
    return diff == 0;
}

}  // namespace WebHttp
