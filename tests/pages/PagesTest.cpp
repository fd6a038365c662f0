// The transition, key, DSK, audio and MultiSource pages on the offscreen
// screen. Against the simulator: each page changes one editor of each kind
// and the simulator is asked for the value. On a recording link: the exact
// commands and the index rules (tabs, effective index, headphone pairs).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "multisource/MSPresetStore.h"
#include "multisource/MultiSourceCanvas.h"
#include "multisource/MultiSourceMini.h"
#include "pages/AudioPage.h"
#include "pages/ComposePage.h"
#include "pages/PageRules.h"
#include "pages/TransitionPages.h"
#include "support/MixerFixture.h"
#include "support/MixerProbe.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "widgets/AppStores.h"
#include "widgets/PageKit.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"
#include "widgets/Segments.h"

using testsupport::RecordingLink;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Returns the editor of the first row with this id anywhere below `page`. It is null both when no
// row has the id and when that row's editor is not a W, so callers assert before using it. Where
// an id occurs once per card, pass the card instead of the page, or the first card's row is found.
template <class W = QWidget>
W* editorOf(QWidget* page, const QString& id) {
    for (ParamRow* r : page->findChildren<ParamRow*>())
        if (r->param().id == id) return qobject_cast<W*>(r->editor());
    return nullptr;
}

// Keeps the order in which the cards stand in the group, so comparing the lists checks order as
// well as content. The titles are translated: the German literals in the tests hold only while the
// fixture's language is German.
QStringList pageCardTitles(GroupsView* g) {
    QStringList out;
    for (Card* c : g->cards()) out << c->title();
    return out;
}

// --- Against the simulator ------------------------------------------------------------

class PagesOnSimulator : public testsupport::MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        // Must be set before a page is built, since the tests compare the pages' texts with German
        // literals.
        L10n::set(Lang::de);
        MixerTiming timing;
        timing.secondWaveMs = 50;
        timing.thirdWaveMs = 50;
        m = &makeMixer(timing);
        m->connect(address());
        // If the mixer does not sync, the failed assertion ends SetUp here and the test body does
        // not run, so no test sees the null client or the unfilled stores.
        ASSERT_TRUE(waitUntil([&] { return m->synced(); }, 15000));
        client = connectClient();
        stores.mixer = m;
        stores.presets = &presets;
    }
    void TearDown() override {
        // The client goes before the base class tears down what it is connected to. The language
        // is global state, so it is put back for the tests that follow.
        client.reset();
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }
    // The simulator's value of (id, index), once it equals `want`.
    bool simulatorHas(const QString& id, std::optional<int> index, const QList<JV>& want) {
        // Polls for up to 5 seconds, because a write reaches the simulator some time after the
        // click. An ask that gets no answer within its second counts as "not yet" and is repeated.
        return waitUntil(
            [&] {
                const auto r = client->ask(id, index ? QList<JV>{JV(*index)} : QList<JV>{}, 1000);
                if (!r) return false;
                QList<JV> v = r->value;
                // The answer to an indexed value starts with the index: for ("keyType", 1) it is
                // [1, "Chroma"], and only ["Chroma"] is compared with `want`.
                if (index && !v.isEmpty()) v.removeFirst();
                return v == want;
            },
            5000);
    }

    MixerFace* m = nullptr;
    MSPresetStore presets;
    AppStores stores;
    // A connection of its own beside the mixer's, so the tests compare with what the simulator
    // holds and not with what the mixer has stored locally.
    std::unique_ptr<testsupport::WireClient> client;
};

