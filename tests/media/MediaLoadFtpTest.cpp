// End to end: a Mixer connected to the simulator on 127.0.0.1, an FTP server
// on port 21 of the same address (the URLs carry no port); 1.5 s after the
// upload the simulator's player has the new file. Runs under a CTest resource
// lock on that port.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QUrl>

#include "media/MediaUploader.h"
#include "support/FtpServer.h"
#include "support/MixerFixture.h"

using testsupport::FtpServer;
using testsupport::waitUntil;

class MediaLoad : public testsupport::MixerFixture {};

TEST_F(MediaLoad, UploadedFileOpensInTheSimulatorsPlayer) {
    SKIP_WITHOUT_FTP();
    FtpServer ftp;
    ftp.mkdir("SSD 1");
    ASSERT_TRUE(ftp.start("127.0.0.1", "rw"));
    MixerFace& mixer = makeMixer();
    mixer.connect(address());
    ASSERT_TRUE(waitUntil([&] { return mixer.synced(); }, 15000));

    QTemporaryDir local;
    QFile f(local.filePath("Opener.mp4"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(200000, 'v'));
    f.close();

    auto fileName = [&] {
        const auto v = mixer.val("playFileName", 1);
        return v.isEmpty() ? QString() : v.first().str();
    };
    MediaUploader u;
    QElapsedTimer sinceDone;
    const auto load = MediaUploader::loadAction(&mixer, 1);
    u.upload(QUrl::fromLocalFile(f.fileName()), 1, mixer.address(), [&](const QString& name) {
        sinceDone.start();
        load(name);
    });
    ASSERT_TRUE(waitUntil([&] { return u.job(1) && !u.job(1)->running; }, 20000));
    ASSERT_FALSE(u.job(1)->failed) << u.job(1)->message.toStdString();
    EXPECT_EQ(ftp.read("SSD 1/player2/Opener.mp4").size(), 200000);
    EXPECT_NE(fileName(), "Opener.mp4");
    ASSERT_TRUE(waitUntil([&] { return fileName() == "Opener.mp4"; }, 6000));
    EXPECT_GE(sinceDone.elapsed(), 1500);
}
