// The editors and containers on the offscreen screen, against a Mixer on a
// recording link: what each kind of row sends (and that refreshes send
// nothing), the slider's sends, the wheel over sliders and menus, a held
// slider against pushes, the text field's commits, card titles, the page
// column and the index tabs.

#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/Catalog.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "support/MixerProbe.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "widgets/Page.h"
#include "widgets/PageKit.h"
#include "widgets/ParamViews.h"
#include "widgets/Segments.h"
#include "widgets/Theme.h"
#include "widgets/WheelGuard.h"

// Commands print as their wire JSON.
inline void PrintTo(const Cmd& c, std::ostream* os) {
    // The slice drops 5 bytes at the front of the packed frame and 2 at its end (hence size minus
    // 7), leaving the JSON. A command that cannot be packed prints as "?", so a failing
    // expectation still gets a message.
    const auto frame = Wire::pack(c);
    *os << (frame ? frame->mid(5, frame->size() - 7).toStdString() : std::string("?"));
}

using testsupport::RecordingLink;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Fixture for every test here: a fresh mixer on a recording link, so a test plays the switcher
// with link->deliver() and reads back what the widgets sent through sent(). Settings and language
// are global state, so both are set before each test and put back after it.
class ViewsTest : public ::testing::Test {
protected:
    // German comes first because several tests compare German texts. The simulator hooks are
    // stubs, so no simulator is started. clear() runs last, so nothing sent while the mixer was
    // being set up counts in a test.
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        MixerDeps deps;
        deps.simulatorPort = 0;
        // Returns a fixed port number without opening anything.
        deps.startSimulator = [](quint16) -> quint16 { return 45678; };
        deps.stopSimulator = [] {};
        mixer = testsupport::mixerOnRecordingLink<MixerFace>(link, std::move(deps));
        clear();
    }
    void TearDown() override {
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    // Forgets both the ordinary sends and the live ones. sent() accumulates, so a test calls this
    // before an action whose commands it wants to count from zero.
    void clear() {
        link->sends.clear();
        link->latest.clear();
    }
    // Every command sent, live ones marked.
    QList<std::pair<Cmd, bool>> sent() const {
        // Ordinary commands come first and live ones after them, whatever their order in time. A
        // drag followed by its release therefore lists the release at position 0 and the live
        // command at position 1.
        QList<std::pair<Cmd, bool>> out;
        for (const Cmd& c : link->sentCmds()) out.append({c, false});
        for (const auto& [k, c] : link->latest) out.append({c, true});
        return out;
    }
    // Filled in by SetUp() through the mixer's construction; the fixture never deletes it.
    RecordingLink* link = nullptr;
    std::unique_ptr<MixerFace> mixer;
};

// A slider drag as the operator makes it: press, move, release.
void drag(QSlider* s, const QList<int>& positions) {
    // Between the two setSliderDown() calls the slider counts as held, so each position arrives as
    // a drag movement. The final call emits the release, which the editors answer with a command
    // that is not live.
    s->setSliderDown(true);
    for (int p : positions) s->setSliderPosition(p);
    s->setSliderDown(false);
}

// The catalog parameter of that id.
Param param(const char* id) {
    // An unknown id marks the test as failed but does not stop it, because a fatal assertion
    // cannot return a value. The caller then goes on with an empty Param.
    for (const Param& p : Catalog::allParams())
        if (p.id == QLatin1String(id)) return p;
    ADD_FAILURE() << id;
    return {};
}