TEST_F(PagesOnSimulator, TransitionPageEditsTheSimulator) {
    TransitionPage page(stores);
    page.resize(900, 700);
    page.show();
    auto* style = editorOf<NamePicker>(&page, "transitionStyle");
    ASSERT_TRUE(style);
    // The row is found by its translated text, but the value expected in the simulator is the
    // untranslated "Wipe". The signal is emitted directly to stand for a user's pick.
    emit style->activated(style->findText(L10n::tr("Wipe")));
    EXPECT_TRUE(simulatorHas("transitionStyle", std::nullopt, {JV("Wipe")}));
    auto* ftb = editorOf<NumberEditor>(&page, "ftbRate");
    ASSERT_TRUE(ftb);
    // Read before the click, as the base for the expected value: one step is 0.5, so a rate of 1.0
    // has to arrive as 1.5.
    const double before = ftb->value().value_or(0);
    ftb->stepUp()->click();
    EXPECT_TRUE(simulatorHas("ftbRate", std::nullopt, {JV(before + 0.5)}));
    auto* afv = editorOf<ToggleSwitch>(&page, "ftbAfv");
    ASSERT_TRUE(afv);
    // Taken before the click, which flips it. Expecting the opposite keeps the test independent of
    // the state the simulator starts with.
    const bool on = afv->isChecked();
    afv->click();
    EXPECT_TRUE(simulatorHas("ftbAfv", std::nullopt, {JV(on ? 0.0 : 1.0)}));
    auto* dip = editorOf<SourcePicker>(&page, "transitionDipFillSource");
    ASSERT_TRUE(dip);
    ASSERT_GT(dip->count(), 1);
    // Picks a row that is not the current one, so that the value really changes; the check for
    // more than one row above makes sure there is such a row.
    const int row = dip->currentIndex() == 0 ? 1 : 0;
    const qint64 id = *dip->pickerModel().numberAt(row);
    emit dip->activated(row);
    EXPECT_TRUE(simulatorHas("transitionDipFillSource", std::nullopt, {JV(double(id))}));
}

// In the page area of the smallest window, where the page is squeezed to its
// least height, a label of two lines ("Übergang in Vorschau") keeps its row
// that high: no row is lower than its label, and every label lies inside its
// row and its card, in every language.
TEST_F(PagesOnSimulator, RowLabelsOfTwoLinesAreNeverCut) {
    for (Lang lang : {Lang::de, Lang::en, Lang::fr, Lang::es, Lang::ru, Lang::zh}) {
        SCOPED_TRACE(LangInfo::code(lang).toStdString());
        L10n::set(lang);
        // Built anew for each language, after the language is set, so that its labels are laid out
        // with the texts of that language.
        TransitionPage page(stores);
        page.resize(790, 648);
        page.show();
        // The page scrolls: its column takes the height it needs at least.
        ASSERT_TRUE(waitUntil([&] { return page.widget()->height() >= page.widget()->minimumSizeHint().height(); }));
        QApplication::processEvents();
        int twoLines = 0;
        for (ParamRow* r : page.findChildren<ParamRow*>()) {
            QLabel* label = r->label();
            const QString what = label->text();
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what.toStdString();
            EXPECT_TRUE(r->rect().contains(QRect(label->pos(), label->size())))
                << what.toStdString() << " in a row " << r->height() << " high";
            // One and a half line spacings separate one line from two: with a spacing of 16 the
            // limit is 24, which a label of 16 stays under and one of 32 exceeds.
            if (label->height() > label->fontMetrics().lineSpacing() * 3 / 2) ++twoLines;
            auto* card = qobject_cast<Card*>(r->parentWidget() ? r->parentWidget()->parentWidget() : nullptr);
            // When the row's grandparent is not a card, the search climbs from the row itself
            // until it meets one. The card is therefore an ancestor of the label, which mapTo()
            // below requires.
            for (QWidget* w = r; w && !card; w = w->parentWidget()) card = qobject_cast<Card*>(w);
            ASSERT_NE(card, nullptr);
            EXPECT_TRUE(card->rect().contains(QRect(label->mapTo(card, QPoint(0, 0)), label->size())))
                << what.toStdString();
        }
        // Guards the test itself: without a label that wraps, the height checks above would pass
        // without having tested the case they are for. Only German is known here to have such a
        // label.
        if (lang == Lang::de) {
            EXPECT_GT(twoLines, 0) << "the German page has a label of two lines";
        }
    }
}

