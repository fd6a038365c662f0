#include "base/SettingsIniScan.h"

#include <QSettings>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/StoredJson.h"

// How the file's reader reads a settings file (learnt from what it reads,
// byte by byte; SettingsScanTest holds it against the reader):
// - A UTF-8 byte order mark at the very start is skipped.
// - Between lines, spaces, tabs, CRs and LFs are skipped (not form feeds or
//   vertical tabs). A line that begins with ';' is a comment up to the next
//   CR or LF, whatever it holds.
// - Any other line runs up to a CR, an LF or a ';' outside double quotes
//   (the ';' begins a comment). '"' opens and closes quotes anywhere in the
//   line, the key's part included; a backslash takes the byte after it into
//   the line (a CR LF or LF CR pair both), so quotes and a backslash carry a
//   line past a line end. The line's first '=' outside quotes divides an
//   entry's key from its value; a line without one is no entry.
// - A line that begins with '[' is a section's header, whatever follows: its
//   name runs up to the first ']' of the line (to the line's end without
//   one), white space at its ends dropped. "General" in any case names the
//   file's first section; "%General" in any case the section "General".
// - A section's or a key's name is read as UTF-8, white space at its ends
//   dropped, with "%XX" and "%UXXXX" escapes and a backslash for a slash; a
//   key is its section's name, '/' and its own. Sections of one name are one.

namespace {

// Blanks skipped between lines.
bool settingsIniGap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// White space dropped at the ends of a name.
bool settingsIniWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void settingsIniTrim(const char*& d, qsizetype& n) {
    while (n > 0 && settingsIniWhite(d[0])) ++d, --n;
    while (n > 0 && settingsIniWhite(d[n - 1])) --n;
}

// The bytes a name reads otherwise than as themselves: '%', '\\', UTF-8.
constexpr std::array<bool, 256> kSettingsIniEscapes = [] {
    std::array<bool, 256> escapes{};
    for (int c = 0x80; c < 256; ++c) escapes[c] = true;
    escapes['%'] = escapes['\\'] = true;
    return escapes;
}();

// Whether a name's bytes read as they are (the common case, and a quick one).
bool settingsIniPlain(const char* d, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (kSettingsIniEscapes[uchar(d[i])]) return false;
    return true;
}

// A section's or a key's name as the file's format reads it: white space at
// its ends dropped, UTF-8, "%XX" and "%UXXXX" escapes, a backslash for a slash.
QString settingsIniName(const char* d, qsizetype n) {
    settingsIniTrim(d, n);
    if (settingsIniPlain(d, n)) return QString::fromLatin1(d, n);
    const QString text = QString::fromUtf8(d, n);
    QString read;
    read.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            read += u'/';
            continue;
        }
        if (c != u'%' || i + 1 == text.size()) {
            read += c;
            continue;
        }
        const qsizetype digits = text[i + 1] == u'U' ? 4 : 2;
        const qsizetype first = i + (digits == 4 ? 2 : 1);
        bool ok = false;
        const ushort unit = first + digits <= text.size() ? QStringView(text).mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            read += u'%';
            continue;
        }
        read += QChar(unit);
        i = first + digits - 1;
    }
    return read;
}

// A key as the reader looks it up: slashes at its ends dropped, doubled
// ones as one.
QString settingsIniNormal(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c == u'/' && (out.isEmpty() || out.endsWith(u'/'))) continue;
        out += c;
    }
    if (out.endsWith(u'/')) out.chop(1);
    return out;
}

// Whether a name's first part (past slashes) is the stamp or the digest group.
bool settingsIniGroupName(const QString& name) {
    qsizetype at = 0;
    while (at < name.size() && name[at] == u'/') ++at;
    qsizetype end = name.indexOf(u'/', at);
    if (end < 0) end = name.size();
    const QStringView first = QStringView(name).mid(at, end - at);
    return first == QLatin1String(kSettingsStampGroup) || first == QLatin1String(kSettingsDigestGroup);
}

