#include "multisource/MSPresetStore.h"

#include "connection/Mixer.h"
#include "base/Settings.h"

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

}  // namespace

MSPresetStore::MSPresetStore(QObject* parent) : QObject(parent) {
    Settings& settings = Settings::shared();
    raw_ = settings.text(QStringLiteral("multiSourcePresets")).toUtf8();
    glide_ = settings.flag(QStringLiteral("multiSourceGlide"), true);
    glideSeconds_ = settings.number(QStringLiteral("multiSourceGlideSeconds"), 0.5);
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
