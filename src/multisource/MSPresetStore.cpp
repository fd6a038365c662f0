#include "multisource/MSPresetStore.h"

#include <QStringList>
#include <algorithm>

#include "base/Settings.h"
#include "connection/Mixer.h"

namespace {

struct Window {
    int source, x, y, size;
};
struct Layout {
    std::optional<Window> windows[4];
    int fill, hue, saturation;
};

// Speaker left, speaker right, full screen.
const Layout kDemo[] = {
    {{Window{1, -8, 0, 62}, Window{2, 11, 5, 26}, std::nullopt, std::nullopt}, 2001, 28, 92},
    {{Window{1, 8, 0, 62}, Window{2, -11, 5, 26}, std::nullopt, std::nullopt}, 2001, 215, 85},
    {{Window{3, 0, 0, 100}, std::nullopt, std::nullopt, std::nullopt}, 3, 0, 0},
};
constexpr int kBrightness = 95;

void write(Mixer& m, const Layout& l) {
    for (int i = 0; i < 4; ++i) {
        if (const auto& w = l.windows[i]) {
            m.set(QStringLiteral("multiSourceWindowSource"), i, {JV(w->source)});
            m.set(QStringLiteral("multiSourceWindowXPosition"), i, {JV(w->x)});
            m.set(QStringLiteral("multiSourceWindowYPosition"), i, {JV(w->y)});
            m.set(QStringLiteral("multiSourceWindowSize"), i, {JV(w->size)});
            m.set(QStringLiteral("multiSourceWindowEnable"), i, {JV(1)});
        } else {
            m.set(QStringLiteral("multiSourceWindowEnable"), i, {JV(0)});
        }
    }
    m.set(QStringLiteral("multiSourceFillSource"), std::nullopt, {JV(l.fill)});
    m.set(QStringLiteral("colorHue"), 0, {JV(l.hue)});
    m.set(QStringLiteral("colorSaturation"), 0, {JV(l.saturation)});
    m.set(QStringLiteral("colorBrightness"), 0, {JV(kBrightness)});
}

int firstInt(const QList<JV>& values) { return values.isEmpty() ? 0 : int(values.first().asInt().value_or(0)); }

// An optional sign and decimal digits that fit an int.
std::optional<int> decimalIndex(QStringView text) {
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || text.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool sign = i == 0 && (c == u'-' || c == u'+') && text.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9')) return std::nullopt;
    }
    return n;
}

}  // namespace

MSPresetStore::MSPresetStore(QObject* parent) : QObject(parent) {
    Settings& settings = Settings::shared();
    raw_ = settings.text(QStringLiteral("multiSourcePresets")).toUtf8();
    glide_ = settings.flag(QStringLiteral("multiSourceGlide"), true);
    glideSeconds_ = settings.number(QStringLiteral("multiSourceGlideSeconds"), 0.5);
}

void MSPresetStore::setPresets(const QList<MSPreset>& presets) {
    if (presets_ == presets) return;
    presets_ = presets;
    emit presetsChanged();
}

void MSPresetStore::setProgramID(const std::optional<QUuid>& id) {
    if (programID_ == id) return;
    programID_ = id;
    emit programIDChanged();
}

void MSPresetStore::setPreviewID(const std::optional<QUuid>& id) {
    if (previewID_ == id) return;
    previewID_ = id;
    emit previewIDChanged();
}

void MSPresetStore::apply(const MSPreset::Values& layout, Mixer& m) {
    const bool paused = m.draftPaused();
    m.setDraftPaused(true);
    QStringList keys = layout.keys();
    std::sort(keys.begin(), keys.end());  // code-unit order: "#" and digits before letters
    for (const QString& key : keys) {
        const QStringList pieces = key.split(u'#', Qt::SkipEmptyParts);
        const std::optional<int> index = pieces.size() == 2 ? decimalIndex(pieces[1]) : std::nullopt;
        if (index)
            m.set(pieces[0], *index, layout.value(key), false);
        else
            m.set(key, std::nullopt, layout.value(key), false);
    }
    m.setDraftPaused(paused);
}

void MSPresetStore::press(const MSPreset& preset, Mixer& m, bool programRow) {
    if (programRow) {
        // No glide runs in this stand-in; a program press only ends the pause.
        m.setDraftPaused(false);
        setProgramID(preset.id);
        apply(preset.values, m);
        return;
    }
    setPreviewID(preset.id);
    const QList<JV> pgm = m.val(QStringLiteral("pgmIndex"));
    if (!pgm.isEmpty() && pgm.first().asInt() == qint64(5001)) return;
    apply(preset.values, m);
}

void MSPresetStore::willTransition(Mixer& m) {
    snapshot_ = Snapshot{firstInt(m.val(QStringLiteral("pgmIndex"))), firstInt(m.val(QStringLiteral("pvwIndex")))};
}

void MSPresetStore::didTransition(Mixer&) {
    if (!snapshot_) return;
    snapshot_.reset();
}

void MSPresetStore::demo(Mixer& m) {
    for (const Layout& l : kDemo) write(m, l);
}
