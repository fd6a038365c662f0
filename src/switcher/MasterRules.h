#pragma once
// The rules of the Master page's record, stream, macro and PTZ sections as
// plain functions and one small state machine, so tests reach them without a
// screen: the duration text, the record and LIVE keys, the stream colours and
// header words, the macro titles, the camera tally and the zoom stick levels.

#include <QList>
#include <QString>
#include <optional>

#include "connection/Json.h"
#include "connection/MacroRules.h"
#include "connection/MixerFace.h"
#include "widgets/Appearance.h"

namespace MasterRules {

// Duration text of a switcher value: "--:--:--" without one, a text with ":"
// unchanged, whole seconds >= 0 as HH:MM:SS (hours not wrapped, 64-bit), else
// the value's text (or "--:--:--" when that is empty).
QString clock(const std::optional<JV>& v);

// REC key: title and whether it stops (true while recording).
QString recordTitle(bool recording);

// The free recording time line; none unless "recordFree" has a non-empty
// second value.
std::optional<QString> freeText(const QList<JV>& recordFree);

// The LIVE key from the three stream states: live means status 1.
struct LiveKey {
    bool anyLive = false;  // lit
    QString title;         // "● ON AIR" or "LIVE"
    int argument = 1;      // the value sent with "live"
};
LiveKey liveKey(const QList<int>& states);

// Status colour of one stream: 2 orange, 1 red, anything else gray at 50 %.
struct StreamLight {
    RoleColor color = RoleColor::gray;
    double opacity = 0.5;
    friend bool operator==(const StreamLight&, const StreamLight&) = default;
};
StreamLight streamLight(int status);
// Header word of one stream, shown untranslated: "On" unless the status is 0.
QString streamWord(int status);

// The macro keys' title and action, shared with the media page.
using MacroRules::macroTitle;
using MacroRules::toggleMacro;

// Tally of camera number n (the n-th raw input): program wins over preview;
// a missing or non-integer bus value never matches.
enum class Tally { none, program, preview };
Tally tally(int n, const QList<int>& rawInputs, bool hasCamera, const QList<JV>& pgm, const QList<JV>& pvw);

// Zoom level of a stick value: 0 inside the dead zone |v| < 0.12, else
// +-round(|v| * 7) (halves away from zero), at least 1, at most 7.
int zoomLevel(double v);

// One zoom call: direction -1, 0, +1 and speed 0...1.
struct ZoomCall {
    int direction = 0;
    double speed = 0;
    friend bool operator==(const ZoomCall&, const ZoomCall&) = default;
};

// The zoom stick: a call only when the level changes; the end of a drag
// always stops; `abort` (hidden, disabled, destroyed, grab lost) stops only
// when a zoom is running.
class ZoomStick {
public:
    std::optional<ZoomCall> move(double v);
    ZoomCall release();
    std::optional<ZoomCall> abort();
    double stick() const { return stick_; }
    int sent() const { return sent_; }

private:
    double stick_ = 0;
    int sent_ = 0;
};

}  // namespace MasterRules
