#pragma once
// The settings file's stamp group scanner held against the file's reader
// (the library's): for a text, what the reader reads outside the stamp and
// digest groups is the same with and without the group's sections as the
// scan found them, and the stamps the picker picks are what the reader
// reads for those keys. Used by the differential test and the fuzz target.

#include <QBuffer>
#include <QByteArray>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>
#include <algorithm>
#include <memory>

#include "base/SettingsDigest.h"
#include "base/SettingsIniScan.h"

namespace settingsscan {

// The text as the check reads it: a value the reader would decode as data
// ("@Variant(...)" and its kin, also spelt with "\x40" or "\100") is kept
// out; the scanner never reads values, and the reader's decoding of random
// data is not what is held here.
inline QByteArray checked(QByteArray text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '@') text[i] = '#';
        if (text[i] == '\\' && i + 1 < text.size() &&
            ((text[i + 1] >= '0' && text[i + 1] <= '7') || text[i + 1] == 'x' || text[i + 1] == 'X'))
            text[i + 1] = 'q';
    }
    return text;
}

// `text` without the scan's group sections, cut by their spans alone.
inline QByteArray without(const SettingsStampGroupScan& scan, const QByteArray& text) {
    QByteArray out;
    qsizetype at = 0;
    for (const auto& [begin, end] : scan.spans) {
        out.append(text.constData() + at, begin - at);
        at = end;
    }
    out.append(text.constData() + at, text.size() - at);
    return out;
}

// The picker's stamps of `keys` out of `text` (the scanned one), read
// `piece` bytes at a time.
inline QHash<QString, QVariant> stampsOf(const SettingsStampGroupScan& scan, const QByteArray& text,
                                         const QSet<QString>& keys, qint64 piece = SettingsStampGroupScan::kPiece) {
    QBuffer in;
    in.setData(text);
    if (!in.open(QIODevice::ReadOnly)) return {};
    return scan.stampsOf(in, keys, nullptr, piece);
}

// A text read by the reader, through a file of its own, as the store reads
// a file: every key it names, then their values.
class Read {
public:
    explicit Read(const QByteArray& text) {
        if (!file_.open() || file_.write(text) != text.size() || !file_.flush()) return;
        settings_ = std::make_unique<QSettings>(file_.fileName(), QSettings::IniFormat);
        for (const QString& key : settings_->allKeys()) values_.insert(key, value(key));
    }
    bool ok() const { return settings_ != nullptr; }
    // The reader found a line it does not take (a line without '=', ...).
    bool formatError() const { return settings_ && settings_->status() == QSettings::FormatError; }
    const QMap<QString, QVariant>& values() const { return values_; }
    // A key of slashes alone names nothing (the reader would warn of it).
    QVariant value(const QString& key) const {
        const bool named = std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c != u'/'; });
        return settings_ && named ? settings_->value(key) : QVariant();
    }

private:
    QTemporaryFile file_;
    std::unique_ptr<QSettings> settings_;
    QMap<QString, QVariant> values_;
};

inline QString shown(const QVariant& value) {
    if (!value.isValid()) return QStringLiteral("(none)");
    if (value.typeId() == QMetaType::QStringList) return u'[' + value.toStringList().join(u'|') + u']';
    return value.toString();
}

// Whether `key` comes from the group's own sections as the reader names it.
inline bool inGroupSection(const QString& key) {
    return key.startsWith(QLatin1String(kSettingsStampGroup) + u'/') ||
           key.startsWith(QLatin1String(kSettingsDigestGroup) + u'/');
}

struct Outcome {
    bool sure = false;  // the scan was sure (else the file is read whole: nothing to compare)
    QStringList disagreements;
};

// Runs the check over `text` (as checked() leaves it).
inline Outcome check(const QByteArray& text) {
    Outcome out;
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    const SettingsStampGroupScan scan = scanSettingsStampGroup(buffer);
    if (!scan.ok) out.disagreements << QStringLiteral("the scan did not read to the end");
    qsizetype last = 0;
    for (const auto& [begin, end] : scan.spans) {
        if (begin < last || end < begin || end > text.size() || text.at(begin) != '[')
            out.disagreements << QStringLiteral("a span [%1, %2) out of order or not at a header").arg(begin).arg(end);
        last = end;
    }
    out.sure = scan.sure;
    if (!scan.sure || !out.disagreements.isEmpty()) return out;
    const Read whole(text), rest(without(scan, text));
    // The copy the store makes without the group, a piece at a time: the same.
    QByteArray copied;
    buffer.seek(0);
    if (!scan.copyWithout(buffer, [&](const char* d, qint64 n) { return copied.append(d, n), true; }) ||
        copied != without(scan, text))
        out.disagreements << QStringLiteral("the copy without the group differs from the text without it");
    if (!whole.ok() || !rest.ok()) {
        out.disagreements << QStringLiteral("no temporary file");
        return out;
    }
    // Outside the groups: the same keys and values.
    for (auto it = whole.values().cbegin(); it != whole.values().cend(); ++it) {
        if (!settingsKeyStorable(it.key())) continue;
        if (!rest.values().contains(it.key()))
            out.disagreements << QStringLiteral("\"%1\" lost").arg(it.key());
        else if (rest.values().value(it.key()) != *it)
            out.disagreements << QStringLiteral("\"%1\": %2, without the group %3")
                                     .arg(it.key(), shown(*it), shown(rest.values().value(it.key())));
    }
    for (auto it = rest.values().cbegin(); it != rest.values().cend(); ++it) {
        if (settingsKeyStorable(it.key()) && !whole.values().contains(it.key()))
            out.disagreements << QStringLiteral("\"%1\" only without the group").arg(it.key());
        if (inGroupSection(it.key()))
            out.disagreements << QStringLiteral("\"%1\" left of the group's sections").arg(it.key());
    }
    // The picker: every key of the groups, the keys in use, and one not there.
    QSet<QString> keys{QStringLiteral("absent")};
    for (const QString& key : whole.values().keys()) {
        if (inGroupSection(key)) keys.insert(key.section(u'/', 1));
        if (settingsKeyStorable(key)) keys.insert(key);
    }
    // Read a piece at a time: whole, and in pieces that split lines, quotes,
    // escapes and line ends anywhere.
    for (const qint64 piece : {SettingsStampGroupScan::kPiece, qint64(1), qint64(7), qint64(61)}) {
        const QHash<QString, QVariant> stamps = stampsOf(scan, text, keys, piece);
        for (const QString& key : keys) {
            for (const QString& full : {settingsStampKey(key), settingsDigestKey(key)}) {
                const QVariant read = whole.value(full), picked = stamps.value(full);
                if (read != picked)
                    out.disagreements << QStringLiteral("\"%1\": %2, picked %3 (pieces of %4)")
                                             .arg(full, shown(read), shown(picked))
                                             .arg(piece);
            }
        }
        for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
            if (!keys.contains(it.key().section(u'/', 1)))
                out.disagreements << QStringLiteral("\"%1\" picked, not asked for").arg(it.key());
    }
    return out;
}

// The text with its control bytes and quotes spelt out, for a report.
inline QString spelt(const QByteArray& text) {
    QString out;
    for (const char c : text) {
        const uchar u = uchar(c);
        if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (u < 0x20 || u >= 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

}  // namespace settingsscan
