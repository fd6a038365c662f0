#include "connection/LogText.h"

#include <QStringEncoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "connection/Catalog.h"

namespace {

// Whether a leading number of a secret command's values is its index, to be
// kept visible: for an indexed id, or when more values follow.
bool keepsIndex(const QString& id, bool leadingNumber, bool moreFollow) {
    return leadingNumber && (moreFollow || Catalog::isIndexed(id));
}

// Length of a number as JV::description writes it at the start of `s`, or 0.
qsizetype numberPrefix(QStringView s) {
    qsizetype i = 0;
    if (i < s.size() && s[i] == u'-') ++i;
    if (i >= s.size() || !s[i].isDigit()) {
        // "inf", "-inf", "nan"
        for (const char* word : {"inf", "nan"})
            if (s.mid(i).startsWith(QLatin1String(word))) return i + 3;
        return 0;
    }
    while (i < s.size() && (s[i].isDigit() || s[i] == u'.' || s[i] == u'e' || s[i] == u'E' || s[i] == u'+' ||
                            (s[i] == u'-' && (s[i - 1] == u'e' || s[i - 1] == u'E'))))
        ++i;
    return i;
}

// `rest` is what follows a secret id in a log text (" [v1, v2]" or empty).
QString maskRest(const QString& id, QStringView rest) {
    if (rest.isEmpty()) return QString();
    if (!rest.startsWith(u" [")) return u' ' + LogText::secretMask;
    const QStringView inner = rest.mid(2);
    const qsizetype n = numberPrefix(inner);
    if (n > 0) {
        const QStringView after = inner.mid(n);
        if (after == u"]") {
            // A single number: an index (a read) unless the id has none.
            if (keepsIndex(id, true, false)) return rest.toString();
        } else if (after.startsWith(u", ")) {
            return QStringLiteral(" [") + inner.left(n).toString() + QStringLiteral(", ") + LogText::secretMask + u']';
        }
    }
    return QStringLiteral(" [") + LogText::secretMask + u']';
}

// The end of the word that starts at `from`.
qsizetype wordEnd(const QString& text, qsizetype from) {
    qsizetype i = from;
    while (i < text.size() && text[i] != u' ') ++i;
    return i;
}

// Writes a number as Cmd::text() does (Wire::numberText): whole numbers
// below 1e15 as integers, any other in the shortest form that reads back the
// same. `p` has room for numberRoom characters; returns the end.
constexpr size_t numberRoom = 32;
char* writeNumber(char* p, double x) {
    if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15)
        return std::to_chars(p, p + numberRoom, qint64(x)).ptr;
    return std::to_chars(p, p + numberRoom, x).ptr;
}

void appendLogNumber(QString& s, double x) {
    char buf[numberRoom];
    s += QLatin1StringView(buf, writeNumber(buf, x) - buf);
}

// Appends Cmd::text() of `id` and `values` in one buffer: the temporaries of
// JV::description are avoided. LogBookTest holds this equal to Cmd::text().
void appendPlain(QString& s, const QString& id, const QList<JV>& values) {
    s += id;
    if (values.isEmpty()) return;
    s += QLatin1String(" [");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i) s += QLatin1String(", ");
        const JV& v = values[i];
        switch (v.kind()) {
            case JV::Kind::num:
                appendLogNumber(s, v.num());
                break;
            case JV::Kind::str:
                s += u'"';
                s += v.str();
                s += u'"';
                break;
            case JV::Kind::boolean:
                s += v.boolean() ? QLatin1String("true") : QLatin1String("false");
                break;
            case JV::Kind::null:
                break;
        }
    }
    s += u']';
}

QString plainText(const QString& prefix, const QString& id, const QList<JV>& values) {
    QString s;
    s.reserve(prefix.size() + 1 + id.size() + 2 + 12 * values.size());
    if (!prefix.isEmpty()) {
        s += prefix;
        s += u' ';
    }
    appendPlain(s, id, values);
    return s;
}