// What a section is to the stamp group: the file's first section (its keys
// are their own names), the group's (the stamp or the digest group, or a
// group below one), or another.
enum class SettingsIniSection { first, group, other };

struct SettingsIniHeader {
    SettingsIniSection kind = SettingsIniSection::other;
    QString name;  // as the reader names it
};

// The section a header line opens (its bytes [d, d + n), from its '[';
// `whole`: the line's every byte, else only its first ones); none when
// that cannot be told from them.
std::optional<SettingsIniHeader> settingsIniHeader(const char* d, qsizetype n, bool whole) {
    const char* close = static_cast<const char*>(std::memchr(d, ']', size_t(n)));
    if (!close && !whole) return std::nullopt;
    const char* name = d + 1;
    qsizetype size = (close ? close - d : n) - 1;
    settingsIniTrim(name, size);
    const QByteArrayView bytes(name, size);
    SettingsIniHeader header;
    if (bytes.compare("general", Qt::CaseInsensitive) == 0) {
        header.kind = SettingsIniSection::first;
    } else if (bytes.compare("%general", Qt::CaseInsensitive) == 0) {
        header.name = QString::fromLatin1(name + 1, size - 1);
    } else {
        header.name = settingsIniName(name, size);
        if (settingsIniGroupName(header.name)) header.kind = SettingsIniSection::group;
    }
    return header;
}

// Whether the key of an entry of the first section (its bytes [d, d + n))
// lies in the stamp or the digest group.
bool settingsIniGroupKey(const char* d, qsizetype n) {
    settingsIniTrim(d, n);
    const char* at = d;
    while (at < d + n && *at == '/') ++at;
    if (!settingsIniPlain(d, n)) return settingsIniGroupName(settingsIniName(d, n));
    // A plain name reads as its bytes (the quick answer).
    const char* slash = static_cast<const char*>(std::memchr(at, '/', size_t(d + n - at)));
    const QByteArrayView first(at, (slash ? slash : d + n) - at);
    return first == QByteArrayView(kSettingsStampGroup) || first == QByteArrayView(kSettingsDigestGroup);
}

// A settings file's text split into lines as its reader splits them, fed
// piece by piece: each line is handed over as it ends.
class SettingsIniLines {
public:
    struct Line {
        qint64 begin = 0, end = 0;  // its bytes [begin, end), without what ended it
        qint64 equals = -1;         // its first '=' outside quotes (-1: none)
        bool header = false;        // it begins with '['
        bool last = false;          // the text's end ended it
        bool plainKey = false;      // its key's bytes read as themselves (false: not known)
    };
    // Of a line kept (a header, or any line while keepAll), its first bytes
    // (of an entry, no more than its key).
    static constexpr qsizetype kHeadBytes = 4096;

    explicit SettingsIniLines(qint64 base) : at_(base) {}
    void keepAll(bool keep) { keepAll_ = keep; }
    // Where the line not ended yet begins (-1: none is open).
    qint64 openLine() const { return state_ == State::gap || state_ == State::comment ? -1 : line_.begin; }
    const QByteArray& head() const { return head_; }

    template <typename OnLine>
    void feed(const char* d, qint64 n, OnLine&& onLine);
    // The text ends.
    template <typename OnLine>
    void finish(OnLine&& onLine);

private:
    enum class State { gap, comment, line, escaped, escapedEnd };
    static bool special(char c) { return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\'; }
    // The first byte of [d, end) that is special (end: none), sixteen
    // bytes at a time where it can: most of a large file is plain runs.
    static const char* nextSpecial(const char* d, const char* end);
    // Of a line at `d` (not a header), whether its first special byte is its
    // '=' and the next one an LF or a CR, which ends it: where they lie.
    // `plainKey`: its bytes before the '=' read as themselves (settingsIniPlain).
    static bool plainEntry(const char* d, const char* end, qint64& equals, qint64& stop, bool& plainKey);
    State state_ = State::gap;
    qint64 at_;  // where the next piece begins in the text
    Line line_;
    bool quoted_ = false, keepAll_ = false, keeping_ = false;
    char escapedByte_ = 0;
    QByteArray head_;
};

#if defined(__SSE2__)
// The special bytes of sixteen, as a mask.
struct SettingsIniSpecials {
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), quote = _mm_set1_epi8('"'),
                  semicolon = _mm_set1_epi8(';'), equals = _mm_set1_epi8('='), backslash = _mm_set1_epi8('\\');
    unsigned operator()(const char* d) const {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, semicolon))),
                         _mm_or_si128(_mm_cmpeq_epi8(v, equals), _mm_cmpeq_epi8(v, backslash)));
        return unsigned(_mm_movemask_epi8(hit));
    }
    // The bytes a name reads otherwise than as themselves ('%', UTF-8; a
    // backslash is special).
    const __m128i percent = _mm_set1_epi8('%');
    unsigned escapes(const char* d) const {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, percent))));
    }
};
#endif

