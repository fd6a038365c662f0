// The presets card on the offscreen screen, with the preset store and a mixer
// on a recording link: what is enabled when, tile clicks with and without
// unsaved changes and every way out of the question, delete, renaming while
// typing, opening and closing the buffer with the page, the glide stepper.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "PresetTestSupport.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "multisource/MultiSourceCanvas.h"
#include "multisource/MultiSourcePresets.h"
#include "support/LayoutCheck.h"
#include "support/StateContrast.h"
#include "support/TestSupport.h"
#include "widgets/Buttons.h"
#include "widgets/SymbolNote.h"
#include "widgets/Theme.h"

using presettest::layout;
using testsupport::waitUntil;

namespace {

const QString kX0 = QStringLiteral("multiSourceWindowXPosition#0");

class PresetsCardTest : public presettest::PresetFixture {
protected:
    void SetUp() override {
        PresetFixture::SetUp();
        L10n::set(Lang::de);
    }
    void TearDown() override {
        host.reset();
        L10n::set(Lang::en);
        PresetFixture::TearDown();
    }
    // The card in a shown window (the page), the buffer opened by its show.
    MultiSourcePresetsCard& showCard() {
        host = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(host.get());
        card = new MultiSourcePresetsCard(*mixer, *store, host.get());
        col->addWidget(card);
        host->resize(800, 400);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return *card;
    }
    // An edit of the open buffer, as the canvas would make it.
    void edit(double x) { mixer->set(QStringLiteral("multiSourceWindowXPosition"), 0, {JV(x)}, true); }
    double stored(const MSPreset& p) const {
        for (const MSPreset& q : store->presets())
            if (q.id == p.id) return q.values.value(kX0).value(0).num();
        return -999;
    }
    QPushButton* dialogButton(const char* name) {
        EXPECT_TRUE(card->dialog());
        return card->dialog() ? card->dialog()->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }

