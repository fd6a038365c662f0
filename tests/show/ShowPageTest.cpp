// The show page on the offscreen platform: the number keys, the tiles' live
// mark and its blink, arranging tiles by drag and drop, the header's picker
// and stepper, the grid's columns, the style sheet it presents, and scene
// menus that keep their keys.

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "base/L10n.h"
#include "connection/NameBook.h"
#include "show/ClampedText.h"
#include "show/NameField.h"
#include "show/SceneCard.h"
#include "show/SceneGrid.h"
#include "show/SceneMenuButton.h"
#include "show/ScenePaint.h"
#include "show/SceneStyleSheet.h"
#include "show/SceneTile.h"
#include "show/SegmentedPicker.h"
#include "show/ShowPage.h"
#include "show/ShowViewSupport.h"
#include "show/StatusChip.h"
#include "show/TileDrag.h"
#include "show/TileDragPayload.h"
#include "widgets/Buttons.h"
#include "widgets/Capsule.h"

using showtest::action;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

class ShowPageTest : public showtest::ViewTest {
protected:
    ShowPage& page(MixerFace& m, ShowStore& s, QSize size = {1000, 700}) {
        pages.push_back(std::make_unique<ShowPage>(&m, &s));
        ShowPage& p = *pages.back();
        p.resize(size);
        activate(&p);
        settle();
        return p;
    }
    // Lets queued re-layouts run.
    static void settle() { spin(30); }

    static SceneTile* tile(ShowPage& p, int position) { return qobject_cast<SceneTile*>(p.grid()->cellAt(position)); }

    // A drop of `mime` on `target`, as a drag would deliver it; true when accepted.
    static bool dropOn(QWidget* target, QMimeData* mime) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    void TearDown() override {
        pages.clear();
        ViewTest::TearDown();
    }
    std::vector<std::unique_ptr<ShowPage>> pages;
};

}  // namespace

TEST_F(ShowPageTest, NumberKeysFireTheFirstNineScenesOfTheCurrentOrder) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(12);
    const QList<QUuid> ids = order(s);
    ShowPage& p = page(m, s);
    QList<QUuid> fired;
    QObject::connect(&s, &ShowStore::activeIDChanged, &s, [&] { fired << *s.activeID(); });

    for (int digit = 1; digit <= 9; ++digit) {
        QTest::keyClick(&p, Qt::Key(Qt::Key_0 + digit));
        EXPECT_EQ(s.activeID(), ids[digit - 1]) << digit;
    }
    QTest::keyClick(&p, Qt::Key_0);
    EXPECT_EQ(fired, ids.mid(0, 9));  // nothing reaches scenes 10 to 12

    // Arranging: the keys are inert.
    QTest::mouseClick(p.arrangeButton(), Qt::LeftButton);
    ASSERT_TRUE(p.arrange());
    QTest::keyClick(&p, Qt::Key_3);
    EXPECT_EQ(s.activeID(), ids[8]);
    QTest::mouseClick(p.arrangeButton(), Qt::LeftButton);
    ASSERT_FALSE(p.arrange());

    // Scene 9 moves to place 2: key 2 now fires it.
    s.move(s.scenes()[8], -7);
    ASSERT_EQ(order(s)[1], ids[8]);
    QTest::keyClick(&p, Qt::Key_1);
    QTest::keyClick(&p, Qt::Key_2);
    EXPECT_EQ(s.activeID(), ids[8]);

    // While the style sheet has the keys, a digit is typed there, not fired.
    s.setEditing(ids[0]);
    ASSERT_TRUE(waitUntil([&] { return p.sheet() && p.sheet()->isVisible(); }));
    activate(p.sheet());
    const QList<QUuid> before = fired;
    QTest::keyClick(p.sheet(), Qt::Key_5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_6);
    EXPECT_EQ(fired, before);
    p.sheet()->close();
    EXPECT_EQ(s.editing(), std::nullopt);

    // Another window in front: the page's keys are dead.
    QWidget other;
    activate(&other);
    QTest::keyClick(&other, Qt::Key_4);
    EXPECT_EQ(fired, before);
}

