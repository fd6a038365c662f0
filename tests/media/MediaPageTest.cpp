// The media page against a recording link: what its controls send (still
// picks, play keys, macro keys, loads, recordings, removal only after
// confirming), the player blocks by count, and rows that follow the
// switcher's reports in place.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "base/L10n.h"
#include "media/MediaPage.h"
#include "media/MediaUploader.h"
#include "support/RecordingMixer.h"
#include "widgets/AppStores.h"
#include "widgets/Buttons.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"
#include "widgets/TargetSpinBox.h"
#include "widgets/Theme.h"

namespace {

using testsupport::RecordingMixer;

class MediaPageTest : public ::testing::Test {
public:
    void SetUp() override { L10n::set(Lang::de); }
    void TearDown() override {
        page.reset();
        L10n::set(Lang::en);
    }
    MediaPage& make() {
        AppStores stores;
        stores.mixer = rig.mixer.get();
        stores.uploader = &uploader;
        page = std::make_unique<MediaPage>(stores);
        page->resize(800, 1200);
        return *page;
    }
    QPushButton* button(const QString& text) {
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    QList<IndexPicker*> stillPickers() const { return page->findChildren<IndexPicker*>(); }
    QList<PanelButton*> playKeys() const { return page->findChildren<PanelButton*>(); }
    // The macro run keys, in the order of the rows.
    QList<QPushButton*> runKeys() {
        QList<QPushButton*> out;
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == "Start" || b->text() == "Stopp") out.append(b);
        return out;
    }
    RecordingMixer rig;
    MediaUploader uploader;
    std::unique_ptr<MediaPage> page;
};

TEST_F(MediaPageTest, PlayerBlocksFollowTheReportedCount) {
    make();
    EXPECT_EQ(page->playerBlocks(), 2);
    const std::pair<int, int> rows[] = {{0, 0}, {3, 3}, {6, 4}};
    for (const auto& [count, blocks] : rows) {
        rig.push("playCount", {JV(count)});
        EXPECT_EQ(page->playerBlocks(), blocks) << count;
    }
}

// The file-name field shows its placeholder in full, in every language, at
// the page width of the smallest window and of a wide one, with and without
// the switcher's file list beside it.
TEST_F(MediaPageTest, FileNameFieldShowsItsWholePlaceholder) {
    for (Lang lang : {Lang::de, Lang::en, Lang::fr, Lang::es, Lang::ru, Lang::zh})
        for (bool list : {false, true})
            for (int width : {790, 1390}) {
                SCOPED_TRACE(std::string(LangInfo::code(lang).toStdString()) + (list ? " list " : " ") +
                             std::to_string(width));
                L10n::set(lang);
                page.reset();
                make();
                rig.push("playList", list ? QList<JV>{JV(0), JV("intro.mp4"), JV("outro.mp4")} : QList<JV>{JV(0)});
                page->resize(width, 1200);
                page->show();
                QApplication::processEvents();
                const QString placeholder = L10n::tr("Dateiname, z. B. intro.mp4");
                QLineEdit* name = nullptr;
                for (QLineEdit* f : page->findChildren<QLineEdit*>())
                    if (f->placeholderText() == placeholder && f->isVisible()) name = f;
                ASSERT_NE(name, nullptr);
                QStyleOptionFrame opt;
                opt.initFrom(name);
                opt.rect = name->rect();
                opt.lineWidth = name->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, name);
                const QRect text = name->style()
                                       ->subElementRect(QStyle::SE_LineEditContents, &opt, name)
                                       .marginsRemoved(name->textMargins());
                // QLineEdit keeps 2 points free on each side of its text.
                EXPECT_GE(text.width() - 2 * 2, name->fontMetrics().horizontalAdvance(placeholder))
                    << name->width() << " wide";
            }
}