const char* SettingsIniLines::nextSpecial(const char* d, const char* end) {
#if defined(__SSE2__)
    const SettingsIniSpecials specials;
    for (; end - d >= 16; d += 16)
        if (const unsigned mask = specials(d)) return d + __builtin_ctz(mask);
#endif
    while (d < end && !special(*d)) ++d;
    return d;
}

bool SettingsIniLines::plainEntry(const char* d, const char* end, qint64& equals, qint64& stop, bool& plainKey) {
#if defined(__SSE2__)
    // Thirty-two bytes at a time, with few branches: most lines are short.
    const SettingsIniSpecials specials;
    qint64 first = -1;
    bool escaped = false;
    for (const char* p = d; end - p >= 32 && p - d < 256; p += 32) {
        quint64 mask = specials(p) | quint64(specials(p + 16)) << 16;
        if (first < 0) {
            const quint64 escapes = specials.escapes(p) | quint64(specials.escapes(p + 16)) << 16;
            if (!mask) {
                escaped = escaped || escapes;
                continue;
            }
            const int at = __builtin_ctzll(mask);
            escaped = escaped || (escapes & ((quint64(1) << at) - 1));
            first = p - d + at;
            mask &= mask - 1;
        }
        if (!mask) continue;
        const qint64 second = p - d + __builtin_ctzll(mask);
        if (d[first] != '=' || (d[second] != '\n' && d[second] != '\r')) return false;
        equals = first;
        stop = second;
        plainKey = !escaped;
        return true;
    }
#else
    (void)d, (void)end, (void)equals, (void)stop, (void)plainKey;
#endif
    return false;
}

template <typename OnLine>
void SettingsIniLines::feed(const char* d, qint64 n, OnLine&& onLine) {
    qint64 i = 0, kept = 0;  // kept: where the line's bytes of this piece begin
    auto keep = [&](qint64 to) {
        if (!keeping_ || head_.size() >= kHeadBytes) return;
        if (!line_.header && line_.equals >= 0) to = std::min(to, line_.equals - at_);  // an entry: its key
        if (to > kept) head_.append(d + kept, std::min<qint64>(to - kept, kHeadBytes - head_.size()));
    };
    while (i < n) {
        switch (state_) {
            case State::gap:
                while (i < n && settingsIniGap(d[i])) ++i;
                if (i == n) break;
                if (d[i] == ';') {
                    state_ = State::comment;
                    ++i;
                    break;
                }
                line_ = Line{};
                line_.begin = at_ + i;
                line_.header = d[i] == '[';
                quoted_ = false;
                keeping_ = keepAll_ || line_.header;
                if (!head_.isEmpty()) head_.resize(0);  // its room kept for the next line
                kept = i;
                state_ = State::line;
                if (!line_.header) {
                    // The common entry, whole at once.
                    qint64 equals, stop;
                    if (!plainEntry(d + i, d + n, equals, stop, line_.plainKey)) break;
                    line_.equals = at_ + i + equals;
                    line_.end = at_ + i + stop;
                    if (keeping_) head_.append(d + i, std::min<qint64>(equals, kHeadBytes));
                    onLine(line_);
                    state_ = State::gap;
                    i += stop + 1;
                }
                break;
            case State::comment:
                while (i < n && d[i] != '\n' && d[i] != '\r') ++i;
                if (i < n) state_ = State::gap;
                break;
            case State::line: {
                i = nextSpecial(d + i, d + n) - d;
                if (i == n) break;
                const char c = d[i];
                if (!quoted_ && (c == '\n' || c == '\r' || c == ';')) {
                    keep(i);
                    line_.end = at_ + i;
                    onLine(line_);
                    state_ = c == ';' ? State::comment : State::gap;
                    ++i;
                    break;
                }
                if (c == '=') {
                    if (!quoted_ && line_.equals < 0) line_.equals = at_ + i;
                } else if (c == '"') {
                    quoted_ = !quoted_;
                } else if (c == '\\') {
                    state_ = State::escaped;
                }
                ++i;
                break;
            }
            case State::escaped:
                escapedByte_ = d[i++];
                state_ = escapedByte_ == '\n' || escapedByte_ == '\r' ? State::escapedEnd : State::line;
                break;
            case State::escapedEnd:
                if (d[i] != escapedByte_ && (d[i] == '\n' || d[i] == '\r')) ++i;
                state_ = State::line;
                break;
        }
    }
    if (state_ == State::line || state_ == State::escaped || state_ == State::escapedEnd) keep(n);
    at_ += n;
}

