// The show views against a simulated switcher, checked for cut text,
// controls outside their card or the window and overlaps at the room of the
// smallest window in four languages and both appearances (wide: German and
// Chinese), and rendered into PNG files for a look by eye:
//   <build>/screenshots/show-tiles-<size>-<appearance>-<lang>.png    (one live, arranging)
//   <build>/screenshots/show-table-<size>-<appearance>-<lang>.png    (table mode)
//   <build>/screenshots/scenes-<size>-<appearance>-<lang>.png        (three cards)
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
    static void shoot(const QString& name, QSize wide, const std::function<QWidget*()>& make,
                      const std::function<QStringList(QWidget*)>& more = {}) {
        for (const QSize size : {layoutcheck::pageArea(), layoutcheck::shortestPageArea(), wide}) {
            layoutcheck::Shot shot;
            shot.name = QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height());
            shot.size = size;
            if (size == wide) shot.langs = {Lang::de, Lang::zh};
            shot.make = make;
            shot.more = more;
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

    // The header's controls end where the cards end (the grid's scroll bar
    // once put "Kacheln anordnen" 15 px past them).
    const auto headerInLine = [](QWidget* view) {
        auto* page = static_cast<ShowPage*>(view);
        const QWidget* grid = page->grid()->viewport();
        const int cardsEnd = grid->mapTo(page, QPoint(grid->width(), 0)).x() - 12;
        const QPushButton* last = page->arrangeButton();
        const int end = last->mapTo(page, QPoint(last->width(), 0)).x();
        if (end == cardsEnd) return QStringList{};
        return QStringList{layoutcheck::describe(last, page) +
                           QStringLiteral(" ends %1 px %2 the cards' right edge")
                               .arg(std::abs(end - cardsEnd))
                               .arg(end > cardsEnd ? QStringLiteral("past") : QStringLiteral("short of"))};
    };
    store.setTable(false);
    shoot(
        QStringLiteral("show-tiles"), QSize(1100, 720),
        [&] {
            auto* page = new ShowPage(&m, &store);
            page->setArrange(true);
            return page;
        },
        headerInLine);
    store.setTable(true);
    shoot(
        QStringLiteral("show-table"), QSize(1100, 760), [&] { return new ShowPage(&m, &store); }, headerInLine);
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
            // Its frame: the outermost pixels at the middle of each side
            // stand out at 3:1 from every surface, so the sheet does not
            // merge with the cards it lies over (in light it had no edge).
            const QImage shot = sheet.grab().toImage();
            const QRect r = shot.rect();
            const Appearance a = Theme::appearanceOf(&sheet);
            for (const QPoint edge : {QPoint(r.left(), r.center().y()), QPoint(r.right(), r.center().y()),
                                      QPoint(r.center().x(), r.top()), QPoint(r.center().x(), r.bottom())}) {
                for (const QColor& surface : Theme::surfaces(a)) {
                    const double c = Theme::contrast(shot.pixelColor(edge), surface);
                    if (c < Theme::boundaryContrast)
                        findings.append(LangInfo::code(lang) + u' ' + appearance +
                                        QStringLiteral(" the sheet's edge at (%1,%2) %3 reads %4:1 on the surface %5")
                                            .arg(edge.x())
                                            .arg(edge.y())
                                            .arg(shot.pixelColor(edge).name())
                                            .arg(c, 0, 'f', 2)
                                            .arg(surface.name()));
                }
            }
            const QString file = QStringLiteral("%1/sheet-%2-%3.png").arg(dir(), appearance, LangInfo::code(lang));
            EXPECT_TRUE(sheet.grab().save(file)) << file.toStdString();
        }
    }
    EXPECT_TRUE(layoutcheck::clean(findings));
    L10n::set(Lang::de);
}