// The slot's arrows are targets of 24 x 24 points each (the box itself
// keeps the height of a plain spin box; the room above and below it belongs
// to the arrows): a press at any corner of the upper square steps up, of the
// lower one down. The trash key is a whole target too.
TEST_F(MediaPageTest, SlotArrowsAndTrashAreWholeTargets) {
    Theme::install();
    rig.push("macroInfos", {JV(2), JV("Intro"), JV("")});
    make();
    page->show();
    QApplication::processEvents();
    auto* slot = page->findChild<QSpinBox*>();
    ASSERT_NE(slot, nullptr);
    QSpinBox plain;
    plain.setRange(1, 100);
    auto* box = qobject_cast<TargetSpinBox*>(slot);
    ASSERT_NE(box, nullptr) << "a plain spin box: arrows of half its height";
    EXPECT_EQ(box->band().height(), plain.sizeHint().height());
    // Its editor lies in the box as drawn, not above it.
    ASSERT_NE(box->findChild<QLineEdit*>(), nullptr);
    EXPECT_TRUE(box->band().contains(box->findChild<QLineEdit*>()->geometry()))
        << box->findChild<QLineEdit*>()->geometry().y() << " in " << box->band().y();
    const QRect up = box->upTarget(), down = box->downTarget();
    for (const QRect& r : {up, down}) {
        EXPECT_GE(r.width(), 24);
        EXPECT_GE(r.height(), 24);
    }
    EXPECT_FALSE(up.intersects(down));
    slot->setValue(5);
    for (const QPoint& p : {up.topLeft(), up.topRight(), up.bottomLeft(), up.bottomRight()}) {
        const int was = slot->value();
        QTest::mouseClick(slot, Qt::LeftButton, {}, p);
        EXPECT_EQ(slot->value(), was + 1) << p.x() << "," << p.y();
    }
    for (const QPoint& p : {down.topLeft(), down.topRight(), down.bottomLeft(), down.bottomRight()}) {
        const int was = slot->value();
        QTest::mouseClick(slot, Qt::LeftButton, {}, p);
        EXPECT_EQ(slot->value(), was - 1) << p.x() << "," << p.y();
    }
    // The field left of the targets still takes the pointer for typing.
    EXPECT_LE(slot->findChild<QLineEdit*>()->geometry().right(), up.left() - 1);

    SymbolButton* trash = nullptr;
    for (SymbolButton* b : page->findChildren<SymbolButton*>())
        if (b->symbol() == "trash") trash = b;
    ASSERT_NE(trash, nullptr);
    EXPECT_GE(trash->width(), 24);
    EXPECT_GE(trash->height(), 24);
}

TEST_F(MediaPageTest, TypedLoadIsTrimmedAndABlankNameSendsNothing) {
    make();
    auto fields = page->findChildren<QLineEdit*>();
    QLineEdit* name = nullptr;
    for (QLineEdit* f : fields)
        if (f->placeholderText() == "Dateiname, z. B. intro.mp4") {
            name = f;
            break;
        }
    ASSERT_NE(name, nullptr);
    name->setText("   ");
    QPushButton* load = button("Laden");
    ASSERT_NE(load, nullptr);
    EXPECT_FALSE(load->isEnabled());
    emit name->returnPressed();
    EXPECT_TRUE(rig.sent().isEmpty());
    name->setText("  intro.mp4 ");
    EXPECT_TRUE(load->isEnabled());
    load->click();
    const QList<Cmd> sent = rig.sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].id, "playOpen");
    EXPECT_EQ(sent[0].value, (QList<JV>{JV(0), JV("intro.mp4")}));
    EXPECT_EQ(name->text(), "  intro.mp4 ");
}

TEST_F(MediaPageTest, RecordingNamesAndRemovalOnlyAfterConfirming) {
    rig.push("macroInfos", {JV(2), JV(""), JV("")});
    make();
    QPushButton* start = button("Aufnahme starten");
    ASSERT_NE(start, nullptr);
    start->click();
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].value, (QList<JV>{JV(0), JV("Makro 1"), JV("")}));
    rig.forget();

    const MixerFace::Macro macro = rig.mixer->macros().value(0);
    page->askRemove(macro);
    ASSERT_TRUE(page->deleting());
    page->confirmRemove(false);
    EXPECT_FALSE(page->deleting());
    EXPECT_TRUE(rig.sent().isEmpty());
    page->askRemove(macro);
    page->confirmRemove(true);
    ASSERT_EQ(rig.sent().size(), 1);
    EXPECT_EQ(rig.sent()[0].id, "removeMacro");
    EXPECT_EQ(rig.sent()[0].value, (QList<JV>{JV(2)}));
}

