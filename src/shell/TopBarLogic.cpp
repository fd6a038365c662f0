#include "shell/TopBarLogic.h"

#include <algorithm>
#include <map>
#include <memory>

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

Placement place(const Groups& g) {
    Placement p;
    const int inner = std::max(0, g.width - 2 * g.margin);
    const int centred = g.margin + (inner - g.middle) / 2;
    // The furthest left and right the middle may stand and keep its gap.
    const int lowest = g.margin + g.left + g.gap;
    auto highest = [&](int right) { return g.width - g.margin - right - g.gap - g.middle; };

    int right = g.right;
    if (g.statusText > 0 && std::max(centred, lowest) > highest(right)) {
        right -= g.statusText;
        p.statusText = false;
    }
    int mid = std::min(centred, highest(right));
    mid = std::max(mid, lowest);  // the left group wins when both cannot fit
    p.leftX = g.margin;
    p.middleX = mid;
    p.rightX = g.width - g.margin - right;
    return p;
}

TagPlacement placeTag(const TagRoom& r) {
    TagPlacement t;
    if (r.wanted <= 0) return t;
    const int least = std::min(r.least, r.wanted);
    // The free stretch between two groups, whichever way they overlap.
    const int rightFrom = std::max(r.leftEnd, r.middleEnd) + r.gap;
    const int rightRoom = r.rightBegin - r.spacing - rightFrom;
    if (rightRoom >= least) {
        t.side = TagPlacement::Side::right;
        t.width = std::min(r.wanted, rightRoom);
        t.x = r.rightBegin - r.spacing - t.width;
        return t;
    }
    const int leftFrom = r.leftEnd + r.spacing;
    const int leftRoom = std::min(r.middleBegin, r.rightBegin) - r.gap - leftFrom;
    if (leftRoom >= least) {
        t.side = TagPlacement::Side::left;
        t.width = std::min(r.wanted, leftRoom);
        t.x = leftFrom;
    }
    return t;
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