// The same rows go through three stages: they are built, refreshed by pushes, then operated one by
// one. Each operation starts from what the pushes left behind, so changing a pushed value also
// changes the commands expected further down.
TEST_F(ViewsTest, EveryKindOfRowSendsItsCommandAndRefreshesSendNothing) {
    // One catalog parameter of each kind; indexed ones at index 1 (output 20001).
    const Param pNumber = param("lumaClip"), pSource = param("lumaFillSource"), pScoped = param("outSource"),
                pNames = param("recordFormat"), pIndex = param("transitionWipeDirection"),
                pDevices = param("playbackMode"), pText = param("liveStreamOutputKey"), pToggle = param("lumaInvert");
    // These kinds are fatal preconditions: the editors are later cast without a check, and the
    // casts only hold while the catalog gives these parameters the expected kinds.
    ASSERT_TRUE(pScoped.kind.is(Kind::Case::sourceScoped));
    ASSERT_TRUE(pDevices.kind.is(Kind::Case::deviceNames));
    ASSERT_TRUE(pText.kind.isSecure());
    // Plays the switcher reporting a value: a "pus" command with the index, if there is one, in
    // front of the values.
    auto push = [&](const Param& p, std::optional<int> i, const QList<JV>& v) {
        QList<JV> all = v;
        if (i) all.prepend(JV(*i));
        link->deliver({Cmd(p.id, "pus", all)});
    };
    // The menus' choices arrive before the rows exist. outSourceRange carries its index first, so
    // 20001 is the output and 3 and 4 are its choices; the other two lists have no index.
    link->deliver({Cmd("lumaFillSourceList", "pus", {JV(1), JV(2)}),
                   Cmd("outSourceRange", "pus", {JV(20001), JV(3), JV(4)}),
                   Cmd("playbackModeRange", "pus", {JV("A"), JV("B")})});
    clear();
    QWidget host;
    auto* col = new QVBoxLayout(&host);
    // The layout belongs to host, so host takes over each row and deletes it at the end of the
    // test, before the fixture lets go of the mixer the rows refer to.
    auto row = [&](const Param& p, std::optional<int> i) {
        auto* r = new ParamRow(*mixer, p, i);
        col->addWidget(r);
        return r;
    };
    ParamRow* number = row(pNumber, 1);
    ParamRow* source = row(pSource, 1);
    ParamRow* scoped = row(pScoped, 20001);
    ParamRow* names = row(pNames, std::nullopt);
    ParamRow* index = row(pIndex, std::nullopt);
    ParamRow* devices = row(pDevices, 1);
    ParamRow* text = row(pText, 1);
    ParamRow* toggle = row(pToggle, 1);
    host.show();
    EXPECT_TRUE(sent().isEmpty()) << "building the rows sent something";

    // Values pushed by the switcher refresh the rows and send nothing.
    push(pNumber, 1, {JV(-6)});
    // 7 is deliberately not among the choices 1 and 2, to see that the menu still shows a source
    // it was not offered.
    push(pSource, 1, {JV(7)});
    push(pScoped, 20001, {JV(5)});
    push(pNames, std::nullopt, {JV("h.265")});
    push(pIndex, std::nullopt, {JV(5)});
    push(pText, 1, {JV("pw")});
    push(pToggle, 1, {JV(1)});
    EXPECT_TRUE(sent().isEmpty());
    // The casts below are unchecked and rely on the kind of each parameter deciding the class of
    // its editor.
    auto* ne = static_cast<NumberEditor*>(number->editor());
    EXPECT_EQ(ne->valueLabel()->text(), "-6 %");
    auto* sp = static_cast<SourcePicker*>(source->editor());
    EXPECT_EQ(sp->count(), 3);  // 1, 2 and the reported 7 last
    EXPECT_EQ(sp->currentIndex(), 2);
    auto* np = static_cast<NamePicker*>(names->editor());
    EXPECT_EQ(np->count(), 2);  // h.265 matches H.265: no entry of its own
    EXPECT_EQ(np->currentIndex(), 1);
    auto* ip = static_cast<IndexPicker*>(index->editor());
    // The pushed 5 has no name of its own, so it gets a third entry with the general text, here
    // "Wert 5", placed after the two named ones.
    EXPECT_EQ(ip->itemText(2), L10n::trFormat("Wert {0}", {"5"}));
    EXPECT_EQ(ip->currentIndex(), 2);
    EXPECT_TRUE(static_cast<ToggleSwitch*>(toggle->editor())->isChecked());
    auto* tx = static_cast<TextEditorRow*>(text->editor());
    EXPECT_EQ(tx->text(), "pw");
    EXPECT_EQ(tx->echoMode(), QLineEdit::Password);

    // Expects exactly one ordinary command and then clears, so the next check starts from nothing.
    // The index leads the values as a double. A wrong count leaves the lambda before clear(), so
    // the leftovers would make the following check fail as well.
    auto expectSent = [&](const Param& p, std::optional<int> i, const JV& value) {
        const auto got = sent();
        ASSERT_EQ(got.size(), 1) << p.id.toStdString();
        QList<JV> v{value};
        if (i) v.prepend(JV(double(*i)));
        EXPECT_EQ(got[0].first, Cmd(p.id, "set", v));
        EXPECT_FALSE(got[0].second);
        clear();
    };

    // Number: a drag sends live, the release once more not live.
    drag(ne->slider(), {ne->positionOf(33.4)});
    {
        // The drag aimed at 33.4, but the parameter moves in whole steps, so both the live command
        // and the release carry 33. The order checked is that of sent(), not the order in time.
        const auto got = sent();
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(got[0].first, Cmd("lumaClip", "set", {JV(1.0), JV(33.0)}));  // release, not live
        EXPECT_FALSE(got[0].second);
        EXPECT_EQ(got[1].first, Cmd("lumaClip", "set", {JV(1.0), JV(33.0)}));  // live while dragged
        EXPECT_TRUE(got[1].second);
        clear();
    }
    // No push arrived since the drag, so the editor counts on from its own 33 and sends 34.
    ne->stepUp()->click();  // the stepper: not live
    expectSent(pNumber, 1, JV(34.0));
    // QComboBox emits activated only for a pick by the user, not when code changes the current
    // entry. Emitting it here stands for the pick; position 0 is source 1.
    emit sp->activated(0);
    expectSent(pSource, 1, JV(1.0));
    auto* ssp = static_cast<SourcePicker*>(scoped->editor());
    EXPECT_EQ(ssp->count(), 3);  // 3, 4 and the current 5
    emit ssp->activated(1);
    expectSent(pScoped, 20001, JV(4.0));
    emit np->activated(0);
    expectSent(pNames, std::nullopt, JV("H.264"));
    // The command carries the index of the option, not its text.
    emit ip->activated(1);
    expectSent(pIndex, std::nullopt, JV(1.0));
    auto* dp = static_cast<NamePicker*>(devices->editor());
    // No value was pushed for this row, so a "–" entry stands before the choices: A is at position
    // 1 and B at position 2.
    ASSERT_EQ(dp->itemText(0), "–");
    emit dp->activated(0);  // "–" sends nothing
    EXPECT_TRUE(sent().isEmpty());
    emit dp->activated(2);
    expectSent(pDevices, 1, JV("B"));
    // The push left the switch on, so a click turns it off and sends 0.
    static_cast<ToggleSwitch*>(toggle->editor())->click();
    expectSent(pToggle, 1, JV(0.0));
    host.activateWindow();
    tx->setFocus();
    // Puts the cursor behind "pw", so the typed "x" gives "pwx".
    tx->end(false);
    QTest::keyClicks(tx, "x");
    EXPECT_TRUE(sent().isEmpty());  // typing alone sends nothing
    QTest::keyClick(tx, Qt::Key_Return);
    expectSent(pText, 1, JV("pwx"));
    tx->clearFocus();
    EXPECT_TRUE(sent().isEmpty());  // Return already committed
}