TEST_F(PagesOnSimulator, KeyPageEditsTheChosenKeyAndTypeChangesTheCards) {
    KeyPage page(stores);
    page.show();
    ASSERT_GE(page.tabs()->segments()->count(), 2);
    page.tabs()->segments()->button(1)->click();
    // Indexes count from 0 and titles from 1: the second tab is index 1 and its card reads "Key
    // 2".
    EXPECT_EQ(page.effective(), 1);
    EXPECT_EQ(page.keyCard()->title(), L10n::trFormat("Key {0}", {"2"}));
    auto* type = page.typePicker();
    emit type->activated(type->findText("Chroma"));
    EXPECT_TRUE(simulatorHas("keyType", 1, {JV("Chroma")}));
    EXPECT_EQ(pageCardTitles(page.groups()), (QStringList{"Quelle", "Farbe", "Maske", "Größe & Position"}));
    // Looked up only after the type change, which replaces the cards; an editor fetched earlier
    // would belong to the old set.
    auto* edge = editorOf<NumberEditor>(&page, "chromaKeyEdge");
    ASSERT_TRUE(edge);
    edge->stepDown()->click();
    // Read after the step, so this checks that the simulator agrees with what the editor shows,
    // whatever value it started from and however large the step is.
    const double want = *edge->value();
    EXPECT_TRUE(simulatorHas("chromaKeyEdge", 1, {JV(want)}));
    const bool lit = page.onAir()->on();
    page.onAir()->click();
    EXPECT_TRUE(simulatorHas("keyOnAir", 1, {JV(lit ? 0.0 : 1.0)}));
    // The lamp is waited for rather than read at once, so the test does not depend on how soon the
    // page takes up the new state.
    EXPECT_TRUE(waitUntil([&] { return page.onAir()->on() != lit; }));
}

TEST_F(PagesOnSimulator, DSKPageEditsTheSimulator) {
    DSKPage page(stores);
    page.show();
    EXPECT_EQ(page.tabs()->segments()->items().value(0), "DSK 1");
    const bool tie = page.tie()->on();
    page.tie()->click();
    EXPECT_TRUE(simulatorHas("dskEnable", 0, {JV(tie ? 0.0 : 1.0)}));
    auto* invert = editorOf<ToggleSwitch>(&page, "dskInvert");
    ASSERT_TRUE(invert);
    const bool inv = invert->isChecked();
    invert->click();
    EXPECT_TRUE(simulatorHas("dskInvert", 0, {JV(inv ? 0.0 : 1.0)}));
}

TEST_F(PagesOnSimulator, AudioPageEditsTheSimulator) {
    AudioPage page(stores);
    page.show();
    ASSERT_FALSE(page.cards().isEmpty());
    EXPECT_FALSE(page.emptyNote()->isVisible());
    AudioChannelCard* card = page.cards().first();
    const int c = card->channel();
    // The row of a segment is the mode it writes, so the third button has to arrive as 2.
    card->mode()->segments()->button(2)->click();
    EXPECT_TRUE(simulatorHas("audioMixerEnable", c, {JV(2.0)}));
    card->fader()->stepDown()->click();
    const double want = *card->fader()->value();
    EXPECT_TRUE(simulatorHas("audioMixerFader", c, {JV(want)}));
    card->moreButton()->click();
    ASSERT_TRUE(card->isOpen());
    EXPECT_EQ(card->moreButton()->text(), L10n::tr("Weniger"));
    auto* pan = editorOf<NumberEditor>(card, "audioMixerBalance");
    // Falls back to the first number editor in the details if the row has no editor of that type.
    // Only its presence is checked, not its value.
    if (!pan) pan = card->details()->findChildren<NumberEditor*>().value(0);
    ASSERT_TRUE(pan);
    // Two entries of the channel table have no row in the details, and a microphone adds the rows
    // of its own table. The recording test below sees the same rule as 7 rows for channel 1 and 10
    // for 1301.
    EXPECT_EQ(card->details()->findChildren<ParamRow*>().size(),
              Catalog::audioChannel().size() - 2 + (AudioRules::isMic(c) ? Catalog::mic().size() : 0));
}

