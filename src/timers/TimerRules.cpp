/*
 * Pure functions that turn addresses, JSON replies and clock values into what a timer client
 * needs, without any network work or state of their own. Replies are read strictly: the small
 * typed readers share one flag, each parser looks at it before it returns, and one member of a
 * wrong type discards the whole result. For Stagetimer, a base and an endpoint become an address,
 * the envelope yields the data object, the status is read from that, and stagetimerApply merges it
 * with the previous values. A time that is missing travels as an empty optional, and usableMs
 * folds NaN, infinity and absurdly large numbers into the same case.
 */
#include "timers/TimerRules.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>
#include <cmath>

#include "base/Text.h"

namespace TimerRules {

namespace {
constexpr double kLargest = 1e15;  // beyond this a time is no time (and no integer either)
const QChar kMinus(0x2212);

// Reads member `key` of `o` as the wanted JSON type: absent or null gives
// nothing; another type marks the whole reply unreadable through `ok`.
std::optional<QJsonValue> member(const QJsonObject& o, const char* key, QJsonValue::Type type, bool& ok) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    // The flag is lowered here and not raised again, so a parser can read many members in a row
    // and test it once at the end. A missing member leaves it alone.
    if (v.type() != type) {
        ok = false;
        return std::nullopt;
    }
    return v;
}
std::optional<double> number(const QJsonObject& o, const char* key, bool& ok) {
    const auto v = member(o, key, QJsonValue::Double, ok);
    return v ? std::optional<double>(v->toDouble()) : std::nullopt;
}
std::optional<QString> text(const QJsonObject& o, const char* key, bool& ok) {
    const auto v = member(o, key, QJsonValue::String, ok);
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}
std::optional<QJsonObject> object(const QJsonObject& o, const char* key, bool& ok) {
    const auto v = member(o, key, QJsonValue::Object, ok);
    return v ? std::optional<QJsonObject>(v->toObject()) : std::nullopt;
}
std::optional<bool> boolean(const QJsonObject& o, const char* key, bool& ok) {
    const auto v = member(o, key, QJsonValue::Bool, ok);
    return v ? std::optional<bool>(v->toBool()) : std::nullopt;
}

std::optional<QJsonObject> topObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Valid JSON whose top level is an array is refused as well, since the parsers look up members
    // by name.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}
}  // namespace

// ---------------------------------------------------------------- time text and chip

QString format(double ms) {
    if (!std::isfinite(ms) || std::fabs(ms) >= kLargest) return QStringLiteral("--:--");
    // Flooring the magnitude rounds towards zero on both sides: 1999 and -1999 both count as one
    // second. The range check above must come first, as converting NaN or a huge double to an
    // integer is undefined.
    const qint64 s = qint64(std::floor(std::fabs(ms) / 1000.0));
    QString out;
    if (s > 3599)
        out = QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    else
        out = QString::asprintf("%02lld:%02lld", s / 60, s % 60);
    // The sign comes from the milliseconds, not the whole seconds, so -500 reads as 00:00 with a
    // minus in front. This shows an overrun from its first instant.
    if (ms < 0) out.prepend(kMinus);
    return out;
}

std::optional<double> usableMs(std::optional<double> ms) {
    if (!ms || !std::isfinite(*ms) || std::fabs(*ms) >= kLargest) return std::nullopt;
    return ms;
}

ChipTone chipTone(std::optional<double> remainingMs) {
    const auto ms = usableMs(remainingMs);
    if (!ms) return ChipTone::orange;
    // After the filter the ranges are: below 0 red, 0 to just under 60000 orange, 60000 and up
    // white. A NaN has already become orange above; compared directly, it would fail both tests
    // and come out white.
    if (*ms < 0) return ChipTone::red;
    if (*ms < 60000) return ChipTone::orange;
    return ChipTone::white;
}

QString chipSymbol(const QString& playback) {
    return playback == QLatin1String("play") || playback == QLatin1String("start") ? QStringLiteral("timer")
                                                                                   : QStringLiteral("pause.circle");
}