template <typename OnLine>
void SettingsIniLines::finish(OnLine&& onLine) {
    if (state_ == State::gap || state_ == State::comment) return;
    line_.end = at_;
    line_.last = true;
    state_ = State::gap;
    onLine(line_);
}

}  // namespace

// Line by line, through a buffer of its own (a file of a large value is
// read once, never held).
SettingsStampGroupScan scanSettingsStampGroup(QIODevice& in) {
    SettingsStampGroupScan scan;
    qint64 begin = 0;
    char mark[3];
    if (in.peek(mark, 3) == 3 && std::memcmp(mark, "\xEF\xBB\xBF", 3) == 0 && in.read(mark, 3) == 3) begin = 3;
    SettingsIniLines lines(begin);
    lines.keepAll(true);
    SettingsIniSection section = SettingsIniSection::first;
    qint64 groupBegin = 0;
    auto line = [&](const SettingsIniLines::Line& l) {
        const QByteArray& head = lines.head();
        if (l.header) {
            if (section == SettingsIniSection::group) scan.spans.append({groupBegin, l.begin});
            const auto header = settingsIniHeader(head.constData(), head.size(), head.size() == l.end - l.begin);
            scan.sure = scan.sure && header.has_value();
            section = header ? header->kind : SettingsIniSection::other;
            groupBegin = l.begin;
            lines.keepAll(section == SettingsIniSection::first);
            return;
        }
        if (l.equals < 0) return;
        if (section == SettingsIniSection::group) {
            ++scan.entries;
            scan.bytes += l.end - l.begin + 1;
            return;
        }
        ++scan.otherEntries;
        // A key of the group there: the group is not only in its sections.
        if (section == SettingsIniSection::first &&
            (l.equals - l.begin > head.size() || settingsIniGroupKey(head.constData(), l.equals - l.begin)))
            scan.sure = false;
    };
    const qint64 left = in.isSequential() ? 0 : in.size() - in.pos();
    QByteArray buffer(left > 0 && left < (1 << 20) ? left + 1 : 1 << 20, Qt::Uninitialized);
    qint64 end = begin;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n <= 0) {
            scan.ok = n == 0;
            break;
        }
        lines.feed(buffer.constData(), n, line);
        end += n;
    }
    lines.finish(line);
    if (section == SettingsIniSection::group) scan.spans.append({groupBegin, end});
    scan.size = end;
    return scan;
}

bool SettingsStampGroupScan::withinBound() const {
    return !sure ||
           (bytes <= StoredJson::maxBytes && entries <= std::max(kSettingsStampGroupMinBound, 4 * otherEntries));
}