namespace {

// A key as the window system delivers it, with its own timestamp: a press
// through the window's shortcuts first, a release to the window.
void pressKey(QWidget* w, Qt::Key key, quint64 ms, bool repeat) {
    const QString text = QKeySequence(key).toString();
    if (qt_sendShortcutOverrideEvent(w, ulong(ms), key, Qt::NoModifier, text, repeat)) return;
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text, repeat);
    e.setTimestamp(ms);
    QApplication::sendEvent(w, &e);
}
void releaseKey(QWidget* w, Qt::Key key, quint64 ms, bool repeat) {
    QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
    e.setTimestamp(ms);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(ShowPageTest, AHeldNumberKeyFiresItsSceneOnce) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(3);
    const QList<QUuid> ids = order(s);
    ShowPage& p = page(m, s);
    quint64 t = 50000;
    // Repeats flagged by the platform, then repeats as release/press pairs.
    for (bool flagged : {true, false}) {
        SCOPED_TRACE(flagged ? "flagged" : "pairs");
        pressKey(&p, Qt::Key_1, t, false);
        EXPECT_EQ(s.activeID(), ids[0]);
        s.fire(s.scenes()[1], m);  // scene 2 fired meanwhile, while "1" is held
        for (int r = 1; r <= 5; ++r) {
            releaseKey(&p, Qt::Key_1, t + 500 + 33 * r, flagged);
            pressKey(&p, Qt::Key_1, t + 500 + 33 * r, flagged);
        }
        EXPECT_EQ(s.activeID(), ids[1]);  // the held key fired nothing more
        releaseKey(&p, Qt::Key_1, t + 1000, false);
        pressKey(&p, Qt::Key_1, t + 1100, false);
        EXPECT_EQ(s.activeID(), ids[0]);  // a new press fires again
        releaseKey(&p, Qt::Key_1, t + 1180, false);
        t += 10000;
    }
}

TEST_F(ShowPageTest, KeysAreBoundOnlyToPositionsWithAScene) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(0);
    ShowPage& p = page(m, s);
    EXPECT_TRUE(p.grid()->hint()->isVisible());
    for (QShortcut* key : p.shortcuts()) EXPECT_FALSE(key->isEnabled());
    QTest::keyClick(&p, Qt::Key_1);
    EXPECT_EQ(s.activeID(), std::nullopt);
    EXPECT_FALSE(p.chips().isEmpty());  // the status bar stands without scenes too

    s.add();
    s.add();
    settle();
    EXPECT_FALSE(p.grid()->hint()->isVisible());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p.shortcuts()[i]->isEnabled(), i < 2) << i;
}

