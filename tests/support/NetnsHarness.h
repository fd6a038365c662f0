#pragma once
// A private network namespace for one test process (tests/support/netns-harness.sh):
// loopback and a veth pair 198.18.0.1 <-> 198.18.0.2, both inside, so the real
// port numbers and a real interface list can be used without touching the
// machine's own network. Root only; `up` reports why it cannot run otherwise.
//
// Work that must run inside runs in a child: the test binary itself, started
// with `ip netns exec` and a gtest filter naming one test. That test checks
// `isChild()` first and does its inside part, reporting on stdout and through
// its own gtest result (the child's exit code).

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace testsupport {

class NetnsHarness {
public:
    NetnsHarness() : tag_(QString::number(QCoreApplication::applicationPid())) {}
    ~NetnsHarness() {
        if (raised_) run({"down", tag_});
    }
    NetnsHarness(const NetnsHarness&) = delete;
    NetnsHarness& operator=(const NetnsHarness&) = delete;

    static bool isChild() { return qEnvironmentVariableIsSet("TAVINOR_NETNS_CHILD"); }
    static QString script() { return QStringLiteral(TAVINOR_SOURCE_DIR "/tests/support/netns-harness.sh"); }

    // Makes the namespace; false with `skipReason()` when it cannot be made here.
    bool up() {
        if (ip().isEmpty()) {
            skip_ = QStringLiteral("ip is not installed");
            return false;
        }
        const int code = run({"up", tag_});
        raised_ = true;
        if (code == 77 || code != 0) {
            skip_ = code == 77 ? err_.trimmed() : QStringLiteral("netns harness failed: ") + err_;
            return false;
        }
        return true;
    }
    QString skipReason() const { return skip_; }
    QString name() const { return QStringLiteral("tvw-") + tag_; }
    // The address of the first end of the pair.
    QString address() const { return QStringLiteral("198.18.0.1"); }

    // Another veth pair: `name` carries `cidr` (198.18.0.0/15 or link-local).
    bool addInterface(const QString& name, const QString& cidr, bool up = true) {
        return run({"add", tag_, name, cidr, up ? "up" : "down"}) == 0;
    }
    bool removeInterface(const QString& name) { return run({"del", tag_, name}) == 0; }
    // Makes every address of `cidr` (198.18.0.0/15) local to the namespace, so
    // one listener on the any-address answers for all of them.
    bool addLocalRange(const QString& cidr) { return run({"local", tag_, cidr}) == 0; }

    // Runs the named test of this binary inside the namespace; returns its
    // standard output and error. `exitCode()` is the child's result.
    QString runChild(const QString& gtestName, const QStringList& env = {}, int timeoutMs = 120000) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{"netns", "exec", name(), "env", "TAVINOR_NETNS_CHILD=1"};
        args += env;
        args += {QCoreApplication::applicationFilePath(), "--gtest_filter=" + gtestName};
        child.start(ip(), args);
        if (!child.waitForStarted(10000)) return QStringLiteral("child did not start");
        if (!child.waitForFinished(timeoutMs)) {
            child.kill();
            child.waitForFinished(5000);
        }
        exit_ = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        return QString::fromUtf8(child.readAll());
    }
    int exitCode() const { return exit_; }

    static QString ip() {
        const QString inPath = QStandardPaths::findExecutable("ip");
        return inPath.isEmpty() ? QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin"}) : inPath;
    }

private:
    int run(const QStringList& args) {
        QProcess p;
        p.start("bash", QStringList{script()} + args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            err_ = QStringLiteral("harness hangs");
            return -1;
        }
        err_ = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }

    QString tag_;
    bool raised_ = false;
    QString skip_;
    QString err_;
    int exit_ = -1;
};

}  // namespace testsupport
