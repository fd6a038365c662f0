#pragma once
// The operator's own names for sources: one process-wide table behind a lock.
// Mixer replaces it as a whole; views (main thread) and the web remote (its
// own thread) read it. The lock is held only for one lookup or one swap.

#include <QHash>
#include <QString>
#include <optional>

class NameBook {
public:
    using Table = QHash<qint64, QString>;

    NameBook() = delete;

    // The operator's name of a source id, or nothing.
    static std::optional<QString> name(qint64 sourceId);

    // What every view shows for a source: the operator's name, else the
    // translated default name.
    static QString displayName(qint64 sourceId);

    // Replaces the whole table (never single entries).
    static void replace(Table names);

    // The whole table, read under one lock (for readers that need many entries).
    static Table names();
};
