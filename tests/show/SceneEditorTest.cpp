// The scene editor on the offscreen platform: typing names into a card and
// into the style sheet (every keystroke saved, focus and cursor kept), the
// scenes page's cards kept by id while they are added, moved and deleted,
// the card's table and menus in its three modes, and the sheet's choices.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/Settings.h"
#include "connection/NameBook.h"
#include "show/ClampedText.h"
#include "show/NameField.h"
#include "show/SceneCard.h"
#include "show/SceneMenuButton.h"
#include "show/ScenePaint.h"
#include "show/SceneSources.h"
#include "show/SceneStyleSheet.h"
#include "show/SceneTable.h"
#include "show/ScenesPage.h"
#include "show/SegmentedPicker.h"
#include "show/ShowViewSupport.h"
#include "show/StatusChip.h"
#include "support/FakeHttpPeer.h"
#include "support/ShownText.h"
#include "support/StateContrast.h"
#include "widgets/Buttons.h"
#include "widgets/Capsule.h"

using showtest::action;
using showtest::actionTexts;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Fixture for cards, sheet and page. Tests that build a card alone connect scenesChanged to
// setScene() themselves, since in these tests a card shows the scene it is handed and does not
// fetch it from the store.
class SceneEditor : public showtest::ViewTest {
protected:
    void TearDown() override {
        // The name book is shared by the process, so names given to inputs and outputs here would
        // otherwise appear in the menus of later tests.
        NameBook::replace({});
        ViewTest::TearDown();
    }
    // Gives queued events and short delays time to run, so that cards added, moved or removed have
    // reached the layout before they are checked.
    static void settle() { spin(30); }
    // Triggers the entry `text` of a menu the test owns.
    static void choose(QMenu* menu, const QString& text) {
        // The menu is owned from the first line, so it is deleted on each way out, including the
        // early return of a failed ASSERT.
        std::unique_ptr<QMenu> owned(menu);
        QAction* a = action(menu, text);
        // A failed ASSERT leaves only this helper. The test is marked as failed but goes on in the
        // caller, so the message lists the entries that were there.
        ASSERT_TRUE(a) << text.toStdString() << " in " << actionTexts(menu).join(" | ").toStdString();
        a->trigger();
    }
};

}  // namespace

TEST_F(SceneEditor, TypingInACardKeepsFocusAndCursorAndSavesEveryKeystroke) {
    MixerFace& m = makeMixer();
    ShowStore& s = storeWith(3);
    ScenesPage page(&m, &s);
    page.resize(1200, 700);
    // Focus and key events need an active window, so the page is activated before the field takes
    // the focus.
    activate(&page);
    settle();
    SceneCard* card = page.cardAt(1);
    ASSERT_TRUE(card);
    NameField* field = card->nameField();
    ASSERT_EQ(field->text(), "Szene 2");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);

    // The counters start after the set-up, so the numbers below belong to the typing alone.
    showtest::WriteCounter writes(ShowSettings::scenes);
    QSignalSpy published(&s, &ShowStore::scenesChanged);
    QTest::keyClicks(field, QStringLiteral(" Buhn"));
    // " Buhn" has five characters, the blank included, and each causes one announcement and one
    // write. Saving at the end of typing would give fewer, saving twice per key more.
    EXPECT_EQ(published.size(), 5);
    EXPECT_EQ(writes.count(), 5);
    EXPECT_EQ(s.scenes()[1].name, "Szene 2 Buhn");
    // Reads the scenes back from the settings text. This shows that the typed name was really
    // stored and is not just held in memory.
    auto stored = SceneCodec::decode(Settings::shared().text(ShowSettings::scenes).toUtf8());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[1].name, "Szene 2 Buhn");
    settle();
    // Each keystroke announces new scenes to the page. If the page answered by building new cards,
    // the field would lose focus and cursor, so the same widgets must still be there after the
    // events have run.
    EXPECT_EQ(page.cardAt(1), card);
    EXPECT_EQ(card->nameField(), field);
    EXPECT_TRUE(field->hasFocus());
    // "Szene 2" has 7 characters and 5 were typed, so the cursor stands at 12, the end.
    EXPECT_EQ(field->cursorPosition(), 12);

    // In the middle of the name, the cursor stays where the typing is.
    QTextCursor c = field->textCursor();
    // Position 5 lies between "Szene" and the blank. The typed letter makes "Szenex 2 Buhn" and
    // moves the cursor to 6. Were the announced name set into the field again, the cursor would
    // jump; at the end of the text that could go unnoticed.
    c.setPosition(5);
    field->setTextCursor(c);
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_EQ(s.scenes()[1].name, "Szenex 2 Buhn");
    EXPECT_EQ(field->cursorPosition(), 6);
    EXPECT_TRUE(field->hasFocus());

    // Return adds no line break; clearing stores an empty name.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(s.scenes()[1].name, "Szenex 2 Buhn");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(s.scenes()[1].name, "");

    // A change made elsewhere reaches the field.
    ShowScene other = s.scenes()[1];
    // The copy keeps the scene's id, which ties the change to the card already shown.
    other.name = QStringLiteral("Von woanders");
    s.update(other);
    EXPECT_EQ(field->text(), "Von woanders");
}