TEST_F(ShowPageTest, LiveMarkMovesToTheFiredSceneAndStaysWhenTheLinkIsDown) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(3);
    s.setTable(false);
    ShowPage& p = page(m, s);
    SceneTile *t1 = tile(p, 0), *t2 = tile(p, 1), *t3 = tile(p, 2);
    ASSERT_TRUE(t1 && t2 && t3);
    EXPECT_EQ(LiveBlink::runningCount(), 0);  // no scene live: no timer at all

    QTest::mouseClick(t2, Qt::LeftButton);
    EXPECT_EQ(s.activeID(), s.scenes()[1].id);
    EXPECT_TRUE(t2->isLive());
    EXPECT_TRUE(t2->liveMark()->isVisible());
    EXPECT_TRUE(t2->blink()->running());
    EXPECT_FALSE(t1->liveMark()->isVisible());
    EXPECT_FALSE(t1->blink()->running());
    EXPECT_EQ(LiveBlink::runningCount(), 1);

    QTest::mouseClick(t1, Qt::LeftButton);
    EXPECT_TRUE(t1->liveMark()->isVisible());
    EXPECT_FALSE(t2->liveMark()->isVisible());
    EXPECT_FALSE(t2->blink()->running());
    EXPECT_EQ(LiveBlink::runningCount(), 1);

    // The edit button edits, it does not fire.
    QTest::mouseClick(t3->editButton(), Qt::LeftButton);
    EXPECT_EQ(s.activeID(), s.scenes()[0].id);
    EXPECT_EQ(s.editing(), s.scenes()[2].id);
    ASSERT_TRUE(waitUntil([&] { return p.sheet() != nullptr; }));
    p.sheet()->close();
    EXPECT_EQ(s.editing(), std::nullopt);

    // Arranging: a click fires nothing; the live tile keeps its blink.
    p.setArrange(true);
    QTest::mouseClick(t3, Qt::LeftButton);
    EXPECT_EQ(s.activeID(), s.scenes()[0].id);
    EXPECT_TRUE(t1->blink()->running());
    p.setArrange(false);

    // The link down: a click changes no tile.
    m.disconnect();
    ASSERT_TRUE(waitUntil([&] { return !connected(m); }));
    QTest::mouseClick(t3, Qt::LeftButton);
    EXPECT_EQ(s.activeID(), s.scenes()[0].id);
    EXPECT_TRUE(t1->liveMark()->isVisible());

    // Hidden, the live tile runs no timer; shown again, it blinks on.
    p.hide();
    EXPECT_FALSE(t1->blink()->running());
    EXPECT_EQ(LiveBlink::runningCount(), 0);
    p.show();
    EXPECT_TRUE(t1->blink()->running());
}

TEST_F(ShowPageTest, TheLiveBorderRedrawsOnTheBlinkSteps) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(1);
    s.setTable(false);
    ShowPage& p = page(m, s);
    SceneTile* t = tile(p, 0);
    s.fire(s.scenes()[0], m);
    int paints = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* n) : n(n) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*n;
            return false;
        }
    } counter(&paints);
    t->installEventFilter(&counter);
    // The animation's steps over 1.3 s: the time is the point.
    spin(1300);
    EXPECT_GE(paints, 2);  // two or three steps in 1.3 s
    EXPECT_LE(paints, 5);
    const double o = t->blink()->opacity();
    EXPECT_TRUE(o == 1.0 || o == 0.2);
}

TEST_F(ShowPageTest, DraggingTileThreeOntoTileOneExchangesThemAndStoresTheOrder) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(4);
    s.setTable(false);
    const QList<QUuid> ids = order(s);
    ShowPage& p = page(m, s);
    SceneTile *t1 = tile(p, 0), *t3 = tile(p, 2);
    ASSERT_TRUE(t1 && t3);

    // Not arranging: no drop at all.
    std::unique_ptr<QMimeData> three(t3->drag()->mimeData());
    EXPECT_EQ(three->text(), TileDragPayload::text(ids[2]));
    EXPECT_FALSE(dropOn(t1, three.get()));
    EXPECT_EQ(order(s), ids);

    p.setArrange(true);
    showtest::WriteCounter writes(ShowSettings::scenes);
    EXPECT_TRUE(dropOn(t1, three.get()));
    const QList<QUuid> swapped{ids[2], ids[1], ids[0], ids[3]};
    EXPECT_EQ(order(s), swapped);
    EXPECT_EQ(storedOrder(), swapped);
    EXPECT_EQ(writes.count(), 1);
    settle();
    // The cells keep their scenes and show their new numbers.
    EXPECT_EQ(tile(p, 0), t3);
    EXPECT_EQ(tile(p, 2), t1);
    EXPECT_EQ(t3->number(), 1);
    EXPECT_EQ(t1->number(), 3);

    // A drop on itself, or of a scene deleted since, is taken and changes nothing.
    writes.reset();
    std::unique_ptr<QMimeData> self(t3->drag()->mimeData());
    EXPECT_TRUE(dropOn(t3, self.get()));
    std::unique_ptr<QMimeData> gone(TileDragPayload::mimeData(QUuid::createUuid()));
    EXPECT_TRUE(dropOn(t3, gone.get()));
    // Texts that are no payload are refused.
    QMimeData wrongCase, noUuid, noText;
    wrongCase.setText("TILE|" + ids[1].toString(QUuid::WithoutBraces).toUpper());
    noUuid.setText(QStringLiteral("tile|nope"));
    noText.setData(QStringLiteral("application/x-other"), QByteArray("tile|"));
    EXPECT_FALSE(dropOn(t3, &wrongCase));
    EXPECT_FALSE(dropOn(t3, &noUuid));
    EXPECT_FALSE(dropOn(t3, &noText));
    EXPECT_EQ(order(s), swapped);
    EXPECT_EQ(writes.count(), 0);

    // Cards carry the same arrangement.
    s.setTable(true);
    settle();
    auto* c1 = qobject_cast<SceneCard*>(p.grid()->cellAt(0));
    auto* c2 = qobject_cast<SceneCard*>(p.grid()->cellAt(1));
    ASSERT_TRUE(c1 && c2);
    EXPECT_TRUE(c1->arrange());
    std::unique_ptr<QMimeData> card2(c2->drag()->mimeData());
    EXPECT_TRUE(dropOn(c1, card2.get()));
    EXPECT_EQ(order(s), (QList<QUuid>{ids[1], ids[2], ids[0], ids[3]}));
}