TEST_F(PagesOnSimulator, ComposePageEditsWindowsAndColours) {
    ComposePage page(stores);
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.windowTabs()->segments()->button(2)->click();
    EXPECT_EQ(page.window(), 2);
    EXPECT_EQ(page.windowGroups()->index(), 2);
    // Searched in the window group alone and after the tab click, so the step writes to window
    // index 2, as the index checked above says.
    auto* size = editorOf<NumberEditor>(page.windowGroups(), "multiSourceWindowSize");
    ASSERT_TRUE(size);
    size->stepDown()->click();
    EXPECT_TRUE(simulatorHas("multiSourceWindowSize", 2, {JV(*size->value())}));
    page.colorTabs()->segments()->button(1)->click();
    // Fetched after the second colour tab is chosen; its step must therefore be written with index
    // 1.
    auto* hue = editorOf<NumberEditor>(page.colorGroups(), "colorHue");
    ASSERT_TRUE(hue);
    hue->stepUp()->click();
    EXPECT_TRUE(simulatorHas("colorHue", 1, {JV(*hue->value())}));
}

// --- On a recording link -----------------------------------------------------------------

class PagesOnRecording : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are shared by the whole process. They are cleared before and after each test so
        // that no stored choice leaks from one into the next.
        Settings::shared().clear();
        L10n::set(Lang::de);
        MixerDeps deps;
        deps.simulatorPort = 0;
        // Stands in for the simulator: it starts nothing and only returns a port number, so these
        // tests run without one.
        deps.startSimulator = [](quint16) -> quint16 { return 45678; };
        deps.stopSimulator = [] {};
        // This call also fills `link`, which is null until then and is used on the next line. What
        // was sent while setting up is dropped there, so each test counts only its own commands.
        mixer = testsupport::mixerOnRecordingLink<MixerFace>(link, std::move(deps));
        link->sends.clear();
        stores.mixer = mixer.get();
        stores.presets = &presets;
    }
    void TearDown() override {
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    // Holds the ordered commands only; values sent live while a control is dragged are recorded
    // separately by the link.
    QList<Cmd> sentNotLive() const { return link->sentCmds(); }
    RecordingLink* link = nullptr;
    std::unique_ptr<MixerFace> mixer;
    MSPresetStore presets;
    AppStores stores;
};

TEST_F(PagesOnRecording, KeyTabsFollowTheCountAndTheEffectiveIndex) {
    KeyPage page(stores);
    EXPECT_EQ(page.tabs()->segments()->items(), (QStringList{"Key 1", "Key 2", "Key 3", "Key 4"}));
    // Chooses the last of the four tabs that stand before a count is known, so that the smaller
    // count pushed next leaves the choice out of range.
    page.tabs()->segments()->button(3)->click();
    EXPECT_EQ(page.effective(), 3);
    link->deliver({Cmd("keyCount", "pus", {JV(2)})});
    EXPECT_EQ(page.tabs()->segments()->count(), 2);
    EXPECT_EQ(page.chosen(), 3);  // not corrected
    // With two keys the valid indexes are 0 and 1, so the kept choice of 3 acts as 0. No tab is
    // lit, yet the title and the writes are those of key 1.
    EXPECT_EQ(page.effective(), 0);
    EXPECT_EQ(page.tabs()->segments()->chosenRow(), -1);
    EXPECT_EQ(page.keyCard()->title(), L10n::trFormat("Key {0}", {"1"}));
    link->sends.clear();
    page.onAir()->click();  // no value yet: sends 1
    ASSERT_EQ(sentNotLive().size(), 1);
    EXPECT_EQ(sentNotLive()[0], Cmd("keyOnAir", "set", {JV(0.0), JV(1.0)}));
    // A count of 0: no tabs, still the card of key 1 at index 0.
    link->deliver({Cmd("keyCount", "pus", {JV(0)})});
    EXPECT_EQ(page.tabs()->segments()->count(), 0);
    EXPECT_EQ(page.effective(), 0);
    EXPECT_EQ(page.groups()->index(), 0);
}