TEST_F(SceneEditor, TypingInTheSheetKeepsFocusAndCursorAndSavesEveryKeystroke) {
    ShowStore& s = storeWith(2);
    // The sheet gets the id of its scene, not a position, and finds the scene in the store by it.
    SceneStyleSheet sheet(&s, s.scenes()[0].id);
    activate(&sheet);
    QLineEdit* field = sheet.nameField();
    EXPECT_EQ(field->text(), "Szene 1");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    showtest::WriteCounter writes(ShowSettings::scenes);
    QSignalSpy published(&s, &ShowStore::scenesChanged);
    QTest::keyClicks(field, QStringLiteral("abcde"));
    EXPECT_EQ(published.size(), 5);
    EXPECT_EQ(writes.count(), 5);
    EXPECT_EQ(s.scenes()[0].name, "Szene 1abcde");
    EXPECT_EQ(SceneCodec::decode(Settings::shared().text(ShowSettings::scenes).toUtf8())->first().name, "Szene 1abcde");
    EXPECT_TRUE(field->hasFocus());
    // Same sum as in the card: 7 characters of "Szene 1" and 5 typed ones.
    EXPECT_EQ(field->cursorPosition(), 12);
    EXPECT_EQ(sheet.nameField(), field);
    field->clear();
    // clear() is a change by code, which a line edit does not report as an edit by the user. A
    // letter typed and deleted again ends at the same empty text through real keystrokes.
    QTest::keyClick(field, Qt::Key_Z);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(s.scenes()[0].name, "");  // an empty name is stored
}

TEST_F(SceneEditor, ScenesPageRenumbersAndKeepsEachCardByItsScene) {
    MixerFace& m = makeMixer();
    ShowStore& s = storeWith(0);
    ScenesPage page(&m, &s);
    page.resize(1400, 700);
    activate(&page);
    settle();
    EXPECT_TRUE(page.emptyHint()->isVisible());
    EXPECT_TRUE(page.cards().isEmpty());

    // The three clicks come without a pause, so adding has to work before the page has laid out
    // the card added last.
    for (int i = 0; i < 3; ++i) QTest::mouseClick(page.addButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page.emptyHint()->isVisible());
    ASSERT_EQ(page.cards().size(), 3);
    const QList<QUuid> ids = order(s);
    // Widgets and ids are kept in their first order. After the moves below, cards[0] still means
    // the card that was first, not the one now at the front.
    QList<SceneCard*> cards = page.cards();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cards[i]->number(), i + 1);
        EXPECT_EQ(cards[i]->scene().id, ids[i]);
        EXPECT_EQ(cards[i]->width(), ScenesPage::cardWidth);
    }
    EXPECT_EQ(cards[2]->scene().name, "Szene 3");

    // "Nach vorne" on the second card: the two change places and numbers.
    SceneCard* second = cards[1];
    choose(second->buildMoreMenu(), QStringLiteral("Nach vorne"));
    settle();
    EXPECT_EQ(order(s), (QList<QUuid>{ids[1], ids[0], ids[2]}));
    // Comparing pointers shows that the card was moved, not rebuilt; a field being typed in would
    // survive the move.
    EXPECT_EQ(page.cardAt(0), second);  // the same widget, moved
    EXPECT_EQ(second->number(), 1);
    EXPECT_EQ(cards[0]->number(), 2);
    // The order in the list does not prove the order on screen. The positions do, once the layout
    // has run.
    EXPECT_LT(second->x(), cards[0]->x());

    // At the ends, forward and backward change nothing.
    showtest::WriteCounter writes(ShowSettings::scenes);
    choose(page.cardAt(0)->buildMoreMenu(), QStringLiteral("Nach vorne"));
    choose(page.cardAt(2)->buildMoreMenu(), QStringLiteral("Nach hinten"));
    // Not even an unchanged list is written: a move past either end stops before the store saves.
    EXPECT_EQ(writes.count(), 0);

    // "Duplizieren" puts the copy right after; "Löschen" removes at once.
    choose(page.cardAt(2)->buildMoreMenu(), QStringLiteral("Duplizieren"));
    settle();
    ASSERT_EQ(s.scenes().size(), 4);
    // The copy's name is the old one with " 2" behind it, so "Szene 3" becomes "Szene 3 2", and
    // the copy has number 4.
    EXPECT_EQ(s.scenes()[3].name, "Szene 3 2");
    EXPECT_EQ(page.cardAt(3)->number(), 4);
    // This card moved to the front earlier, so deleting it brings cards[0] back to the first place
    // and the others close up to 1, 2, 3.
    choose(second->buildMoreMenu(), QStringLiteral("Löschen"));
    settle();
    ASSERT_EQ(s.scenes().size(), 3);
    EXPECT_EQ(page.cardAt(0), cards[0]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page.cardAt(i)->number(), i + 1);
    EXPECT_EQ(page.cards().size(), 3);
}

