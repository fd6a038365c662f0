#include "connection/LogBook.h"

#include <algorithm>

#include "connection/DebugLog.h"

QDateTime LogLine::time() const { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

LogBook::LogBook(QObject* parent) : QObject(parent) {
    // Room for several trims: the list frees its oldest lines at the front
    // and moves the kept ones back to the start only when it runs out of room
    // at the end, so with this room once per 2,000 lines instead of once per 100.
    lines_.reserve(4 * trimAbove);
}

void LogBook::setShowMeters(bool on) {
    if (showMeters_ == on) return;
    showMeters_ = on;
    emit showMetersChanged();
}

void LogBook::setPaused(bool on) {
    if (paused_ == on) return;
    paused_ = on;
    emit pausedChanged();
}

void LogBook::clear() {
    if (lines_.isEmpty()) return;
    lines_.clear();
    lines_.reserve(4 * trimAbove);
    emit linesChanged();
}

QString LogBook::category(const QString& dir) {
    if (dir.size() == 1) {
        switch (dir.front().unicode()) {
            case u'→':
                return QStringLiteral("tx");
            case u'←':
                return QStringLiteral("rx");
            case u'!':
                return QStringLiteral("ERROR");
        }
    }
    return QStringLiteral("mixer");
}

void LogBook::add(const QString& dir, const Cmd& cmd, const QString& prefix) {
    add(dir, LogText::command(cmd, prefix));
}

void LogBook::add(const QString& dir, const QString& rawText) { add(dir, LogText::masked(rawText)); }

void LogBook::add(const QString& dir, LogText text) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    DebugLog::shared().log(category(dir), text, now);
    if (paused_ && dir != u"!") return;
    ++next_;
    lines_.append(LogLine{next_, now, dir, std::move(text)});
    if (lines_.size() > trimAbove) lines_.remove(0, lines_.size() - keep);
    emit linesChanged();
}

void LogBook::addCommands(const QString& dir, const QList<Cmd>& cmds, qsizetype from, qsizetype to) {
    if (from >= to) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    DebugLog::shared().logCommands(category(dir), cmds, from, to, now);
    if (paused_ && dir != u"!") return;
    // The list after adding them one by one: its newest `size` lines.
    const qsizetype count = to - from;
    qsizetype size = lines_.size();
    for (qsizetype i = 0; i < count; ++i)
        if (++size > trimAbove) size = keep;
    const qsizetype fresh = std::min(size, count);
    if (lines_.size() > size - fresh) lines_.remove(0, lines_.size() - (size - fresh));
    next_ += int(count - fresh);
    for (qsizetype i = to - fresh; i < to; ++i)
        lines_.append(LogLine{++next_, now, dir, LogText::command(cmds[i], true)});
    emit linesChanged();
}
