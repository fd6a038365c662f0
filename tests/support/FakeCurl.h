#pragma once
// A fake curl: a small shell script in a temporary folder that answers the
// uploader's listing ("--list-only") and upload with the shell bodies given,
// records every argument line in "args", plus a small local video file
// ("Intro Clip.mp4") to upload.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "media/MediaUploader.h"

namespace testsupport {

// A temporary folder holding a fake curl and a local file to upload.
struct FakeCurl {
    QTemporaryDir dir;
    QString path;
    QUrl file;

    // `listing` is the shell body answering "--list-only"; `upload` the one answering "-T".
    FakeCurl(const QString& listing, const QString& upload) {
        path = dir.filePath(QStringLiteral("curl"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\n"
                               "echo \"$@\" >> \"%1/args\"\n"
                               "case \" $* \" in\n"
                               "  *' --list-only '*) %2 ;;\n"
                               "  *) %3 ;;\n"
                               "esac\n")
                    .arg(dir.path(), listing, upload)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString local = dir.filePath(QStringLiteral("Intro Clip.mp4"));
        QFile v(local);
        EXPECT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("video");
        file = QUrl::fromLocalFile(local);
    }
    MediaUploader::Config config() const {
        MediaUploader::Config c;
        c.curlPath = path;
        return c;
    }
    QStringList calls() const {
        QFile f(dir.filePath(QStringLiteral("args")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

}  // namespace testsupport