TEST_F(ViewsTest, NumberEditorWithoutValueShowsDashAndReleaseSendsTheLowerBound) {
    std::vector<std::pair<double, bool>> got;
    // The arguments are lower bound, upper bound, step, unit and the callback that receives each
    // value with its live mark.
    NumberEditor e(-75, 10, 0.5, "dB", [&](double v, bool live) { got.push_back({v, live}); });
    e.setValue(std::nullopt);
    EXPECT_EQ(e.valueLabel()->text(), "–");
    EXPECT_EQ(e.slider()->value(), 0);
    // Press and release without any movement: no live value is reported, only the release. The
    // slider stands at 0, which maps to the lower bound, -75.
    e.slider()->setSliderDown(true);
    e.slider()->setSliderDown(false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_pair(-75.0, false));
    // A reported value beyond the maximum widens the slider.
    e.setValue(12);
    // 12 lies above the bound of 10, so the upper bound becomes 12 and the slider stands at its
    // last position, which is resolution.
    EXPECT_EQ(e.range().upper, 12);
    EXPECT_EQ(e.slider()->value(), NumberEditor::resolution);
    // The stepper at the top sends the top again, never beyond it.
    NumberEditor f(0, 10, 4, "", [&](double v, bool live) { got.push_back({v, live}); });
    // With a step of 4 the next value would be 14, which is cut back to 10. The bound wins over
    // the step grid too: 10 is sent although it is no multiple of 4.
    f.setValue(10);
    // Both editors report into the same list, so the release of the first one has to go before
    // counting.
    got.clear();
    f.stepUp()->click();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_pair(10.0, false));
}

