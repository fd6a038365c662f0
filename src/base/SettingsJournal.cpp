#include "base/SettingsJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace {

constexpr quint32 kJournalMagicStamped = 0x54564a33;  // "TVJ3": every change with its stamp
constexpr quint32 kJournalMagicPlain = 0x54564a32;    // "TVJ2": the earlier format, no stamps
// After the changes: "TVB1", their count, then each change's base (its stamp
// and the 16 hex digits of its digest). Earlier versions that read "TVJ3"
// stop after the changes and never look at it.
constexpr quint32 kJournalMagicBases = 0x54564231;
constexpr qint64 kJournalBaseBytes = 8 + 16;
enum SettingsJournalTag : quint8 { journalRemoved, journalText, journalValue };

// Counts what is written to it, and keeps nothing.
class SettingsJournalCounter : public QIODevice {
public:
    SettingsJournalCounter() { open(QIODevice::WriteOnly); }
    qint64 count = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 n) override {
        count += n;
        return n;
    }
};

// One change as the journal holds it: its key, its stamp, then a removal, a
// text (its UTF-16 units as they are: the large values are texts, and they
// cost no copy but the write) or any other value through QDataStream (the
// values Settings stores: numbers, flags, data, lists of numbers).
void writeSettingsJournalEntry(QDataStream& ds, const QString& key, const SettingsChange& change) {
    ds << key << change.stamp;
    if (!change.value.isValid()) {
        ds << quint8(journalRemoved);
    } else if (change.value.typeId() == QMetaType::QString) {
        const QString text = change.value.toString();
        ds << quint8(journalText) << quint32(text.size());
        ds.writeRawData(reinterpret_cast<const char*>(text.utf16()), int(2 * text.size()));
    } else {
        ds << quint8(journalValue) << change.value;
    }
}

// Its base, as the part after the changes holds it.
void writeSettingsJournalBase(QDataStream& ds, const SettingsBase& base) {
    QByteArray digest = base.digest.left(16);
    digest.resize(16, '\0');
    ds << base.stamp;
    ds.writeRawData(digest.constData(), 16);
}

// The bytes of one change in the journal, its base included.
qint64 settingsJournalEntryBytes(const QString& key, const SettingsChange& change) {
    if (!change.value.isValid() || change.value.typeId() == QMetaType::QString)
        return 4 + 2 * qint64(key.size()) + 8 + 1 +
               (change.value.isValid() ? 4 + 2 * qint64(change.value.toString().size()) : 0) + kJournalBaseBytes;
    SettingsJournalCounter counter;
    QDataStream ds(&counter);
    ds.setVersion(QDataStream::Qt_6_0);
    writeSettingsJournalEntry(ds, key, change);
    return counter.count + kJournalBaseBytes;
}

