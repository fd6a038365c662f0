// The player drop zones and the media page, checked for cut text, controls
// outside their card and overlaps in four languages and both appearances, and
// rendered into PNG files for a look by eye:
//   <build>/screenshots/media-dropzones-<appearance>-<lang>.png
// (a running upload at 42 %, a failed job, the refusal hint under a zone a
// drag hovers over).

#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "media/MediaPage.h"
#include "media/MediaUploader.h"
#include "media/PlayerDropZone.h"
#include "support/FakeCurl.h"
#include "support/LayoutCheck.h"
#include "support/MixerFixture.h"
#include "widgets/AppStores.h"
#include "widgets/Theme.h"

using testsupport::FakeCurl;
using testsupport::waitUntil;

// Two pieces of state outlive a test here, the stored appearance and the current language.
// TearDown puts both back before the base fixture goes, so the next test does not start in the
// last language and appearance checked.
class MediaScreens : public testsupport::MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        Theme::install();
    }
    void TearDown() override {
        Settings::shared().remove(QStringLiteral("appearance"));
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }
};

TEST_F(MediaScreens, DropZonesFitInFourLanguagesAndBothAppearances) {
    MixerFace& mixer = makeMixer();
    mixer.connect(deadAddress());
    // Player 1 stops at 42 %; player 2 fails.
    FakeCurl fake("printf 'SSD 1\\n'",
                  "case \"$*\" in *player2*) printf '#### 12.0%%\\rcurl: (9) Server denied you to change to the "
                  "given directory\\n' >&2; exit 9 ;; esac; printf '###  42.0%%' >&2; exec sleep 30");
    // The fake script tells the players apart by the folder in its arguments: player2 is index 1,
    // since indices start at 0 and folder names at 1. It fails there with exit code 9. For any
    // other player it prints 42 % and sleeps, so that job stays running while the pictures are
    // taken.
    MediaUploader uploader(fake.config());
    layoutcheck::Shot shot;
    shot.name = QStringLiteral("media-dropzones");
    shot.size = QSize(720, 300);
    shot.make = [&] {
        auto* window = new QWidget;
        auto* column = new QVBoxLayout(window);
        for (int p = 0; p < 3; ++p)
            column->addWidget(
                new PlayerDropZone(mixer, uploader, p, new QLabel(QStringLiteral("Player %1").arg(p + 1))));
        return window;
    };
    // An ASSERT in here leaves only the lambda, not the test, so the lines after shoot() still
    // run.
    shot.arrange = [&](QWidget* window) {
        const QList<PlayerDropZone*> zones = window->findChildren<PlayerDropZone*>();
        ASSERT_EQ(zones.size(), 3);
        // The jobs belong to the uploader, which outlives a single window. Only the first call
        // starts them and waits; later calls find both already in the wanted state.
        if (uploader.jobs().isEmpty()) {
            zones[0]->drop({fake.file});
            zones[1]->drop({fake.file});
            // 42 % arrives as 0.42, just above the 0.4 waited for. job(0) is read without a check,
            // so it has to exist as soon as drop() returns; job(1) is checked first.
            ASSERT_TRUE(waitUntil([&] {
                return uploader.job(0)->progress.value_or(0) > 0.4 && uploader.job(1) && !uploader.job(1)->running;
            }));
        }
        // Refusal and hover are state of the zone, not of the uploader, so they are set up on
        // every call, outside the condition above.
        zones[2]->drop({QUrl::fromLocalFile(QStringLiteral("/x/Ton.wav"))});
        QMimeData data;
        data.setUrls({fake.file});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the mime data on the stack lives long enough. The hover
        // comes after the refused drop, and both must show together: entering with a good file may
        // not clear the hint.
        QApplication::sendEvent(zones[2], &enter);
        EXPECT_TRUE(zones[2]->targeted());
        EXPECT_TRUE(zones[2]->refused().has_value());
        // isHidden() asks only about the row itself, whereas isVisible() would also depend on the
        // window being shown.
        EXPECT_FALSE(zones[0]->jobRow()->isHidden());
        EXPECT_FALSE(zones[1]->jobRow()->isHidden());
    };
    EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot)));
    // The fake curl would sleep on for up to 30 seconds, so the job is ended before the uploader
    // and the fake go out of scope.
    uploader.cancel(0);
    ASSERT_TRUE(waitUntil([&] { return !uploader.job(0)->running; }));
}

// The whole media page on the simulator at the room of the smallest window
// and wide, and the question before a macro is removed:
//   <build>/screenshots/media-page-<width>-<appearance>-<lang>.png
//   <build>/screenshots/media-delete-<appearance>-<lang>.png
TEST_F(MediaScreens, PageAndQuestionFitTheSmallestWindowInFourLanguagesAndBothAppearances) {
    MixerFace& mixer = makeMixer();
    mixer.connect(address());
    ASSERT_TRUE(waitUntil([&] { return mixer.synced(); }, 15000));
    FakeCurl fake("printf 'SSD 1\\n'", "printf '###  42.0%%' >&2; exec sleep 30");
    MediaUploader uploader(fake.config());
    AppStores stores;
    stores.mixer = &mixer;
    stores.uploader = &uploader;
    for (const QSize size : {layoutcheck::pageArea(), QSize(1200, 1400)}) {
        layoutcheck::Shot shot;
        shot.name = QStringLiteral("media-page-%1").arg(size.width());
        shot.size = size;
        // Only the wide size is cut down to two languages; the smallest one keeps the default
        // list.
        if (size.width() > layoutcheck::pageArea().width()) shot.langs = {Lang::de, Lang::zh};
        shot.make = [&] { return new MediaPage(stores); };
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << shot.name.toStdString();
    }
    QStringList findings;
    for (const Lang lang : layoutcheck::languages()) {
        // The language is set before the page and its question are made, so each language gets
        // fresh ones. The appearance changes under the same open box, which also tests switching
        // it live.
        L10n::set(lang);
        MediaPage page(stores);
        page.resize(layoutcheck::pageArea());
        page.show();
        // askRemove must return with the box open and not wait for the answer, since the box is
        // looked up as a child of the page right after.
        page.askRemove(MixerFace::Macro{2, QStringLiteral("Intro & Abspann"), QString(), false});
        auto* box = page.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
        for (const QString& appearance : layoutcheck::appearances()) {
            Settings::shared().setText(QStringLiteral("appearance"), appearance);
            QApplication::processEvents();
            // Findings are collected with language and appearance in front and judged once at the
            // end, so one bad combination does not hide the others.
            for (const QString& f : layoutcheck::check(box))
                findings.append(LangInfo::code(lang) + u' ' + appearance + u' ' + f);
            const QString file = QStringLiteral("%1/media-delete-%2-%3.png")
                                     .arg(layoutcheck::shotDir(), appearance, LangInfo::code(lang));
            EXPECT_TRUE(box->grab().save(file));
        }
        box->reject();
        // Turning the question down must leave no removal under way.
        EXPECT_FALSE(page.deleting());
    }
    EXPECT_TRUE(layoutcheck::clean(findings));
}