TEST_F(ShowPageTest, ArrangingBordersAreDashedExceptTheLiveOne) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(2);
    s.setTable(false);
    ShowPage& p = page(m, s);
    s.fire(s.scenes()[0], m);
    p.setArrange(true);
    for (int i : {0, 1}) {
        SceneTile* t = tile(p, i);
        const auto b = SceneLook::border(t->isLive(), SceneLook::baseColor(t->scene().color), t->arrange());
        EXPECT_EQ(b.kind, i == 0 ? SceneLook::Border::Kind::live : SceneLook::Border::Kind::dashed);
    }
}

TEST_F(ShowPageTest, HeaderWritesTheSettingsAndTheGridFollowsTheColumnRule) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(10);
    s.setTable(false);
    ShowPage& p = page(m, s, {1000, 700});
    ASSERT_EQ(p.grid()->width(), 1000);
    EXPECT_EQ(p.modePicker()->current(), 1);
    EXPECT_EQ(p.grid()->columns(), 4);  // tiles at 1000 points, "showColumns" 4

    p.modePicker()->click(0);  // "Tabelle"
    EXPECT_TRUE(s.table());
    EXPECT_TRUE(Settings::shared().flag(ShowSettings::table, false));
    settle();
    EXPECT_EQ(p.grid()->columns(), 3);
    EXPECT_TRUE(qobject_cast<SceneCard*>(p.grid()->cellAt(0)));
    p.modePicker()->click(1);
    settle();
    EXPECT_FALSE(s.table());
    EXPECT_TRUE(qobject_cast<SceneTile*>(p.grid()->cellAt(0)));

    // The stepper: 1 to 8, "{0} Spalten".
    EXPECT_EQ(p.columnsLabel()->text(), "4 Spalten");
    for (int i = 0; i < 5; ++i) QTest::mouseClick(p.fewerColumns(), Qt::LeftButton);
    EXPECT_EQ(s.columns(), 1);
    EXPECT_EQ(Settings::shared().integer(ShowSettings::columns), 1);
    EXPECT_FALSE(p.fewerColumns()->isEnabled());
    settle();
    EXPECT_EQ(p.grid()->columns(), 1);
    for (int i = 0; i < 9; ++i) p.moreColumns()->click();
    EXPECT_EQ(s.columns(), 8);
    EXPECT_FALSE(p.moreColumns()->isEnabled());
    EXPECT_EQ(p.columnsLabel()->text(), "8 Spalten");
    settle();
    EXPECT_EQ(p.grid()->columns(), 6);  // (1000 - 24) / 160

    // A narrow scene area lowers the count; the setting stays.
    SceneGrid grid(&m, &s);
    grid.setColumnLimit(8);
    for (auto [width, columns] : {std::pair{343, 1}, {344, 2}, {504, 3}, {20, 1}}) {
        grid.resize(width, 400);
        grid.show();
        settle();
        EXPECT_EQ(grid.columns(), columns) << width;
    }
    EXPECT_EQ(s.columns(), 8);
}

