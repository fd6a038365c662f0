// The show views rendered into PNG files for a look by eye, dark and light,
// German and Chinese, wide and narrow, against a simulated switcher:
//   <build>/screenshots/show-tiles-<appearance>-<width>-<lang>.png   (one live, arranging)
//   <build>/screenshots/show-table-<appearance>-<width>-<lang>.png   (table mode)
//   <build>/screenshots/scenes-<appearance>-<width>-<lang>.png       (three cards)
//   <build>/screenshots/sheet-<appearance>-<lang>.png                 (the style sheet)

#include <gtest/gtest.h>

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

    template <class Make>
    void shoot(const QString& name, QSize size, Make make) {
        for (const char* appearance : {"dark", "light"}) {
            Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
            for (Lang lang : {Lang::de, Lang::zh}) {
                L10n::set(lang);
                ThemeBackground frame;
                auto* column = new QVBoxLayout(&frame);
                column->setContentsMargins(0, 0, 0, 0);
                column->addWidget(make());
                frame.resize(size);
                frame.show();
                spin(250);
                const QString file = QStringLiteral("%1/%2-%3-%4-%5.png")
                                         .arg(dir(), name, QString::fromLatin1(appearance))
                                         .arg(size.width())
                                         .arg(LangInfo::code(lang));
                EXPECT_TRUE(frame.grab().save(file)) << file.toStdString();
            }
        }
        L10n::set(Lang::de);
    }
};

}  // namespace

TEST_F(ShowScreens, ShowPageTilesAndTable) {
    MixerFace& m = connectedMixer();
    ShowStore& store = makeStore();
    fill(store, 7);
    store.fire(store.scenes()[1], m);
    ASSERT_EQ(store.activeID(), store.scenes()[1].id);

    store.setTable(false);
    // Wide, the page area of the smallest window (1000 x 700 less the page
    // list and the top bar), and a narrow one.
    for (QSize size : {QSize(1100, 720), QSize(790, 648), QSize(520, 760)})
        shoot(QStringLiteral("show-tiles"), size, [&] {
            auto* page = new ShowPage(&m, &store);
            page->setArrange(true);
            return page;
        });
    store.setTable(true);
    for (QSize size : {QSize(1100, 760), QSize(790, 648), QSize(520, 760)})
        shoot(QStringLiteral("show-table"), size, [&] { return new ShowPage(&m, &store); });
}

TEST_F(ShowScreens, ScenesPageWithThreeCards) {
    MixerFace& m = connectedMixer();
    ShowStore& store = makeStore();
    fill(store, 3);
    store.fire(store.scenes()[0], m);
    for (QSize size : {QSize(1200, 720), QSize(520, 720)})
        shoot(QStringLiteral("scenes"), size, [&] { return new ScenesPage(&m, &store); });
}

TEST_F(ShowScreens, StyleSheet) {
    ShowStore& store = makeStore();
    fill(store, 4);
    ShowScene s = store.scenes()[2];
    s.color = 3;
    store.update(s);
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
        for (Lang lang : {Lang::de, Lang::zh}) {
            L10n::set(lang);
            SceneStyleSheet sheet(&store, s.id);
            sheet.show();
            spin(150);
            const QString file =
                QStringLiteral("%1/sheet-%2-%3.png").arg(dir(), QString::fromLatin1(appearance), LangInfo::code(lang));
            EXPECT_TRUE(sheet.grab().save(file)) << file.toStdString();
        }
    }
    L10n::set(Lang::de);
}
