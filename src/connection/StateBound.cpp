/*
 * Decides whether a model may keep a key or value that a peer sends and counts what is refused;
 * storing it is left to the caller. ownKey tells a switcher's own keys from extras, which
 * ExtraKeys rations. A size as valueChars counts it has to pass ValueBudget::fits before admit,
 * which does not test the size bound itself. Refusals are logged through tables keyed by keptId,
 * so these stay small however long the ids are.
 */
#include "connection/StateBound.h"

#include "connection/Catalog.h"
#include "connection/DebugLog.h"
#include "connection/ParamIds.h"

#include <algorithm>

namespace {

// Characters of a peer's id shown in a log line.
constexpr qsizetype kShownIdLength = StateBound::keptIdChars;

// Built on the first call and not changed afterwards, so models on different threads can read it
// together.
const QSet<QString>& knownIds() {
    static const QSet<QString> ids = [] {
        QSet<QString> out;
        for (const QString* id : Id::all) out.insert(*id);
        // Read by the program although no catalog parameter has them, and
        // the alarms a switcher reports.
        for (const char* id :
             {"auxTypeRange", "inputExternalPortTypeRange", "recordAlarm", "ISORecordStartError", "diskFormatError"})
            out.insert(QString::fromLatin1(id));
        return out;
    }();
    return ids;
}

bool within(qint64 n, qint64 from, qint64 to) { return n >= from && n <= to; }

}  // namespace

namespace StateBound {

bool knownId(const QString& id) { return knownIds().contains(id); }

bool sourceId(qint64 id) {
    return within(id, 0, 99) || id == 1000 || within(id, 1301, 1399) || id == 2001 || id == 2002 || id == 2301 ||
           id == 3010 || id == 3011 || id == 3020 || id == 3021 || within(id, 4001, 4099) || id == 5001 || id == 9001 ||
           id == 10010 || id == 10011 || within(id, 20001, 20099) || within(id, 21001, 21099) ||
           within(id, 22001, 22099) || within(id, 25001, 25099);
}

bool ownKey(const QString& id, std::optional<qint64> index) {
    const auto scoped = Catalog::scopeOf().constFind(id);
    if (scoped == Catalog::scopeOf().cend()) {
        // A pushed id without an index ends here as false, although knownId may know it.
        if (Catalog::pushIndexed().contains(id)) return index && (within(*index, 0, 99) || sourceId(*index));
        return !index && knownId(id);
    }
    if (!index) return false;
    const qint64 n = *index;
    switch (*scoped) {
        case Scope::global:
            return false;
        case Scope::key:
        case Scope::window:
            return within(n, 0, 7);
        case Scope::dsk:
        case Scope::player:
            return within(n, 0, 3);
        case Scope::color:
        case Scope::media:
            return within(n, 0, 1);
        case Scope::stream:
            return within(n, 0, 2);
        case Scope::audio:
        case Scope::mic:
        case Scope::output:
        case Scope::iso:
            return sourceId(n);
    }
    return false;
}

// For "abc", 5, "de" this gives 3 + 1 + 2 = 6, and 3 with `from` at 1. Counting a number as one
// keeps a long list without texts from passing as empty.
qsizetype valueChars(const QList<JV>& values, qsizetype from) {
    qsizetype n = 0;
    for (qsizetype i = from; i < values.size(); ++i) {
        const JV& v = values.at(i);
        n += v.isStr() ? v.strSize() : 1;
    }
    return n;
}

// An id of 80 characters comes back unchanged; one of 81 is cut and gets "#" and the hash. The
// fixed seed gives the same id the same result on each call, which the lookups in the logged sets
// depend on.
QString keptId(const QString& id) {
    if (id.size() <= keptIdChars) return id;
    return id.left(keptIdChars) + u'#' + QString::number(qHash(id, 0x5eed), 16);
}

void DropLog::note(const QString& id, const QString& what) {
    if (full_) return;
    const QString kept = keptId(id);
    // Tested before the size, so a repeat of a logged id does not use up the closing line; the
    // 65th distinct id triggers it and is not named itself.
    if (logged_.contains(kept)) return;
    if (logged_.size() >= loggedIds) {
        full_ = true;
        DebugLog::shared().log(category_, QStringLiteral("Weitere verworfene Werte werden nur noch gezählt."));
        return;
    }
    logged_.insert(kept);
    const QString shown = id.size() > kShownIdLength ? id.left(kShownIdLength) + QStringLiteral("…") : id;
    DebugLog::shared().log(category_, what + shown);
}

}  // namespace StateBound