    std::unique_ptr<QWidget> host;
    MultiSourcePresetsCard* card = nullptr;
};

TEST_F(PresetsCardTest, WhatIsEnabled) {
    struct Case {
        bool connected;
        bool presets;
        bool card, add, editor, hint;
    };
    const Case cases[] = {
        {true, false, true, true, false, true},
        {false, false, false, false, false, true},
        {true, true, true, true, true, false},
        {false, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "connected " << c.connected << ", presets " << c.presets);
        store->setPresets({});
        store->edit(std::nullopt, *mixer);
        link->report(LinkState::connected("sw"));
        if (c.presets) addPreset("A", layout(4, 1));
        if (!c.connected) link->report(LinkState::off());
        showCard();
        EXPECT_EQ(card->isEnabled(), c.card);
        EXPECT_EQ(card->addTile()->isEnabled(), c.add);
        EXPECT_EQ(card->editor()->isVisible(), c.editor);
        EXPECT_EQ(card->hint()->isVisible(), c.hint);
        EXPECT_EQ(card->tiles().size(), c.presets ? 1 : 0);
        if (c.editor) {
            EXPECT_FALSE(card->undoButton()->isEnabled());  // just opened
            EXPECT_FALSE(card->saveButton()->isEnabled());
            EXPECT_EQ(card->saveButton()->text(), "Gespeichert");
            EXPECT_FALSE(card->discardButton()->isVisible());
        }
        host.reset();
    }
    // Connected with a preset open: an edit makes it dirty.
    link->report(LinkState::connected("sw"));
    showCard();
    edit(9);
    EXPECT_TRUE(card->saveButton()->isEnabled());
    EXPECT_EQ(card->saveButton()->text(), "Speichern");
    EXPECT_TRUE(card->discardButton()->isVisible());
    EXPECT_TRUE(card->undoButton()->isEnabled());
    card->discardButton()->click();
    EXPECT_FALSE(card->dirty());
    EXPECT_FALSE(card->discardButton()->isVisible());
}

TEST_F(PresetsCardTest, TileClicksAndTheUnsavedChangesQuestion) {
    const MSPreset a = addPreset("A", layout(4, 1));
    const MSPreset b = addPreset("B", layout(-6, 2));
    store->edit(a, *mixer);
    showCard();
    ASSERT_EQ(card->tiles().size(), 2);
    // Clean: a click opens the other preset at once.
    card->tile(b.id)->click();
    EXPECT_EQ(store->selectedID(), b.id);
    EXPECT_FALSE(card->dialog());
    card->tile(a.id)->click();
    ASSERT_EQ(store->selectedID(), a.id);

    enum class Way { save, discard, cancel, escape };
    struct Case {
        Way way;
        QUuid selectedAfter;
        double storedA;  // the old preset's stored X afterwards
        bool stillDirty;
    };
    const Case cases[] = {
        {Way::cancel, a.id, 4, true},
        {Way::escape, a.id, 4, true},
        {Way::discard, b.id, 4, false},
        {Way::save, b.id, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.way));
        if (store->selectedID() != a.id) card->tile(a.id)->click();
        ASSERT_EQ(store->selectedID(), a.id);
        edit(11);
        ASSERT_TRUE(card->dirty());
        card->tile(a.id)->click();  // the selected tile: nothing, even while dirty
        EXPECT_FALSE(card->dialog());
        card->tile(b.id)->click();
        ASSERT_TRUE(card->dialog());
        EXPECT_EQ(card->pendingSwitch()->id, b.id);
        EXPECT_EQ(store->selectedID(), a.id);  // nothing changes yet
        EXPECT_EQ(card->dialog()->windowTitle(), "Ungespeicherte Änderungen");
        switch (c.way) {
            case Way::save:
                dialogButton("save")->click();
                break;
            case Way::discard:
                dialogButton("discard")->click();
                break;
            case Way::cancel:
                dialogButton("cancel")->click();
                break;
            case Way::escape:
                QTest::keyClick(card->dialog(), Qt::Key_Escape);
                break;
        }
        EXPECT_FALSE(card->pendingSwitch());
        EXPECT_EQ(store->selectedID(), c.selectedAfter);
        EXPECT_EQ(stored(a), c.storedA);
        EXPECT_EQ(card->dirty(), c.stillDirty);
        if (c.stillDirty) {
            EXPECT_EQ(buffer().draft()->value(kX0).value(0).num(), 11);
        }
        EXPECT_TRUE(waitUntil([&] { return !card->dialog(); }));
    }
    // The dialog's buttons are our own, translated.
    L10n::set(Lang::fr);
    card->tile(a.id)->click();
    edit(2);
    card->tile(b.id)->click();
    EXPECT_EQ(dialogButton("cancel")->text(), L10n::tr("Abbrechen"));
    EXPECT_NE(dialogButton("cancel")->text(), "Abbrechen");
    dialogButton("cancel")->click();
}

TEST_F(PresetsCardTest, DeleteOpensTheNewSelection) {
    const MSPreset a = addPreset("A", layout(4, 1));
    const MSPreset b = addPreset("B", layout(-6, 2));
    store->edit(b, *mixer);
    showCard();
    edit(13);  // unsaved changes of B
    card->deleteButton()->click();
    ASSERT_EQ(store->presets().size(), 1);
    EXPECT_EQ(store->selectedID(), a.id);
    EXPECT_FALSE(card->dirty());
    card->saveButton()->click();  // disabled: nothing to save
    store->save(*mixer);          // and a save from elsewhere stores A's own values
    EXPECT_EQ(stored(a), 4);
    // The last one goes: the buffer closes.
    card->deleteButton()->click();
    EXPECT_TRUE(store->presets().isEmpty());
    EXPECT_FALSE(buffer().draft());
    EXPECT_TRUE(card->hint()->isVisible());
}

TEST_F(PresetsCardTest, TypingRenamesAtEveryKeystroke) {
    const MSPreset a = addPreset("A", layout(4, 1));
    store->edit(a, *mixer);
    showCard();
    card->nameField()->setFocus();
    card->nameField()->setCursorPosition(1);
    QStringList names;
    QObject::connect(store.get(), &MSPresetStore::presetsChanged, [&] { names << store->presets().first().name; });
    QTest::keyClicks(card->nameField(), "bcd");
    EXPECT_EQ(names, (QStringList{"Ab", "Abc", "Abcd"}));
    EXPECT_EQ(card->nameField()->cursorPosition(), 4);  // the field was never reset under the cursor
    card->nameField()->selectAll();
    QTest::keyClick(card->nameField(), Qt::Key_Backspace);
    EXPECT_EQ(store->presets().first().name, "");  // an empty name is kept as typed
    // Markup in a name stays text.
    store->rename(store->presets().first(), "<b>x</b>");
    EXPECT_EQ(card->nameField()->text(), "<b>x</b>");
    EXPECT_EQ(card->tile(a.id)->name(), "<b>x</b>");
}

