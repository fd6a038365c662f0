#include "shell/TopBarLogic.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

#include "connection/MixerFace.h"
#include "connection/ParamIds.h"

namespace TopBarLogic {

bool isCompact(int width) { return width < compactBelow; }

Metrics metrics(bool compact) {
    if (compact) return Metrics{44, 8, 12, 18, false, false, false};
    return Metrics{52, 12, 15, 28, true, true, true};
}

Snapshot read(const MixerFace& m) {
    Snapshot s;
    s.link = m.link();
    s.synced = m.synced();
    s.simulated = m.simulated();
    s.recording = m.recording();
    s.liveStates = m.liveStates();
    s.deviceTitle = m.deviceTitle();
    const QList<JV> ftb = m.val(Id::ftbStatus);
    if (!ftb.isEmpty()) s.ftbStatus = ftb.first().asInt();
    const QList<JV> version = m.val(Id::version);
    if (!version.isEmpty()) s.version = version.first().asString();
    return s;
}

QStringList tags(const Snapshot& s) {
    QStringList out;
    if (s.recording) out << QStringLiteral("REC");
    if (s.liveStates.contains(1)) out << QStringLiteral("LIVE");
    if (s.ftbStatus && *s.ftbStatus != 0) out << QStringLiteral("FTB");
    return out;
}

QString simulatorTag(bool compact) { return compact ? QStringLiteral("SIM") : QStringLiteral("SIMULATOR"); }

DotColor dotColor(const LinkState& link) {
    switch (link.kind()) {
        case LinkState::Kind::connecting:
            return DotColor::yellow;
        case LinkState::Kind::connected:
            return DotColor::green;
        case LinkState::Kind::retrying:
            return DotColor::orange;
        case LinkState::Kind::off:
            return DotColor::gray;
    }
    return DotColor::gray;
}

QString statusText(const LinkState& link) {
    return link.kind() == LinkState::Kind::connected ? L10n::tr("Verbunden") : L10n::tr("Nicht verbunden");
}

QString fullText(const Snapshot& s) {
    switch (s.link.kind()) {
        case LinkState::Kind::connecting:
            return L10n::trFormat("Verbinde mit {0} …", {s.link.label()});
        case LinkState::Kind::connected: {
            QStringList lines;
            lines << L10n::tr("Verbunden");
            lines << L10n::tr("Gerät") + QStringLiteral(": ") + s.deviceTitle;
            lines << L10n::tr("IP-Adresse") + QStringLiteral(": ") + s.link.label();
            if (!s.version.isEmpty()) lines << L10n::trFormat("Firmware {0}", {s.version});
            if (s.simulated) lines << QStringLiteral("SIMULATOR");
            return lines.join(QLatin1Char('\n'));
        }
        case LinkState::Kind::retrying:
            return L10n::trFormat("{0}: {1} – neuer Versuch läuft", {s.link.label(), s.link.reason()});
        case LinkState::Kind::off:
            return L10n::tr("Nicht verbunden");
    }
    return {};
}

bool showSpinner(const Snapshot& s) { return s.link.kind() == LinkState::Kind::connected && !s.synced; }

bool reReadEnabled(const LinkState& link) { return link.kind() == LinkState::Kind::connected; }

namespace {

// The bar with the tag on `side` against a right group `right` wide (without
// the status text).
Arrangement arrangeOn(const Bar& b, TagPlacement::Side side, int right) {
    using Side = TagPlacement::Side;
    Arrangement a;
    const int inner = std::max(0, b.width - 2 * b.margin);
    // The tag's room: all the bar leaves with the title and the status text gone.
    int tag = 0;
    if (side != Side::none) {
        const int room = inner - b.left - b.middle - right - 2 * b.gap - b.spacing;
        tag = std::min(b.tagWanted, room);
        if (tag < std::min(b.tagLeast, b.tagWanted) || tag <= 0) {
            side = Side::none;
            tag = 0;
        }
    }
    const int tagLeft = side == Side::left ? tag + b.spacing : 0;
    const int tagRight = side == Side::right ? tag + b.spacing : 0;
    // Where the clock may stand with the title and the status text gone;
    // centred where it can, the left group winning when nothing fits.
    const int centred = b.margin + (inner - b.middle) / 2;
    const int lowest = b.margin + b.left + b.gap + tagLeft;
    const int highest = b.width - b.margin - right - b.gap - tagRight - b.middle;
    const int mid = std::max(std::min(centred, highest), lowest);
    a.middleX = mid;
    a.title = b.title > 0 && mid - lowest >= b.title;
    const int statusRoom = highest - mid;
    a.statusText = statusRoom >= b.statusText                         ? b.statusText
                   : statusRoom >= b.statusLeast && b.statusLeast > 0 ? statusRoom
                                                                      : 0;
    a.rightX = b.width - b.margin - right - a.statusText;
    if (side == Side::right) a.tag = {side, a.rightX - b.spacing - tag, tag};
    if (side == Side::left) a.tag = {side, b.margin + b.left + (a.title ? b.title : 0) + b.spacing, tag};
    return a;
}

}  // namespace

Arrangement arrange(const Bar& b) {
    using Side = TagPlacement::Side;
    if (b.tagWanted <= 0) return arrangeOn(b, Side::none, b.right);
    // The side, chosen with everything that comes and goes on air shown: the
    // one where the tag is widest, then where the clock moves least, then
    // where the title stays; the right one when both are alike.
    const int most = std::max(b.right, b.rightMost);
    const int centred = b.margin + (std::max(0, b.width - 2 * b.margin) - b.middle) / 2;
    auto worth = [&](Side side) {
        const Arrangement a = arrangeOn(b, side, most);
        return std::tuple(a.tag.width, -std::abs(a.middleX - centred), a.title);
    };
    const Side side = worth(Side::left) > worth(Side::right) ? Side::left : Side::right;
    return arrangeOn(b, side, b.right);
}

}  // namespace TopBarLogic

