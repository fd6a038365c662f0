/*
 * Turns typed text into wire values and mirrors a log book as list rows. The model stores no
 * lines, only first_ and count_, and line() looks a row up in the book by its id. follow() brings
 * the two numbers level with the book after a change, removing rows at the front before adding new
 * ones at the end.
 */
#include "pages/ConsoleModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "connection/LogBook.h"

std::optional<QList<JV>> consoleValues(const QString& typed) {
    const QString trimmed = trimBlanks(typed);
    if (trimmed.isEmpty()) return QList<JV>{};
    // 0, "Luma" becomes [0, "Luma"] and gives two values; 1], [2 becomes [1], [2], which is no
    // single document and gives nullopt.
    const QString wrapped = u'[' + trimmed + u']';
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QList<JV> out;
    const QJsonArray array = doc.array();
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        switch (v.type()) {
            case QJsonValue::Bool:
                out.append(JV(v.toBool()));
                break;
            case QJsonValue::Double: {
                const double x = v.toDouble();
                if (!std::isfinite(x)) return std::nullopt;
                out.append(JV(x));
                break;
            }
            case QJsonValue::String:
                out.append(JV(v.toString()));
                break;
            default:
                out.append(JV::null());
        }
    }
    return out;
}

LogListModel::LogListModel(LogBook* book, QObject* parent) : QAbstractListModel(parent), book_(book) {
    if (!book) return;
    const QList<LogLine>& lines = book->lines();
    if (!lines.isEmpty()) {
        first_ = lines.front().id;
        count_ = int(lines.size());
    }
    connect(book, &LogBook::linesChanged, this, &LogListModel::follow);
}

int LogListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

const LogLine* LogListModel::line(int row) const {
    if (!book_ || row < 0 || row >= count_) return nullptr;
    const QList<LogLine>& lines = book_->lines();
    if (lines.isEmpty()) return nullptr;
    // The book may be trimmed before follow() has run. With first_ 11 and a book now starting at
    // 12, row 2 is id 13 at position 1, and row 0 gives -1, so null.
    const qsizetype at = qsizetype(first_ + row) - lines.front().id;
    if (at < 0 || at >= lines.size()) return nullptr;
    return &lines[at];
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    const LogLine* l = index.isValid() ? line(index.row()) : nullptr;
    if (!l) return {};
    switch (role) {
        case Qt::DisplayRole:
            return l->text();
        case DirRole:
            return l->dir;
        case TimeRole:
            return l->time().toLocalTime();
        case IdRole:
            return l->id;
        case MsecsRole:
            return l->msecs;
    }
    return {};
}

void LogListModel::follow() {
    if (!book_) return;
    const QList<LogLine>& lines = book_->lines();
    if (lines.isEmpty()) {
        if (count_ > 0) {
            beginRemoveRows({}, 0, count_ - 1);
            count_ = 0;
            endRemoveRows();
        }
        return;
    }
    const int newFirst = lines.front().id;
    const int newLast = lines.back().id;
    // Rows whose lines are gone from the front (or all rows, when the book
    // was emptied and refilled since).
    if (count_ > 0) {
        // Rows 11 to 15 against a book of 13 to 18: two rows go, first_ becomes 13, and 16 to 18
        // are added as rows 3 to 5. The min caps the removal when the book has moved past all the
        // rows.
        const int gone = newFirst > first_ ? std::min(newFirst - first_, count_) : (newLast < lastId() ? count_ : 0);
        if (gone > 0) {
            beginRemoveRows({}, 0, gone - 1);
            first_ += gone;
            count_ -= gone;
            endRemoveRows();
        }
    }
    if (count_ == 0) first_ = newFirst;
    // Without rows, have is one below the book's first id, so the whole book is inserted.
    const int have = count_ > 0 ? lastId() : first_ - 1;
    if (newLast > have) {
        beginInsertRows({}, count_, count_ + (newLast - have) - 1);
        count_ += newLast - have;
        endInsertRows();
    }
}
