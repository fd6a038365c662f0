// The player drop zone with synthesized drag events, a fake curl behind the
// uploader and a Mixer that holds an address.

#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "base/L10n.h"
#include "base/Settings.h"
#include "media/DropRules.h"
#include "media/MediaUploader.h"
#include "media/PlayerDropZone.h"
#include "support/FakeCurl.h"
#include "support/MixerFixture.h"
#include "widgets/Buttons.h"
#include "widgets/Spinner.h"
#include "widgets/Theme.h"

using testsupport::FakeCurl;
using testsupport::waitUntil;

namespace {

// Drives dropped URLs through to upload jobs and checks what the zone shows for each state. The
// DropRules tests call the pure functions directly; the DropZone tests send events to a live
// widget and poll with waitUntil, because jobs run in separate processes. SetUp supplies only the
// mixer, so each fixture test calls make() before it touches the zone, the uploader or file(). The
// zone is built for index 1, which is why its job is read as uploader->job(1) and its upload ends
// in "player2".
const QString hint = "Bitte eine Videodatei (mp4, mov …) hierher ziehen.";

class DropZone : public testsupport::MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        // The language is global and the expected texts are German, so TearDown switches back to
        // English for whatever test runs next.
        L10n::set(Lang::de);
        mixer = &makeMixer();
        // A drop starts a job only if the mixer has an address; WithoutAnAddressNoJobStarts covers
        // the other case.
        mixer->connect(deadAddress());
    }
    void TearDown() override {
        // Left to the destructors, these two would outlive MixerFixture::TearDown. The zone goes
        // first because it was built on a reference to the uploader.
        zone.reset();
        uploader.reset();
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }
    // Both arguments are shell snippets: `listing` answers the storage lookup, so printing SSD
    // offers one medium of that name, and `upload` plays the transfer, reporting percentages on
    // stderr and success or failure by its exit code.
    void make(const QString& listing, const QString& upload) {
        fake = std::make_unique<FakeCurl>(listing, upload);
        uploader = std::make_unique<MediaUploader>(fake->config());
        remake();
    }
    // Replaces only the widget. The uploader and its jobs live on, so a second call acts like
    // leaving the page and returning to it.
    void remake() {
        zone.reset();
        zone = std::make_unique<PlayerDropZone>(*mixer, *uploader, 1, new QLabel("Player 2"));
        zone->resize(640, 140);
        zone->show();
    }
    // Writes a real one-byte file into the fake's directory, so make() must have run. The QFile
    // closes on return, which puts the byte on disk before an upload can read it.
    QUrl file(const QString& name) {
        QFile f(fake->dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return QUrl::fromLocalFile(f.fileName());
    }
    // A whole drag: enter, move and drop; returns whether the drop was accepted.
    bool dragDrop(const QList<QUrl>& urls, const QString& text = {}) {
        QMimeData data;
        if (!urls.isEmpty()) data.setUrls(urls);
        if (!text.isEmpty()) data.setText(text);
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drop follows whatever the zone answered to the enter event, so the result reflects
        // the drop handler alone. `data` may live on the stack because sendEvent returns only
        // after handling.
        QApplication::sendEvent(zone.get(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone.get(), &drop);
        return drop.isAccepted();
    }
    // Empty in two cases: the row is hidden, or the uploader has no job for this player. The name
    // comes from the uploader, not from the label.
    std::optional<QString> shownJob() const {
        if (zone->jobRow()->isHidden()) return std::nullopt;
        return uploader->job(1) ? std::optional(uploader->job(1)->name) : std::nullopt;
    }

    MixerFace* mixer = nullptr;
    std::unique_ptr<FakeCurl> fake;
    std::unique_ptr<MediaUploader> uploader;
    std::unique_ptr<PlayerDropZone> zone;
};

}  // namespace