TEST_F(ViewsTest, SliderMovesWithoutADragSendOnceNotLive) {
    std::vector<std::pair<double, bool>> got;
    NumberEditor e(0, 100, 1, "", [&](double v, bool live) { got.push_back({v, live}); });
    e.setValue(50);
    e.show();
    e.slider()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    // An arrow key moves the slider without pressing it, so there is no release to wait for: the
    // value goes out at once as a final one, one step up from 50.
    QTest::keyClick(e.slider(), Qt::Key_Right);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_pair(51.0, false));
    got.clear();
    // Only the live mark is checked, since the value depends on how far a page step goes.
    e.slider()->triggerAction(QAbstractSlider::SliderPageStepSub);  // a click on the track
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].second);
}

TEST_F(ViewsTest, HeldSliderIsNotMovedByAPush) {
    const Param p{"audioMixerFader", "Fader", Scope::audio, Kind::number(-75, 10, 0.5, "dB")};
    ParamRow row(*mixer, p, 1);
    auto* ne = static_cast<NumberEditor*>(row.editor());
    // Holds the slider at 0 dB, well away from the -40 that is pushed next, so a slider that
    // followed the push would be noticed.
    ne->slider()->setSliderDown(true);
    ne->slider()->setSliderPosition(ne->positionOf(0));
    const int held = ne->slider()->sliderPosition();
    link->deliver({Cmd("audioMixerFader", "pus", {JV(1), JV(-40)})});
    EXPECT_EQ(ne->slider()->sliderPosition(), held);
    ne->slider()->setSliderDown(false);
    // Released: the next push shows.
    link->deliver({Cmd("audioMixerFader", "pus", {JV(1), JV(-40)})});
    // Past the echo hold of the release's own write.
    ASSERT_TRUE(waitUntil(
        [&] { return MixerProbe::hold(*mixer).value("audioMixerFader#1", 0) <= MixerProbe::nowMs(*mixer); }, 3000));
    // The release wrote a value of its own, and the mixer holds back reports for a while after a
    // write. The push right after the release may fall into that time, so its result is not
    // checked and the same value is delivered again once the hold is over.
    link->deliver({Cmd("audioMixerFader", "pus", {JV(1), JV(-40)})});
    EXPECT_EQ(ne->slider()->value(), ne->positionOf(-40));
}

