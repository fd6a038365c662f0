#pragma once
// The rules of the show-timer clients that need no network: the time text,
// the chip's look, the Ontime address and poll reply, the Stagetimer bases,
// addresses, replies and clock maths, and the candidates of the Ontime search.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace TimerRules {

// ---------------------------------------------------------------- time text and chip

// "%02d:%02d" below an hour, "%d:%02d:%02d" from an hour on, of the whole
// seconds of |ms|; a leading U+2212 when ms is below 0 (never for -0).
QString format(double ms);

// A remaining time worth showing: finite and below 1e15 ms in magnitude.
// Anything else counts as no time at all.
std::optional<double> usableMs(std::optional<double> ms);

enum class ChipTone { orange, red, white };
// Orange without a time, red below 0, orange below a minute, else white.
ChipTone chipTone(std::optional<double> remainingMs);
// "timer" while the playback is exactly "play" or "start", else "pause.circle".
QString chipSymbol(const QString& playback);
// The time text of the chip: the format, or "--:--" without a time.
QString chipTime(std::optional<double> remainingMs);
// The tooltip: the message when there is one, else the status, untranslated.
QString chipTooltip(const QString& message, const QString& status);

// ---------------------------------------------------------------- Ontime

// The six transport commands, in their order.
const QStringList& ontimeCommands();

// "http://" + host + "/" + path: the setting trimmed of blanks and tabs, one
// leading "http://" dropped, ":4001" added when the host has no ":". None
// when that is no valid address, or when another scheme ("https://") is left.
std::optional<QUrl> ontimeURL(const QString& host, const QString& path, int defaultPort = 4001);

// What one poll reply gives. Read strictly: `payload` must be an object; a
// listed member of the wrong type makes the reply unreadable; null is absent.
struct OntimePoll {
    std::optional<double> current;
    std::optional<double> duration;
    QString playback;
    QString title;
    QString message;  // the timer message while visible, else empty
};
std::optional<OntimePoll> parseOntimePoll(const QByteArray& body);

// ---------------------------------------------------------------- Stagetimer

// The public service's API base.
QString stagetimerPublicBase();

// The API bases to try for a server setting, in order. Empty: the public
// base. "http…": the text, then the text + "/api/v1". A bare server: its three
// paths over https first, then the same three over http.
QStringList stagetimerCandidates(const QString& server, const QString& publicBase = stagetimerPublicBase());

// base + "/" + endpoint + "?room_id=" + room, then "&timer_id=" + id when an id
// is given; both values are encoded as query values. None when invalid.
std::optional<QUrl> stagetimerURL(const QString& base, const QString& endpoint, const QString& room,
                                  const std::optional<QString>& timerId = std::nullopt);

// The envelope of every reply: `data` when it is an object. None when the body
// cannot be read (not JSON, or `data`/`message` of another type).
struct StagetimerEnvelope {
    std::optional<QJsonObject> data;
};
std::optional<StagetimerEnvelope> parseStagetimerEnvelope(const QByteArray& body);

struct StagetimerStatus {
    std::optional<QString> timerId;
    bool running = false;
    std::optional<double> start, finish, pause, serverTime;
};
// The status payload; none when a listed member has another type.
std::optional<StagetimerStatus> parseStagetimerStatus(const QJsonObject& data);
// The timer payload's name; none when absent or of another type (the payload
// then is unreadable only when `name` is of another type: that gives none too).
std::optional<QString> parseStagetimerName(const QJsonObject& data);

// The published values one status gives, from the previous ones, the clock
// offset (service clock minus ours) and our clock now.
struct StagetimerValues {
    std::optional<double> remainingMs;
    std::optional<double> durationMs;
    QString playback;
};
StagetimerValues stagetimerApply(const StagetimerStatus& s, const StagetimerValues& before, double offsetMs,
                                 double nowMs);

// ---------------------------------------------------------------- setup card

// "Verbinden" for Ontime: the address is not empty after trimming blanks and tabs.
bool ontimeConnectEnabled(const QString& host);
// "Verbinden" for Stagetimer: room and key not empty, as stored (blanks count).
bool stagetimerConnectEnabled(const QString& room, const QString& key);
enum class StatusDot { green, yellow, gray };
StatusDot statusDot(bool connected, bool connecting);

// ---------------------------------------------------------------- Ontime search

// "127.0.0.1", then .1 to .254 of the /24 of each local address in order;
// a candidate already listed is not listed again.
QStringList searchCandidates(const QStringList& localAddresses);

}  // namespace TimerRules