TEST(DropRules, PicksTheFirstLocalVideoFile) {
    QTemporaryDir dir;
    // A directory with a video extension, so the extension alone cannot decide. The /x/ files do
    // not exist, which shows that a missing path is still picked.
    QDir(dir.path()).mkdir("Folder.mp4");
    const QUrl folder = QUrl::fromLocalFile(dir.filePath("Folder.mp4"));
    const QUrl mov = QUrl::fromLocalFile("/x/Clip.MOV");
    const QUrl mp4 = QUrl::fromLocalFile("/x/b.mp4");
    const QUrl wav = QUrl::fromLocalFile("/x/Clip.wav");
    const QUrl web("https://example.invalid/a.mp4");
    EXPECT_EQ(DropRules::pickVideo({mov}), mov);
    // Skips the wav for its extension, the web link for not being local and the folder for being a
    // directory; mp4 then wins over mov by position.
    EXPECT_EQ(DropRules::pickVideo({wav, web, folder, mp4, mov}), mp4);
    EXPECT_EQ(DropRules::pickVideo({wav, web, folder}), std::nullopt);
    EXPECT_EQ(DropRules::pickVideo({QUrl::fromLocalFile("/x/noext")}), std::nullopt);
    for (const char* ext : {"mp4", "mov", "m4v", "mkv", "ts", "avi", "TS"})
        EXPECT_TRUE(DropRules::pickVideo({QUrl::fromLocalFile(QString("/x/a.") + ext)})) << ext;
}

TEST(DropRules, JobTextAndIndicator) {
    using J = MediaUploader::Job;
    using I = DropRules::Indicator;
    struct Case {
        J job;
        QString text;
        I indicator;
    };
    // Percentages are cut, not rounded: 0.429 gives 42 %. Progress 0.0 still counts as a spinner,
    // and the bar starts above it. Running jobs join name and text with a dash; ended ones use a
    // colon and drop the percentage, even at 1.0.
    const QList<Case> cases{
        {J{"Intro.mp4", std::nullopt, "Suche Speichermedium am Mischer …", false, true},
         "Intro.mp4 – Suche Speichermedium am Mischer …", I::spinner},
        {J{"Intro.mp4", 0.0, "Lade hoch …", false, true}, "Intro.mp4 – Lade hoch … 0 %", I::spinner},
        {J{"Intro.mp4", 0.429, "Lade hoch …", false, true}, "Intro.mp4 – Lade hoch … 42 %", I::bar},
        {J{"Intro.mp4", std::nullopt, "Abgebrochen.", true, false}, "Intro.mp4: Abgebrochen.", I::none},
        {J{"Intro.mp4", 1.0, "Fertig", false, false}, "Intro.mp4: Fertig", I::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DropRules::jobText(c.job), c.text);
        EXPECT_EQ(DropRules::indicatorFor(c.job), c.indicator) << c.text.toStdString();
    }
}

TEST_F(DropZone, RefusesWhatIsNoVideoFileWithTheHint) {
    // `exec` replaces the shell with sleep, so cancelling ends the sleeping process itself instead
    // of leaving it behind as a child.
    make("printf 'SSD\\n'", "exec sleep 30");
    QDir(fake->dir.path()).mkdir("Folder");
    const QList<QList<QUrl>> refused{{file("Clip.wav")},
                                     {QUrl::fromLocalFile(fake->dir.filePath("Folder"))},
                                     {QUrl("https://example.invalid/Clip.mp4")}};
    for (const auto& urls : refused) {
        EXPECT_FALSE(dragDrop(urls));
        EXPECT_EQ(zone->refused(), hint);
        EXPECT_FALSE(zone->hintLabel()->isHidden());
        EXPECT_EQ(zone->hintLabel()->text(), hint);
        EXPECT_TRUE(uploader->jobs().isEmpty());
        EXPECT_TRUE(zone->jobRow()->isHidden());
    }
    // Text plus a video: the video, and the hint goes.
    EXPECT_TRUE(dragDrop({QUrl::fromLocalFile(fake->dir.filePath("notes.txt")), file("Clip.MOV")}, "hello"));
    EXPECT_EQ(zone->refused(), std::nullopt);
    EXPECT_TRUE(zone->hintLabel()->isHidden());
    EXPECT_EQ(shownJob(), "Clip.MOV");
    // The process starts some time after the drop; waiting for it gives cancel() something to
    // stop. The job stays readable afterwards with `running` false.
    ASSERT_TRUE(waitUntil([&] { return !uploader->procs().isEmpty(); }));
    uploader->cancel(1);
    ASSERT_TRUE(waitUntil([&] { return !uploader->job(1)->running; }));
}

