#pragma once
// The web remote's own small HTTP: the pieces of a request the service looks
// at, and the one form of answer it writes. Pure functions, any thread.
//
// One request per connection: the head ends at the first CR LF CR LF; only the
// request target (the second piece of the first line) is used; method,
// version, header lines and anything after the head are ignored.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <optional>

namespace WebHttp {

// The index just past the first CR LF CR LF at or after `from`, or -1.
qsizetype headEnd(QByteArrayView buffer, qsizetype from = 0);

// The request target of a head (the bytes before the blank line): decoded as
// UTF-8 (invalid sequences replaced), split into lines at CR LF without the
// empty ones, the first line split at spaces without the empty pieces; the
// second piece, or "/" when there is none.
QString requestTarget(QByteArrayView head);

// A target in origin form taken apart: the percent-decoded path, and the query
// parameters by name, the first occurrence of a name winning. A parameter
// without "=" has the value "". "+" stays "+".
struct Target {
    QString path;
    QHash<QString, QString> query;
};
// None when the target is not a valid URL path and query (a character a URL
// does not allow, a "%" without two hex digits, an undecodable byte). A "#"
// and what follows are dropped. A target in absolute form ("http://…") parses,
// with a path no route matches.
std::optional<Target> parseTarget(const QString& target);

// "OK", "Forbidden", "Not Found", "Unavailable"; "OK" for any other code.
const char* reason(int status);

// The whole answer: status line, Content-Type with "; charset=utf-8",
// Content-Length, "Cache-Control: no-store", "Connection: close", the blank
// line and the body.
QByteArray response(int status, QByteArrayView contentType, QByteArrayView body);

// Whether `given` equals `key`, in a time that does not depend on where they
// first differ (only on the length of `given`).
bool sameKey(const QString& given, const QString& key);

}  // namespace WebHttp