TEST_F(SceneEditor, CardMenusEditTheScene) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(1);
    SceneCard card(&m, &s, true);
    // Does the page's part: whenever the scenes change, the card is handed the new version. With
    // the card as context, the connection ends when the card is destroyed.
    QObject::connect(&s, &ShowStore::scenesChanged, &card, [&] { card.setScene(s.scenes()[0], 1); });
    card.setScene(s.scenes()[0], 1);
    card.resize(360, card.sizeHint().height());
    activate(&card);

    // The symbol menu: the twenty symbols in order.
    {
        std::unique_ptr<QMenu> menu(card.buildSymbolMenu());
        ASSERT_EQ(menu->actions().size(), 20);
        EXPECT_EQ(menu->actions()[0]->data().toString(), "laptopcomputer");
        // The last of the twenty entries. Choosing it changes the store, and the new scene comes
        // back to the card through the connection above, so the button's symbol is current without
        // waiting.
        menu->actions()[19]->trigger();
    }
    EXPECT_EQ(s.scenes()[0].symbol, "hand.wave.fill");
    EXPECT_EQ(card.symbolMenu()->faceSymbol(), "hand.wave.fill");
    // The colour menu: the eight colour names.
    {
        std::unique_ptr<QMenu> menu(card.buildColorMenu());
        EXPECT_EQ(actionTexts(menu.get()),
                  (QStringList{"Blau", "Grün", "Violett", "Orange", "Rot", "Türkis", "Pink", "Grau"}));
        action(menu.get(), "Orange")->trigger();
    }
    // The scene stores the place in the list, not the name: "Orange" is the fourth entry, counted
    // from 0.
    EXPECT_EQ(s.scenes()[0].color, 3);
    // The "…" menu.
    {
        std::unique_ptr<QMenu> menu(card.buildMoreMenu());
        EXPECT_EQ(actionTexts(menu.get()), (QStringList{"Nach vorne", "Nach hinten", "Duplizieren", "---", "Löschen"}));
    }
    // Cut or mix.
    card.mixPicker()->click(1);
    // The segments are counted from 0: the first is the cut, the second the mix.
    EXPECT_TRUE(s.scenes()[0].mix);
    card.mixPicker()->click(0);
    EXPECT_FALSE(s.scenes()[0].mix);
    // The context menu sets `editing`; this page opens no sheet.
    choose(card.buildContextMenu(), QStringLiteral("Name, Farbe, Symbol …"));
    EXPECT_EQ(s.editing(), s.scenes()[0].id);

    // "Jetzt schalten" fires, and only while the link is up.
    EXPECT_TRUE(card.fireButton()->isEnabled());
    QTest::mouseClick(card.fireButton(), Qt::LeftButton);
    EXPECT_EQ(s.activeID(), s.scenes()[0].id);
    EXPECT_TRUE(card.blink()->running());  // the editable card shows no "LIVE", its border blinks
    EXPECT_EQ(card.liveMark(), nullptr);
    m.disconnect();
    // The link does not end inside the call, so the test waits until the mixer reports it as down
    // before it looks at the button.
    ASSERT_TRUE(waitUntil([&] { return !connected(m); }));
    EXPECT_FALSE(card.fireButton()->isEnabled());
}

