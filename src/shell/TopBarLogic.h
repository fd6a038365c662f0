#pragma once
// The rules of the top bar and its clock, apart from any widget: which tags
// show, the link dot's colour, the status text and tooltip, the compact
// threshold and sizes, how the three groups are placed, and the clock's formats.

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

#include "base/L10n.h"
#include "connection/Link.h"

class MixerFace;

enum class DotColor { yellow, green, orange, gray };

namespace TopBarLogic {

// Compact layout: the window is narrower than 700 points (700 itself is wide).
inline constexpr int compactBelow = 700;
bool isCompact(int width);

struct Metrics {
    int height;         // 52, compact 44
    int margin;         // left and right: 12, compact 8
    int brandSize;      // 15, compact 12
    int clockSize;      // 28, compact 18
    bool productTitle;  // not in compact
    bool dayLine;       // not in compact
    bool reReadButton;  // not in compact
    int leftSpacing = 10;
    int middleSpacing = 14;
    int rightSpacing = 10;
};
Metrics metrics(bool compact);

// What the bar shows of the mixer, read in one go.
struct Snapshot {
    LinkState link;
    bool synced = false;
    bool simulated = false;
    bool recording = false;
    QList<int> liveStates;
    std::optional<qint64> ftbStatus;  // first value of "ftbStatus" as a whole number
    QString version;                  // first value of "version" as text
    QString deviceTitle;

    bool operator==(const Snapshot&) const = default;
};
Snapshot read(const MixerFace& m);

// The red tags in order: "REC" while recording, "LIVE" while a stream output
// reports the state 1, "FTB" while the fade to black is active.
QStringList tags(const Snapshot& s);
// "SIMULATOR", "SIM" in the compact layout; never translated.
QString simulatorTag(bool compact);

DotColor dotColor(const LinkState& link);
QString statusText(const LinkState& link);
QString fullText(const Snapshot& s);
bool showSpinner(const Snapshot& s);
bool reReadEnabled(const LinkState& link);

// The least room between the clock and a side group: the middle group's spacing.
inline int groupGap(const Metrics& m) { return m.middleSpacing; }

// The whole bar with the settings problem's tag (a short text with the whole
// note in its tooltip), which stands between the middle group and one side
// group: against the right group, or against the left one. What gives way
// when the bar runs short, in the order of what matters least on air: first
// the status text (elided to its least, then gone: the dot and its tooltip
// still tell the link's state), then the product title (whole or gone), then
// the clock's centre (it moves aside as far as needed, keeping its gap);
// the tag is elided last, and only where the bar is too short for it with
// all of these gone. The tag's side is chosen as if every part of the right
// group that comes and goes on air were shown (the red tags, the spinner),
// so it keeps its side while they come and go: the side where the clock
// moves least, the right one when both are alike. Without a tag the status
// text and the clock give way to the right group alone; when both side
// groups are too wide, the left one wins. Widths of parts that stand in a
// group's row include the spacing before them.
struct Bar {
    int width = 0;
    int margin = 0;
    int gap = 0;      // least room between the middle group and its neighbours
    int spacing = 0;  // room between the tag and the side group it stands against
    int left = 0;     // the left group without the product title
    int title = 0;    // what the product title adds to it (0: none)
    int middle = 0;
    int right = 0;        // the right group without the status text
    int rightMost = 0;    // the same with every red tag and the spinner shown
    int statusText = 0;   // what the whole status text adds to the right group (0: none)
    int statusLeast = 0;  // what it adds elided to its least (at most statusText)
    int tagWanted = 0;    // the tag's width with its whole text (0: no tag)
    int tagLeast = 0;     // with the least text worth showing
};
struct TagPlacement {
    enum class Side { none, right, left };
    Side side = Side::none;
    int x = 0;
    int width = 0;  // at most `tagWanted`
    friend bool operator==(const TagPlacement&, const TagPlacement&) = default;
};
struct Arrangement {
    int middleX = 0;
    int rightX = 0;      // the right group's leading edge, with the status text it gets
    bool title = true;   // whether the product title shows
    int statusText = 0;  // the room the status text gets (0: hidden; below statusText: elided)
    TagPlacement tag;
    friend bool operator==(const Arrangement&, const Arrangement&) = default;
};
Arrangement arrange(const Bar& b);

}  // namespace TopBarLogic

// The clock's two formatters: "HH:mm:ss" in the system's locale, and the day
// line with the locale of the interface language: "dddd, d. MMMM" (weekday,
// day, a full stop, month) in German, the locale's own long date without the
// year in every other language. One shared pair per language, each made at its first
// use; `current()` is the pair of the language shown now, so the day line
// follows a change of language at once.
class ClockFormat {
public:
    explicit ClockFormat(Lang dayLanguage, const QLocale& timeLocale = QLocale::system());
    static const ClockFormat& of(Lang dayLanguage);
    static const ClockFormat& current() { return of(L10n::current()); }

    QString time(const QDateTime& t) const;
    QString day(const QDateTime& t) const;
    const QLocale& dayLocale() const { return dayLocale_; }

    static QString timePattern() { return QStringLiteral("HH:mm:ss"); }
    static QString dayPattern() { return QStringLiteral("dddd, d. MMMM"); }
    // The day line's pattern for a language: dayPattern() for German, else the
    // locale's long date format with the year and the words that belong to it
    // taken out.
    static QString dayPatternFor(Lang language, const QLocale& locale);
    // A date pattern without its year field ("yy", "yyyy") and the literal text
    // that joins the year to the rest.
    static QString withoutYear(const QString& pattern);

    // Milliseconds from `msSinceEpoch` to just past the next full second; the
    // clock re-arms with this after every tick so that it never skips a second.
    static int msToNextSecond(qint64 msSinceEpoch);

private:
    QLocale timeLocale_;
    QLocale dayLocale_;
    QString dayPattern_;
};
