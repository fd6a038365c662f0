// The show views against a simulated switcher, checked for cut text,
// controls outside their card or the window and overlaps at the room of the
// smallest window in four languages and both appearances (wide: German and
// Chinese), and rendered into PNG files for a look by eye:
//   <build>/screenshots/show-tiles-<width>-<appearance>-<lang>.png   (one live, arranging)
//   <build>/screenshots/show-table-<width>-<appearance>-<lang>.png   (table mode)
//   <build>/screenshots/scenes-<width>-<appearance>-<lang>.png       (three cards)
//   <build>/screenshots/sheet-<appearance>-<lang>.png                (the style sheet)

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>

#include "connection/MixerFace.h"
#include "show/SceneGrid.h"
#include "show/SceneStyleSheet.h"
#include "show/ScenesPage.h"
#include "show/ShowPage.h"
#include "show/ShowStore.h"
#include "show/ShowTestSupport.h"
#include "support/LayoutCheck.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

class ShowScreens : public testsupport::MixerFixture, public showtest::ShowTest {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        Theme::install();
    }
    void TearDown() override {
        Settings::shared().remove(QStringLiteral("appearance"));
        MixerFixture::TearDown();
    }

    static QString dir() {
        const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
        QDir().mkpath(d);
        return d;
    }

    MixerFace& connectedMixer() {
        MixerFace& m = makeMixer();
        m.connect(address());
        EXPECT_TRUE(waitUntil([&] { return m.synced(); }, 8000));
        m.setName(1, QStringLiteral("Kamera Bühne"));
        return m;
    }

    // Scenes with a few names, symbols and colours, as an operator would make them.
    static void fill(ShowStore& store, int count) {
        const char* names[] = {"Begrüßung", "Interview mit zwei Gästen und einem sehr langen Titel",
                               "Musik",     "Pause",
                               "Abspann",   "Film",
                               "Publikum",  "Dank"};
        const char* symbols[] = {"hand.wave.fill", "person.2.fill", "music.note",        "moon.fill",
                                 "flag.checkered", "film",          "theatermasks.fill", "star.fill"};
        for (int i = 0; i < count; ++i) {
            store.add();
            ShowScene s = store.scenes().last();
            s.name = QString::fromUtf8(names[i % 8]);
            s.symbol = QString::fromLatin1(symbols[i % 8]);
            if (i == 1) s.outputs.insert(QStringLiteral("20001"), 1);
            if (i == 2) {
                s.cue = QStringLiteral("c1");
                s.cueTitle = QStringLiteral("Intro-Video");
            }
            store.update(s);
        }
    }

    // The view `make` builds at the room of the smallest window in four
    // languages and both appearances, and wide in German and Chinese.
    static void shoot(const QString& name, QSize wide, const std::function<QWidget*()>& make) {
        for (const QSize size : {layoutcheck::pageArea(), wide}) {
            layoutcheck::Shot shot;
            shot.name = QStringLiteral("%1-%2").arg(name).arg(size.width());
            shot.size = size;
            if (size != layoutcheck::pageArea()) shot.langs = {Lang::de, Lang::zh};
            shot.make = make;
            shot.arrange = [](QWidget*) { spin(250); };  // the tiles' first animation, for the picture
            EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << shot.name.toStdString();
        }
        L10n::set(Lang::de);
    }
};

}  // namespace

TEST_F(ShowScreens, ShowPageTilesAndTableFitTheSmallestWindowInFourLanguagesAndBothAppearances) {
    MixerFace& m = connectedMixer();
    ShowStore& store = makeStore();
    fill(store, 7);
    store.fire(store.scenes()[1], m);
    ASSERT_EQ(store.activeID(), store.scenes()[1].id);

    store.setTable(false);
    shoot(QStringLiteral("show-tiles"), QSize(1100, 720), [&] {
        auto* page = new ShowPage(&m, &store);
        page->setArrange(true);
        return page;
    });
    store.setTable(true);
    shoot(QStringLiteral("show-table"), QSize(1100, 760), [&] { return new ShowPage(&m, &store); });
}

TEST_F(ShowScreens, ScenesPageWithThreeCardsFitsTheSmallestWindowInFourLanguagesAndBothAppearances) {
    MixerFace& m = connectedMixer();
    ShowStore& store = makeStore();
    fill(store, 3);
    store.fire(store.scenes()[0], m);
    shoot(QStringLiteral("scenes"), QSize(1200, 720), [&] { return new ScenesPage(&m, &store); });
}

TEST_F(ShowScreens, StyleSheetFitsInFourLanguagesAndBothAppearances) {
    ShowStore& store = makeStore();
    fill(store, 4);
    ShowScene s = store.scenes()[2];
    s.color = 3;
    store.update(s);
    QStringList findings;
    for (Lang lang : layoutcheck::languages()) {
        L10n::set(lang);
        SceneStyleSheet sheet(&store, s.id);
        sheet.show();
        for (const QString& appearance : layoutcheck::appearances()) {
            Settings::shared().setText(QStringLiteral("appearance"), appearance);
            QApplication::processEvents();
            for (const QString& f : layoutcheck::check(&sheet))
                findings.append(LangInfo::code(lang) + u' ' + appearance + u' ' + f);
            const QString file = QStringLiteral("%1/sheet-%2-%3.png").arg(dir(), appearance, LangInfo::code(lang));
            EXPECT_TRUE(sheet.grab().save(file)) << file.toStdString();
        }
    }
    EXPECT_TRUE(layoutcheck::clean(findings));
    L10n::set(Lang::de);
}