TEST_F(SceneEditor, TableHasOneRowPerReportedOutputAndItsMenusEdit) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(1);
    // One name for an input and one for an output, to show the difference: the input appears as "7
    // Kamera" in the source menu, the output as plain "Beamer" in its row.
    NameBook::replace({{7, QStringLiteral("Kamera")}, {21002, QStringLiteral("Beamer")}});
    SceneCard card(&m, &s, true);
    QObject::connect(&s, &ShowStore::scenesChanged, &card, [&] { card.setScene(s.scenes()[0], 1); });
    card.setScene(s.scenes()[0], 1);
    card.resize(360, card.sizeHint().height());
    activate(&card);
    SceneTable* table = card.table();
    EXPECT_TRUE(table->rows().isEmpty());  // nothing reported: heading and cue row only

    feed(m, QStringLiteral("outSourceList"), {JV("21001,21002,21001,22001")});
    // The report names 21001 twice. Repeats are dropped and the order of first appearance is kept,
    // which leaves three rows from four numbers.
    ASSERT_EQ(table->rows().size(), 3);
    EXPECT_EQ(table->rows()[0]->output(), 21001);
    EXPECT_EQ(table->rows()[1]->output(), 21002);
    EXPECT_EQ(table->rows()[2]->output(), 22001);
    EXPECT_EQ(table->rows()[1]->title(), "Beamer");  // an output's name never carries a number
    // A new scene already has a source for this output, so the button shows its label and is
    // marked as chosen before anything is picked.
    EXPECT_EQ(table->rows()[0]->menuButton()->faceText(), SceneSources::label(10011));
    EXPECT_TRUE(table->rows()[0]->menuButton()->chosen());

    // The menu: the choices, a separator, "– nicht ändern".
    feed(m, QStringLiteral("inputList"), {JV("1,7,10011")});
    {
        std::unique_ptr<QMenu> menu(table->buildSourceMenu(0));
        // The reported inputs are 1, 7 and 10011, yet 9001 and 10010 are offered as well: the
        // choices hold more than the report. They stand in ascending order.
        EXPECT_EQ(actionTexts(menu.get()),
                  (QStringList{SceneSources::label(1), "7 Kamera", SceneSources::label(9001),
                               SceneSources::label(10010), SceneSources::label(10011), "---", "– nicht ändern"}));
        action(menu.get(), "7 Kamera")->trigger();
    }
    EXPECT_EQ(s.scenes()[0].outputs.value(QStringLiteral("21001")), 7);
    EXPECT_EQ(table->rows()[0]->menuButton()->faceText(), "7 Kamera");
    choose(table->buildSourceMenu(0), QStringLiteral("– nicht ändern"));
    // "Do not change" is stored by removing the output's entry. No number stands for it, so the
    // map must not contain the key at all.
    EXPECT_FALSE(s.scenes()[0].outputs.contains(QStringLiteral("21001")));
    EXPECT_EQ(table->rows()[0]->menuButton()->faceText(), "–");
    EXPECT_FALSE(table->rows()[0]->menuButton()->chosen());

    // An entry for an output the switcher does not list stays, without a row.
    ShowScene withHidden = s.scenes()[0];
    withHidden.outputs.insert(QStringLiteral("20005"), 3);
    s.update(withHidden);
    // The rows come from the switcher's report, not from the scene. The extra entry adds no row
    // and must not be lost when the scene is saved.
    EXPECT_EQ(table->rows().size(), 3);
    EXPECT_EQ(s.scenes()[0].outputs.value(QStringLiteral("20005")), 3);
}

