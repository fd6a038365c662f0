// Upload figures on loopback, against a real FTP server (pyftpdlib on port 21
// of 127.0.0.160; needs root):
//  - a large file through MediaUploader against plain curl with the same
//    arguments, in the same run: throughput ratio, goal >= 0.9,
//  - main-thread CPU time during the upload against the upload's wall time,
//    goal < 1 %,
//  - the cost of one progress chunk (tail and percentage) with an empty and
//    with a full error tail: the same at the start and at the end,
//  - from the drop (upload()) to the first progress value, goal < 1 s,
//  - a storage listing that never ends (127.0.0.161): the time until the
//    listing fails, the longest main-thread stall and the resident growth,
//    beside what curl alone delivers of it within its 10 s limit (what a
//    reader of the whole output would hold).
// Arguments: [megabytes] (default 512).
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "media/MediaUploader.h"
#include "support/FtpServer.h"

namespace {

const QString host = QStringLiteral("127.0.0.160");

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct UploaderRun {
    double wallMs = 0;
    double mainCpuMs = 0;
    double firstProgressMs = -1;
    bool ok = false;
};

UploaderRun runUploader(const QUrl& file) {
    MediaUploader u;
    UploaderRun r;
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&u, &MediaUploader::jobsChanged, [&] {
        const auto j = u.job(0);
        if (!j) return;
        if (r.firstProgressMs < 0 && j->progress.value_or(0) > 0) r.firstProgressMs = clock.elapsed();
        if (!j->running) {
            r.ok = !j->failed;
            if (!r.ok) std::printf("upload failed: %s\n", qPrintable(j->message));
            loop.quit();
        }
    });
    const double cpu0 = threadCpuMs();
    clock.start();
    u.upload(file, 0, host, nullptr);
    loop.exec();
    r.wallMs = clock.elapsed();
    r.mainCpuMs = threadCpuMs() - cpu0;
    return r;
}

double runPlainCurl(const QString& path, const QString& target) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("/usr/bin/curl"),
            MediaUploader::uploadArgs(path, target, QStringLiteral("plain.mp4"), MediaUploader::Config{}));
    p.waitForFinished(-1);
    return p.exitCode() == 0 ? double(clock.elapsed()) : -1;
}

double chunkCostUs(QString tail, const QString& chunk, int rounds) {
    QElapsedTimer clock;
    clock.start();
    double sink = 0;
    for (int i = 0; i < rounds; ++i) {
        MediaUploader::feedTail(tail, chunk);
        sink += MediaUploader::progressIn(chunk).value_or(0);
    }
    const double us = clock.nsecsElapsed() / 1e3 / rounds;
    return sink < 0 ? 0 : us;
}

using bench::rssKb;

void endlessListing() {
    const QString host = QStringLiteral("127.0.0.161");
    testsupport::FtpServer ftp;
    if (!ftp.start(host, QStringLiteral("endless"))) {
        std::printf("listing figures skipped: the FTP server did not start on %s\n", qPrintable(host));
        return;
    }
    // curl alone, its output counted and dropped.
    qint64 plainBytes = 0;
    {
        QProcess p;
        p.setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(&p, &QProcess::readyReadStandardOutput,
                         [&] { plainBytes += p.readAllStandardOutput().size(); });
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        p.start(QStringLiteral("/usr/bin/curl"), MediaUploader::listArgs(host, MediaUploader::Config{}));
        loop.exec();
    }
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("a.mp4")));
    f.open(QIODevice::WriteOnly);
    f.write("x");
    f.close();
    MediaUploader u;
    QEventLoop loop;
    QObject::connect(&u, &MediaUploader::jobsChanged, &loop, [&] {
        const auto j = u.job(0);
        if (j && !j->running) loop.quit();
    });
    double longest = 0, last = 0;
    QElapsedTimer clock;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        longest = std::max(longest, now - last);
        last = now;
    });
    const long before = rssKb();
    clock.start();
    tick.start(5);
    u.upload(QUrl::fromLocalFile(f.fileName()), 0, host, nullptr);
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    const long after = rssKb();
    std::printf(
        "endless storage listing: failed after %.0f ms (\"%s\"), longest main-thread stall %.1f ms, "
        "resident %+ld KB\n",
        ms, qPrintable(u.job(0)->message), longest, after - before);
    std::printf("  baseline: curl alone delivers %.1f MB of it within its 10 s limit\n", plainBytes / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const auto home = bench::privateHome();
    QCoreApplication app(argc, argv);
    bench::nameApplication();
    const qint64 mb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 512;

    // The cost of one chunk as curl writes it (a bar redrawn a few times).
    const QString chunk =
        QString(72, u'#') + QStringLiteral("  41.3%\r") + QString(72, u'#') + QStringLiteral("  41.4%\r");
    const double startUs = chunkCostUs(QString(), chunk, 1);
    QString full;
    for (int i = 0; i < 40; ++i) MediaUploader::appendTail(full, chunk);
    const double endUs = chunkCostUs(full, chunk, 2000);
    const double freshUs = [&] {
        double sum = 0;
        for (int i = 0; i < 2000; ++i) sum += chunkCostUs(QString(), chunk, 1);
        return sum / 2000;
    }();
    std::printf("progress chunk: %.2f µs with an empty tail, %.2f µs with a full tail (first chunk %.2f µs)\n", freshUs,
                endUs, startUs);

    const QString reason = testsupport::FtpServer::skipReason();
    if (!reason.isEmpty()) {
        std::printf("upload figures skipped: %s\n", qPrintable(reason));
        return 0;
    }
    testsupport::FtpServer ftp;
    ftp.mkdir(QStringLiteral("SSD"));
    if (!ftp.start(host, QStringLiteral("rw"))) {
        std::printf("upload figures skipped: the FTP server did not start on %s\n", qPrintable(host));
        return 0;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.mp4"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i) block[i] = char(i * 131 + 7);
        for (qint64 i = 0; i < mb; ++i) f.write(block);
    }
    const QUrl file = QUrl::fromLocalFile(path);
    const QString target = MediaUploader::targetUrl(host, QStringLiteral("SSD"), 0, QStringLiteral("plain.mp4"));

    std::vector<double> plain, ours, cpuShare, first;
    for (int round = 0; round < 3; ++round) {
        const double p = runPlainCurl(path, target);
        const UploaderRun r = runUploader(file);
        if (p <= 0 || !r.ok) {
            std::printf("round %d failed\n", round);
            continue;
        }
        plain.push_back(p);
        ours.push_back(r.wallMs);
        cpuShare.push_back(100.0 * r.mainCpuMs / r.wallMs);
        first.push_back(r.firstProgressMs);
        std::printf(
            "round %d: plain curl %.0f ms, MediaUploader %.0f ms, main thread %.2f ms CPU, first progress %.0f ms\n",
            round, p, r.wallMs, r.mainCpuMs, r.firstProgressMs);
    }
    if (plain.empty()) return 0;
    const double mbps = mb / (median(ours) / 1000.0);
    std::printf("%lld MB: throughput %.0f MB/s; ratio MediaUploader / plain curl %.2f (goal >= 0.9)\n", mb, mbps,
                median(plain) / median(ours));
    std::printf("main-thread time during the upload: %.3f %% of the upload time (goal < 1 %%)\n", median(cpuShare));
    std::printf("drop to first progress value: %.0f ms (goal < 1000 ms; includes the storage listing)\n",
                median(first));
    endlessListing();
    return 0;
}
