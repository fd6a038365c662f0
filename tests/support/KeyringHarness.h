#pragma once
// A real gnome-keyring-daemon on a private session bus (keyring-harness.sh):
// `runInKeyring` starts it, runs the test named by `gtestFilter` again in a
// child process of this test program with TAVINOR_KEYRING_CHILD=1 and the bus
// in TAVINOR_TEST_SESSION_BUS, expects the child to pass and to print
// "KEYRING CHILD DONE", and takes the daemon down. Skips when the harness
// cannot run here (exit code 77). Call it as a test's last statement.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

inline void runInKeyring(const QString& gtestFilter) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString script = QStringLiteral(TAVINOR_SOURCE_DIR "/tests/support/keyring-harness.sh");
    QProcess up;
    up.start("bash", {script, "up", base.path()});
    ASSERT_TRUE(up.waitForFinished(30000));
    if (up.exitCode() == 77) GTEST_SKIP() << up.readAllStandardError().trimmed().toStdString();
    auto down = qScopeGuard([&] {
        QProcess d;
        d.start("bash", {script, "down", base.path()});
        d.waitForFinished(15000);
    });
    ASSERT_EQ(up.exitCode(), 0) << up.readAllStandardError().toStdString();
    const QString bus = QString::fromUtf8(up.readAllStandardOutput()).trimmed().section("bus=", 1);
    ASSERT_FALSE(bus.isEmpty());

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVINOR_KEYRING_CHILD", "1");
    env.insert("TAVINOR_TEST_SESSION_BUS", bus);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + gtestFilter});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("KEYRING CHILD DONE")) << out.toStdString();
}

}  // namespace testsupport