TEST_F(PresetsCardTest, ThePageOpensAndClosesTheBufferMinimisingDoesNot) {
    const MSPreset a = addPreset("A", layout(4, 1));
    showCard();
    ASSERT_TRUE(buffer().draft());
    EXPECT_EQ(buffer().draft()->value(kX0).value(0).num(), 4);
    EXPECT_TRUE(store->followsEdits());
    // Leaving the page closes it; the selection stays.
    card->hide();
    EXPECT_FALSE(buffer().draft());
    EXPECT_FALSE(store->followsEdits());
    EXPECT_EQ(store->selectedID(), a.id);
    card->show();
    ASSERT_TRUE(buffer().draft());
    // The window minimised and restored: the buffer and its edits stay, nothing is sent again.
    edit(7);
    link->sends.clear();
    host->showMinimized();
    QApplication::processEvents();
    host->showNormal();
    QApplication::processEvents();
    ASSERT_TRUE(buffer().draft());
    EXPECT_EQ(buffer().draft()->value(kX0).value(0).num(), 7);
    EXPECT_TRUE(link->sentCmds().isEmpty());
}

TEST_F(PresetsCardTest, NewPresetKeepsTheOpenBuffer) {
    const MSPreset a = addPreset("A", layout(4, 1));
    showCard();
    edit(9);
    card->addTile()->click();
    ASSERT_EQ(store->presets().size(), 2);
    const MSPreset fresh = store->presets().last();
    EXPECT_EQ(store->selectedID(), fresh.id);
    // The buffer stays as it was and is now compared with the new preset,
    // which captured the switcher's layout (X 9 went out live).
    EXPECT_EQ(buffer().draft()->value(kX0).value(0).num(), 9);
    EXPECT_EQ(card->dirty(), *buffer().draft() != fresh.values);
    EXPECT_EQ(stored(a), 4);
}

TEST_F(PresetsCardTest, GlideStepperBoundsAndLabel) {
    showCard();
    store->setGlideOn(true);
    store->setGlideSeconds(0.5);
    EXPECT_EQ(card->stepperLabel()->text(), "Dauer 0.5 s");
    for (int k = 0; k < 40; ++k) card->stepUp()->click();
    EXPECT_DOUBLE_EQ(store->glideSeconds(), 3.0);
    EXPECT_FALSE(card->stepUp()->isEnabled());
    for (int k = 0; k < 40; ++k) card->stepDown()->click();
    EXPECT_DOUBLE_EQ(store->glideSeconds(), 0.2);
    EXPECT_FALSE(card->stepDown()->isEnabled());
    card->stepUp()->click();
    EXPECT_DOUBLE_EQ(store->glideSeconds(), 0.3);  // kept to one decimal
    card->glideToggle()->click();
    EXPECT_FALSE(store->glideOn());
    EXPECT_FALSE(card->stepper()->isVisible());
    EXPECT_DOUBLE_EQ(store->glideSeconds(), 0.3);

    struct Case {
        double seconds;
        double clamped;
    };
    for (const Case& c : {Case{0.05, 0.2}, Case{3.4, 3.0}, Case{1.26, 1.3}, Case{std::nan(""), 0.5}})
        EXPECT_DOUBLE_EQ(GlideStepper::clamp(c.seconds), c.clamped);
    for (Lang lang : LangInfo::all()) {
        L10n::set(lang);
        const QString label = GlideStepper::label(1.5);
        EXPECT_EQ(label, L10n::tr("Dauer") + " 1.5 s") << int(lang);
    }
}

TEST_F(PresetsCardTest, OnAirNotes) {
    const MSPreset a = addPreset("A", layout(4, 1));
    const MSPreset b = addPreset("B", layout(-6, 2));
    store->edit(a, *mixer);
    showCard();
    buses(1, 2);
    EXPECT_FALSE(card->airNote()->isVisible());
    store->press(a, *mixer, true);
    buses(5001, 2);
    ASSERT_TRUE(card->airNote()->isVisible());
    EXPECT_TRUE(card->airNote()->text().startsWith("Dieses Preset ist auf Sendung."));
    card->tile(b.id)->click();
    EXPECT_TRUE(card->airNote()->text().startsWith("MultiSource ist auf Sendung."));
}

