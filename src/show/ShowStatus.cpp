/*
 * Builds the status bar's chips from the mixer's stored values: chips() gets source ids through
 * sourceOf() and turns them into names with NameBook. No state is kept between calls, so a changed
 * mixer value shows after the next call.
 */
#include "show/ShowStatus.h"

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"

namespace ShowStatus {

qint64 sourceOf(const MixerFace& mixer, const QString& id, std::optional<int> index) {
    const QList<JV> values = mixer.val(id, index);
    if (values.isEmpty()) return 0;
    return values.first().asInt().value_or(0);
}

QList<Chip> chips(const MixerFace& mixer, const QString& reelmarkState) {
    QList<Chip> out;
    out.append({QStringLiteral("PROGRAM"), NameBook::displayName(sourceOf(mixer, Id::pgmIndex)), Tone::program});
    out.append({QStringLiteral("PREVIEW"), NameBook::displayName(sourceOf(mixer, Id::pvwIndex)), Tone::preview});
    for (int output : mixer.indices(Scope::output))
        out.append({NameBook::displayName(output).toUpper(),
                    NameBook::displayName(sourceOf(mixer, Id::outSource, output)), Tone::output});
    // Only "ok" counts as connected here; "busy", "fail" and the empty state all read as not
    // connected.
    out.append({QStringLiteral("REELMARK"),
                reelmarkState == QLatin1String("ok") ? L10n::tr("bereit") : L10n::tr("nicht verbunden"),
                Tone::reelmark});
    return out;
}

}  // namespace ShowStatus
