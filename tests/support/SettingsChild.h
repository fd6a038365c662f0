#pragma once
// A settings test's child: this test program started again in a shared home,
// running one child test (see ChildTest.h) with its role and argument in
// the environment, so that what one child stored the next one reads.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <memory>

#include "base/Settings.h"
#include "support/TestSupport.h"

namespace settingschild {

// The settings folder and file of a child in `home`.
inline QString folder(const QString& home) { return home + QStringLiteral("/xdg_config_home/Tavinor"); }
inline QString file(const QString& home) { return folder(home) + QStringLiteral("/Tavinor.conf"); }

// The child test `test` ("Suite.Name") in `home`, its role variable
// `roleVar` set to `role` and `argVar` to `arg`; `launcher` and its
// arguments, when given, run in front of it.
inline std::unique_ptr<QProcess> start(const QString& home, const char* test, const char* roleVar, const char* role,
                                       const char* argVar, const QString& arg, const QString& launcher = {},
                                       const QStringList& launcherArgs = {}) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(roleVar, role);
    env.insert(argVar, arg);
    env.insert(QStringLiteral("TAVINOR_TEST_SHARED_HOME"), home);
    child->setProcessEnvironment(env);
    const QStringList own{QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + test};
    if (launcher.isEmpty())
        child->start(own[0], own.mid(1));
    else
        child->start(launcher, launcherArgs + own);
    return child;
}

// How a child ended, and what it printed.
struct Run {
    QString out;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
    bool normal() const { return status == QProcess::NormalExit && code == 0; }
};

inline Run finish(QProcess& child, int ms = 120'000) {
    // An event loop run meanwhile may have seen its end already.
    EXPECT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(ms));
    return {QString::fromUtf8(child.readAllStandardOutput()) + QString::fromUtf8(child.readAllStandardError()),
            child.exitStatus(), child.exitCode()};
}

// The lines a child printed as "NAME rest", each its rest.
inline QStringList printedAll(const QString& out, const QString& name) {
    QStringList found;
    auto it = QRegularExpression(QStringLiteral("(?m)^%1 (.*)$").arg(name)).globalMatch(out);
    while (it.hasNext()) found << it.next().captured(1);
    return found;
}

// The first of them; empty when there is none.
inline QString printed(const QString& out, const QString& name) {
    const QStringList all = printedAll(out, name);
    return all.isEmpty() ? QString() : all.first();
}

// In a child: changes `key` to `value` while another program holds the
// file's lock (the write fails as locked, and is tried again only when
// sync() hands it over once more), makes the file `changed` once the
// change is noted, waits for `go` to appear, then hands it over again and
// returns once the file holds it.
inline void changeBehindTheLock(const QString& key, const QString& value, const QString& changed,
                                const QString& go) {
    SettingsTiming timing = Settings::timing();
    timing.lockWaitMs = 100;
    timing.retryMs = 600'000;
    Settings::setTiming(timing);
    auto& s = Settings::shared();
    s.setText(key, value);
    s.sync();
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.writeProblem() == SettingsProblem::locked; }, 60'000));
    QFile(changed).open(QIODevice::WriteOnly);
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(go); }, 60'000));
    s.sync();  // false: its last write failed; the writer tries again at once
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(s.journalFileName()); }, 60'000));
}

}  // namespace settingschild
