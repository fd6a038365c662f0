#include "base/Settings.h"

#include <QMetaObject>
#include <QThread>
#include <cmath>

Settings& Settings::shared() {
    static Settings* instance = new Settings();
    return *instance;
}

Settings::Settings() : store_(QSettings::NativeFormat, QSettings::UserScope, "Tavinor", "Tavinor") {}

QVariant Settings::read(const QString& key) const {
    QMutexLocker guard(&lock_);
    return store_.value(key);
}

void Settings::write(const QString& key, const QVariant& value) {
    {
        QMutexLocker guard(&lock_);
        store_.setValue(key, value);
    }
    emit changed(key);
}

bool Settings::contains(const QString& key) const {
    QMutexLocker guard(&lock_);
    return store_.contains(key);
}

void Settings::remove(const QString& key) {
    {
        QMutexLocker guard(&lock_);
        store_.remove(key);
    }
    emit changed(key);
}

void Settings::clear() {
    QStringList keys;
    {
        QMutexLocker guard(&lock_);
        keys = store_.allKeys();
        store_.clear();
    }
    for (const auto& k : keys) emit changed(k);
}

QString Settings::text(const QString& key, const QString& fallback) const {
    const QVariant v = read(key);
    return v.isValid() ? v.toString() : fallback;
}

void Settings::setText(const QString& key, const QString& value) { write(key, value); }

double Settings::number(const QString& key, double fallback) const {
    const QVariant v = read(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

qint64 Settings::integer(const QString& key, qint64 fallback) const {
    const QVariant v = read(key);
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok) return i;
    const double d = v.toDouble(&ok);
    return ok ? qint64(d) : fallback;
}

void Settings::setNumber(const QString& key, double value) { write(key, value); }
void Settings::setInteger(const QString& key, qint64 value) { write(key, value); }

bool Settings::flag(const QString& key, bool fallback) const {
    const QVariant v = read(key);
    if (!v.isValid()) return fallback;
    // INI stores booleans as text; "true"/"1" read as true.
    const QString s = v.toString().trimmed().toLower();
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0" || s.isEmpty()) return false;
    return v.toBool();
}

void Settings::setFlag(const QString& key, bool value) { write(key, value); }

QList<qint64> Settings::numbers(const QString& key) const {
    const QVariant v = read(key);
    QList<qint64> out;
    if (!v.isValid()) return out;
    const QVariantList list = v.toList();
    for (const auto& item : list) {
        bool ok = false;
        qint64 n = 0;
        if (item.typeId() == QMetaType::Double || item.typeId() == QMetaType::Float) {
            const double d = item.toDouble();
            ok = d == std::trunc(d) && std::abs(d) < 9.0e18;
            n = ok ? qint64(d) : 0;
        } else {
            n = item.toString().toLongLong(&ok);
        }
        if (!ok) return {};  // one element that is no integer spoils the list
        out.append(n);
    }
    return out;
}

void Settings::setNumbers(const QString& key, const QList<qint64>& values) {
    QVariantList list;
    list.reserve(values.size());
    for (qint64 n : values) list.append(n);
    write(key, list);
}

QByteArray Settings::data(const QString& key) const {
    const QVariant v = read(key);
    return v.isValid() ? v.toByteArray() : QByteArray();
}

void Settings::setData(const QString& key, const QByteArray& value) { write(key, value); }

bool Settings::sync() {
    QMutexLocker guard(&lock_);
    store_.sync();
    return store_.status() == QSettings::NoError;
}

QString Settings::fileName() const {
    QMutexLocker guard(&lock_);
    return store_.fileName();
}
