#include "base/SettingsDigest.h"

#include <sys/stat.h>
#include <time.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <algorithm>

// The two groups the settings file keeps beside the values: each key's stamp
// and the digest of the value it stamped (see SettingsDigest.h).

qint64 settingsClockNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

qint64 parseSettingsStamp(const QVariant& text) {
    if (!text.isValid()) return -1;
    const QString digits = text.toString();
    if (digits.isEmpty() || digits.size() > 19) return -1;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return -1;
    bool ok = false;
    const qint64 stamp = digits.toLongLong(&ok);
    return ok ? stamp : -1;
}

qint64 believedSettingsStamp(qint64 stamp, qint64 now, qint64 aheadMs) {
    if (stamp < 1 || stamp > kSettingsStampLimit) return 0;
    // Ahead by more than `aheadMs` (counted without overflow).
    if (stamp > now && (stamp - now) / 1'000'000 > aheadMs) return 0;
    return stamp;
}

qint64 orderedSettingsStamp(qint64 believed, qint64 now, qint64 madeBy) {
    return believed > now ? std::min(believed, madeBy > 0 ? madeBy : now) : believed;
}

qint64 settingsFileOrder(qint64 raw, const QVariant& entry, const QVariant& value, bool based, qint64 now,
                         qint64 fileTime, qint64 aheadMs) {
    const qint64 believed = believedSettingsStamp(raw, now, aheadMs);
    const qint64 order = orderedSettingsStamp(believed, now, fileTime);
    if (believed > 0 && settingsChangedUnstamped(entry, raw, value)) return std::max(order, fileTime);
    if (believed == 0 && based) return fileTime;
    return order;
}

qint64 settingsFileTime(const QString& path, qint64 now) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    // A time of whole seconds is taken as a file system's that keeps no
    // more (ext2 and ext3 with small inodes, FAT, some network shares): the
    // write came within that second, and counts as at its end, so a change
    // made earlier in that second counts as older. (One written at a whole
    // second by a finer file system comes once in a billion writes.)
    const qint64 coarse = st.st_mtim.tv_nsec == 0 ? 999'999'999 : 0;
    return std::min(qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec + coarse, now);
}

namespace {

// A value as the file's format gives it back when read, into `hash`: a
// number or a flag comes back as its text, bytes as bytes, a list of one
// as its element, an empty list as no value, a longer one element by
// element; anything else the format keeps whole and gives back as it was.
void hashSettingsItem(QCryptographicHash& hash, const QVariant& value) {
    QByteArray form;
    switch (value.metaType().id()) {
        case QMetaType::UnknownType:
            hash.addData("I");
            return;
        case QMetaType::QByteArray:
            hash.addData("B");
            form = value.toByteArray();
            break;
        case QMetaType::QString:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool:
        case QMetaType::Float:
        case QMetaType::Double:
            hash.addData("S");
            form = value.toString().toUtf8();
            break;
        default: {
            hash.addData("V");
            QDataStream ds(&form, QIODevice::WriteOnly);
            ds.setVersion(QDataStream::Qt_6_0);
            ds << value;
        }
    }
    const QByteArray size = QByteArray::number(form.size()) + ':';
    hash.addData(size);
    hash.addData(form);
}

}  // namespace

QByteArray settingsValueDigest(const QVariant& value) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList || type == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        if (list.size() == 1) {
            hashSettingsItem(hash, list[0]);
        } else if (list.isEmpty()) {
            hashSettingsItem(hash, QVariant());
        } else {
            hash.addData("L" + QByteArray::number(list.size()) + ':');
            for (const QVariant& item : list) hashSettingsItem(hash, item);
        }
    } else {
        hashSettingsItem(hash, value);
    }
    return hash.result().left(8).toHex();
}

QString settingsDigestEntry(qint64 stamp, const QVariant& value) {
    return QString::number(stamp) + u':' + QString::fromLatin1(settingsValueDigest(value));
}

bool settingsChangedUnstamped(const QVariant& entry, qint64 stamp, const QVariant& value) {
    if (stamp <= 0 || !entry.isValid()) return false;
    const QString text = entry.toString();
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0 || QStringView(text).left(colon) != QString::number(stamp)) return false;
    return QStringView(text).mid(colon + 1) != QLatin1String(settingsValueDigest(value));
}

bool settingsKeyStorable(const QString& key) {
    // Its first part as the file's format reads the name.
    qsizetype begin = 0;
    while (begin < key.size() && key[begin] == u'/') ++begin;
    if (begin == key.size()) return false;
    qsizetype end = key.indexOf(u'/', begin);
    if (end < 0) end = key.size();
    const QStringView first = QStringView(key).mid(begin, end - begin);
    return first != QLatin1String(kSettingsStampGroup) && first != QLatin1String(kSettingsDigestGroup);
}

QSet<QString> settingsKeysHeld(const QStringList& keys) {
    QSet<QString> held;
    for (const QString& key : keys) {
        if (!settingsKeyStorable(key)) continue;
        for (qsizetype slash = key.indexOf(u'/'); slash > 0; slash = key.indexOf(u'/', slash + 1))
            held.insert(key.left(slash));
        held.insert(key);
    }
    return held;
}
