/*
 * Maps raw mixer and stick values to what the record, stream, camera and zoom controls show or
 * send. The free functions keep no state; freeText() formats its value through clock(). ZoomStick
 * passes stick values through zoomLevel() and remembers the last level sent, so move() can drop
 * repeats while release() and abort() bring it back to 0.
 */
#include "switcher/MasterRules.h"

#include <algorithm>
#include <cmath>

#include "base/L10n.h"

namespace MasterRules {

namespace {
const QString noTime = QStringLiteral("--:--:--");

QString twoDigits(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
}  // namespace

QString clock(const std::optional<JV>& v) {
    if (!v) return noTime;
    if (v->isStr() && v->str().contains(QLatin1Char(':'))) return v->str();
    if (const auto s = v->asInt(); s && *s >= 0) {
        const qint64 secs = *s;
        // 3661 gives 01:01:01 and 360000 gives 100:00:00, since two digits are the least width and
        // not a limit.
        return twoDigits(secs / 3600) + QLatin1Char(':') + twoDigits((secs / 60) % 60) + QLatin1Char(':') +
               twoDigits(secs % 60);
    }
    const QString text = v->asString();
    return text.isEmpty() ? noTime : text;
}

QString recordTitle(bool recording) { return recording ? QStringLiteral("● REC") : QStringLiteral("REC"); }

std::optional<QString> freeText(const QList<JV>& recordFree) {
    if (recordFree.size() < 2 || recordFree.at(1).asString().isEmpty()) return std::nullopt;
    return L10n::trFormat("frei: {0}", QStringList{clock(recordFree.at(1))});
}

LiveKey liveKey(const QList<int>& states) {
    LiveKey key;
    for (int s : states) key.anyLive = key.anyLive || s == 1;
    key.title = key.anyLive ? QStringLiteral("● ON AIR") : QStringLiteral("LIVE");
    // The key sends the opposite of what it shows: 0 while any stream is live, else 1.
    key.argument = key.anyLive ? 0 : 1;
    return key;
}

StreamLight streamLight(int status) {
    if (status == 2) return {RoleColor::orange, 1.0};
    if (status == 1) return {RoleColor::red, 1.0};
    return {RoleColor::gray, 0.5};
}

QString streamWord(int status) { return status != 0 ? QStringLiteral("On") : QStringLiteral("Off"); }

Tally tally(int n, const QList<int>& rawInputs, bool hasCamera, const QList<JV>& pgm, const QList<JV>& pvw) {
    if (n < 1 || n > rawInputs.size() || !hasCamera) return Tally::none;
    const qint64 input = rawInputs.at(n - 1);
    // Without a value this gives nullopt, which equals no input number, so an unread bus yields no
    // tally.
    const auto first = [](const QList<JV>& v) { return v.isEmpty() ? std::nullopt : v.first().asInt(); };
    if (first(pgm) == input) return Tally::program;
    if (first(pvw) == input) return Tally::preview;
    return Tally::none;
}

int zoomLevel(double v) {
    if (!std::isfinite(v)) return 0;
    const double a = std::fabs(v);
    if (a < 0.12) return 0;
    // -0.5 gives 3.5, rounds to 4 and returns -4. Capping at 1.0 before the cast keeps a huge
    // value from overflowing the int.
    const int m = std::clamp(int(std::round(std::min(a, 1.0) * 7)), 1, 7);
    return v > 0 ? m : -m;
}

std::optional<ZoomCall> ZoomStick::move(double v) {
    stick_ = v;
    const int c = zoomLevel(v);
    // Moves within one level send nothing: 0.5 and 0.55 both give level 4, so only the first makes
    // a call, with speed 4/7.
    if (c == sent_) return std::nullopt;
    sent_ = c;
    return ZoomCall{c > 0 ? 1 : (c < 0 ? -1 : 0), std::abs(c) / 7.0};
}

ZoomCall ZoomStick::release() {
    stick_ = 0;
    sent_ = 0;
    return ZoomCall{};
}

std::optional<ZoomCall> ZoomStick::abort() {
    stick_ = 0;
    if (sent_ == 0) return std::nullopt;
    sent_ = 0;
    return ZoomCall{};
}

}  // namespace MasterRules
