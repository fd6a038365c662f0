/*
 * Plain functions that choose a tab's index and assemble the audio page's parameter lists and
 * headphone values, without touching the mixer.
 */
#include "pages/PageRules.h"

// --- Page rules ----------------------------------------------------------------

namespace PageRules {
int effectiveIndex(int chosen, const QList<int>& listed) {
    if (listed.contains(chosen)) return chosen;
    return listed.isEmpty() ? 0 : listed.first();
}
}  // namespace PageRules

// --- Audio page ------------------------------------------------------------------

namespace AudioRules {

QList<Param> detailParams(int channel) {
    // Relies on mode and fader being the first two catalog entries.
    QList<Param> out = Catalog::audioChannel().mid(2);
    if (isMic(channel)) out += Catalog::mic();
    return out;
}

QList<JV> headphoneLevel(double level, std::optional<qint64> source) {
    // Without a known source, level -3 becomes [-3, 10010].
    return {JV(level), JV(double(source.value_or(defaultSource)))};
}

QList<JV> headphoneSource(std::optional<double> level, qint64 source) {
    return {JV(level.value_or(defaultLevel)), JV(double(source))};
}

}  // namespace AudioRules