TEST_F(SceneEditor, NamesAndCueTitlesFromPeersShowAsWrittenInTheMenus) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(1);
    // Both texts hold characters with a meaning of their own: a single "&" in a menu entry marks
    // the shortcut letter and disappears, and the tags could be taken for rich text.
    const QString name = "R&D <b>cam</b>", title = "Intro & <i>Outro</i>";
    NameBook::replace({{7, name}});
    FakeHttpPeer reelmark;
    reelmark.setHandler([](const FakeHttpPeer::Request&) {
        return FakeHttpPeer::Response::json(R"([{"id":"c","title":"Intro & <i>Outro</i>"}])");
    });
    s.setReelmarkHost(reelmark.address());
    s.loadCues();
    ASSERT_TRUE(waitUntil([&] { return s.cues().size() == 1; }));
    SceneCard card(&m, &s, true);
    QObject::connect(&s, &ShowStore::scenesChanged, &card, [&] { card.setScene(s.scenes()[0], 1); });
    card.setScene(s.scenes()[0], 1);
    feed(m, QStringLiteral("outSourceList"), {JV("21001")});
    feed(m, QStringLiteral("inputList"), {JV("7")});
    ASSERT_EQ(card.table()->rows().size(), 1);

    struct Case {
        // A function, not a finished menu, because each case builds its own menu and deletes it at
        // the end of its turn.
        std::function<QMenu*()> menu;
        QString shown;
    };
    const Case cases[] = {
        {[&] { return card.table()->buildSourceMenu(0); }, "7 " + name},
        {[&] { return card.table()->buildCueMenu(); }, title},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        std::unique_ptr<QMenu> menu(c.menu());
        QAction* hit = nullptr;
        // Entries are compared by what a reader sees. The raw text of an entry may hold a doubled
        // "&" and would not equal the name.
        for (QAction* a : menu->actions())
            if (testsupport::shownMenuText(a->text()) == c.shown) hit = a;
        ASSERT_TRUE(hit) << actionTexts(menu.get()).join(" | ").toStdString();
        hit->trigger();
    }
    EXPECT_EQ(s.scenes()[0].outputs.value(QStringLiteral("21001")), 7);
    EXPECT_EQ(s.scenes()[0].cueTitle, title);  // kept as sent, not as the menu writes it
    EXPECT_EQ(card.table()->cueRow()->menuButton()->faceText(), title);
    // The button faces are checked as well, since they show the same text outside a menu and must
    // not carry the menu's way of writing it.
    EXPECT_EQ(card.table()->rows()[0]->menuButton()->faceText(), "7 " + name);
}

TEST_F(SceneEditor, CueMenuShowsItsHintTheCuesAndNoCue) {
    MixerFace& m = makeMixer();
    FakeHttpPeer reelmark;
    QByteArray body = "[]";
    reelmark.setHandler([&](const FakeHttpPeer::Request&) { return FakeHttpPeer::Response::json(body); });
    ShowStore& s = storeWith(1);
    s.setReelmarkHost(reelmark.address());
    // This card is not editable, yet its cue can be chosen: the table's menus work in both kinds
    // of card.
    SceneCard card(&m, &s, false);
    QObject::connect(&s, &ShowStore::scenesChanged, &card, [&] { card.setScene(s.scenes()[0], 1); });
    card.setScene(s.scenes()[0], 1);

    // A new menu is built for each look, because its entries are decided by the state of the link
    // at that moment.
    auto menuTexts = [&] {
        std::unique_ptr<QMenu> menu(card.table()->buildCueMenu());
        return actionTexts(menu.get());
    };
    EXPECT_EQ(menuTexts(), (QStringList{"Reelmark in Setup verbinden", "---", "– kein Cue"}));
    s.loadCues();
    ASSERT_TRUE(waitUntil([&] { return s.reelmarkState() == "ok"; }));
    // After a read that found nothing, the hint is the store's status text and no longer the
    // request to connect.
    EXPECT_EQ(menuTexts(), (QStringList{"Keine Cues gefunden.", "---", "– kein Cue"}));

    body = R"([{"id":1,"title":"Intro"},{"id":"b","name":"Outro"}])";
    s.loadCues();
    // Waits for the two cues and not for the state, as the list is what the menu is built from.
    ASSERT_TRUE(waitUntil([&] { return s.cues().size() == 2; }));
    EXPECT_EQ(menuTexts(), (QStringList{"Intro", "Outro", "---", "– kein Cue"}));
    choose(card.table()->buildCueMenu(), QStringLiteral("Outro"));
    EXPECT_EQ(s.scenes()[0].cue, "b");
    // The scene keeps the title next to the id. That is what lets the row show "Outro" after the
    // disconnect, when the list of cues is empty.
    EXPECT_EQ(s.scenes()[0].cueTitle, "Outro");
    EXPECT_EQ(card.table()->cueRow()->menuButton()->faceText(), "Outro");
    EXPECT_TRUE(card.table()->cueRow()->menuButton()->chosen());

    // A cue chosen before keeps its title when Reelmark is gone.
    s.reelmarkDisconnect();
    EXPECT_EQ(menuTexts(), (QStringList{"Reelmark in Setup verbinden", "---", "– kein Cue"}));
    EXPECT_EQ(card.table()->cueRow()->menuButton()->faceText(), "Outro");
    choose(card.table()->buildCueMenu(), QStringLiteral("– kein Cue"));
    EXPECT_EQ(s.scenes()[0].cue, std::nullopt);
    // Id and title go together. A title left behind would still be shown in the row although no
    // cue is set.
    EXPECT_EQ(s.scenes()[0].cueTitle, std::nullopt);
    EXPECT_EQ(card.table()->cueRow()->menuButton()->faceText(), "–");

    // A cue id without a title: "–", but bold and primary.
    ShowScene untitled = s.scenes()[0];
    untitled.cue = QStringLiteral("x");
    s.update(untitled);
    // The face text comes from the title and the marking from the id, so a cue with an id alone
    // shows a dash that is still marked as chosen.
    EXPECT_EQ(card.table()->cueRow()->menuButton()->faceText(), "–");
    EXPECT_TRUE(card.table()->cueRow()->menuButton()->chosen());
}

