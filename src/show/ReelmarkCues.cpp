/*
 * Turns host text into a request URL, a JSON answer into a flat list of cues, and a cue id into a
 * path. parseCues() checks the JSON and leaves the collecting to the recursive walk(), which uses
 * idText() to bring ids of differing JSON types to one text form. No state is kept between calls,
 * and a host, body or id that can't be used comes back as std::nullopt.
 */
#include "show/ReelmarkCues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include "connection/Wire.h"

namespace Reelmark {

QString trimmedHost(const QString& host) {
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype from = 0, to = host.size();
    while (from < to && blank(host[from])) ++from;
    while (to > from && blank(host[to - 1])) --to;
    return host.mid(from, to - from);
}

std::optional<QUrl> url(const QString& host, const QString& path) {
    QString h = trimmedHost(host);
    static const QString scheme = QStringLiteral("http://");
    if (h.startsWith(scheme)) h.remove(0, scheme.size());
    const QUrl u(scheme + h + u'/' + path, QUrl::StrictMode);
    if (!u.isValid()) return std::nullopt;
    return u;
}

QString idText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double: {
            const QVariant v = value.toVariant();
            // toVariant() gives a LongLong for a number held as an integer, so a large whole id
            // keeps all its digits instead of being rounded as a double.
            if (v.typeId() == QMetaType::LongLong) return QString::number(v.toLongLong());
            return Wire::numberText(value.toDouble());
        }
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("null");
}

namespace {

void walk(const QJsonValue& value, QList<ReelmarkCue>& out) {
    if (value.isArray()) {
        for (const QJsonValue& v : value.toArray()) walk(v, out);
        return;
    }
    if (!value.isObject()) return;
    const QJsonObject o = value.toObject();
    const auto id = o.constFind(QLatin1String("id"));
    if (id != o.constEnd()) {
        // A "title" that is present but no text is not replaced by "name": {"id": 1, "title":
        // null, "name": "A"} gives no cue, though its child lists are still walked.
        QJsonValue title = QJsonValue::Undefined;
        const auto t = o.constFind(QLatin1String("title"));
        if (t != o.constEnd()) {
            title = t.value();
        } else {
            const auto n = o.constFind(QLatin1String("name"));
            if (n != o.constEnd()) title = n.value();
        }
        if (title.isString()) out.append({idText(id.value()), title.toString()});
    }
    for (const char* key : {"cues", "items", "children", "playlist"}) {
        const auto it = o.constFind(QLatin1String(key));
        if (it != o.constEnd()) walk(it.value(), out);
    }
}

}  // namespace

std::optional<QList<ReelmarkCue>> parseCues(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    QList<ReelmarkCue> out;
    if (doc.isArray())
        walk(doc.array(), out);
    else if (doc.isObject())
        walk(doc.object(), out);
    else
        return std::nullopt;
    // An answer without cues, such as [], gives an empty list, which a caller can tell from
    // std::nullopt.
    return out;
}

std::optional<QString> playPath(const QString& cueId) {
    // A segment of only dots is a step in the path, encoded or not: the
    // request machinery (and any server) resolves it before the request goes out.
    if (cueId == QLatin1String(".") || cueId == QLatin1String("..")) return std::nullopt;
    // The id "a/b" becomes "api/play/a%2Fb".
    return QStringLiteral("api/play/") + QString::fromLatin1(QUrl::toPercentEncoding(cueId));
}

}  // namespace Reelmark