// Whether an entry's value reads as its bytes, whatever the reader does with
// quotes, escapes, commas, blanks or a leading '@': a stamp or a digest as
// the store writes them (digits, hex, ':').
static bool settingsIniPlainValue(const char* d, qsizetype n) {
    return n > 0 && std::all_of(d, d + n, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
                      c == '-' || c == '.' || c == '_';
           });
}

// The lines of those stamps under their sections' headers, split and named
// as the reader does. A name whose every line is a plain key of the group's
// own section with a plain value (what the store writes) is read here: the
// section's lines read in the file's order, the last one counts. Any other
// name is read by the reader, from its lines alone, through a temporary
// file of their own (small: hand edits). The sections are read a piece at a
// time into a window that keeps the line not ended yet (it grows only for a
// line longer than a piece).
QHash<QString, QVariant> SettingsStampGroupScan::stampsOf(QIODevice& in, const QSet<QString>& keys, bool* read,
                                                          qint64 piece) const {
    if (read) *read = true;
    QHash<QString, QVariant> stamps;
    if (keys.isEmpty() || spans.isEmpty()) return stamps;
    piece = std::max<qint64>(piece, 1);
    const QLatin1String groups[2] = {QLatin1String(kSettingsStampGroup), QLatin1String(kSettingsDigestGroup)};
    // The names the reader looks them up by; and the bytes a plain key's
    // line of either group's own section names each by (a group far beyond
    // its bound holds millions: looked up by their bytes, never copied).
    QSet<QString> wanted;
    QSet<QByteArray> plain[2];
    quint64 lengths[2] = {0, 0};  // bit n: a plain name of n bytes
    bool longOnes[2] = {false, false};
    for (const QString& key : keys) {
        for (int g = 0; g < 2; ++g) {
            const QString name = settingsIniNormal(groups[g] + u'/' + key);
            wanted.insert(name);
            if (name.size() <= groups[g].size() || name[groups[g].size()] != u'/') continue;
            const QString below = name.mid(groups[g].size() + 1);
            const QByteArray bytes = below.toLatin1();
            if (QString::fromLatin1(bytes) != below || !settingsIniPlain(bytes.constData(), bytes.size())) continue;
            plain[g].insert(bytes);
            if (bytes.size() < 64)
                lengths[g] |= quint64(1) << bytes.size();
            else
                longOnes[g] = true;
        }
    }
    // Each picked line (with what ended it; a ';' that ended it as a line
    // end), under the header of its span (headers[span]); few: the keys in
    // use.
    struct Pick {
        QString name;
        qsizetype span = 0;
        QByteArray line;
        std::optional<QString> value;  // a plain value; none: the reader reads it
    };
    QList<Pick> picks;
    QList<QByteArray> headers;
    QHash<QString, bool> plainOnly;  // name -> every one of its lines read here
    std::vector<char> window;        // the bytes [base, base + filled) of the text
    for (const auto& [begin, end] : spans) {
        SettingsIniLines lines(begin);
        const qsizetype at = headers.size();
        QString section;
        int own = -1;  // the section is the stamp (0) or the digest (1) group itself
        bool headed = false;
        qint64 base = begin, filled = 0;
        const char* d = nullptr;  // d[pos - base]: the text's byte at pos
        auto line = [&](const SettingsIniLines::Line& l) {
            auto bytes = [&](qint64 from, qint64 to) { return QByteArray(d + (from - base), to - from); };
            // With what ended it (a CR after an escaped LF ends a line, a
            // LF after an escaped CR does not); a comment, to its end.
            auto lineOf = [&] {
                QByteArray whole = bytes(l.begin, l.end + (l.last ? 0 : 1));
                if (!l.last && d[l.end - base] == ';') whole += '\n';
                return whole;
            };
            if (!headed) {
                headed = true;
                const auto header = settingsIniHeader(d + (l.begin - base), l.end - l.begin, true);
                section = header ? header->name : QString();
                own = section == groups[0] ? 0 : section == groups[1] ? 1 : -1;
                headers.append(lineOf());
                return;
            }
            if (l.equals < 0) return;
            const char* k = d + (l.begin - base);
            qsizetype n = l.equals - l.begin;
            settingsIniTrim(k, n);
            // Most lines of a junk group go at their length.
            if (own >= 0 && (n < 64 ? !(lengths[own] >> n & 1) : !longOnes[own]) &&
                (l.plainKey || settingsIniPlain(k, n)))
                return;
            Pick pick;
            if (own >= 0 && settingsIniPlain(k, n)) {
                const QByteArray key = QByteArray::fromRawData(k, n);
                if (!plain[own].contains(key)) return;
                pick.name = groups[own] + u'/' + QLatin1String(k, n);
                const char* v = d + (l.equals + 1 - base);
                if (!key.contains('"') && settingsIniPlainValue(v, l.end - l.equals - 1))
                    pick.value = QString::fromLatin1(v, l.end - l.equals - 1);
            } else {
                QString name = settingsIniNormal(section + u'/' + settingsIniName(k, n));
                if (!wanted.contains(name)) return;
                pick.name = std::move(name);
            }
            pick.span = at;
            pick.line = lineOf();
            auto known = plainOnly.find(pick.name);
            if (known == plainOnly.end()) known = plainOnly.insert(pick.name, true);
            *known = *known && pick.value.has_value();
            picks.append(std::move(pick));
        };
        if (!in.seek(begin)) {
            if (read) *read = false;
            return {};
        }
        for (qint64 pos = begin; pos < end;) {
            // Only the line not ended yet stays.
            const qint64 open = lines.openLine();
            const qint64 keep = open >= 0 ? open : pos;
            if (keep > base) {
                std::memmove(window.data(), window.data() + (keep - base), size_t(filled - (keep - base)));
                filled -= keep - base;
                base = keep;
            }
            if (qint64(window.size()) - filled < piece) window.resize(size_t(filled + piece));
            const qint64 got = in.read(window.data() + filled, std::min<qint64>(piece, end - pos));
            if (got <= 0) {
                if (read) *read = false;
                return {};
            }
            d = window.data();
            lines.feed(d + filled, got, line);
            filled += got;
            pos += got;
        }
        lines.finish(line);
        if (!headed) headers.append(QByteArray());
    }
    QHash<QString, QVariant> found;  // by name
    QByteArray picked;
    qsizetype span = -1;
    for (Pick& pick : picks) {
        if (plainOnly.value(pick.name)) {
            found.insert(pick.name, std::move(*pick.value));
            continue;
        }
        for (; span < pick.span; ++span) picked += headers[span + 1];
        picked += pick.line;
    }
    QTemporaryFile file;
    std::optional<QSettings> reader;
    if (!picked.isEmpty() && file.open() && file.write(picked) == picked.size() && file.flush()) {
        reader.emplace(file.fileName(), QSettings::IniFormat);
        (void)reader->allKeys();  // the reader's every section: value() alone reads only one
    }
    for (const QString& key : keys) {
        for (const QLatin1String& group : groups) {
            const QString full = group + u'/' + key;
            const auto here = found.constFind(settingsIniNormal(full));
            const QVariant value = here != found.cend() ? *here : reader ? reader->value(full) : QVariant();
            if (value.isValid()) stamps.insert(full, value);
        }
    }
    return stamps;
}

bool SettingsStampGroupScan::copyWithout(QIODevice& in, const std::function<bool(const char*, qint64)>& put) const {
    QByteArray buffer(kPiece, Qt::Uninitialized);
    // The stretch [from, to) of the text.
    auto copy = [&](qint64 from, qint64 to) {
        if (!in.seek(from)) {
            errno = EIO;
            return false;
        }
        while (from < to) {
            const qint64 got = in.read(buffer.data(), std::min<qint64>(buffer.size(), to - from));
            if (got <= 0) {
                errno = EIO;
                return false;
            }
            if (!put(buffer.constData(), got)) return false;
            from += got;
        }
        return true;
    };
    qint64 at = 0;
    for (const auto& [begin, end] : spans) {
        if (begin > at && !copy(at, begin)) return false;
        at = end;
    }
    return at >= size || copy(at, size);
}