TEST_F(SceneEditor, OnlyAReadOnlyHeaderFires) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(1);
    struct Case {
        const char* what;
        bool editable;
        bool arrange;
        bool fires;
    };
    // The order matters: the read-only turn makes the scene live, and the arranging turn after it
    // relies on that for its live mark.
    for (const Case& c : {Case{"editable", true, false, false}, Case{"read-only", false, false, true},
                          Case{"arranging", false, true, false}}) {
        SCOPED_TRACE(c.what);
        // The edit click at the end of a read-only turn leaves the scene in `editing`. Resetting
        // it makes the check in the next turn depend on that turn's own click.
        s.setEditing(std::nullopt);
        SceneCard card(&m, &s, c.editable);
        card.setScene(s.scenes()[0], 1);
        card.setArrange(c.arrange);
        card.resize(360, card.sizeHint().height());
        activate(&card);
        QSignalSpy fired(&s, &ShowStore::activeIDChanged);
        // The click lands 6 pixels from the left edge at half height, on the header itself and not
        // in the middle, where the name would be.
        QTest::mouseClick(card.header(), Qt::LeftButton, Qt::NoModifier, QPoint(6, card.header()->height() / 2));
        EXPECT_EQ(fired.size(), c.fires ? 1 : 0);
        if (!c.editable) {
            EXPECT_EQ(card.liveMark()->isVisible(), card.isLive());  // live since the read-only click
            EXPECT_TRUE(card.isLive());
            QTest::mouseClick(card.editButton(), Qt::LeftButton);
            EXPECT_EQ(s.editing(), s.scenes()[0].id);
        }
        // A scene's colour wraps: 12 looks like 4.
        ShowScene twelve = s.scenes()[0];
        // There are eight colours, so 12 leaves a remainder of 4 and takes the fifth entry of the
        // table.
        twelve.color = 12;
        EXPECT_EQ(SceneLook::baseColor(twelve.color), ShowStyle::colors[4]);
    }
}

TEST_F(SceneEditor, SheetMarksAndSetsColourAndSymbol) {
    ShowStore& s = storeWith(1);
    ShowScene scene = s.scenes()[0];
    scene.color = 3;
    s.update(scene);
    SceneStyleSheet sheet(&s, scene.id);
    activate(&sheet);
    // Returns the places of all marked swatches, so a missing mark and a second one both show up
    // in the comparison.
    auto chosenSwatches = [&] {
        QList<int> out;
        for (StyleSwatch* w : sheet.swatches())
            if (w->chosen()) out << w->index();
        return out;
    };
    EXPECT_EQ(sheet.swatches().size(), 8);
    EXPECT_EQ(chosenSwatches(), QList<int>{3});
    QTest::mouseClick(sheet.swatches()[0], Qt::LeftButton);
    EXPECT_EQ(s.scenes()[0].color, 0);
    EXPECT_EQ(chosenSwatches(), QList<int>{0});

    ASSERT_EQ(sheet.symbolTiles().size(), 20);
    QTest::mouseClick(sheet.symbolTiles()[15], Qt::LeftButton);
    EXPECT_EQ(s.scenes()[0].symbol, "camera.fill");
    int chosen = 0;
    // The tiles are counted as well as the expected one checked, because the tile chosen before
    // has to lose its mark.
    for (SymbolTile* t : sheet.symbolTiles()) chosen += t->chosen() ? 1 : 0;
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(sheet.symbolTiles()[15]->chosen());

    // Outside the tables nothing is marked; a click still sets a listed value.
    scene = s.scenes()[0];
    // For painting, 11 wraps to colour 3. The sheet compares the stored number itself, so swatch 3
    // is not marked.
    scene.color = 11;
    scene.symbol = QStringLiteral("unbekannt");
    s.update(scene);
    EXPECT_TRUE(chosenSwatches().isEmpty());
    for (SymbolTile* t : sheet.symbolTiles()) EXPECT_FALSE(t->chosen());
    QTest::mouseClick(sheet.swatches()[7], Qt::LeftButton);
    EXPECT_EQ(s.scenes()[0].color, 7);

    EXPECT_TRUE(sheet.doneButton()->isDefault());
    EXPECT_TRUE(sheet.showsScene());
    // A fresh id belongs to no scene in the store. The sheet can still be built with it and
    // reports that it shows none.
    SceneStyleSheet none(&s, QUuid::createUuid());
    EXPECT_FALSE(none.showsScene());
}

