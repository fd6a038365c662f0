// The player drop zones rendered into PNG files for a look by eye, dark and
// light, German and Chinese:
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

#include "base/AppStores.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "media/MediaPage.h"
#include "media/MediaUploader.h"
#include "media/PlayerDropZone.h"
#include "support/FakeCurl.h"
#include "support/MixerFixture.h"
#include "widgets/Theme.h"

using testsupport::FakeCurl;
using testsupport::waitUntil;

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

TEST_F(MediaScreens, DropZones) {
    const QString dir = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    MixerFace& mixer = makeMixer();
    mixer.connect(deadAddress());
    for (const Lang lang : {Lang::de, Lang::zh}) {
        L10n::set(lang);
        // Player 1 stops at 42 %; player 2 fails.
        FakeCurl fake("printf 'SSD 1\\n'",
                      "case \"$*\" in *player2*) printf '#### 12.0%%\\rcurl: (9) Server denied you to change to the "
                      "given directory\\n' >&2; exit 9 ;; esac; printf '###  42.0%%' >&2; exec sleep 30");
        MediaUploader uploader(fake.config());
        for (const char* appearance : {"dark", "light"}) {
            Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
            QWidget window;
            window.setAutoFillBackground(true);
            auto* column = new QVBoxLayout(&window);
            QList<PlayerDropZone*> zones;
            for (int p = 0; p < 3; ++p) {
                auto* zone = new PlayerDropZone(mixer, uploader, p, new QLabel(QStringLiteral("Player %1").arg(p + 1)));
                column->addWidget(zone);
                zones.append(zone);
            }
            window.resize(720, 300);
            window.show();
            if (uploader.jobs().isEmpty()) {
                zones[0]->drop({fake.file});
                zones[1]->drop({fake.file});
                ASSERT_TRUE(waitUntil([&] {
                    return uploader.job(0)->progress.value_or(0) > 0.4 && uploader.job(1) && !uploader.job(1)->running;
                }));
            }
            zones[2]->drop({QUrl::fromLocalFile(QStringLiteral("/x/Ton.wav"))});
            QMimeData data;
            data.setUrls({fake.file});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(zones[2], &enter);
            testsupport::spin(50);
            const QString file = QStringLiteral("%1/media-dropzones-%2-%3.png")
                                     .arg(dir, QString::fromLatin1(appearance), LangInfo::code(lang));
            EXPECT_TRUE(window.grab().save(file));
        }
        uploader.cancel(0);
        ASSERT_TRUE(waitUntil([&] { return !uploader.job(0)->running; }));
    }
}

// The whole media page on the simulator, wide and narrow, and the question
// before a macro is removed:
//   <build>/screenshots/media-page-<appearance>-<lang>-<width>.png
//   <build>/screenshots/media-delete-<appearance>-<lang>.png
TEST_F(MediaScreens, Page) {
    const QString dir = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    MixerFace& mixer = makeMixer();
    mixer.connect(address());
    ASSERT_TRUE(waitUntil([&] { return mixer.synced(); }, 15000));
    FakeCurl fake("printf 'SSD 1\\n'", "printf '###  42.0%%' >&2; exec sleep 30");
    MediaUploader uploader(fake.config());
    AppStores stores;
    stores.mixer = &mixer;
    stores.uploader = &uploader;
    for (const Lang lang : {Lang::de, Lang::zh}) {
        L10n::set(lang);
        for (const char* appearance : {"dark", "light"}) {
            Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
            // Narrow: the page area of the smallest window with the page list
            // open (1000 less the list's 210).
            for (const int width : {1200, 790}) {
                MediaPage page(stores);
                page.resize(width, 1400);
                page.show();
                testsupport::spin(100);
                const QString file = QStringLiteral("%1/media-page-%2-%3-%4.png")
                                         .arg(dir, QString::fromLatin1(appearance), LangInfo::code(lang))
                                         .arg(width);
                EXPECT_TRUE(page.grab().save(file));
            }
            MediaPage page(stores);
            page.resize(900, 600);
            page.show();
            page.askRemove(MixerFace::Macro{2, QStringLiteral("Intro & Abspann"), QString(), false});
            auto* box = page.findChild<QMessageBox*>();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
            testsupport::spin(50);
            const QString file = QStringLiteral("%1/media-delete-%2-%3.png")
                                     .arg(dir, QString::fromLatin1(appearance), LangInfo::code(lang));
            EXPECT_TRUE(box->grab().save(file));
            box->reject();
            EXPECT_FALSE(page.deleting());
        }
    }
}