TEST_F(PagesOnRecording, KeyTypeSelectsTheGroupsAndOnlyATypeChangeReplacesThem) {
    KeyPage page(stores);
    EXPECT_EQ(pageCardTitles(page.groups()), (QStringList{"Quellen", "Key", "Maske", "Größe & Position"}));
    // The pointer serves as an identity check: pushes of ordinary values must leave the same group
    // widget in place, and only a type with another table may exchange it.
    GroupsView* before = page.groups();
    link->deliver({Cmd("keyOnAir", "pus", {JV(0), JV(1)}), Cmd("lumaClip", "pus", {JV(0), JV(40)})});
    EXPECT_EQ(page.groups(), before);
    EXPECT_TRUE(page.onAir()->on());
    // The three types are pushed in different letter case on purpose: the page must choose the
    // same cards for "CHROMA" as for "Chroma".
    link->deliver({Cmd("keyType", "pus", {JV(0), JV("CHROMA")})});
    EXPECT_EQ(pageCardTitles(page.groups()), (QStringList{"Quelle", "Farbe", "Maske", "Größe & Position"}));
    link->deliver({Cmd("keyType", "pus", {JV(0), JV("pattern")})});
    EXPECT_EQ(pageCardTitles(page.groups()), (QStringList{"Quelle", "Muster", "Maske", "Größe & Position"}));
    link->deliver({Cmd("keyType", "pus", {JV(0), JV("PIP")})});
    EXPECT_EQ(pageCardTitles(page.groups()), (QStringList{"Quelle", "Größe & Position", "Rahmen", "Maske"}));
    // Taken again because the type changes above have replaced the group that was remembered
    // first.
    before = page.groups();
    link->deliver({Cmd("keyType", "pus", {JV(0), JV("pip")})});  // same table
    EXPECT_EQ(page.groups(), before);
    link->sends.clear();
    // The key was pushed as on air before the type changes and is still lit after them, so the
    // click has to send 0.
    page.onAir()->click();  // lit: sends 0
    ASSERT_EQ(sentNotLive().size(), 1);
    EXPECT_EQ(sentNotLive()[0], Cmd("keyOnAir", "set", {JV(0.0), JV(0.0)}));
}

TEST_F(PagesOnRecording, DSKTabsAreUntranslated) {
    for (Lang lang : {Lang::de, Lang::zh, Lang::ru}) {
        L10n::set(lang);
        DSKPage page(stores);
        EXPECT_EQ(page.tabs()->segments()->items(), (QStringList{"DSK 1", "DSK 2"}));
        KeyPage keys(stores);
        // The counterpart to the DSK tabs: the word on the key tabs follows the language, and only
        // the number is fixed.
        EXPECT_EQ(keys.tabs()->segments()->items().value(0), L10n::tr("Key") + " 1");
    }
}