// ---- the packed form ----------------------------------------------------------
//
// A kind byte, then for a plain text its UTF-8 bytes; for a command its
// prefix, its id and its values, each text as its length and its UTF-16 units
// (copied as they are: the caller's cost stays one copy), each number as its
// 8 bytes. The writer encodes the texts piece by piece. The pieces of a
// command's text are separated by ASCII characters (blank, brackets, commas,
// quotes), so that gives the same bytes as encoding the whole text: a
// surrogate pair never spans two pieces, and a lone surrogate becomes U+FFFD
// either way.

enum Kind : char { plainKind, commandKind };
enum Tag : char { numTag, strTag, trueTag, falseTag, nullTag };

template <class T>
char* put(char* p, T v) {
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

// The UTF-16 units start on an even address (a zero byte in between when
// needed), so that the writer can read them in place.
char* align2(char* p) {
    if (quintptr(p) & 1) *p++ = 0;
    return p;
}
const char* align2(const char* p) { return (quintptr(p) & 1) ? p + 1 : p; }

size_t textRoom(const QString& text) { return sizeof(quint32) + 1 + size_t(text.size()) * sizeof(char16_t); }

char* putText(char* p, const QString& text) {
    p = align2(put(p, quint32(text.size())));
    const size_t bytes = size_t(text.size()) * sizeof(char16_t);
    std::memcpy(p, text.constData(), bytes);
    return p + bytes;
}

// Reads the packed form back; every read is checked against the end.
class Unpacker {
public:
    explicit Unpacker(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    template <class T>
    T get() {
        T v{};
        if (size_t(end_ - p_) < sizeof v) {
            p_ = end_;
            return v;
        }
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    QStringView text() {
        const size_t n = get<quint32>();
        p_ = std::min(align2(p_), end_);
        if (size_t(end_ - p_) / sizeof(char16_t) < n) {
            p_ = end_;
            return {};
        }
        const QStringView out(reinterpret_cast<const char16_t*>(p_), qsizetype(n));
        p_ += n * sizeof(char16_t);
        return out;
    }
    std::string_view rest() {
        const std::string_view out(p_, size_t(end_ - p_));
        p_ = end_;
        return out;
    }

private:
    const char* p_;
    const char* end_;
};

// Appends `text` to `out` as UTF-8.
void appendUtf8(std::string& out, QStringView text) {
    const size_t at = out.size();
    out.resize(at + 3 * size_t(text.size()));
    out.resize(size_t(LogText::putUtf8(out.data() + at, text) - out.data()));
}

}  // namespace

LogText LogText::plain(QString text) {
    LogText t;
    t.head_ = std::move(text);
    return t;
}

LogText LogText::masked(const QString& text) { return plain(maskedText(text)); }

bool LogText::keepsParts(const QString& id) { return !id.contains(u' ') && !Catalog::isSecret(id); }

LogText LogText::command(const Cmd& cmd, bool idKeepsParts) {
    if (!idKeepsParts) return command(cmd);
    LogText t;
    t.id_ = cmd.id;
    t.values_ = cmd.value;
    t.command_ = true;
    return t;
}

LogText LogText::command(const Cmd& cmd, const QString& prefix) {
    // The command stays in parts when masking could change nothing: its id is
    // not secret, and the prefix and the id are single words, so that the
    // whole text's first two words are the prefix and the id (or the id
    // alone), neither of them secret. Everything else is written out and
    // masked now, exactly as a plain text would be.
    if (keepsParts(cmd.id) && (prefix.isEmpty() || keepsParts(prefix))) {
        LogText t = command(cmd, true);
        t.head_ = prefix;
        return t;
    }
    // cmdText() masks by the id; with no prefix and no blank in the id,
    // maskedText() would find nothing more to mask.
    const QString text = cmdText(cmd);
    if (prefix.isEmpty() && !cmd.id.contains(u' ')) return plain(text);
    return masked(prefix.isEmpty() ? text : prefix + u' ' + text);
}

QString LogText::text() const { return command_ ? plainText(head_, id_, values_) : head_; }

QString LogText::cmdText(const Cmd& cmd) {
    if (cmd.value.isEmpty() || !Catalog::isSecret(cmd.id)) return plainText(QString(), cmd.id, cmd.value);
    QString s = cmd.id + QStringLiteral(" [");
    const bool index = keepsIndex(cmd.id, cmd.value.first().isNum(), cmd.value.size() > 1);
    if (index) {
        s += cmd.value.first().description();
        if (cmd.value.size() > 1) s += QStringLiteral(", ") + secretMask;
    } else {
        s += secretMask;
    }
    s += u']';
    return s;
}

QString LogText::maskedText(const QString& text) {
    // "<id> …" or "<type> <id> …". The words are looked up through views into
    // `text` (no copy); only a secret line builds a new text.
    const qsizetype first = wordEnd(text, 0);
    const QString firstWord = QString::fromRawData(text.constData(), first);
    if (Catalog::isSecret(firstWord)) {
        const QString id = text.left(first);
        return id + maskRest(id, QStringView(text).mid(first));
    }
    if (first < text.size()) {
        const qsizetype second = wordEnd(text, first + 1);
        const QString secondWord = QString::fromRawData(text.constData() + first + 1, second - first - 1);
        if (Catalog::isSecret(secondWord)) {
            const QString id = text.mid(first + 1, second - first - 1);
            return text.left(second) + maskRest(id, QStringView(text).mid(second));
        }
    }
    return text;
}

// ---- the packed form ----------------------------------------------------------

char* LogText::putUtf8(char* out, QStringView text) {
    // Ids and most values are ASCII and are copied as they are; from the
    // first other character on the encoder takes over (a surrogate pair
    // never starts with an ASCII unit).
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n && s[i] < 0x80; ++i) *out++ = char(s[i]);
    if (i == n) return out;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    return encoder.appendToBuffer(out, text.mid(i));
}

size_t LogText::packedSize() const {
    if (!command_) return 1 + 3 * size_t(head_.size());
    size_t n = 1 + sizeof(quint32) + textRoom(head_) + textRoom(id_);
    for (const JV& v : values_) n += 1 + (v.isStr() ? textRoom(v.str()) : sizeof(double));
    return n;
}

char* LogText::pack(char* out) const {
    if (!command_) {
        *out++ = plainKind;
        return putUtf8(out, head_);
    }
    *out++ = commandKind;
    out = putText(out, head_);
    out = putText(out, id_);
    out = put(out, quint32(values_.size()));
    for (const JV& v : values_) {
        switch (v.kind()) {
            case JV::Kind::num:
                out = put(out, numTag);
                out = put(out, v.num());
                break;
            case JV::Kind::str:
                out = put(out, strTag);
                out = putText(out, v.str());
                break;
            case JV::Kind::boolean:
                out = put(out, v.boolean() ? trueTag : falseTag);
                break;
            case JV::Kind::null:
                out = put(out, nullTag);
                break;
        }
    }
    return out;
}

void LogText::appendUnpacked(std::string_view packed, std::string& out) {
    if (packed.empty()) return;
    Unpacker in(packed);
    if (in.get<char>() == plainKind) {
        out += in.rest();
        return;
    }
    // The same text as plainText(), written as UTF-8 piece by piece.
    const QStringView prefix = in.text();
    if (!prefix.isEmpty()) {
        appendUtf8(out, prefix);
        out += ' ';
    }
    appendUtf8(out, in.text());
    const quint32 count = in.get<quint32>();
    if (count == 0) return;
    out += " [";
    for (quint32 i = 0; i < count; ++i) {
        if (i) out += ", ";
        switch (in.get<char>()) {
            case numTag: {
                char buf[numberRoom];
                out.append(buf, size_t(writeNumber(buf, in.get<double>()) - buf));
                break;
            }
            case strTag:
                out += '"';
                appendUtf8(out, in.text());
                out += '"';
                break;
            case trueTag:
                out += "true";
                break;
            case falseTag:
                out += "false";
                break;
            default:
                break;
        }
    }
    out += ']';
}