ValueBudget::ValueBudget(qsizetype maxValueChars, qint64 maxExcessChars, QString category)
    : maxValue_(maxValueChars), maxExcess_(maxExcessChars), log_(std::move(category)) {}

bool ValueBudget::fits(const QString& id, qsizetype chars) {
    if (chars <= maxValue_) return true;
    ++dropped_;
    log_.note(id, QStringLiteral("Wert verworfen (") + QString::number(chars) + QStringLiteral(" Zeichen, Grenze ") +
                      QString::number(maxValue_) + QStringLiteral("): "));
    return false;
}

// Only the change for this key is weighed. With a cap of 1000, 900 in use and 356 characters under
// the key (100 beyond the allowance), 400 new ones give 900 - 100 + 144 = 944 and pass; 500 give
// 1044 and are dropped.
bool ValueBudget::admit(const QString& id, const QString& key, qsizetype chars) {
    const qsizetype now = std::max<qsizetype>(0, chars - StateBound::baseValueChars);
    const auto it = excessOf_.constFind(key);
    const qsizetype before = it == excessOf_.cend() ? 0 : *it;
    // A value that does not grow passes even when the sum is above the cap, which restore can
    // cause.
    if (now > before && excess_ - before + now > maxExcess_) {
        ++dropped_;
        log_.note(id, QStringLiteral("Wert verworfen (große Werte halten zusammen ") + QString::number(excess_) +
                          QStringLiteral(" Zeichen, Grenze ") + QString::number(maxExcess_) + QStringLiteral("): "));
        return false;
    }
    restore(key, chars);
    return true;
}

// Keeps excess_ equal to the sum of excessOf_. No cap is tested, so undoing a change cannot fail.
void ValueBudget::restore(const QString& key, qsizetype chars) {
    const qsizetype now = std::max<qsizetype>(0, chars - StateBound::baseValueChars);
    const auto it = excessOf_.find(key);
    const qsizetype before = it == excessOf_.end() ? 0 : *it;
    excess_ += now - before;
    if (now > 0) {
        if (it == excessOf_.end())
            excessOf_.insert(key, now);
        else
            *it = now;
    } else if (it != excessOf_.end()) {
        // Entries of zero must go, since holdsExcess goes by whether the table is empty.
        excessOf_.erase(it);
    }
}

ExtraKeys::ExtraKeys(int maxExtras, QString category, qint64 maxChars)
    : max_(maxExtras), maxChars_(maxChars), category_(std::move(category)) {}

// Sees the key's length but not the key, so asking twice for one key counts it twice.
bool ExtraKeys::admit(const QString& id, qsizetype keyChars) {
    if (held_ < max_ && heldChars_ + keyChars <= maxChars_) {
        ++held_;
        heldChars_ += keyChars;
        return true;
    }
    ++dropped_;
    if (loggedFull_) return false;
    const QString kept = StateBound::keptId(id);
    if (logged_.contains(kept)) return false;
    if (logged_.size() >= StateBound::loggedIds) {
        loggedFull_ = true;
        DebugLog::shared().log(category_, QStringLiteral("Weitere fremde Kennungen werden nur noch gezählt."));
        return false;
    }
    logged_.insert(kept);
    const QString shown = id.size() > kShownIdLength ? id.left(kShownIdLength) + QStringLiteral("…") : id;
    DebugLog::shared().log(category_, QStringLiteral("Fremde Kennung verworfen (") + QString::number(max_) +
                                          QStringLiteral(" fremde Schlüssel gehalten): ") + shown);
    return false;
}