TEST_F(DropZone, OfTwoVideosTheFirstAndARunningJobStays) {
    make("printf 'SSD\\n'", "exec sleep 30");
    EXPECT_TRUE(dragDrop({file("first.mp4"), file("second.mp4")}));
    EXPECT_EQ(shownJob(), "first.mp4");
    // Refused in the middle of a running job, this leaves a hint for the next accepted drop to
    // clear.
    EXPECT_FALSE(dragDrop({file("x.wav")}));
    EXPECT_TRUE(dragDrop({file("third.mp4")}));  // accepted, but the running job goes on
    EXPECT_EQ(zone->refused(), std::nullopt);
    EXPECT_EQ(shownJob(), "first.mp4");
    ASSERT_TRUE(waitUntil([&] { return !uploader->procs().isEmpty(); }));
    // The two buttons swap: cancel while the job runs, clear once it has ended.
    EXPECT_FALSE(zone->cancelButton()->isHidden());
    EXPECT_TRUE(zone->clearButton()->isHidden());
    zone->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !uploader->job(1)->running; }));
    EXPECT_EQ(zone->jobLabel()->text(), "first.mp4: Abgebrochen.");
    EXPECT_FALSE(zone->clearButton()->isHidden());
    EXPECT_EQ(zone->clearButton()->symbol(), "xmark");
    zone->clearButton()->click();
    EXPECT_TRUE(zone->jobRow()->isHidden());
}

TEST_F(DropZone, WithoutAnAddressNoJobStarts) {
    // The listing succeeds and the upload exits with 9, the number that ends up in the error text.
    make("printf 'SSD\\n'", "exit 9");
    EXPECT_TRUE(dragDrop({file("a.mp4")}));
    ASSERT_TRUE(waitUntil([&] { return !uploader->job(1)->running; }));
    EXPECT_EQ(zone->jobLabel()->text(), "a.mp4: Hochladen fehlgeschlagen: Fehler 9");
    EXPECT_EQ(zone->jobLabel()->palette().color(QPalette::WindowText),
              Theme::roleText(RoleColor::orange, Theme::appearanceOf(zone.get())));
    EXPECT_FALSE(zone->clearButton()->isHidden());

    // A Mixer that never had an address, over the same uploader.
    Settings::shared().clear();
    MixerFace& unset = makeMixer();
    // Guards the premise: with an address left over from the settings, the drops below would start
    // jobs.
    ASSERT_TRUE(unset.address().isEmpty());
    zone = std::make_unique<PlayerDropZone>(unset, *uploader, 1, nullptr);
    zone->show();
    // Sets the hint first, so the accepted drop after it proves that the hint goes even when no
    // job starts.
    EXPECT_FALSE(dragDrop({file("x.wav")}));
    EXPECT_TRUE(dragDrop({file("b.mp4")}));
    EXPECT_EQ(shownJob(), "a.mp4");  // the earlier failed job stays on show
    EXPECT_TRUE(zone->hintLabel()->isHidden());
    // Player 0 has no earlier job, so a hidden row here shows that nothing was started; player 1
    // still displays its old failure.
    PlayerDropZone other(unset, *uploader, 0, nullptr);
    EXPECT_TRUE(other.drop({file("c.mp4")}));
    EXPECT_TRUE(other.jobRow()->isHidden());
    EXPECT_FALSE(uploader->job(0));
}

TEST_F(DropZone, IndicatorsAndColours) {
    // The half second before the first percentage leaves time to observe the 0 % state, and the
    // long sleep then holds the job at 50 %.
    make("printf 'SSD\\n'", "sleep 0.5; printf '50.0%%' >&2; exec sleep 30");
    EXPECT_TRUE(dragDrop({file("a.mp4")}));
    EXPECT_FALSE(zone->spinner()->isHidden());  // the storage lookup
    ASSERT_TRUE(waitUntil([&] { return uploader->job(1)->progress == 0.0; }));
    EXPECT_FALSE(zone->spinner()->isHidden());
    EXPECT_TRUE(zone->bar()->isHidden());
    EXPECT_EQ(zone->jobLabel()->text(), "a.mp4 – Lade hoch … 0 %");
    // Exact comparison works because 0.5 has an exact binary form.
    ASSERT_TRUE(waitUntil([&] { return uploader->job(1)->progress == 0.5; }));
    EXPECT_TRUE(zone->spinner()->isHidden());
    EXPECT_FALSE(zone->bar()->isHidden());
    EXPECT_EQ(zone->bar()->value(), zone->bar()->maximum() / 2);
    EXPECT_EQ(zone->bar()->width(), 160);
    EXPECT_EQ(zone->jobLabel()->text(), "a.mp4 – Lade hoch … 50 %");
    const Appearance a = Theme::appearanceOf(zone.get());
    EXPECT_EQ(zone->jobLabel()->palette().color(QPalette::WindowText), Theme::secondaryText(a));
    uploader->cancel(1);
    ASSERT_TRUE(waitUntil([&] { return !uploader->job(1)->running; }));
    EXPECT_EQ(zone->jobLabel()->palette().color(QPalette::WindowText), Theme::roleText(RoleColor::orange, a));
    EXPECT_TRUE(zone->bar()->isHidden());
    EXPECT_TRUE(zone->spinner()->isHidden());
}