TEST_F(ViewsTest, WheelOverSliderOrMenuScrollsThePageAndSendsNothing) {
    // Gives the menus entries to move through, so a wheel turn that reached them could change
    // something.
    link->deliver({Cmd("srcList", "pus", {JV(1), JV(2), JV(3)})});
    Page page;
    page.resize(600, 300);
    ParamRow* fader = nullptr;
    ParamRow* menu = nullptr;
    // Sixty rows in a page 300 pixels high make sure there is something to scroll. The third pair
    // serves as the targets.
    for (int k = 0; k < 30; ++k) {
        auto* a = new ParamRow(*mixer, {"f", "F", Scope::key, Kind::number(0, 100, 1)}, k);
        auto* b = new ParamRow(*mixer, {"s", "S", Scope::key, Kind::source("srcList")}, k);
        page.addWidget(a);
        page.addWidget(b);
        if (k == 2) fader = a, menu = b;
    }
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QApplication::processEvents();  // the scroll area takes the laid-out height
    // Without a scroll range the position could not grow, and the checks below would fail for the
    // wrong reason.
    ASSERT_GT(page.verticalScrollBar()->maximum(), 0);
    clear();
    for (QWidget* target : QList<QWidget*>{static_cast<NumberEditor*>(fader->editor())->slider(), menu->editor()}) {
        // Read again for each target, because the turn over the slider has already moved the page.
        const int before = page.verticalScrollBar()->value();
        // A wheel turn as the window system delivers it (spontaneous, so it
        // travels up to the parents when the control ignores it).
        const QPoint at = target->rect().center();
        // An angle delta of -120 is one notch of an ordinary wheel towards the user, which scrolls
        // the page down and so raises the scroll bar's value.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(target, &wheel);  // sendEvent would take the spontaneous mark off
        EXPECT_GT(page.verticalScrollBar()->value(), before) << target->metaObject()->className();
    }
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(ViewsTest, TextFieldCommitsOnceWhateverTheWayOut) {
    QStringList commits;
    auto commit = [&](const QString& t) { commits << t; };
    {  // type and leave → one
        QWidget host;
        auto* col = new QVBoxLayout(&host);
        auto* t = new TextEditorRow("a", false, commit);
        auto* other = new QLineEdit;
        col->addWidget(t);
        col->addWidget(other);
        host.show();
        // Focus only moves within the active window, and the field commits when it loses focus.
        QApplication::setActiveWindow(&host);
        t->setFocus();
        QTest::keyClicks(t, "b");
        t->setValue("pushed");  // a push while typing keeps the draft
        EXPECT_EQ(t->text(), "ab");
        other->setFocus();
        EXPECT_EQ(commits, QStringList{"ab"});
        // Leaving unchanged → none.
        t->setFocus();
        other->setFocus();
        EXPECT_EQ(commits, QStringList{"ab"});
    }
    commits.clear();
    {  // a draft is committed when the field goes away with the page
        // The host is on the heap because deleting it is the step under test: the field still has
        // focus and an uncommitted draft "az" at that moment.
        auto* host = new QWidget;
        auto* t = new TextEditorRow("a", true, commit, host);
        host->show();
        t->setFocus();
        QTest::keyClicks(t, "z");
        delete host;
        EXPECT_EQ(commits, QStringList{"az"});
    }
}

TEST_F(ViewsTest, SecureFieldLetsNoTextOut) {
    TextEditorRow t("geheim", true, nullptr);
    EXPECT_EQ(t.echoMode(), QLineEdit::Password);
    // Selected text could otherwise be dragged out of the field into another widget.
    EXPECT_FALSE(t.dragEnabled());
    EXPECT_TRUE(t.toolTip().isEmpty());
    EXPECT_FALSE(t.accessibleName().contains("geheim"));
    EXPECT_FALSE(t.accessibleDescription().contains("geheim"));
    EXPECT_EQ(t.contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(ViewsTest, CardTitlesAreUpperCasedTranslationsAndAlwaysHaveALine) {
    // The title is looked up when the card is built, so the language has to be set before each
    // constructor. The German text serves as the key, giving "ALLGEMEIN" in German and "GENERAL"
    // in English.
    L10n::set(Lang::de);
    Card de("Allgemein", new QLabel("x"));
    EXPECT_EQ(de.titleLabel()->text(), "ALLGEMEIN");
    L10n::set(Lang::en);
    Card en("Allgemein", new QLabel("x"));
    EXPECT_EQ(en.titleLabel()->text(), "GENERAL");
    Card empty("", new QLabel("x"));
    empty.show();
    EXPECT_GT(empty.titleLabel()->height(), 0);
    // QRect::bottom() is the last row inside the rectangle, hence the extra -1. A title from row 0
    // to 19 with its content at 28 leaves 28 - 19 - 1 = 8 rows between them.
    EXPECT_GE(empty.content()->y() - empty.titleLabel()->geometry().bottom() - 1, Card::spacing);
}

TEST_F(ViewsTest, PageColumnStaysAtTheLeadingEdge) {
    Page page;
    EXPECT_EQ(page.space(), "page");
    EXPECT_EQ(Page(QStringLiteral("msPage")).space(), "msPage");
    page.addWidget(new Card("Allgemein", new QLabel("x")));
    // Wider than the column's limit of 900, so the place of the column shows: centred it would
    // start at 350, at the leading edge it starts at 0.
    page.resize(1600, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.columnWidget()->width(), 900);
    EXPECT_EQ(page.columnWidget()->mapTo(&page, QPoint(0, 0)).x(), 0);
}

TEST_F(ViewsTest, GroupsViewMakesOneCardPerGroupAndOneRowPerParameter) {
    GroupsView none(*mixer, {}, std::nullopt);
    EXPECT_TRUE(none.cards().isEmpty());
    const QList<ParamGroup> groups{
        {"Leer", {}}, {"Zwei", {{"a", "A", Scope::key, Kind::toggle()}, {"b", "B", Scope::key, Kind::toggle()}}}};
    // The index given to the view is handed on to its rows. The group without parameters still
    // gets a card, but one without content.
    GroupsView view(*mixer, groups, 2);
    ASSERT_EQ(view.cards().size(), 2);
    EXPECT_EQ(view.cards()[0]->content(), nullptr);  // title only
    const auto rows = view.cards()[1]->findChildren<ParamRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->index(), 2);
}

TEST_F(ViewsTest, IndexTabsHighlightOnlyAListedSelection) {
    // The selection 0 is not in the empty list, so no row is chosen.
    IndexTabs empty("Key", {}, 0);
    EXPECT_EQ(empty.segments()->count(), 0);
    EXPECT_EQ(empty.segments()->chosenRow(), -1);

    // Indexes count from 0 while the labels count from 1, so index 0 reads "Color 1".
    IndexTabs tabs("Color", {0, 1}, 0);
    EXPECT_EQ(tabs.segments()->items(), (QStringList{"Color 1", "Color 2"}));
    EXPECT_EQ(tabs.segments()->chosenRow(), 0);
    QList<int> picked;
    QObject::connect(&tabs, &IndexTabs::selected, [&](int i) { picked << i; });
    // A click only reports the index through selected(); the highlight is left to the owner.
    tabs.segments()->button(1)->click();
    EXPECT_EQ(picked, QList<int>{1});
    // The owner has not answered yet: the highlight stays where it was.
    EXPECT_TRUE(tabs.segments()->button(0)->isChecked());
    EXPECT_FALSE(tabs.segments()->button(1)->isChecked());

    IndexTabs four("Key", {0, 1, 2, 3}, 5);
    EXPECT_EQ(four.segments()->chosenRow(), -1);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(four.segments()->button(k)->isChecked());
}

TEST_F(ViewsTest, UnchangedMenuIsLeftAlone) {
    SourcePicker p(1, {1, 2, 3}, nullptr);
    // Refilling a menu would either reset its model or remove rows, so both signals are watched.
    // Silence on both means that only the selection moved.
    QSignalSpy model(p.model(), &QAbstractItemModel::modelReset);
    QSignalSpy rows(p.model(), &QAbstractItemModel::rowsRemoved);
    p.setState(2, {1, 2, 3});
    EXPECT_EQ(p.currentIndex(), 1);
    EXPECT_EQ(rows.size(), 0);
    EXPECT_EQ(model.size(), 0);
    p.setState(2, {1, 2, 3, 4});
    EXPECT_EQ(p.count(), 4);
}

// A picker measures itself as QComboBox measures itself for the same size
// policy, through every kind of change, without making its popup; the popup,
// the keyboard and the pick work as before once it is wanted.
TEST_F(ViewsTest, PickerSizesLikeAComboBoxAndMakesItsPopupOnlyWhenWanted) {
    // The first policy makes the width follow the entries, the second ignores their length, so the
    // picker has to match QComboBox in both ways of measuring.
    for (const QComboBox::SizeAdjustPolicy rule :
         {QComboBox::AdjustToContents, QComboBox::AdjustToMinimumContentsLengthWithIcon}) {
        SCOPED_TRACE(int(rule));
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        int picked = -1;
        auto* picker = new IndexPicker(
            std::nullopt, {}, [&](int position) { picked = position; }, &window);
        picker->setSizeRule(rule);
        auto* reference = new QComboBox(&window);
        // With different limits the layout could give the two boxes different widths even if their
        // size hints agree.
        reference->setMaximumWidth(picker->maximumWidth());
        reference->setSizeAdjustPolicy(rule);
        row->addWidget(picker);
        row->addWidget(reference);
        // The reference holds the picker's entries.
        const auto mirror = [&] {
            QStringList texts;
            for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
            reference->clear();
            reference->addItems(texts);
            reference->setCurrentIndex(picker->currentIndex());
        };
        // Copies the picker's present state into the reference, compares the hints, and only then
        // lets the layout run and compares the real sizes.
        const auto compare = [&](const char* step) {
            SCOPED_TRACE(step);
            mirror();
            EXPECT_EQ(picker->sizeHint(), reference->sizeHint());
            EXPECT_EQ(picker->minimumSizeHint(), reference->minimumSizeHint());
            // The row follows the new size as it follows the combo box's.
            QApplication::processEvents();
            EXPECT_EQ(picker->size(), reference->size());
        };
        // QComboBox makes its list view only when first needed and keeps it below itself, so
        // finding no item view means the popup has not been made.
        const auto noPopup = [&] { return picker->findChild<QAbstractItemView*>() == nullptr; };
        // The stretch takes the spare width of the window, so neither box is widened beyond what
        // it asks for.
        row->addStretch(1);
        mirror();
        window.resize(900, 80);
        window.show();
        compare("empty");
        picker->setState(0, {"A", "B"});
        compare("short entries");
        picker->setState(1, {"Eingang 1", "Ein viel längerer Eintrag als die anderen", "Bühne"});
        compare("a long entry");
        // The width has to shrink again here; a remembered maximum from the long entry would show
        // up as a difference.
        picker->setState(0, {"Bühne", "C"});
        compare("fewer, shorter entries");
        // Has to be checked before the typing below, which makes the list.
        EXPECT_TRUE(noPopup());
        // Typing picks the entry that starts with the letters (the list is made for it).
        picker->setFocus();
        QTest::keyClicks(picker, "C");
        EXPECT_EQ(picker->currentIndex(), 1);
        EXPECT_EQ(picked, 1);
        QFont bigger = picker->font();
        bigger.setPointSize(bigger.pointSize() + 5);
        picker->setFont(bigger);
        reference->setFont(bigger);
        compare("bigger font");
        picker->setStyleSheet(QStringLiteral("QComboBox { padding: 4px; }"));
        reference->setStyleSheet(QStringLiteral("QComboBox { padding: 4px; }"));
        compare("style sheet");
        picker->showPopup();
        EXPECT_TRUE(picker->view()->isVisible());
        EXPECT_EQ(picker->view()->model()->rowCount(), 2);
        EXPECT_EQ(picker->sizeAdjustPolicy(), rule);
        picker->hidePopup();
        // The list view now exists, and the size must still follow the entries as it did before.
        picker->setState(0, {"Nach dem Öffnen ein noch längerer Eintrag", "D"});
        compare("after the popup");
    }
}

// A picker that only moves its selection keeps its texts, yet shows what a
// fresh menu would after the operator's names, the language, the options or
// the current source changed, step by step.
TEST_F(ViewsTest, SourceMenuFollowsNamesLanguageAndOptionsWhileOnlyMovingTheSelection) {
    // The names are global and TearDown() does not reset them, so this test puts them back itself.
    const Lang before = L10n::current();
    const NameBook::Table namesBefore = NameBook::names();
    // One picker goes through all the steps, each starting from the state the last one left, so
    // their order matters.
    SourcePicker p(1, {1, 2, 3}, nullptr);
    // The change is made first, then the picker gets the current source and the options.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::optional<qint64> current;
        QList<qint64> options;
    };
    const QList<Step> steps = {
        {"the selection moves", [] {}, 2, {1, 2, 3}},
        {"and again", [] {}, 3, {1, 2, 3}},
        {"an operator's name",
         [] {
             // The renamed source 2 is not the current one and the options stay the same, so the
             // picker has to notice the new text from the names alone.
             NameBook::replace({{2, QStringLiteral("Kamera links")}});
         },
         3,
         {1, 2, 3}},
        {"the same names, a new table",
         [] {
             NameBook::replace({{2, QStringLiteral("Kamera links")}});
         },
         1,
         {1, 2, 3}},
        {"another language", [] { L10n::set(Lang::fr); }, 1, {1, 2, 3}},
        {"a source outside the options", [] {}, 7, {1, 2, 3}},
        {"back among them", [] {}, 2, {1, 2, 3}},
        {"no current source", [] {}, std::nullopt, {1, 2, 3}},
        {"back again", [] {}, 3, {1, 2, 3}},
        {"other options", [] {}, 3, {3, 2, 1}},
        {"a source twice in the options", [] {}, 2, {2, 1, 2}},
        {"names gone", [] { NameBook::replace({}); }, 1, {2, 1, 2}},
        {"the first language again", [before] { L10n::set(before); }, 2, {2, 1, 2}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        p.setState(step.current, step.options);
        // Worked out anew from the same input, without the picker's earlier state, this is what a
        // fresh menu would hold.
        const PickerModel fresh = PickerRules::sources(step.current, step.options);
        QStringList shown, expected;
        for (int i = 0; i < p.count(); ++i) shown << p.itemText(i);
        for (const PickerEntry& e : fresh.entries) expected << e.text;
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(p.currentIndex(), fresh.selected);
        // The model the picker keeps for its next comparison must agree as well, not only the
        // texts on show.
        EXPECT_EQ(p.pickerModel().entries, fresh.entries);
        EXPECT_EQ(p.pickerModel().selected, fresh.selected);
    }
    // The loop uses only expectations that let the test go on, so a failed step still gets here
    // and the names are restored.
    NameBook::replace(namesBefore);
    L10n::set(before);
}

}  // namespace
