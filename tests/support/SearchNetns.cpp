/*
 * Runs the harness script that makes and deletes two network namespaces, and starts programs
 * inside them. up() comes first; start() then runs children in either namespace and waitForLine()
 * follows their output. down(), which the destructor also calls, does nothing unless up() got as
 * far as starting the script.
 */
#include "support/SearchNetns.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

SearchNetns::SearchNetns(QString harness)
    : harness_(std::move(harness)), tag_(QString::number(QCoreApplication::applicationPid())) {}

SearchNetns::~SearchNetns() { down(); }

QString SearchNetns::ipTool() {
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("ip"));
    return inPath.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin", "/usr/bin"})
                            : inPath;
}

QString SearchNetns::appNs() const { return QStringLiteral("tvs-app-") + tag_; }
QString SearchNetns::camNs() const { return QStringLiteral("tvs-cam-") + tag_; }

SearchNetns::Up SearchNetns::up(int prefix, const QStringList& cameraAddresses, QString* message) {
    if (::geteuid() != 0) {
        *message = QStringLiteral("needs root to create network namespaces");
        return Up::skipped;
    }
    if (ipTool().isEmpty()) {
        *message = QStringLiteral("ip (iproute2) is not installed");
        return Up::skipped;
    }
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{harness_, "up", tag_, QString::number(prefix)} + cameraAddresses);
    // Set before the outcome is known, so that down() also clears away what a failed or hung
    // harness left half made.
    raised_ = true;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        *message = QStringLiteral("the harness hangs");
        return Up::failed;
    }
    *message = QString::fromUtf8(p.readAllStandardError()).trimmed();
    // Exit code 77 means the harness cannot run here, not that it broke; a crashed harness counts
    // as failed, whatever its code.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 77) return Up::skipped;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? Up::ok : Up::failed;
}

bool SearchNetns::down(QString* message) {
    if (!raised_) return true;
    QProcess p;
    p.start(QStringLiteral("bash"), {harness_, "down", tag_});
    const bool done = p.waitForFinished(30000);
    if (message) *message = QString::fromUtf8(p.readAllStandardError()).trimmed();
    // Stays true after a failed or timed-out deletion, so a later down(), at the latest the
    // destructor's, tries again.
    raised_ = !(done && p.exitCode() == 0);
    return !raised_;
}

std::unique_ptr<QProcess> SearchNetns::start(const QString& ns, const QStringList& env, const QString& program,
                                             const QStringList& args) const {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::SeparateChannels);
    // The KEY=value words must stand before the program: env runs the first word without an equals
    // sign.
    p->start(ipTool(), QStringList{"netns", "exec", ns, "env"} + env + QStringList{program} + args);
    return p;
}

bool waitForLine(QProcess& child, const std::function<bool(const QString&)>& match, int timeoutMs,
                 QStringList* transcript, QString* matched) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (transcript) transcript->append(line);
            if (match(line)) {
                if (matched) *matched = line;
                return true;
            }
        }
        // Checked only after the buffered lines, so a match already received counts even when the
        // time is up.
        if (deadline.hasExpired()) return false;
        if (child.state() == QProcess::NotRunning) {
            // What it wrote before it ended.
            if (!child.waitForReadyRead(0) && !child.canReadLine()) return false;
            continue;
        }
        // Waits in short steps so that events are processed in between: at most 20 ms with 500
        // left, at most 5 with 5 left.
        child.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 20)));
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
}