TEST_F(PagesOnRecording, AudioChannelsOpenOneAtATimeAndMicrophonesShowMore) {
    AudioPage page(stores);
    EXPECT_TRUE(page.cards().isEmpty());
    // isHidden() is used because this page is never shown: isVisible() would be false for every
    // child, whether it was hidden or not.
    EXPECT_FALSE(page.emptyNote()->isHidden());
    QList<JV> list{JV(1), JV(1301), JV(1), JV(2)};
    // Together with the entries above this makes 73 distinct channels: 1, 1301, 2 and 100 to 169.
    // The repeated 1 is dropped, the order of first appearance stays, and the list is cut after
    // 64.
    for (int k = 0; k < 70; ++k) list.append(JV(100 + k));
    link->deliver({Cmd("audioMixerInputSourceList", "pus", list)});
    ASSERT_EQ(page.channels().size(), 64);  // distinct, at most 64
    EXPECT_EQ(page.channels().mid(0, 3), (QList<int>{1, 1301, 2}));
    EXPECT_TRUE(page.emptyNote()->isHidden());
    AudioChannelCard* one = page.cards()[0];
    AudioChannelCard* mic = page.cards()[1];
    one->moreButton()->click();
    EXPECT_EQ(page.openChannel(), 1);
    EXPECT_EQ(one->details()->findChildren<ParamRow*>().size(), 7);
    // Opening a second card closes the first, so at most one channel is open; clicking the open
    // card again leaves none, which openChannel() reports as an empty optional.
    mic->moreButton()->click();
    EXPECT_FALSE(one->isOpen());
    ASSERT_TRUE(mic->isOpen());
    EXPECT_EQ(mic->details()->findChildren<ParamRow*>().size(), 10);
    mic->moreButton()->click();
    EXPECT_EQ(page.openChannel(), std::nullopt);
    // A mode outside 0..2 shows as its fallback segment and is not corrected.
    link->sends.clear();
    link->deliver({Cmd("audioMixerEnable", "pus", {JV(1), JV(5)})});
    EXPECT_EQ(one->mode()->segments()->items().value(3), L10n::trFormat("Wert {0}", {"5"}));
    // Modes 0 to 2 fill the first three rows, so the fallback segment is row 3, labelled with the
    // raw value 5.
    EXPECT_EQ(one->mode()->segments()->chosenRow(), 3);
    EXPECT_TRUE(link->sentCmds().isEmpty());
    one->mode()->segments()->button(1)->click();
    ASSERT_EQ(link->sentCmds().size(), 1);
    EXPECT_EQ(link->sentCmds()[0], Cmd("audioMixerEnable", "set", {JV(1.0), JV(1.0)}));
}

TEST_F(PagesOnRecording, HeadphoneWritesCompleteThePair) {
    AudioPage page(stores);
    page.headphoneLevel()->stepDown()->click();  // no value: from the bottom, -31
    ASSERT_EQ(link->sentCmds().size(), 1);
    // A headphone write carries level and source together after the index. Only the level was
    // changed here, so the missing source is filled in with 10010.
    EXPECT_EQ(link->sentCmds()[0], Cmd("audioMixerHeadphone", "set", {JV(2301.0), JV(-31.0), JV(10010.0)}));
    link->sends.clear();
    mixer->set("audioMixerHeadphone", 2301, {});  // forget it again
    // The call above may itself have sent something, which must not be counted as a write of the
    // picker.
    link->sends.clear();
    AudioPage fresh(stores);
    emit fresh.headphoneSource()->activated(0);  // "–": nothing
    EXPECT_TRUE(link->sentCmds().isEmpty());
    link->deliver({Cmd("audioMixerHeadphoneSourceList", "pus", {JV(10010), JV(1)})});
    // Past the hold of the write.
    ASSERT_TRUE(waitUntil(
        [&] { return MixerProbe::hold(*mixer).value("audioMixerHeadphone#2301", 0) <= MixerProbe::nowMs(*mixer); },
        3000));
    // The push holds the index alone, so neither level nor source is known. The next write must
    // then complete the level itself.
    link->deliver({Cmd("audioMixerHeadphone", "pus", {JV(2301)})});
    ASSERT_GE(fresh.headphoneSource()->count(), 2);
    // The entry is looked up by equality, as its place in the list is not fixed; indexOf() gives
    // -1 if it is missing, which the next check catches.
    const int row =
        fresh.headphoneSource()->pickerModel().entries.indexOf(PickerEntry{NameBook::displayName(1), 1, {}, false});
    ASSERT_GE(row, 0);
    emit fresh.headphoneSource()->activated(row);
    ASSERT_EQ(link->sentCmds().size(), 1);
    // The mirror of the first write: the source was chosen and the level completed. The level
    // filled in is -6, not the -31 that a step from no value starts with.
    EXPECT_EQ(link->sentCmds()[0], Cmd("audioMixerHeadphone", "set", {JV(2301.0), JV(-6.0), JV(1.0)}));
}

