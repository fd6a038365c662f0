// MSPresetStore around the buses: preset keys pressed on a bus, the
// program/preview swap around Cut and Auto, the glide and the start-up demo.
#include <QPointer>

#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "multisource/GlidePlan.h"
#include "multisource/GlideRunner.h"
#include "multisource/MSEditBuffer.h"
#include "multisource/MSPresetStore.h"

namespace {

// Only the first element of the value counts. An id without a value gives no number, and that
// compares unequal to 5001 in the transition code below.
std::optional<qint64> readInt(const MixerFace& m, const QString& id) {
    const QList<JV> v = m.val(id);
    if (v.isEmpty()) return std::nullopt;
    return v.first().asInt();
}

struct DemoWindow {
    int source, x, y, size;
};
struct DemoLayout {
    const char* name;
    // An empty entry switches that window off and leaves its source, position and size as they
    // were.
    std::optional<DemoWindow> windows[4];
    int fill, hue, saturation;
};

// "Speaker left" puts source 1 at x -8 with size 62 and source 2 at x 11, y 5 with size 26;
// "Speaker right" negates both x values.
const DemoLayout kDemo[] = {
    {"Speaker left", {DemoWindow{1, -8, 0, 62}, DemoWindow{2, 11, 5, 26}, std::nullopt, std::nullopt}, 2001, 28, 92},
    {"Speaker right", {DemoWindow{1, 8, 0, 62}, DemoWindow{2, -11, 5, 26}, std::nullopt, std::nullopt}, 2001, 215, 85},
    {"Full screen", {DemoWindow{3, 0, 0, 100}, std::nullopt, std::nullopt, std::nullopt}, 3, 0, 0},
};
constexpr int kDemoBrightness = 95;

void writeDemo(MixerFace& m, const DemoLayout& l) {
    for (int i = 0; i < 4; ++i) {
        if (const auto& w = l.windows[i]) {
            m.set(Id::multiSourceWindowSource, i, {JV(w->source)});
            m.set(Id::multiSourceWindowXPosition, i, {JV(w->x)});
            m.set(Id::multiSourceWindowYPosition, i, {JV(w->y)});
            m.set(Id::multiSourceWindowSize, i, {JV(w->size)});
            // Enabled last, so the window has its source, place and size by the time it is
            // switched on.
            m.set(Id::multiSourceWindowEnable, i, {JV(1)});
        } else {
            m.set(Id::multiSourceWindowEnable, i, {JV(0)});
        }
    }
    m.set(Id::multiSourceFillSource, std::nullopt, {JV(l.fill)});
    m.set(Id::colorHue, 0, {JV(l.hue)});
    m.set(Id::colorSaturation, 0, {JV(l.saturation)});
    m.set(Id::colorBrightness, 0, {JV(kDemoBrightness)});
}

}  // namespace

void MSPresetStore::press(const MSPreset& preset, MixerFace& m, bool programRow) {
    if (programRow) {
        // A glide still running would go on writing its steps over the layout applied below.
        runner_->cancel();
        setGliding(false);
        MSEditBuffer::of(m).setPaused(false);
        setProgramID(preset.id);
        apply(preset.values, m);
        stale_.remove(preset.id);
        return;
    }
    setPreviewID(preset.id);
    // Both buses share the one MultiSource layout, so writing it now would change the picture on
    // program.
    if (multiSourceOnProgram(m)) return;  // reaches the switcher with the next transition
    apply(preset.values, m);
}

void MSPresetStore::followTransitions(MixerFace& m) {
    for (QMetaObject::Connection& c : transitionWatch_) disconnect(c);
    QPointer<MixerFace> mixer(&m);
    transitionWatch_[0] = connect(&m, &MixerFace::transitionStarting, this, [this, mixer] {
        if (mixer) willTransition(*mixer);
    });
    transitionWatch_[1] = connect(&m, &MixerFace::transitionEnded, this, [this, mixer] {
        if (mixer) didTransition(*mixer);
    });
}

void MSPresetStore::willTransition(MixerFace& m) {
    const auto pgm = readInt(m, Id::pgmIndex);
    const auto pvw = readInt(m, Id::pvwIndex);
    // Taken before the early returns, because didTransition needs the bus state from before the
    // swap even when no layout is written here.
    snapshot_ = Snapshot{pgm, pvw};
    if (pgm != multiSource || pvw != multiSource) return;
    if (glideOn()) return;  // the glide makes the change after the transition
    // With preset A on program and B on preview, B's layout is written before the command. The
    // same preset on both buses is written again only when its id is in stale_.
    if (previewID_ != programID_ || (previewID_ && stale_.contains(*previewID_)))
        if (const auto p = preset(previewID_)) apply(p->values, m);
}

void MSPresetStore::didTransition(MixerFace& m) {
    if (!snapshot_) return;
    const Snapshot s = *std::exchange(snapshot_, std::nullopt);
    // Both ids are copied first, since setting the program mark would otherwise destroy the value
    // the preview mark needs.
    const std::optional<QUuid> oldProgram = programID_;
    const std::optional<QUuid> oldPreview = previewID_;
    // The marks follow the buses. With 5001 on both, A on program and B on preview become B and A;
    // with 5001 on program only, program loses its mark and preview gets A.
    setProgramID(s.preview == multiSource ? oldPreview : std::nullopt);
    setPreviewID(s.program == multiSource ? oldProgram : std::nullopt);
    const bool wasStale = oldPreview && stale_.contains(*oldPreview);
    if (s.program == multiSource && s.preview == multiSource && glideOn() && (oldPreview != oldProgram || wasStale))
        if (const auto p = preset(oldPreview)) glide(*p, m, glideTiming_.delay);
    if (oldPreview) stale_.remove(*oldPreview);
}

void MSPresetStore::glide(const MSPreset& preset, MixerFace& m, double delay) {
    if (m.link().kind() != LinkState::Kind::connected) return;
    runner_->cancel();
    // Before :: only namespaces and types are looked up, so this names the glide namespace and not
    // the method.
    const double d = glide::duration(glideSeconds());
    MSEditBuffer& buffer = MSEditBuffer::of(m);
    buffer.setPaused(true);
    setGliding(true);
    QPointer<MSPresetStore> self(this);
    QPointer<MSEditBuffer> held(&buffer);
    // The callback may run after the store or the buffer is gone, so it checks each through its
    // own guarded pointer.
    runner_->start(m, preset.values, d, delay, [self, held] {
        if (held) held->setPaused(false);
        if (self) self->setGliding(false);
    });
}

void MSPresetStore::demo(MixerFace& m) {
    // An empty list can still stand for a stored text that did not load, hence the second
    // condition. The backup comes before add stores the first new preset.
    if (!presets_.isEmpty() || rawAtRisk_) {
        backupRaw("replaced by the demo");
        rawAtRisk_ = false;
    }
    setPresetList({});
    for (const DemoLayout& l : kDemo) {
        // add captures the layout from the mixer, so each one has to be written before its add.
        writeDemo(m, l);
        add(QString::fromLatin1(l.name), m);
    }
    if (!presets_.isEmpty()) edit(presets_.first(), m);
}