TEST_F(ShowPageTest, StatusBarShowsProgramPreviewOutputsAndReelmark) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(1);
    ShowPage& p = page(m, s);
    auto titles = [&] {
        QStringList out;
        for (StatusChip* c : p.chips()) out << c->title();
        return out;
    };
    EXPECT_EQ(titles(), (QStringList{"PROGRAM", "PREVIEW", "REELMARK"}));
    EXPECT_EQ(p.chips()[0]->value(), "Black");
    feed(m, QStringLiteral("outSourceList"), {JV("21001,21002,21001,22001")});
    feed(m, QStringLiteral("pgmIndex"), {JV(2)});
    EXPECT_EQ(titles().size(), 6);
    EXPECT_EQ(titles()[2], "HDMI OUT 1");
    EXPECT_EQ(p.chips()[0]->value(), NameBook::displayName(2));
    EXPECT_EQ(p.keysCaption()->text(), "Tasten 1–9 schalten die Szenen");
    feed(m, QStringLiteral("outSourceList"), {JV("")});
    EXPECT_EQ(titles(), (QStringList{"PROGRAM", "PREVIEW", "REELMARK"}));
}

// At the page area of the smallest window (1000 x 700 less the page list
// and the top bar) the status bar holds every chip and the keys caption
// inside the page, in every language: what does not fit goes on to a second
// line, the scene area above gives way.
TEST_F(ShowPageTest, StatusBarKeepsEveryChipAndTheCaptionInsideASmallWindow) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(3);
    feed(m, QStringLiteral("outSourceList"), {JV("21001,21002,20001,20002,22001")});
    for (Lang lang : {Lang::de, Lang::en, Lang::fr, Lang::es, Lang::ru, Lang::zh})
        for (QSize size : {QSize(790, 648), QSize(520, 648), QSize(1390, 948)}) {
            SCOPED_TRACE(LangInfo::code(lang).toStdString() + " " + std::to_string(size.width()));
            L10n::set(lang);
            pages.clear();
            ShowPage& p = page(m, s, size);
            ASSERT_EQ(p.chips().size(), 8);
            const QRect inside = p.rect();
            QList<QWidget*> parts(p.chips().begin(), p.chips().end());
            parts.append(p.keysCaption());
            for (QWidget* w : parts) {
                const QRect at(w->mapTo(&p, QPoint(0, 0)), w->size());
                EXPECT_TRUE(w->isVisible()) << w->accessibleName().toStdString();
                EXPECT_TRUE(inside.contains(at)) << w->accessibleName().toStdString() << " at " << at.x() << ","
                                                 << at.y() << " " << at.width() << "x" << at.height();
                // Whole: the caption's text as wide as its label.
                EXPECT_GE(w->width(), w->sizeHint().width()) << w->accessibleName().toStdString();
            }
            // The bar lies below the scene area, and its chips keep their order.
            const QRect bar(p.statusBar()->mapTo(&p, QPoint(0, 0)), p.statusBar()->size());
            EXPECT_GE(bar.top(), p.grid()->mapTo(&p, QPoint(0, p.grid()->height())).y());
            for (qsizetype i = 1; i < p.chips().size(); ++i) {
                const QPoint a = p.chips()[i - 1]->pos(), b = p.chips()[i]->pos();
                EXPECT_TRUE(b.y() > a.y() || (b.y() == a.y() && b.x() > a.x())) << i;
            }
        }
    L10n::set(Lang::de);
}

