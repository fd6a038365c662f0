#include "base/StoredJson.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

StoredJson::KeptCopy StoredJson::keepUnreadable(const QString& dir, const QString& name, const QString& extension,
                                                const QByteArray& bytes, const QString& stamp) {
    QDir().mkpath(dir);
    const QString stem =
        QDir(dir).filePath(name + QStringLiteral("-unreadable-") + QDateTime::currentDateTime().toString(stamp));
    KeptCopy kept;
    kept.path = stem + extension;
    for (int n = 2; QFileInfo::exists(kept.path); ++n) kept.path = stem + u'-' + QString::number(n) + extension;
    QSaveFile file(kept.path);
    kept.ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!kept.ok) kept.error = file.errorString();
    return kept;
}
