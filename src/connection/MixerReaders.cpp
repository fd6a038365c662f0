// MixerFace: the readers derived from `state`: index sets per scope, the inputs in
// button order, the macro list, the recording flag, the device title and the
// live-stream states. Each is computed from `state` on every read.
#include <QSet>
#include <algorithm>
#include <limits>

#include "connection/MixerFace.h"
#include "connection/ParamIds.h"

namespace {

// The integers of a list answer, each at its first occurrence, at most `limit`.
QList<int> uniqueInts(const QList<JV>& values, int limit) {
    // Numbers keep the order of the answer. The limit counts accepted numbers, so skipped ones use
    // up no room: with limit 2, {5, 5, 7, 9} gives {5, 7}.
    QList<int> out;
    QSet<qint64> seen;
    for (qint64 n : Wire::ints(values)) {
        if (out.size() >= limit) break;
        // Dropped before the cast to int below, which would otherwise fold a large number onto a
        // small one: 4294967297 would come out as 1.
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) continue;  // no id of ours
        if (seen.contains(n)) continue;
        seen.insert(n);
        out.append(int(n));
    }
    return out;
}

}  // namespace

// Stricter than QString::toInt, which tolerates surrounding whitespace: one optional sign, then
// ASCII digits up to the end. "+7" gives 7 and "-3" gives -3, while "", "-", "+-5" and " 4" give
// nothing.
std::optional<int> MixerFace::decimalInt(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    qsizetype start = (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    bool ok = false;
    // A plus is cut off, a minus stays for toInt to apply. The digits are already checked, so a
    // failure here means overflow, as with "2147483648".
    const int n = (text.front() == u'+' ? text.mid(1) : text).toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

// A missing, unreadable or negative count gives `fallback`; a reported 0 is kept and makes the
// scope empty. The cap bounds how many reads one answer can cause: a keyCount of 20 gives 8.
int MixerFace::count(const QString& id, int fallback, int limit) const {
    const QList<JV> values = state_.value(id);
    if (values.isEmpty()) return fallback;
    const auto n = values.first().asInt();
    if (!n || *n < 0) return fallback;
    // The minimum is taken in 64 bits, so the value fits before it is narrowed to int.
    return int(std::min<qint64>(*n, limit));
}

QList<int> MixerFace::sourceList(const QString& id) const { return uniqueInts(state_.value(id), maxSourceList); }

// The result holds the indices as the switcher addresses them. Counted scopes give 0 to n-1,
// listed scopes give source ids such as 1301, so a caller must not take an entry for a position.
QList<int> MixerFace::indices(Scope scope) const {
    auto range = [](int n) {
        QList<int> out;
        out.reserve(n);
        for (int i = 0; i < n; ++i) out.append(i);
        return out;
    };
    switch (scope) {
        case Scope::global:
            return {};
        case Scope::key:
            return range(count(Id::keyCount, 4, 8));
        case Scope::dsk:
            return range(count(Id::dskCount, 2, 4));
        case Scope::window:
            return range(count(Id::multiSourceWindowCount, 4, 8));
        case Scope::player:
            return range(count(Id::playCount, 2, 4));
        case Scope::color:
            return {0, 1};
        case Scope::stream:
            return {0, 1, 2};
        case Scope::media:
            return {0, 1};
        case Scope::audio:
            return sourceList(Id::audioMixerInputSourceList);
        // The filter runs over the whole list, not over the capped result of sourceList, so a
        // number in this range is found even behind maxSourceList other entries.
        case Scope::mic: {
            QList<int> out;
            for (qint64 n : Wire::ints(state_.value(Id::audioMixerInputSourceList)))
                if (n >= 1301 && n <= 1399) out.append(int(n));
            return out;
        }
        case Scope::output:
            return sourceList(Id::outSourceList);
        case Scope::iso:
            return sourceList(Id::recordISOChannelList);
    }
    return {};
}

// Until an input list has arrived, or if it holds no usable number, inputs 1 to 8 stand in, so the
// result is not empty.
QList<int> MixerFace::rawInputs() const {
    QList<int> out = uniqueInts(state_.value(Id::inputList), maxInputs);
    if (out.isEmpty()) out = {1, 2, 3, 4, 5, 6, 7, 8};
    return out;
}

// The button map only reorders: ids the switcher does not report are skipped, repeats count once,
// and inputs the map leaves out follow in raw order. Raw {1, 2, 3, 4} with map {3, 9, 3, 1} gives
// {3, 1, 2, 4}.
QList<int> MixerFace::inputs() const {
    const QList<int> raw = rawInputs();
    if (buttonMap_.isEmpty()) return raw;
    QList<int> out;
    out.reserve(raw.size());
    QSet<int> taken;
    const QSet<int> present(raw.begin(), raw.end());
    for (int id : buttonMap_) {
        if (present.contains(id) && !taken.contains(id)) {
            out.append(id);
            taken.insert(id);
        }
    }
    for (int id : raw) {
        if (!taken.contains(id)) {
            out.append(id);
            taken.insert(id);
        }
    }
    return out;
}

// Macros are found by scanning the keys of the state, since no count or list of them is consulted.
// "macroInfos#12" gives id 12; a key whose rest is not a decimal number is skipped.
QList<MixerFace::Macro> MixerFace::macros() const {
    static const QString prefix = QStringLiteral("macroInfos#");
    QList<Macro> out;
    for (auto it = state_.cbegin(); it != state_.cend(); ++it) {
        if (!it.key().startsWith(prefix)) continue;
        const auto n = decimalInt(QStringView(it.key()).mid(prefix.size()));
        if (!n) continue;
        const QList<JV>& values = it.value();
        Macro m;
        m.id = *n;
        m.name = values.isEmpty() ? QString() : values.at(0).asString();
        m.note = values.size() < 2 ? QString() : values.at(1).asString();
        const QList<JV> run = state_.value(key(Id::macroRunIndex, *n));
        m.running = !run.isEmpty() && run.first().asBool();
        out.append(m);
    }
    // The scan follows the order of the keys, which is not numeric. Equal ids, as from "#7" and
    // "#+7", keep their scan order.
    std::stable_sort(out.begin(), out.end(), [](const Macro& a, const Macro& b) { return a.id < b.id; });
    return out;
}

bool MixerFace::recording() const {
    const QList<JV> values = state_.value(Id::recordStatus);
    if (values.isEmpty()) return false;
    const auto n = values.first().asInt();
    return n && *n != 0;
}

QString MixerFace::deviceTitle() const {
    const QList<JV> values = state_.value(Id::deviceName);
    const QString name = values.isEmpty() ? QString() : values.first().asString();
    return name.isEmpty() ? QStringLiteral("DuRaziza") : name;
}

// The position in the result is the stream index, so a missing or unreadable status becomes 0
// instead of being left out.
QList<int> MixerFace::liveStates() const {
    QList<int> out;
    for (int i = 0; i < 3; ++i) {
        const QList<JV> values = state_.value(key(Id::liveStreamOutputStatus, i));
        const auto n = values.isEmpty() ? std::nullopt : values.first().asInt32();
        out.append(n.value_or(0));
    }
    return out;
}
