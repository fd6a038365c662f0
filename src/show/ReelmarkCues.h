#pragma once
// The rules of the Reelmark cue link that need no network: the request
// address built from the operator's host text, the cue list read out of
// Reelmark's JSON answer, and the path that starts one cue.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

struct ReelmarkCue {
    QString id;
    QString title;
    friend bool operator==(const ReelmarkCue&, const ReelmarkCue&) = default;
};

namespace Reelmark {

// The host text trimmed of blanks and tabs at both ends (line breaks stay).
QString trimmedHost(const QString& host);

// "http://" + host + "/" + path as a URL: the host trimmed, one leading
// "http://" (exactly, lower case) dropped; none when the text is no valid URL.
std::optional<QUrl> url(const QString& host, const QString& path);

// The cues of an answer body: strict JSON whose top level is an array or an
// object, walked depth first. An object with the key "id" gives a cue when its
// title candidate ("title" when present, else "name") is a text; then its
// "cues", "items", "children" and "playlist" are walked, in that order. No
// other key is visited. None when the body is not such JSON.
std::optional<QList<ReelmarkCue>> parseCues(const QByteArray& body);

// The text form of a cue id: a text unchanged, a number in decimal form, any
// other value its compact JSON text ("true", "null", "[1,2]" ...).
QString idText(const class QJsonValue& value);

// "api/play/" followed by the id as one percent-encoded path segment: every
// character but the unreserved ones is encoded, so "/", "?", "#" or "%" in an
// id can change neither path nor query. None for the ids "." and "..", which
// would name another path whatever their encoding.
std::optional<QString> playPath(const QString& cueId);

}  // namespace Reelmark
