#include "connection/LogBook.h"

#include "connection/Catalog.h"
#include "connection/DebugLog.h"

namespace {

// Whether a leading number of a secret command's values is its index, to be
// kept visible: for an indexed id, or when more values follow.
bool keepsIndex(const QString& id, bool leadingNumber, bool moreFollow) {
    return leadingNumber && (moreFollow || Catalog::isIndexed(id));
}

// Length of a number as JV::description writes it at the start of `s`, or 0.
qsizetype numberPrefix(QStringView s) {
    qsizetype i = 0;
    if (i < s.size() && s[i] == u'-') ++i;
    if (i >= s.size() || !s[i].isDigit()) {
        // "inf", "-inf", "nan"
        for (const char* word : {"inf", "nan"})
            if (s.mid(i).startsWith(QLatin1String(word))) return i + 3;
        return 0;
    }
    while (i < s.size() && (s[i].isDigit() || s[i] == u'.' || s[i] == u'e' || s[i] == u'E' || s[i] == u'+' ||
                            (s[i] == u'-' && (s[i - 1] == u'e' || s[i - 1] == u'E'))))
        ++i;
    return i;
}

// `rest` is what follows a secret id in a log text (" [v1, v2]" or empty).
QString maskRest(const QString& id, QStringView rest) {
    if (rest.isEmpty()) return QString();
    if (!rest.startsWith(u" [")) return u' ' + LogBook::secretMask;
    const QStringView inner = rest.mid(2);
    const qsizetype n = numberPrefix(inner);
    if (n > 0) {
        const QStringView after = inner.mid(n);
        if (after == u"]") {
            // A single number: an index (a read) unless the id has none.
            if (keepsIndex(id, true, false)) return rest.toString();
        } else if (after.startsWith(u", ")) {
            return QStringLiteral(" [") + inner.left(n).toString() + QStringLiteral(", ") + LogBook::secretMask + u']';
        }
    }
    return QStringLiteral(" [") + LogBook::secretMask + u']';
}

qsizetype wordEnd(const QString& text, qsizetype from) {
    qsizetype i = from;
    while (i < text.size() && text[i] != u' ') ++i;
    return i;
}

}  // namespace

LogBook::LogBook(QObject* parent) : QObject(parent) {}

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

QString LogBook::category(const QString& dir) {
    if (dir == u"→") return QStringLiteral("tx");
    if (dir == u"←") return QStringLiteral("rx");
    if (dir == u"!") return QStringLiteral("ERROR");
    return QStringLiteral("mixer");
}

QString LogBook::cmdText(const Cmd& cmd) {
    if (cmd.value.isEmpty() || !Catalog::isSecret(cmd.id)) return cmd.text();
    QString s = cmd.id + QStringLiteral(" [");
    const bool index = keepsIndex(cmd.id, cmd.value.first().isNum(), cmd.value.size() > 1);
    if (index) {
        s += cmd.value.first().description();
        if (cmd.value.size() > 1) s += QStringLiteral(", ") + secretMask;
    } else {
        s += secretMask;
    }
    s += u']';
    return s;
}

QString LogBook::maskedText(const QString& text) {
    // "<id> …" or "<type> <id> …". The words are looked up through views into
    // `text` (no copy); only a secret line builds a new text.
    const qsizetype first = wordEnd(text, 0);
    const QString firstWord = QString::fromRawData(text.constData(), first);
    if (Catalog::isSecret(firstWord)) {
        const QString id = text.left(first);
        return id + maskRest(id, QStringView(text).mid(first));
    }
    if (first < text.size()) {
        const qsizetype second = wordEnd(text, first + 1);
        const QString secondWord = QString::fromRawData(text.constData() + first + 1, second - first - 1);
        if (Catalog::isSecret(secondWord)) {
            const QString id = text.mid(first + 1, second - first - 1);
            return text.left(second) + maskRest(id, QStringView(text).mid(second));
        }
    }
    return text;
}

void LogBook::add(const QString& dir, const Cmd& cmd, const QString& prefix) {
    const QString text = cmdText(cmd);
    add(dir, prefix.isEmpty() ? text : prefix + u' ' + text);
}

void LogBook::add(const QString& dir, const QString& rawText) {
    const QString text = maskedText(rawText);
    DebugLog::shared().log(category(dir), text);
    if (paused_ && dir != u"!") return;
    ++next_;
    lines_.append(LogLine{next_, QDateTime::currentDateTimeUtc(), dir, text});
    if (lines_.size() > trimAbove) lines_.remove(0, lines_.size() - keep);
    emit linesChanged();
}
