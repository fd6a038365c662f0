// The MultiSource preset store as the bus grids use it: the preset list and
// its change signals, and `press` on either row: which id it marks, whether it
// writes the layout, in which order, and that the writes pass the edit buffer.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUuid>

#include "base/Settings.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "multisource/MSEditBuffer.h"
#include "multisource/MSPresetStore.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"

using testsupport::RecordingLink;

namespace {

// Presses MultiSource presets on a mixer whose link records what is sent, then compares the marks
// in the store with the recorded commands. A press marks the preset's id for the program or the
// preview row and sends its values straight to the mixer, past the edit buffer. The values stay
// unsent while the link is off, or on a preview press while MultiSource is on program. `link` is
// valid once SetUp has built the mixer.
class PresetPress : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        MixerDeps deps;
        // An hour between polls and meter reads keeps timed commands out of the recorded list.
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        mixer = testsupport::mixerOnRecordingLink(link, std::move(deps));
        // Drops whatever was sent while the mixer was being built.
        link->sends.clear();
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("Zwei Sprecher");
        // Deliberately unsorted, with a key that has no index and two with odd ones, `x` and -3.
        for (const char* key : {"multiSourceWindowSize#10", "colorHue#1", "multiSourceWindowSize#2",
                                "colorBrightness#0", "multiSourceFillSource", "odd#x", "odd#-3"})
            p.values.insert(QString::fromLatin1(key), {JV(7)});
    }
    void TearDown() override {
        mixer.reset();
        Settings::shared().clear();
    }

    QStringList sentTexts() const {
        QStringList out;
        for (const Cmd& c : link->sentCmds()) out << c.text();
        return out;
    }

    std::unique_ptr<MixerFace> mixer;
    RecordingLink* link = nullptr;
    MSPresetStore store;
    MSPreset p;
};

TEST_F(PresetPress, PresetsArePublishedOncePerRealChange) {
    QSignalSpy changed(&store, &MSPresetStore::presetsChanged);
    EXPECT_TRUE(store.presets().isEmpty());
    store.setPresets({p});
    store.setPresets({p});
    // The second call brings an equal list, which must not signal again.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.presets().size(), 1);
    EXPECT_EQ(store.selectedID(), std::nullopt);
}

TEST_F(PresetPress, ProgramRowMarksAndWritesInAscendingKeyOrderPastTheEditBuffer) {
    QSignalSpy programChanged(&store, &MSPresetStore::programIDChanged);
    MSEditBuffer& buffer = MSEditBuffer::of(*mixer);
    // An empty draft is present, so a write that went through the buffer would show up in it.
    buffer.setDraft(MixerFace::State{});
    buffer.setPaused(true);
    int edits = 0;
    QObject::connect(&buffer, &MSEditBuffer::edited, mixer.get(), [&] { ++edits; });
    store.press(p, *mixer, true);
    EXPECT_EQ(store.programID(), p.id);
    EXPECT_EQ(store.previewID(), std::nullopt);
    EXPECT_EQ(programChanged.count(), 1);
    // Keys are sorted as text, so `#10` comes before `#2`. An integer after `#` becomes the first
    // value of the command; `x` is no integer, so `odd#x` stays whole as the id.
    EXPECT_EQ(sentTexts(), (QStringList{"colorBrightness [0, 7]", "colorHue [1, 7]", "multiSourceFillSource [7]",
                                        "multiSourceWindowSize [10, 7]", "multiSourceWindowSize [2, 7]", "odd [-3, 7]",
                                        "odd#x [7]"}));
    EXPECT_EQ(edits, 0);
    EXPECT_TRUE(buffer.draft()->isEmpty());
    EXPECT_FALSE(buffer.paused());  // a program press ends the pause
    // The mixer's own state changes at once, with no answer delivered by the link.
    EXPECT_EQ(mixer->state().value("colorHue#1"), QList<JV>{JV(7)});
}

TEST_F(PresetPress, PreviewRowWritesUnlessMultiSourceIsOnProgram) {
    MSEditBuffer& buffer = MSEditBuffer::of(*mixer);
    buffer.setPaused(true);
    store.press(p, *mixer, false);
    EXPECT_EQ(store.previewID(), p.id);
    EXPECT_EQ(store.programID(), std::nullopt);
    EXPECT_EQ(link->sentCmds().size(), 7);
    EXPECT_TRUE(buffer.paused());  // left as it was

    link->sends.clear();
    link->deliver({Cmd("pgmIndex", "pus", {JV(5001)})});
    // Same values under a new id, so the moved mark can be told from the earlier one.
    MSPreset other = p;
    other.id = QUuid::createUuid();
    store.press(other, *mixer, false);
    EXPECT_EQ(store.previewID(), other.id);
    EXPECT_TRUE(link->sentCmds().isEmpty());  // it waits for the next transition
}

TEST_F(PresetPress, NothingIsWrittenWhileNotConnected) {
    link->report(LinkState::off());
    store.press(p, *mixer, true);
    // The mark is set even though nothing can be sent.
    EXPECT_EQ(store.programID(), p.id);
    EXPECT_TRUE(link->sentCmds().isEmpty());
}

}  // namespace