// A journal, in the order the changes were made, of at most `maxBytes`: a
// change that would make it larger is left out (`leftOut` counts them).
// True when all of the rest was written.
bool writeSettingsJournal(QIODevice& out, const SettingsChanges& changes, qint64 maxBytes, qsizetype* leftOut) {
    QList<SettingsChanges::const_iterator> taken;
    qint64 bytes = 16;  // the magics and the counts
    for (const auto& it : settingsChangesInOrder(changes)) {
        const qint64 entry = settingsJournalEntryBytes(it.key(), *it);
        if (bytes + entry > maxBytes) {
            ++*leftOut;
            continue;
        }
        bytes += entry;
        taken.append(it);
    }
    QDataStream ds(&out);
    ds.setVersion(QDataStream::Qt_6_0);
    ds << kJournalMagicStamped << quint32(taken.size());
    for (const auto& it : taken) writeSettingsJournalEntry(ds, it.key(), *it);
    ds << kJournalMagicBases << quint32(taken.size());
    for (const auto& it : taken) writeSettingsJournalBase(ds, it->base);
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

std::optional<QList<SettingsJournalEntry>> readSettingsJournal(const QString& path, qint64 maxBytes,
                                                               QString* openError) {
    // Only a regular file is read: opening anything else (a FIFO) could
    // wait for a writer that never comes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = fd < 0 ? errno : EINVAL;
        if (fd >= 0) ::close(fd);
        if (openError)
            *openError =
                error == EINVAL ? QStringLiteral("not a regular file") : QString::fromLocal8Bit(strerror(error));
        return std::nullopt;
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (openError) *openError = QStringLiteral("not opened");
        return std::nullopt;
    }
    if (f.size() > maxBytes) return std::nullopt;
    QDataStream ds(&f);
    ds.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, n = 0;
    ds >> magic >> n;
    if (ds.status() != QDataStream::Ok || (magic != kJournalMagicStamped && magic != kJournalMagicPlain))
        return std::nullopt;
    const bool stamped = magic == kJournalMagicStamped;
    // The earlier format's changes were all made before its journal was last
    // written.
    const qint64 journalTime = stamped ? 0 : qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // Every entry takes at least its key's length and its tag (5 bytes).
    if (qint64(n) * 5 > f.size() - f.pos()) return std::nullopt;
    QList<SettingsJournalEntry> out;
    // Texts are passed over first and read once the whole journal is known
    // to read: one cut short is judged without reading its large values.
    QList<std::tuple<qsizetype, qint64, quint32>> texts;  // entry, where its units begin, how many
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
            texts.append({out.size(), f.pos(), size});
            if (!f.seek(f.pos() + 2 * qint64(size))) return std::nullopt;
            ds.resetStatus();
        } else if (tag == journalValue) {
            auto read = readSettingsJournalValue(ds, f, true);
            if (!read) return std::nullopt;
            value = std::move(*read);
        } else if (tag != journalRemoved) {
            return std::nullopt;
        }
        // A stamp beyond sense is read as it is: taking in believes it or not.
        if (ds.status() != QDataStream::Ok || key.isEmpty()) return std::nullopt;
        out.append({key, value, stamp, {}});
    }
    // The bases, when the journal has them whole (one an earlier version
    // wrote has none: its changes are weighed by their stamps alone).
    if (stamped && f.size() - f.pos() == 8 + qint64(n) * kJournalBaseBytes) {
        quint32 basesMagic = 0, count = 0;
        ds >> basesMagic >> count;
        if (ds.status() == QDataStream::Ok && basesMagic == kJournalMagicBases && count == n) {
            QList<SettingsBase> bases;
            bases.reserve(n);
            for (quint32 i = 0; i < n && ds.status() == QDataStream::Ok; ++i) {
                SettingsBase base;
                ds >> base.stamp;
                base.digest.resize(16);
                if (ds.readRawData(base.digest.data(), 16) != 16) break;
                bases.append(base);
            }
            if (ds.status() == QDataStream::Ok && bases.size() == qsizetype(n))
                for (quint32 i = 0; i < n; ++i) out[i].base = bases[i];
        }
    }
    for (const auto& [entry, at, size] : texts) {
        QString text(qsizetype(size), Qt::Uninitialized);
        if (!f.seek(at) || f.read(reinterpret_cast<char*>(text.data()), 2 * qint64(size)) != 2 * qint64(size))
            return std::nullopt;
        out[entry].value = text;
    }
    return out;
}

// Where no journal is left (the file holds all it held) it is made in place:
// one cut short can only be of a hand-over that had not returned, and the
// next start sets it aside as unreadable. Else the new one is written beside
// it and renamed over it, swapping old for new in one step. (Made in place,
// it also spares the file system the flush that replacing a file starts.)
// Once written it outlives the process.
bool putSettingsJournal(const QString& path, const SettingsChanges& changes, bool replace, qint64 maxBytes,
                        qsizetype* leftOut) {
    *leftOut = 0;
    const QString temp = replace ? path + QStringLiteral(".new") : path;
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (replace ? QIODevice::Truncate : QIODevice::NewOnly);
    QFile f(temp);
    if (!f.open(mode)) {
        // One left by an ended process of the same id is replaced.
        if (!replace && QFile::exists(path)) return putSettingsJournal(path, changes, true, maxBytes, leftOut);
        return false;
    }
    bool whole = writeSettingsJournal(f, changes, maxBytes, leftOut);
    whole = f.flush() && whole;
    f.close();
    if (!whole) {
        QFile::remove(temp);
        return false;
    }
    return !replace || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
}