TEST_F(ShowPageTest, TheSheetOpensForEditingAndAnyCloseClearsIt) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(3);
    const QUuid id = s.scenes()[1].id;
    s.setEditing(id);  // set elsewhere (a card on the scenes page): opens when the page is shown
    ShowPage& p = page(m, s);
    ASSERT_TRUE(waitUntil([&] { return p.sheet() && p.sheet()->isVisible(); }));
    EXPECT_EQ(p.sheet()->id(), id);
    EXPECT_TRUE(p.sheet()->isModal());
    activate(p.sheet());
    QTest::keyClick(p.sheet()->nameField(), Qt::Key_Return);  // "Fertig" is the default
    EXPECT_TRUE(waitUntil([&] { return p.sheet() == nullptr; }));
    EXPECT_EQ(s.editing(), std::nullopt);

    s.setEditing(s.scenes()[0].id);
    ASSERT_TRUE(waitUntil([&] { return p.sheet() && p.sheet()->isVisible(); }));
    activate(p.sheet());
    QTest::keyClick(p.sheet(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return p.sheet() == nullptr; }));
    EXPECT_EQ(s.editing(), std::nullopt);

    // The edited scene deleted meanwhile: the sheet shows nothing.
    s.setEditing(s.scenes()[2].id);
    ASSERT_TRUE(waitUntil([&] { return p.sheet() != nullptr; }));
    s.remove(s.scenes()[2]);
    EXPECT_FALSE(p.sheet()->showsScene());
    p.sheet()->close();
    EXPECT_EQ(s.editing(), std::nullopt);

    // The page goes (another page opened) while its sheet is open: the sheet
    // goes with it and nothing is left being edited.
    s.setEditing(s.scenes()[0].id);
    ASSERT_TRUE(waitUntil([&] { return p.sheet() != nullptr; }));
    pages.clear();
    EXPECT_EQ(s.editing(), std::nullopt);
}

// A scene's menu (of a tile, and of a card in table mode) keeps the keys it is
// given: a digit, Return, Enter or Space pressed in it never fires a scene.
TEST_F(ShowPageTest, AnOpenSceneMenuKeepsItsKeys) {
    MixerFace& m = linkedMixer();
    ShowStore& s = storeWith(3);
    ShowPage& p = page(m, s);
    for (bool table : {false, true}) {
        s.setTable(table);
        settle();
        for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            SCOPED_TRACE(testing::Message()
                         << (table ? "card" : "tile") << ", key " << QKeySequence(key).toString().toStdString());
            activate(&p);
            QWidget* cell = p.grid()->cellAt(0);
            ASSERT_TRUE(cell);
            bool pressed = false;
            QTimer::singleShot(0, &p, [&] {
                QWidget* popup = QApplication::activePopupWidget();
                if (!popup) return;
                QWidget* target = popup->focusWidget() ? popup->focusWidget() : popup;
                QTest::keyClick(target, Qt::Key_Down);
                QTest::keyClick(target, key);
                if (QWidget* still = QApplication::activePopupWidget()) still->close();
                pressed = true;
            });
            QContextMenuEvent e(QContextMenuEvent::Mouse, cell->rect().center(),
                                cell->mapToGlobal(cell->rect().center()));
            QApplication::sendEvent(cell, &e);
            ASSERT_TRUE(waitUntil([&] { return pressed; }, 3000));
            spin(5);  // nothing more may arrive
            EXPECT_EQ(s.activeID(), std::nullopt);
            if (p.sheet()) p.sheet()->close();  // Return chose "Name, Farbe, Symbol …"
            s.setEditing(std::nullopt);
        }
    }
    // The page's keys still act.
    activate(&p);
    QTest::keyClick(&p, Qt::Key_1);
    EXPECT_EQ(s.activeID(), order(s)[0]);
}