namespace {

// The strongest ink inside `r` of `img` against `ground`.
double sceneInk(const QImage& img, const QRect& r, const QColor& ground) {
    // 1 is the lowest contrast there is, that of a colour with itself, so an area without ink, or
    // an empty one, gives 1 and fails the comparisons below.
    double best = 1;
    // The bounds are inclusive, because bottom() and right() of a QRect name the last pixel inside
    // it.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, Theme::contrast(img.pixelColor(x, y), ground));
    return best;
}

}  // namespace

// The chosen symbol, read from the screen on the sheet in both appearances:
// its tile against the same tile unchosen and against what lies beside it at
// 3:1, its white symbol on the fill at 3:1 (the accent at 70 % read about
// 2:1 against the other tiles, the symbol on it 2.8:1 in light).
TEST_F(SceneEditor, ChosenSymbolStandsOutOnTheSheet) {
    Theme::install();
    ShowStore& s = storeWith(1);
    SceneStyleSheet sheet(&s, s.scenes()[0].id);
    activate(&sheet);
    ASSERT_EQ(sheet.symbolTiles().size(), 20);
    SymbolTile* tile = sheet.symbolTiles()[15];
    for (const char* appearance : {"dark", "light"}) {
        SCOPED_TRACE(appearance);
        Settings::shared().setText("appearance", QString::fromLatin1(appearance));
        ShowScene scene = s.scenes()[0];
        // A symbol outside the table leaves all tiles unmarked, which gives the first picture the
        // same tile in its unchosen state.
        scene.symbol = QStringLiteral("unbekannt");
        s.update(scene);
        const Appearance wanted =
            QLatin1String(appearance) == QLatin1String("dark") ? Appearance::dark : Appearance::light;
        // Both the mark and the new appearance have to arrive before the first picture. Otherwise
        // the two pictures would differ in more than the choice.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return !tile->chosen() && Theme::appearanceOf(tile) == wanted && Theme::appearanceOf(&sheet) == wanted;
        }));
        const QImage plain = sheet.grab().toImage();
        QTest::mouseClick(tile, Qt::LeftButton);
        ASSERT_TRUE(tile->chosen());
        // Clear of the pointer's wash.
        QTest::mouseMove(&sheet, QPoint(1, 1));
        // A hovered or pressed tile is tinted, and the measurement would then read the tint
        // instead of the fill of a chosen tile.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !tile->hovered() && !tile->isDown(); }));
        const QImage shown = sheet.grab().toImage();
        // The tile's place in the sheet serves as pixel coordinates in the picture, which fits as
        // long as the device pixel ratio is 1.
        const QRect r(tile->mapTo(&sheet, QPoint(0, 0)), tile->size());
        // The picture without the choice supplies the comparison: the tile is measured against
        // itself unchosen, against its surroundings, and its symbol against its fill.
        const StateContrast::Figures f = StateContrast::measure(shown, plain, r);
        EXPECT_GE(f.againstOther, Theme::boundaryContrast);
        EXPECT_GE(f.againstSurround, Theme::boundaryContrast) << "on " << f.ground.name().toStdString();
        EXPECT_GE(f.inkOnFill, Theme::boundaryContrast) << "on " << f.fill.name().toStdString();
    }
    Settings::shared().clear();
}