TEST_F(PagesOnRecording, ComposeWindowBindingFollowsCanvasAndTabs) {
    Settings::shared().clear();
    ComposePage page(stores, MiniatureTiming{10});
    page.resize(900, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QApplication::processEvents();  // laid out at full height
    EXPECT_EQ(page.window(), 0);
    EXPECT_EQ(page.windowTabs()->segments()->count(), 4);  // before the count: windows 1 to 4
    EXPECT_EQ(page.colorTabs()->segments()->items(), (QStringList{L10n::tr("Color") + " 1", L10n::tr("Color") + " 2"}));
    EXPECT_FALSE(page.miniatureShown());  // fresh page
    EXPECT_EQ(page.miniature(), nullptr);
    // With windows 0 to 3, index 5 is out of range and acts as 0, as with the keys; here the tab
    // of the effective window is lit.
    page.setWindow(5);
    EXPECT_EQ(page.window(), 0);
    EXPECT_EQ(page.windowTabs()->segments()->chosenRow(), 0);  // effective 0 lights tab 1
    // A click on window 3 of the canvas selects it: tabs and rows follow.
    link->deliver({Cmd("multiSourceWindowSize", "pus", {JV(2), JV(30)}),
                   Cmd("multiSourceWindowXPosition", "pus", {JV(2), JV(8)}),
                   Cmd("multiSourceWindowYPosition", "pus", {JV(2), JV(0)})});
    const QRectF third = MSGeometry::rects(*mixer, 2, QSizeF(160, 90), false).vis;
    ASSERT_FALSE(third.isEmpty());
    // The geometry was computed for an area 160 wide, so its points are multiplied by this to
    // reach the pixels of the picture: at a width of 640 the factor is 4, and x = 100 becomes 400.
    const double scale = page.canvas()->picture()->width() / 160.0;
    // Near window 3's right edge: clear of window 1, which is drawn (selected) even while off.
    const QPointF at((third.right() - 3) * scale, third.center().y() * scale);
    // Only window 2 covers this point when it is on and the others are off.
    link->deliver(
        {Cmd("multiSourceWindowEnable", "pus", {JV(0), JV(0)}), Cmd("multiSourceWindowEnable", "pus", {JV(1), JV(0)}),
         Cmd("multiSourceWindowEnable", "pus", {JV(2), JV(1)}), Cmd("multiSourceWindowEnable", "pus", {JV(3), JV(0)})});
    QTest::mouseClick(page.canvas()->picture(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(page.window(), 2);
    EXPECT_EQ(page.windowTabs()->segments()->chosenRow(), 2);
    EXPECT_EQ(page.windowGroups()->index(), 2);

    // Scrolling the layout card up near the top shows the miniature; back hides it.
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    EXPECT_LT(page.markerBelowTop(), ComposePage::miniLimit);
    EXPECT_TRUE(page.miniatureShown());
    ASSERT_TRUE(page.miniature());
    EXPECT_TRUE(waitUntil([&] { return page.miniature()->isVisible(); }));
    const QRect vp = page.viewport()->geometry();
    // The picture stands at the padding from the corner; its shadow reaches beyond.
    const QRectF pic = page.miniature()->pictureRect().translated(page.miniature()->pos());
    // QRect::right() is the last pixel inside, one less than the edge: for a viewport from 0 with
    // a width of 900 it is 899, and the 1 restores 900. QRectF::right() needs no such correction.
    EXPECT_NEAR(pic.right(), vp.right() + 1 - ComposePage::miniPadding, 0.5);
    EXPECT_NEAR(pic.top(), vp.top() + ComposePage::miniPadding, 0.5);
    EXPECT_DOUBLE_EQ(page.miniature()->pictureSize().width(), ComposePage::miniWidth);
    // The miniature floats over the page, so mouse events must pass through it to the controls
    // beneath.
    EXPECT_TRUE(page.miniature()->testAttribute(Qt::WA_TransparentForMouseEvents));
    page.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(page.miniatureShown());
    // Hiding keeps the widget, so the pointer can still be used here after the miniature has gone.
    EXPECT_TRUE(waitUntil([&] { return !page.miniature()->isVisible(); }));
}

}  // namespace