QString chipTime(std::optional<double> remainingMs) {
    const auto ms = usableMs(remainingMs);
    return ms ? format(*ms) : QStringLiteral("--:--");
}

QString chipTooltip(const QString& message, const QString& status) { return message.isEmpty() ? status : message; }

// ---------------------------------------------------------------- Ontime

const QStringList& ontimeCommands() {
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid.
    static const QStringList list{"start", "pause", "stop", "roll", "next", "previous"};
    return list;
}

std::optional<QUrl> ontimeURL(const QString& host, const QString& path, int defaultPort) {
    QString h = trimBlanks(host);
    if (h.startsWith(QLatin1String("http://"))) h = h.mid(7);
    // Another scheme stays in place and would be read as a host named after it.
    if (h.contains(QLatin1String("://"))) return std::nullopt;
    if (!h.contains(u':')) h += u':' + QString::number(defaultPort);
    const QUrl url(QStringLiteral("http://") + h + u'/' + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

std::optional<OntimePoll> parseOntimePoll(const QByteArray& body) {
    const auto top = topObject(body);
    if (!top) return std::nullopt;
    bool ok = true;
    const auto payload = object(*top, "payload", ok);
    // An absent or null payload leaves the flag up, so the optional needs its own test.
    if (!ok || !payload) return std::nullopt;
    OntimePoll out;
    if (const auto timer = object(*payload, "timer", ok)) {
        out.current = number(*timer, "current", ok);
        out.duration = number(*timer, "duration", ok);
        out.playback = text(*timer, "playback", ok).value_or(QString());
    }
    if (const auto event = object(*payload, "eventNow", ok)) out.title = text(*event, "title", ok).value_or(QString());
    if (const auto message = object(*payload, "message", ok)) {
        if (const auto tm = object(*message, "timer", ok)) {
            // The text is read before visibility is considered, so a text of the wrong type spoils
            // the reply even while the message is hidden.
            const auto shown = text(*tm, "text", ok);
            const auto visible = boolean(*tm, "visible", ok);
            if (visible.value_or(false)) out.message = shown.value_or(QString());
        }
    }
    // Everything above may have filled the result partly; one bad member drops all of it rather
    // than handing out a mixture.
    if (!ok) return std::nullopt;
    return out;
}

// ---------------------------------------------------------------- Stagetimer

QString stagetimerPublicBase() { return QStringLiteral("https://api.stagetimer.io/v1"); }

QStringList stagetimerCandidates(const QString& server, const QString& publicBase) {
    const QString s = trimBlanks(server);
    if (s.isEmpty()) return {publicBase};
    if (s.startsWith(QLatin1String("http"))) return {s, s + QStringLiteral("/api/v1")};
    // The key travels in a header: the encrypted paths come first.
    QStringList out;
    for (const char* scheme : {"https://", "http://"}) {
        const QString head = QLatin1String(scheme) + s;
        out << head + QStringLiteral("/api/v1") << head + QStringLiteral("/v1") << head;
    }
    return out;
}

std::optional<QUrl> stagetimerURL(const QString& base, const QString& endpoint, const QString& room,
                                  const std::optional<QString>& timerId) {
    // Encoding keeps a value from breaking the query apart: the room "a&b" is sent as "a%26b"
    // instead of starting a second parameter.
    QString text =
        base + u'/' + endpoint + QStringLiteral("?room_id=") + QString::fromLatin1(room.toUtf8().toPercentEncoding());
    if (timerId) text += QStringLiteral("&timer_id=") + QString::fromLatin1(timerId->toUtf8().toPercentEncoding());
    const QUrl url(text, QUrl::StrictMode);
    // A base without a scheme can still parse as a relative address, hence the extra tests for
    // host and scheme.
    if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}

std::optional<StagetimerEnvelope> parseStagetimerEnvelope(const QByteArray& body) {
    const auto top = topObject(body);
    if (!top) return std::nullopt;
    bool ok = true;
    StagetimerEnvelope out;
    out.data = object(*top, "data", ok);
    (void)text(*top, "message", ok);
    // The message value itself is dropped, but its type has been checked, so a message that is a
    // number makes the envelope unreadable. Absent data is no failure: the envelope then comes
    // back with data empty.
    if (!ok) return std::nullopt;
    return out;
}

std::optional<StagetimerStatus> parseStagetimerStatus(const QJsonObject& data) {
    bool ok = true;
    StagetimerStatus s;
    s.timerId = text(data, "timer_id", ok);
    // An absent or null value counts as not running.
    s.running = boolean(data, "running", ok).value_or(false);
    s.start = number(data, "start", ok);
    s.finish = number(data, "finish", ok);
    s.pause = number(data, "pause", ok);
    s.serverTime = number(data, "server_time", ok);
    if (!ok) return std::nullopt;
    return s;
}

std::optional<QString> parseStagetimerName(const QJsonObject& data) {
    bool ok = true;
    const auto name = text(data, "name", ok);
    if (!ok) return std::nullopt;
    return name;
}

StagetimerValues stagetimerApply(const StagetimerStatus& s, const StagetimerValues& before, double offsetMs,
                                 double nowMs) {
    // Starting from the previous values means that a status without a finish keeps the old
    // remaining time and duration; the playback is replaced in each case.
    StagetimerValues out = before;
    // A pause of 0 means not paused, just like an absent one.
    const bool paused = s.pause && *s.pause > 0;
    if (s.finish) {
        const double finish = *s.finish;
        // Running counts against the service's clock: finish 100000, our clock 39000 and offset
        // 1000 leave 60000, and past the finish the result goes negative. Paused, the time stands
        // still: finish 100000 and pause 70000 leave 30000. Otherwise the full length from start
        // to finish is shown, or no time without a positive start.
        if (s.running)
            out.remainingMs = finish - (nowMs + offsetMs);
        else if (paused)
            out.remainingMs = finish - *s.pause;
        else if (s.start && *s.start > 0)
            out.remainingMs = finish - *s.start;
        else
            out.remainingMs = std::nullopt;
        // A start that is missing, not positive or not before the finish leaves the previous
        // duration in place, so a new duration is above zero.
        if (s.start && *s.start > 0 && *s.start < finish) out.durationMs = finish - *s.start;
    }
    // Running wins over a pause time that is still set, in the same order as the remaining time
    // above.
    out.playback = s.running ? QStringLiteral("play") : paused ? QStringLiteral("pause") : QStringLiteral("stop");
    return out;
}

// ---------------------------------------------------------------- setup card

bool ontimeConnectEnabled(const QString& host) { return !trimBlanks(host).isEmpty(); }

bool stagetimerConnectEnabled(const QString& room, const QString& key) { return !room.isEmpty() && !key.isEmpty(); }

StatusDot statusDot(bool connected, bool connecting) {
    // Connected outranks connecting when both are set.
    return connected ? StatusDot::green : connecting ? StatusDot::yellow : StatusDot::gray;
}

// ---------------------------------------------------------------- Ontime search

QStringList searchCandidates(const QStringList& localAddresses) {
    QStringList out{QStringLiteral("127.0.0.1")};
    QSet<QString> seen{out.first()};
    for (const QString& address : localAddresses) {
        const QStringList pieces = address.split(u'.', Qt::SkipEmptyParts);
        if (pieces.size() < 3) continue;
        const QString prefix = pieces.mid(0, 3).join(u'.');
        for (int i = 1; i <= 254; ++i) {
            const QString c = prefix + u'.' + QString::number(i);
            // Two local addresses in the same /24 add its 254 hosts once, not twice. The set makes
            // this test cheap, while the list keeps the order.
            if (seen.contains(c)) continue;
            seen.insert(c);
            out.append(c);
        }
    }
    return out;
}

}  // namespace TimerRules
