#pragma once
// What the protocol console needs without a screen: the reader of the typed
// values and the list model over the protocol log.
//
// consoleValues: the values field as the operator typed it, without the
// surrounding brackets. Spaces and tabs are trimmed from both ends (line
// breaks are not); nothing left gives no values. Otherwise the text is read
// as a JSON array once wrapped in "[" and "]": true/false become booleans,
// numbers numbers, strings strings, anything else (null, an array, an
// object) null. Nothing when the text is no such array, or when a number
// cannot be held as a finite double (the wire would carry 0 in its place).
//
// LogListModel: one row per line of a LogBook, oldest first. It follows the
// book incrementally: lines trimmed at the front are removed and new lines
// inserted at the end as rows, never a reset per line. Line ids in a book
// rise by one per kept line, so the rows map to ids by offset.
// Main thread only.

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

#include "connection/Wire.h"

class LogBook;
struct LogLine;

std::optional<QList<JV>> consoleValues(const QString& typed);

class LogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DirRole = Qt::UserRole + 1, TimeRole, IdRole, MsecsRole };

    explicit LogListModel(LogBook* book, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the line's text; DirRole: its mark; TimeRole: its local time
    // (QDateTime); IdRole: its id; MsecsRole: its moment in milliseconds
    // since the epoch (qint64), cheaper to read than the time.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The line of a row; null when the row is out of range.
    const LogLine* line(int row) const;
    // The id of the last row; 0 when there are no rows.
    int lastId() const { return count_ > 0 ? first_ + count_ - 1 : 0; }

private:
    void follow();

    QPointer<LogBook> book_;
    int first_ = 0;  // id of row 0
    int count_ = 0;
};