// The trash key asks first; only "Löschen" removes, Return and Escape keep.
TEST_F(MediaPageTest, TrashKeyAsksAndOnlyTheDestructiveKeyRemoves) {
    struct Row {
        const char* name;
        std::function<void(QMessageBox*)> close;
        bool removes;
    };
    auto clickButton = [](const char* text) {
        return [text](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(text)) b->click();
        };
    };
    const Row rows[] = {
        {"Löschen", clickButton("Löschen"), true},
        {"Abbrechen", clickButton("Abbrechen"), false},
        {"Return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
    };
    rig.push("macroInfos", {JV(6), JV("Intro <b>1</b>"), JV("")});
    make();
    page->show();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rig.forget();
        SymbolButton* trash = nullptr;
        for (SymbolButton* b : page->findChildren<SymbolButton*>())
            if (b->symbol() == "trash") trash = b;
        ASSERT_NE(trash, nullptr);
        trash->click();
        auto* box = page->findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(page->deleting());
        EXPECT_EQ(box->text(), "Makro „Intro <b>1</b>“ auf dem Mischer löschen?");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        r.close(box);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(page->deleting());
        const QList<Cmd> sent = rig.sent();
        if (r.removes) {
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent[0].id, "removeMacro");
            EXPECT_EQ(sent[0].value, (QList<JV>{JV(6)}));
        } else {
            EXPECT_TRUE(sent.isEmpty());
        }
    }
}

// What a press on the page sends, with what the switcher reported before.
TEST_F(MediaPageTest, KeysAndPickersSendTheirCommands) {
    struct Pushed {
        const char* id;
        QList<JV> values;
    };
    struct Row {
        const char* name;
        QList<Pushed> before;
        std::function<void(MediaPageTest&)> press;
        const char* id;  // nullptr: nothing is sent
        QList<JV> values;
    };
    auto pickStill = [](int channel, const char* entry) {
        return [channel, entry](MediaPageTest& t) {
            IndexPicker* picker = t.stillPickers().value(channel);
            ASSERT_NE(picker, nullptr);
            const int row = picker->findText(QString::fromUtf8(entry));
            ASSERT_GE(row, 0) << entry;
            picker->choose(row);
        };
    };
    auto play = [](int player) {
        return [player](MediaPageTest& t) {
            PanelButton* key = t.playKeys().value(player);
            ASSERT_NE(key, nullptr);
            key->click();
        };
    };
    auto run = [](int row) {
        return [row](MediaPageTest& t) {
            QPushButton* key = t.runKeys().value(row);
            ASSERT_NE(key, nullptr);
            key->click();
        };
    };
    const QList<JV> none;
    const Row rows[] = {
        {"still, channel 1", {}, pickStill(0, "Platz 3"), "mediaPlayer", {JV(0), JV("Still"), JV(2)}},
        {"still, channel 2, titled slot",
         {{"still", {JV(31), JV("images/logo.png")}}},
         pickStill(1, "Platz 32 – logo.png"),
         "mediaPlayer",
         {JV(1), JV("Still"), JV(31)}},
        {"still, the dash", {}, pickStill(0, "–"), nullptr, {}},
        {"play, stopped", {}, play(0), "playPause", {JV(0), JV(1)}},
        {"pause, playing", {{"playStatus", {JV(1), JV(1)}}}, play(1), "playPause", {JV(1), JV(0)}},
        {"play, paused", {{"playStatus", {JV(1), JV(2)}}}, play(1), "playPause", {JV(1), JV(1)}},
        {"macro start", {{"macroInfos", {JV(4), JV("Intro"), JV("")}}}, run(0), "macroRunStart", {JV(4)}},
        {"macro stop",
         {{"macroInfos", {JV(4), JV("Intro"), JV("")}}, {"macroRunIndex", {JV(4), JV(1)}}},
         run(0),
         "macroRunStop",
         none},
        {"the second macro",
         {{"macroInfos", {JV(4), JV("Intro"), JV("")}}, {"macroInfos", {JV(9), JV(""), JV("")}}},
         run(1),
         "macroRunStart",
         {JV(9)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        page.reset();
        rig = RecordingMixer();
        for (const Pushed& p : r.before) rig.push(QString::fromLatin1(p.id), p.values);
        make();
        rig.forget();
        r.press(*this);
        const QList<Cmd> sent = rig.sent();
        if (!r.id) {
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].id, QString::fromLatin1(r.id));
        EXPECT_EQ(sent[0].value, r.values);
    }
}

TEST_F(MediaPageTest, PickedStillShowsAtOnce) {
    make();
    IndexPicker* picker = stillPickers().value(0);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), "–");
    picker->choose(picker->findText("Platz 5"));
    EXPECT_EQ(picker->currentText(), "Platz 5");
    EXPECT_EQ(picker->findText("–"), -1);  // only while there is no value
    rig.push("still", {JV(4), JV("a/b/Logo.png")});
    EXPECT_EQ(picker->currentText(), "Platz 5 – Logo.png");
    EXPECT_EQ(stillPickers().value(1)->currentText(), "–");
}