// ---------------------------------------------------------------- ClockFormat

ClockFormat::ClockFormat(Lang dayLanguage, const QLocale& timeLocale)
    : timeLocale_(timeLocale),
      dayLocale_(QLocale(LangInfo::code(dayLanguage))),
      dayPattern_(dayPatternFor(dayLanguage, dayLocale_)) {}

QString ClockFormat::dayPatternFor(Lang language, const QLocale& locale) {
    if (language == Lang::de) return dayPattern();
    const QString pattern = withoutYear(locale.dateFormat(QLocale::LongFormat));
    return pattern.isEmpty() ? dayPattern() : pattern;
}

QString ClockFormat::withoutYear(const QString& pattern) {
    // Cut the pattern into fields (runs of one letter) and literal text
    // (quoted or anything else), then drop the year with the literal text on
    // the side that binds it: before a year at the end ("…, yyyy", " 'de' yyyy"),
    // after a year at the start ("yyyy年…"), and a suffix of its own (" 'г'.").
    struct Token {
        QString text;
        bool field = false;
        bool year = false;
    };
    QList<Token> tokens;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c.isLetter() && c.unicode() < 128) {
            int j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            tokens.append({pattern.mid(i, j - i), true, c == u'y'});
            i = j;
            continue;
        }
        int j = i;
        while (j < pattern.size() && !(pattern[j].isLetter() && pattern[j].unicode() < 128)) {
            if (pattern[j] == u'\'') {
                const int close = pattern.indexOf(u'\'', j + 1);
                j = close < 0 ? int(pattern.size()) : close + 1;
            } else {
                ++j;
            }
        }
        if (!tokens.isEmpty() && !tokens.last().field)
            tokens.last().text += pattern.mid(i, j - i);
        else
            tokens.append({pattern.mid(i, j - i), false, false});
        i = j;
    }
    for (int y = 0; y < tokens.size(); ++y) {
        if (!tokens[y].year) continue;
        int from = y, to = y + 1;  // [from, to) goes
        const bool fieldBefore =
            std::any_of(tokens.begin(), tokens.begin() + y, [](const Token& p) { return p.field; });
        const bool fieldAfter =
            std::any_of(tokens.begin() + y + 1, tokens.end(), [](const Token& p) { return p.field; });
        if (to < tokens.size() && !tokens[to].field && (!fieldAfter || !fieldBefore)) ++to;
        if (from > 0 && !tokens[from - 1].field && fieldBefore) --from;
        tokens.remove(from, to - from);
        y = from - 1;
    }
    QString out;
    for (const Token& p : tokens) out += p.text;
    return out.trimmed();
}

const ClockFormat& ClockFormat::of(Lang dayLanguage) {
    // Main thread only, like the clock that asks.
    static std::map<Lang, std::unique_ptr<const ClockFormat>> made;
    auto& slot = made[dayLanguage];
    if (!slot) slot = std::make_unique<const ClockFormat>(dayLanguage);
    return *slot;
}

QString ClockFormat::time(const QDateTime& t) const { return timeLocale_.toString(t, timePattern()); }

QString ClockFormat::day(const QDateTime& t) const { return dayLocale_.toString(t, dayPattern_); }

int ClockFormat::msToNextSecond(qint64 msSinceEpoch) {
    // A few milliseconds past the boundary, so a timer that fires on time
    // already reads the new second.
    constexpr int slack = 3;
    const int intoSecond = int(((msSinceEpoch % 1000) + 1000) % 1000);
    return 1000 - intoSecond + slack;
}
