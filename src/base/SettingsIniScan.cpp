#include "base/SettingsIniScan.h"

#include <QSettings>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

#include "base/StoredJson.h"

namespace {

bool settingsIniBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A name without the blanks at its ends, as the format reads it.
void settingsIniTrim(const char*& d, qsizetype& n) {
    while (n > 0 && settingsIniBlank(d[0])) ++d, --n;
    while (n > 0 && settingsIniBlank(d[n - 1])) --n;
}

// Whether a name's bytes read as they are (the common case, and a quick one).
bool settingsIniPlain(const char* d, qsizetype n) {
    return std::none_of(d, d + n, [](char c) { return uchar(c) >= 0x80 || c == '%' || c == '\\'; });
}

// A section's or a key's name as the file's format reads it: blanks at its
// ends dropped, UTF-8, "%XX" and "%UXXXX" escapes, a backslash for a slash.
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

// Where the section header at `header` (its '[') names the stamp group or a
// group below it: the names below the group its keys come with ("" or
// "sub/"); none for any other section.
std::optional<QString> settingsStampSection(const char* header, qsizetype size) {
    const char* end = static_cast<const char*>(std::memchr(header, ']', size_t(size)));
    const QString name = settingsIniName(header + 1, (end ? end - header : size) - 1);
    if (settingsKeyStorable(name)) return std::nullopt;
    qsizetype at = 0;
    while (at < name.size() && name[at] == u'/') ++at;
    at = name.indexOf(u'/', at);
    if (at < 0) return QString();
    while (at < name.size() && name[at] == u'/') ++at;
    return at == name.size() ? QString() : name.mid(at) + u'/';
}

// Where the key of the entry line [d, d + n) ends (its '='), as the format
// reads it: a line past blanks that is not a comment (';') nor a header,
// with '=' before any ';'. -1: no entry.
qsizetype settingsIniEntryKeyEnd(const char* d, qsizetype n) {
    qsizetype i = 0;
    while (i < n && settingsIniBlank(d[i])) ++i;
    if (i == n || d[i] == ';' || d[i] == '[') return -1;
    for (; i < n; ++i) {
        if (d[i] == '=') return i;
        if (d[i] == ';' || d[i] == '\n') return -1;
    }
    return -1;
}

}  // namespace

// Line by line, through a buffer of its own (a file of a large value is
// read once, never held): a header is a line whose first character past
// blanks is '['; a line past blanks that starts with ';' is a comment, and
// one that has '=' before any ';' is an entry of its section.
SettingsStampGroupScan scanSettingsStampGroup(QIODevice& in) {
    SettingsStampGroupScan scan;
    enum { lineStart, headerName, entryKey, lineRest } state = lineStart;
    QByteArray name;
    qint64 lineBegin = 0, groupBegin = 0, base = 0;
    bool inGroup = false, entry = false;
    auto header = [&] {
        if (inGroup) scan.spans.append({groupBegin, lineBegin});
        name.prepend('[');
        inGroup = settingsStampSection(name.constData(), name.size()).has_value();
        groupBegin = lineBegin;
        state = lineRest;
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n <= 0) {
            scan.ok = n == 0;
            break;
        }
        const char* d = buffer.constData();
        for (qint64 i = 0; i < n;) {
            if (state == lineStart) {
                const char c = d[i];
                if (settingsIniBlank(c)) {
                    ++i;
                } else if (c == '\n') {
                    lineBegin = base + ++i;
                } else if (c == '[') {
                    state = headerName;
                    name.clear();
                    ++i;
                } else {
                    state = c == ';' ? lineRest : entryKey;
                }
            } else if (state == headerName) {
                qint64 end = i;
                while (end < n && d[end] != ']' && d[end] != '\n') ++end;
                if (name.size() < 256) name.append(d + i, std::min<qint64>(end - i, 256 - name.size()));
                i = end;
                if (end < n) header();
            } else if (state == entryKey) {
                while (i < n && d[i] != '=' && d[i] != ';' && d[i] != '\n') ++i;
                if (i < n && d[i] != '\n') {
                    entry = d[i] == '=';
                    if (entry) ++(inGroup ? scan.entries : scan.otherEntries);
                    state = lineRest;
                    ++i;
                } else if (i < n) {
                    state = lineRest;  // its newline ends it below
                }
            } else {
                const char* newline = static_cast<const char*>(std::memchr(d + i, '\n', size_t(n - i)));
                if (!newline) {
                    i = n;
                } else {
                    i = newline - d + 1;
                    if (entry && inGroup) scan.bytes += base + i - lineBegin;
                    entry = false;
                    lineBegin = base + i;
                    state = lineStart;
                }
            }
        }
        base += n;
    }
    if (state == headerName) header();
    if (entry && inGroup) scan.bytes += base - lineBegin;
    if (inGroup) scan.spans.append({groupBegin, base});
    return scan;
}