// The rows follow the switcher in place: a report touches only the rows of
// its keys, and no control is made anew.
TEST_F(MediaPageTest, RowsFollowTheirKeysInPlace) {
    rig.push("macroInfos", {JV(2), JV("Intro"), JV("")});
    rig.push("macroInfos", {JV(5), JV(""), JV("")});
    rig.push("playList", {JV(1), JV("a.mp4"), JV("b.mp4")});
    make();
    const QList<PanelButton*> play = playKeys();
    ASSERT_EQ(play.size(), 2);
    const QList<QPushButton*> run = runKeys();
    ASSERT_EQ(run.size(), 2);
    QList<QComboBox*> files;
    for (QComboBox* c : page->findChildren<QComboBox*>())
        if (c->itemText(0) == "Datei wählen …") files.append(c);
    ASSERT_EQ(files.size(), 2);
    QComboBox* list = files[1];
    ASSERT_EQ(list->count(), 3);

    // The operator browses the second player's list; a report of another
    // player's status leaves it where it is.
    list->setCurrentIndex(2);
    rig.push("playStatus", {JV(0), JV(1)});
    EXPECT_EQ(play[0]->title(), "❚❚ Pause");
    EXPECT_TRUE(play[0]->on());
    EXPECT_EQ(play[1]->title(), "▶ Play");
    EXPECT_EQ(list->currentIndex(), 2);

    // A wheel over the list scrolls the page: it neither moves the list nor
    // loads a file into the player.
    rig.forget();
    for (int dy : {-120, 120}) {
        const QPointF at = list->rect().center();
        QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &wheel);
    }
    EXPECT_EQ(list->currentIndex(), 2);
    EXPECT_TRUE(rig.sent().isEmpty());

    // Its own loaded file moves it.
    rig.push("playFileName", {JV(1), JV("a.mp4")});
    EXPECT_EQ(list->currentIndex(), 1);

    // The macro key flips with the running state, in its row.
    EXPECT_EQ(run[0]->text(), "Start");
    rig.push("macroRunIndex", {JV(2), JV(1)});
    EXPECT_EQ(run[0]->text(), "Stopp");
    EXPECT_EQ(run[1]->text(), "Start");
    rig.push("macroInfos", {JV(5), JV("Outro"), JV("")});
    rig.push("macroRunIndex", {JV(2), JV(0)});
    EXPECT_EQ(run[0]->text(), "Start");
    EXPECT_EQ(runKeys(), run);
    EXPECT_EQ(playKeys(), play);
    bool renamed = false;
    for (QLabel* l : page->findChildren<QLabel*>()) renamed = renamed || l->text() == "Outro";
    EXPECT_TRUE(renamed);

    // A new macro makes the rows anew.
    rig.push("macroInfos", {JV(7), JV(""), JV("")});
    EXPECT_EQ(runKeys().size(), 3);
}

}  // namespace
