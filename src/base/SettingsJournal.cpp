#include "base/SettingsJournal.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstdio>

namespace {

constexpr quint32 kJournalMagicStamped = 0x54564a33;  // "TVJ3": every change with its stamp
constexpr quint32 kJournalMagicPlain = 0x54564a32;    // "TVJ2": the earlier format, no stamps
enum SettingsJournalTag : quint8 { journalRemoved, journalText, journalValue };

// A journal, in the order the changes were made: its key, its stamp, then a
// removal, a text (its UTF-16 units as they are: the large values are texts,
// and they cost no copy but the write) or any other value through
// QDataStream (the values Settings stores: numbers, flags, data, lists of
// numbers). True when all of it was written.
bool writeSettingsJournal(QIODevice& out, const SettingsChanges& changes) {
    QDataStream ds(&out);
    ds.setVersion(QDataStream::Qt_6_0);
    ds << kJournalMagicStamped << quint32(changes.size());
    for (const auto& it : settingsChangesInOrder(changes)) {
        ds << it.key() << it->stamp;
        if (!it->value.isValid()) {
            ds << quint8(journalRemoved);
        } else if (it->value.typeId() == QMetaType::QString) {
            const QString text = it->value.toString();
            ds << quint8(journalText) << quint32(text.size());
            ds.writeRawData(reinterpret_cast<const char*>(text.utf16()), int(2 * text.size()));
        } else {
            ds << quint8(journalValue) << it->value;
        }
    }
    return ds.status() == QDataStream::Ok;
}

// The value types a journal may hold: those Settings stores, and lists of
// them one level deep. Nothing else is read (no nesting beyond, no types
// the reader would have to recurse into).
bool settingsJournalScalar(quint32 type) {
    switch (type) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return true;
        default:
            return false;
    }
}

// Reads one value as QDataStream wrote it (its type, its null mark, its
// content); a list only at the top (`list`), of scalars.
std::optional<QVariant> readSettingsJournalValue(QDataStream& ds, QIODevice& f, bool list) {
    quint32 type = 0;
    qint8 isNull = 0;
    ds >> type >> isNull;
    if (ds.status() != QDataStream::Ok) return std::nullopt;
    if (list && type == QMetaType::QVariantList) {
        quint32 n = 0;
        ds >> n;
        // Every element takes at least its type and null mark (5 bytes).
        if (ds.status() != QDataStream::Ok || qint64(n) * 5 > f.size() - f.pos()) return std::nullopt;
        QVariantList items;
        items.reserve(n);
        for (quint32 i = 0; i < n; ++i) {
            auto item = readSettingsJournalValue(ds, f, false);
            if (!item) return std::nullopt;
            items.append(*item);
        }
        return QVariant(items);
    }
    if (!settingsJournalScalar(type)) return std::nullopt;
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        // Their length comes first: never more than the file still holds.
        const QByteArray ahead = f.peek(4);
        if (ahead.size() != 4) return std::nullopt;
        const quint32 length = (quint32(uchar(ahead[0])) << 24) | (quint32(uchar(ahead[1])) << 16) |
                               (quint32(uchar(ahead[2])) << 8) | quint32(uchar(ahead[3]));
        if (length != 0xffffffffu && qint64(length) > f.size() - f.pos() - 4) return std::nullopt;
    }
    QVariant value{QMetaType(int(type))};
    if (!QMetaType(int(type)).load(ds, value.data()) || ds.status() != QDataStream::Ok) return std::nullopt;
    return value;
}

}  // namespace

QList<SettingsChanges::const_iterator> settingsChangesInOrder(const SettingsChanges& changes) {
    QList<SettingsChanges::const_iterator> order;
    order.reserve(changes.size());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) order.append(it);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a->seq < b->seq; });
    return order;
}

std::optional<QList<SettingsJournalEntry>> readSettingsJournal(const QString& path, qint64 maxBytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxBytes) return std::nullopt;
    QDataStream ds(&f);
    ds.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, n = 0;
    ds >> magic >> n;
    if (ds.status() != QDataStream::Ok || (magic != kJournalMagicStamped && magic != kJournalMagicPlain))
        return std::nullopt;
    const bool stamped = magic == kJournalMagicStamped;
    // The earlier format's changes were all made before its journal was last
    // written.
    const qint64 journalTime = stamped ? 0 : QFileInfo(f).lastModified().toUTC().toMSecsSinceEpoch() * 1'000'000;
    // Every entry takes at least its key's length and its tag (5 bytes).
    if (qint64(n) * 5 > f.size() - f.pos()) return std::nullopt;
    QList<SettingsJournalEntry> out;
    for (quint32 i = 0; i < n; ++i) {
        quint32 keyBytes = 0;
        ds >> keyBytes;
        if (ds.status() != QDataStream::Ok || keyBytes == 0xffffffffu || keyBytes % 2 ||
            qint64(keyBytes) > f.size() - f.pos())
            return std::nullopt;
        QString key(qsizetype(keyBytes / 2), Qt::Uninitialized);
        if (ds.readRawData(reinterpret_cast<char*>(key.data()), int(keyBytes)) != int(keyBytes)) return std::nullopt;
        for (QChar& c : key) c = QChar(qFromBigEndian(c.unicode()));
        qint64 stamp = journalTime;
        if (stamped) ds >> stamp;
        quint8 tag = 0;
        ds >> tag;
        QVariant value;
        if (tag == journalText) {
            quint32 size = 0;
            ds >> size;
            if (ds.status() != QDataStream::Ok || qint64(size) * 2 > f.size() - f.pos()) return std::nullopt;
            QString text(qsizetype(size), Qt::Uninitialized);
            if (ds.readRawData(reinterpret_cast<char*>(text.data()), int(2 * size)) != int(2 * size))
                return std::nullopt;
            value = text;
        } else if (tag == journalValue) {
            auto read = readSettingsJournalValue(ds, f, true);
            if (!read) return std::nullopt;
            value = std::move(*read);
        } else if (tag != journalRemoved) {
            return std::nullopt;
        }
        if (ds.status() != QDataStream::Ok || key.isEmpty() || stamp < 0) return std::nullopt;
        out.append({key, value, stamp});
    }
    return out;
}

// Where no journal is left (the file holds all it held) it is made in place:
// one cut short can only be of a hand-over that had not returned, and the
// next start sets it aside as unreadable. Else the new one is written beside
// it and renamed over it, swapping old for new in one step. (Made in place,
// it also spares the file system the flush that replacing a file starts.)
// Once written it outlives the process.
bool putSettingsJournal(const QString& path, const SettingsChanges& changes, bool replace) {
    const QString temp = replace ? path + QStringLiteral(".new") : path;
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (replace ? QIODevice::Truncate : QIODevice::NewOnly);
    QFile f(temp);
    if (!f.open(mode)) {
        // One left by an ended process of the same id is replaced.
        if (!replace && QFile::exists(path)) return putSettingsJournal(path, changes, true);
        return false;
    }
    bool whole = writeSettingsJournal(f, changes);
    whole = f.flush() && whole;
    f.close();
    if (!whole) {
        QFile::remove(temp);
        return false;
    }
    return !replace || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
}