bool SettingsStampGroupScan::withinBound() const {
    return bytes <= StoredJson::maxBytes && entries <= std::max(kSettingsStampGroupMinBound, 4 * otherEntries);
}

// The lines of those stamps under their sections' headers, read as the
// format reads a file (through a temporary file of their own: small).
QHash<QString, QVariant> SettingsStampGroupScan::stampsOf(const QByteArray& text, const QSet<QString>& keys) const {
    QHash<QString, QVariant> stamps;
    if (keys.isEmpty()) return stamps;
    // A plain key of the group itself is looked up by its bytes, never
    // copied (a group far beyond its bound holds millions).
    QSet<QByteArray> plain;
    for (const QString& key : keys) {
        const QByteArray bytes = key.toLatin1();
        if (QString::fromLatin1(bytes) == key && settingsIniPlain(bytes.constData(), bytes.size())) plain.insert(bytes);
    }
    auto wanted = [&](const QString& below, const char* d, qsizetype n) {
        settingsIniTrim(d, n);
        if (below.isEmpty() && settingsIniPlain(d, n)) return plain.contains(QByteArray::fromRawData(d, n));
        return keys.contains(below + settingsIniName(d, n));
    };
    QByteArray picked;
    bool any = false;
    const char* d = text.constData();
    for (const auto& [begin, end] : spans) {
        const char* newline = static_cast<const char*>(std::memchr(d + begin, '\n', size_t(end - begin)));
        qsizetype at = newline ? newline - d + 1 : end;
        const char* open = static_cast<const char*>(std::memchr(d + begin, '[', size_t(at - begin)));
        const QString below = open ? settingsStampSection(open, d + at - open).value_or(QString()) : QString();
        picked.append(d + begin, at - begin);
        if (!picked.endsWith('\n')) picked += '\n';
        while (at < end) {
            newline = static_cast<const char*>(std::memchr(d + at, '\n', size_t(end - at)));
            const qsizetype lineEnd = newline ? newline - d + 1 : end;
            const qsizetype keyEnd = settingsIniEntryKeyEnd(d + at, lineEnd - at);
            if (keyEnd >= 0 && wanted(below, d + at, keyEnd)) {
                any = true;
                picked.append(d + at, lineEnd - at);
                if (!picked.endsWith('\n')) picked += '\n';
            }
            at = lineEnd;
        }
    }
    QTemporaryFile file;
    if (!any || !file.open() || file.write(picked) != picked.size() || !file.flush()) return stamps;
    const QSettings read(file.fileName(), QSettings::IniFormat);
    for (const QString& key : read.allKeys()) {
        qsizetype first = 0;
        while (first < key.size() && key[first] == u'/') ++first;
        const qsizetype at = key.indexOf(u'/', first);
        if (at <= 0) continue;
        // Under the group's own name, as the file's format writes it.
        const bool digest = QStringView(key).mid(first, at - first) == QLatin1String(kSettingsDigestGroup);
        stamps.insert(digest ? settingsDigestKey(key.mid(at + 1)) : settingsStampKey(key.mid(at + 1)),
                      read.value(key));
    }
    return stamps;
}

QByteArray SettingsStampGroupScan::without(const QByteArray& text) const {
    QByteArray out;
    out.reserve(text.size() - bytes);
    qsizetype at = 0;
    for (const auto& [begin, end] : spans) {
        out.append(text.constData() + at, begin - at);
        at = end;
    }
    out.append(text.constData() + at, text.size() - at);
    return out;
}
