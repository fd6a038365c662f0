#include "connection/LogBook.h"

#include "connection/Catalog.h"
#include "connection/DebugLog.h"

#include <cmath>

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

// Cmd::text(), built in one buffer: every received command costs a log line,
// so the temporaries of JV::description are avoided for the common kinds.
// Whole numbers below 1e15 are written as integers, as Wire::numberText does;
// other numbers go through it. LogBookTest holds this equal to Cmd::text().
QString plainText(const Cmd& cmd) {
    if (cmd.value.isEmpty()) return cmd.id;
    QString s;
    s.reserve(cmd.id.size() + 2 + 12 * cmd.value.size());
    s += cmd.id;
    s += QLatin1String(" [");
    for (qsizetype i = 0; i < cmd.value.size(); ++i) {
        if (i) s += QLatin1String(", ");
        const JV& v = cmd.value[i];
        switch (v.kind()) {
            case JV::Kind::num: {
                const double x = v.num();
                if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15)
                    Wire::appendDecimal(s, qint64(x));
                else
                    s += Wire::numberText(x);
                break;
            }
            case JV::Kind::str:
                s += u'"';
                s += v.str();
                s += u'"';
                break;
            case JV::Kind::boolean:
                s += v.boolean() ? QLatin1String("true") : QLatin1String("false");
                break;
            case JV::Kind::null:
                break;
        }
    }
    s += u']';
    return s;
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
    if (cmd.value.isEmpty() || !Catalog::isSecret(cmd.id)) return plainText(cmd);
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
    // cmdText() has masked by the id already; with no prefix and no blank in
    // the id, maskedText() would find nothing more to mask.
    if (prefix.isEmpty() && !cmd.id.contains(u' ')) {
        addMasked(dir, cmdText(cmd));
        return;
    }
    const QString text = cmdText(cmd);
    add(dir, prefix.isEmpty() ? text : prefix + u' ' + text);
}

void LogBook::add(const QString& dir, const QString& rawText) { addMasked(dir, maskedText(rawText)); }

void LogBook::addMasked(const QString& dir, const QString& text) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    DebugLog::shared().log(category(dir), text, now.toMSecsSinceEpoch());
    if (paused_ && dir != u"!") return;
    ++next_;
    lines_.append(LogLine{next_, now, dir, text});
    if (lines_.size() > trimAbove) lines_.remove(0, lines_.size() - keep);
    emit linesChanged();
}
