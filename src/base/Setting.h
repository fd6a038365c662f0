#pragma once
// One setting declared once: its plain key, its type and its default. Each
// subsystem declares its settings beside its store and reads and writes them
// through Settings::get and Settings::set, never through a raw key. A
// declaration still reads as its key where a key is asked for (change
// signals, tests).

#include <QByteArray>
#include <QList>
#include <QString>

template <class T>
struct Setting {
    QString key;
    T fallback{};

    operator const QString&() const { return key; }
    bool operator==(const QString& other) const { return key == other; }
};
