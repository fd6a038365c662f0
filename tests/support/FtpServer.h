#pragma once
// A real anonymous FTP server (the Debian package python3-pyftpdlib, run by
// the system's own python3 from tests/media/ftp_fixture.py) on port 21 of a
// loopback address. The uploader's URLs carry no port, so every test picks a
// loopback address of its own (127.0.0.N) and ctest can run them side by
// side. Port 21 needs root; skipReason() tells why a test cannot run.

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

#include "support/TestSupport.h"

namespace testsupport {

class FtpServer {
public:
    // Why the FTP tests cannot run here, or empty.
    static QString skipReason() {
        if (::geteuid() != 0) return QStringLiteral("FTP on port 21 needs root");
        if (!QFile::exists(QStringLiteral("/usr/bin/curl"))) return QStringLiteral("/usr/bin/curl is missing");
        QProcess probe;
        probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
        if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return QStringLiteral("python3-pyftpdlib is missing (scripts/install-deps brings it)");
        return {};
    }

    // mode: "rw", "ro", "silent", "throttle", "stall", "endless" or one that refuses
    // renames or deletes, "norename", "noreplace" … (see the script); limit in bytes.
    // Port 21 is the machine's own: a test suite run beside this one (another
    // build folder, another checkout) may hold it for a few seconds. A server
    // that could not start is started again until 90 s from the first try.
    bool start(const QString& host, const QString& mode, qint64 limit = 0) {
        host_ = host;
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A server that is still starting is waited for, never started anew:
        // on a busy machine python and its library take their time to load.
        QDeadlineTimer deadline(90000);
        for (;;) {
            proc_.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(TAVINOR_SOURCE_DIR "/tests/media/ftp_fixture.py"), host, root(), mode,
                         QString::number(limit)});
            waitUntil([this] { return proc_.canReadLine() || proc_.state() == QProcess::NotRunning; },
                      int(std::max<qint64>(0, deadline.remainingTime())));
            if (proc_.canReadLine()) return proc_.readLine().trimmed() == "ready";
            proc_.kill();
            proc_.waitForFinished(5000);
            if (deadline.hasExpired()) return false;
            spin(250);  // a pause between tries: the port's holder goes on meanwhile
        }
    }
    ~FtpServer() {
        proc_.kill();
        proc_.waitForFinished(5000);
    }

    QString root() const { return dir_.path(); }
    QString host() const { return host_; }
    void mkdir(const QString& rel) const { QDir(root()).mkpath(rel); }
    QStringList filesIn(const QString& rel) const {
        return QDir(root() + u'/' + rel).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    QByteArray read(const QString& rel) const {
        QFile f(root() + u'/' + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    QProcess proc_;
    QString host_;
};

}  // namespace testsupport

#define SKIP_WITHOUT_FTP()                                           \
    do {                                                             \
        const QString reason = testsupport::FtpServer::skipReason(); \
        if (!reason.isEmpty()) GTEST_SKIP() << reason.toStdString(); \
    } while (0)