// Read from the screen, on a card of every colour in both appearances: the
// table's column heads, the output names and "Reelmark" at 4.5:1 on the
// table's panel (in light they read 4.17:1 on blue and purple, "Reelmark"
// about 3.1:1).
TEST_F(SceneEditor, TableTextsReadOnCardsOfEveryColour) {
    MixerFace& m = linkedMixer();
    feed(m, "outSourceList", {JV(20001), JV(21001)});
    ShowStore& s = storeWith(1);
    ThemeBackground host;
    auto* column = new QVBoxLayout(&host);
    auto* card = new SceneCard(&m, &s, false);
    column->addWidget(card);
    host.resize(380, card->sizeHint().height() + 24);
    activate(&host);
    SceneTable* table = card->table();
    ASSERT_EQ(table->rows().size(), 2);
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText("appearance", QString::fromLatin1(appearance));
        for (qint64 colour = 0; colour < qint64(ShowStyle::colors.size()); ++colour) {
            ShowScene scene = s.scenes()[0];
            scene.color = colour;
            // The colour goes straight to the card and the store keeps its scene. This is enough
            // for the picture and saves nothing.
            card->setScene(scene, 1);
            QApplication::processEvents();
            const QImage shot = host.grab().toImage();
            const QPoint at = table->mapTo(&host, QPoint(0, 0));
            const std::string where = std::string(appearance) + " colour " + std::to_string(colour);
            // The heads, above the first row; the panel at their right end.
            const int headTop = at.y() + SceneTable::inset;
            const int headBottom = table->rows().first()->mapTo(&host, QPoint(0, 0)).y() - 2;
            const QRect heads(at.x() + SceneTable::inset, headTop, table->width() - 2 * SceneTable::inset,
                              headBottom - headTop);
            // The ground is read from the picture near the right end of the heads, not taken from
            // the theme, so it is the panel as blended over the card's colour. The scan below
            // leaves out the last 6 pixels, where this sample lies.
            const QColor headGround = shot.pixelColor(heads.right() - 2, heads.center().y());
            EXPECT_GE(sceneInk(shot, heads.adjusted(0, 0, -6, 0), headGround), Theme::textContrast)
                << where << " heads on " << headGround.name().toStdString();
            QList<SceneRow*> rows = table->rows();
            // The cue row is not part of rows(), so it is added to the copy; its "Reelmark" has to
            // be as readable as the output names.
            rows.append(table->cueRow());
            for (SceneRow* row : rows) {
                const QPoint r = row->mapTo(&host, QPoint(0, 0));
                // The title fills the right part of the row. The area ends 4 pixels before the
                // row's right edge and stays one pixel away from top and bottom, so lines between
                // rows do not count as ink. The ground is sampled 2 pixels from the edge, just
                // outside it.
                const QRect title(r.x() + row->width() - SceneRow::titleWidthFor(row->width()), r.y() + 1,
                                  SceneRow::titleWidthFor(row->width()) - 4, row->height() - 2);
                const QColor ground = shot.pixelColor(r.x() + row->width() - 2, r.y() + row->height() / 2);
                EXPECT_GE(sceneInk(shot, title, ground), Theme::textContrast)
                    << where << " " << row->title().toStdString() << " on " << ground.name().toStdString();
            }
        }
    }
}

// The scene's name in an editable card follows an appearance switched while
// the page is shown: read from the screen at 4.5:1 on the card's header in
// light after dark.
TEST_F(SceneEditor, TheNameFollowsTheAppearanceSwitchedInPlace) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(1);
    // Dark is stored before the card exists, so the first turn of the loop is a real switch on a
    // visible page, and the second switches back.
    Settings::shared().setText("appearance", "dark");
    ThemeBackground host;
    auto* column = new QVBoxLayout(&host);
    auto* card = new SceneCard(&m, &s, true);
    column->addWidget(card);
    card->setScene(s.scenes()[0], 1);
    host.resize(380, card->sizeHint().height() + 24);
    activate(&host);
    for (const char* appearance : {"light", "dark"}) {
        Settings::shared().setText("appearance", QString::fromLatin1(appearance));
        QApplication::processEvents();
        const QImage shot = host.grab().toImage();
        NameField* field = card->nameField();
        ASSERT_TRUE(field);
        const QRect r(field->mapTo(&host, QPoint(0, 0)), field->size());
        // The ground is taken 3 pixels from the field's right edge at half height, where a short
        // name does not reach.
        const QColor ground = shot.pixelColor(r.right() - 3, r.center().y());
        // The right third is left out of the scan: of a field 300 pixels wide, the left 200 are
        // read. That covers the start of the name and keeps the ground sample out.
        EXPECT_GE(sceneInk(shot, r.adjusted(0, 0, -r.width() / 3, 0), ground), Theme::textContrast)
            << appearance << " on " << ground.name().toStdString();
    }
}