TEST_F(DropZone, HoverTurnsTheOutlineSolidGreen) {
    make("exit 0", "exit 0");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/x/a.mp4")});
    const QColor green = Theme::role(RoleColor::green, Theme::appearanceOf(zone.get()));
    // Grabs afresh on each call and reads one pixel of the top edge at mid-width, where a solid
    // line has no gap.
    auto edge = [&] { return zone->grab().toImage().pixelColor(zone->width() / 2, 1); };
    const QColor before = edge();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone->targeted());
    const QColor during = edge();
    // Only the green channel is compared, with room for blending; the next check rules out an idle
    // edge that was already that colour.
    EXPECT_NEAR(during.green(), green.green(), 40);
    EXPECT_NE(during, before);
    QDragLeaveEvent leave;
    QApplication::sendEvent(zone.get(), &leave);
    EXPECT_FALSE(zone->targeted());
    EXPECT_EQ(edge(), before);
    // A drag without links is no target.
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent plain(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone.get(), &plain);
    EXPECT_FALSE(zone->targeted());
}

// The dashed outline of an idle zone stands out from the window in both
// appearances.
TEST_F(DropZone, IdleOutlineIsVisibleInBothAppearances) {
    make("exit 0", "exit 0");
    Theme::install();
    for (const char* appearance : {"dark", "light"}) {
        SCOPED_TRACE(appearance);
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
        // A fresh zone is built after the setting changes, so the grab shows a widget created
        // under that appearance.
        remake();
        const QImage image = zone->grab().toImage();
        // Reference colour from just inside the outline, against which the top row is measured.
        const QColor inside = image.pixelColor(zone->width() / 2, PlayerDropZone::margin / 2 + 1);
        int strongest = 0;
        // A single pixel could fall into a gap between dashes, so the whole row is scanned for its
        // largest grey difference. Leaving out 20 pixels at each end keeps the corners out.
        for (int x = 20; x < image.width() - 20; ++x) {
            const QColor edge = image.pixelColor(x, 0);
            strongest = std::max(strongest, std::abs(qGray(edge.rgb()) - qGray(inside.rgb())));
        }
        EXPECT_GE(strongest, 12);
    }
    // The setting is shared, so it is removed to keep "light" from reaching later tests.
    Settings::shared().remove(QStringLiteral("appearance"));
}

TEST_F(DropZone, LeavingAndComingBackKeepsTheRunningUpload) {
    // The one-second pause at 10 % is the window in which the zone is rebuilt and the second file
    // dropped.
    make("printf 'SSD\\n'", "printf '10%%' >&2; sleep 1; printf '100%%' >&2");
    int loaded = 0;
    QObject::connect(uploader.get(), &MediaUploader::jobsChanged, [&] {
        if (uploader->job(1) && !uploader->job(1)->running) ++loaded;
    });
    EXPECT_TRUE(dragDrop({file("a.mp4")}));
    // Waits for progress above zero, since at 0 % the zone would show the spinner and not the bar
    // checked below.
    ASSERT_TRUE(waitUntil([&] { return uploader->job(1)->progress.value_or(0) > 0; }));
    remake();  // the page is left and built again
    EXPECT_EQ(shownJob(), "a.mp4");
    EXPECT_FALSE(zone->bar()->isHidden());
    EXPECT_TRUE(dragDrop({file("b.mp4")}));
    EXPECT_EQ(shownJob(), "a.mp4");
    ASSERT_TRUE(waitUntil([&] { return !uploader->job(1)->running; }));
    EXPECT_EQ(zone->jobLabel()->text(), "a.mp4: Hochgeladen nach SSD/player2 – wird geladen.");
    // Neither the rebuilt zone nor the drop of b.mp4 caused another curl call.
    EXPECT_EQ(fake->calls().size(), 2);  // one listing, one upload
}
