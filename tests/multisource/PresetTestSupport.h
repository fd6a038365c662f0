/*
 * Sets up the shared ground for preset tests: a mixer whose commands are recorded instead of
 * reaching a switcher, and a store hooked to its transitions. Tests build layouts, capture them as
 * presets through the mixer's mirror, deliver bus states as if the switcher had reported them,
 * then read back what was written. The two recordings on the link are kept apart, and both are
 * emptied after a preset is added.
 */
#pragma once
// A preset store beside a Mixer on a recording link, connected, for the
// transition and glide tests.

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "base/Settings.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "multisource/MSEditBuffer.h"
#include "multisource/MSPresetStore.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/Verbs.h"

namespace presettest {

// Two windows, `x` for window 0 and −x for window 1.
inline MSPreset::Values layout(double x, int fill) {
    MSPreset::Values v;
    v.insert(QStringLiteral("multiSourceFillSource"), {JV(fill)});
    // The hue follows the fill, so layout(8, 2) yields hue 20; with four keys per window, a layout
    // has ten entries.
    v.insert(QStringLiteral("colorHue#0"), {JV(fill * 10)});
    for (int w = 0; w < 2; ++w) {
        const QString n = QString::number(w);
        v.insert(QStringLiteral("multiSourceWindowEnable#") + n, {JV(1)});
        v.insert(QStringLiteral("multiSourceWindowXPosition#") + n, {JV(w == 0 ? x : -x)});
        v.insert(QStringLiteral("multiSourceWindowYPosition#") + n, {JV(0)});
        v.insert(QStringLiteral("multiSourceWindowSize#") + n, {JV(40)});
    }
    return v;
}

class PresetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        MixerDeps deps;
        // An hour, so that periodic requests do not mix with the commands a test counts.
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        mixer = testsupport::mixerOnRecordingLink(link, std::move(deps));
        link->deliver({pus(QStringLiteral("multiSourceWindowCount"), {JV(4)})});
        store = std::make_unique<MSPresetStore>();
        store->followTransitions(*mixer);
        link->sends.clear();
    }
    void TearDown() override {
        // The store follows the mixer's transitions, so it goes first. Resetting empty pointers is
        // harmless, which lets a test call TearDown and SetUp itself between cases.
        store.reset();
        mixer.reset();
        Settings::shared().clear();
    }

    // Adds a preset holding `values` (written to the mirror, then captured).
    MSPreset addPreset(const QString& name, const MSPreset::Values& values) {
        MSPresetStore::apply(values, *mixer);
        store->add(name, *mixer);
        // Only the recordings are emptied: the mirror keeps this preset's layout, so a test
        // needing another starting position must apply it again.
        link->sends.clear();
        link->latest.clear();
        return store->presets().last();
    }

    // The mixer's edit buffer.
    MSEditBuffer& buffer() { return MSEditBuffer::of(*mixer); }

    void buses(int pgm, int pvw) {
        link->deliver({pus(QStringLiteral("pgmIndex"), {JV(pgm)}), pus(QStringLiteral("pvwIndex"), {JV(pvw)})});
    }

    QStringList sent() const {
        QStringList out;
        for (const Cmd& c : link->sentCmds()) out << c.text();
        return out;
    }
    // A glide's in-between values land here, its opening and final writes in sent().
    QStringList latestTexts() const {
        QStringList out;
        for (const auto& [key, c] : link->latest) out << c.text();
        return out;
    }

    std::unique_ptr<MixerFace> mixer;
    testsupport::RecordingLink* link = nullptr;
    std::unique_ptr<MSPresetStore> store;
};

}  // namespace presettest