TEST_F(PresetsCardTest, OnlyTheSelectedTileFollowsACanvasDrag) {
    QList<MSPreset> made;
    for (int k = 0; k < 3; ++k) made << addPreset(QString::number(k), layout(k, 1));
    store->edit(made[1], *mixer);
    showCard();
    WindowSelection selection;
    MultiSourceCanvas canvas(*mixer, selection, 25);
    canvas.resize(480, 600);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QApplication::processEvents();
    QMap<QUuid, int> before;
    for (PresetTile* t : card->tiles()) before[t->id()] = t->paints();
    const QPointF at = MSGeometry::rects(*mixer, 0, canvas.pictureSize(), false).vis.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, canvas.picture()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(canvas.picture(), &press);
    QMouseEvent move(QEvent::MouseMove, at + QPointF(40, 0), canvas.picture()->mapToGlobal(at + QPointF(40, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.picture(), &move);
    QApplication::processEvents();
    EXPECT_NE(buffer().draft()->value(kX0), made[1].values.value(kX0));
    EXPECT_GT(card->tile(made[1].id)->paints(), before[made[1].id]);
    EXPECT_EQ(card->tile(made[0].id)->paints(), before[made[0].id]);
    EXPECT_EQ(card->tile(made[2].id)->paints(), before[made[2].id]);
    EXPECT_EQ(card->tile(made[1].id)->shownValues(), *buffer().draft());
    EXPECT_EQ(card->tile(made[0].id)->shownValues(), made[0].values);
}

}  // namespace

namespace {

// Tiles added while the card is shown (the first preset, then more) fit the
// row whole: the row grows to the tallest tile at once, nothing is cut.
TEST_F(PresetsCardTest, TilesAddedWhileShownAreNeverCut) {
    showCard();
    ASSERT_TRUE(card->tiles().isEmpty());
    for (int n = 1; n <= 3; ++n) {
        card->addTile()->click();
        QApplication::processEvents();
        ASSERT_EQ(card->tiles().size(), n);
        const QRect row = card->tileRow()->viewport()->rect();
        for (PresetTile* t : card->tiles()) {
            const QRect shown = QRect(t->mapTo(card->tileRow()->viewport(), QPoint(0, 0)), t->size());
            EXPECT_GE(row.bottom(), shown.bottom()) << n;
            EXPECT_LE(row.top(), shown.top()) << n;
        }
    }
}

}  // namespace

namespace {

// The strongest ink inside `r` of `img` against `ground`.
double inkContrast(const QImage& img, const QRect& r, const QColor& ground) {
    double best = 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, Theme::contrast(img.pixelColor(x, y), ground));
    return best;
}

// Read from the screen in both appearances: "Gespeichert" reads on the card
// as text, the saved state differs from the state with unsaved changes (the
// accent fill) at 3:1, and the delete symbol reads on its button at 3:1.
TEST_F(PresetsCardTest, SavedStateAndDeleteSymbolReadInBothAppearances) {
    Theme::install();
    const MSPreset a = addPreset("A", layout(4, 1));
    store->edit(a, *mixer);
    showCard();
    double x = 10;
    for (const char* appearance : {"dark", "light"}) {
        SCOPED_TRACE(appearance);
        Settings::shared().setText("appearance", QString::fromLatin1(appearance));
        QApplication::processEvents();
        ASSERT_FALSE(card->dirty());
        QPushButton* save = card->saveButton();
        const QRect s(save->mapTo(host.get(), QPoint(0, 0)), save->size());
        QImage shot = host->grab().toImage();
        const QImage saved = shot;
        // Inside the button's edge, left of its symbol: what the state stands on.
        const QColor savedGround = shot.pixelColor(s.left() + 4, s.center().y());
        EXPECT_GE(inkContrast(shot, s.adjusted(2, 2, -2, -2), savedGround), Theme::textContrast)
            << "Gespeichert on " << savedGround.name().toStdString();

        edit(++x);
        QApplication::processEvents();
        ASSERT_TRUE(card->dirty());
        shot = host->grab().toImage();
        const QRect d(save->mapTo(host.get(), QPoint(0, 0)), save->size());
        // "Speichern" on the accent: against the saved state and the card at
        // 3:1 (in dark by its light edge), its white text at 4.5:1. The
        // button is as wide as its text: the saved one is laid where it is now.
        QImage savedHere = shot.copy();
        {
            QPainter p(&savedHere);
            p.drawImage(d.topLeft(), saved.copy(s));
        }
        const StateContrast::Figures f = StateContrast::measure(shot, savedHere, d);
        EXPECT_GE(f.againstOther, Theme::boundaryContrast);
        EXPECT_GE(f.againstSurround, Theme::boundaryContrast) << "on " << f.ground.name().toStdString();
        EXPECT_GE(f.inkOnFill, Theme::textContrast) << "on " << f.fill.name().toStdString();
        save->click();
        ASSERT_FALSE(card->dirty());

        QPushButton* del = card->deleteButton();
        const QRect b(del->mapTo(host.get(), QPoint(0, 0)), del->size());
        QRect icon(QPoint(0, 0), del->iconSize());
        icon.moveCenter(b.center());
        const QColor face = shot.pixelColor(b.left() + 3, b.center().y());
        EXPECT_GE(inkContrast(shot, icon, face), Theme::boundaryContrast) << "trash on " << face.name().toStdString();
    }
}

// The tiles, read from the screen in four languages and both appearances:
// the chosen tile against the same tile unchosen and against the card at 3:1
// along its leading edge (by hue alone its rim read 1.02:1 and its fill
// 1.10–1.23:1), and "Neu" on the add tile as text at 4.5:1 on the card
// (the plain accent read 3.28:1 in light, 3.52:1 in dark).
TEST_F(PresetsCardTest, ChosenTileAndTheAddTilesTextReadInBothAppearances) {
    Theme::install();
    for (const Lang lang : layoutcheck::languages()) {
        L10n::set(lang);
        store->setPresets({});
        const MSPreset a = addPreset("A", layout(4, 1));
        const MSPreset b = addPreset("B", layout(2, 2));
        showCard();
        ASSERT_EQ(card->tiles().size(), 2);
        PresetTile* tileA = card->tiles().value(0);
        ASSERT_EQ(tileA->id(), a.id);
        for (const char* appearance : {"dark", "light"}) {
            SCOPED_TRACE(std::string(appearance) + " " + LangInfo::code(lang).toStdString());
            Settings::shared().setText("appearance", QString::fromLatin1(appearance));
            store->edit(a, *mixer);
            QApplication::processEvents();
            ASSERT_TRUE(tileA->selected());
            const QImage chosen = host->grab().toImage();
            layoutcheck::savePicture(
                host->grab(), layoutcheck::shotDir() + QStringLiteral("/ms-preset-tiles-%1-%2.png")
                                                           .arg(QString::fromLatin1(appearance), LangInfo::code(lang)));
            store->edit(b, *mixer);
            QApplication::processEvents();
            ASSERT_FALSE(tileA->selected());
            const QImage plain = host->grab().toImage();

            struct Row {
                const char* what;
                QWidget* w;
                bool state;  // a chosen state against the plain one; else text on the card
            };
            for (const Row& row : {Row{"chosen tile", tileA, true}, Row{"Neu", card->addTile(), false}}) {
                SCOPED_TRACE(row.what);
                const QRect r(row.w->mapTo(host.get(), QPoint(0, 0)), row.w->size());
                if (row.state) {
                    const StateContrast::Figures f = StateContrast::measure(chosen, plain, r);
                    EXPECT_GE(f.againstOther, Theme::boundaryContrast);
                    EXPECT_GE(f.againstSurround, Theme::boundaryContrast) << "on " << f.ground.name().toStdString();
                } else {
                    // The lower half holds the text alone; the card shows through the tile.
                    const QColor ground = plain.pixelColor(r.left() + 5, r.center().y());
                    const QRect text(r.left() + 4, r.center().y() + 6, r.width() - 8, r.height() / 2 - 10);
                    EXPECT_GE(inkContrast(plain, text, ground), Theme::textContrast)
                        << "on " << ground.name().toStdString();
                }
            }
        }
        host.reset();
    }
}

}  // namespace
