// The application started while another process holds the settings file's
// lock and a journal of an ended process waits: the window shows at once, the
// journal's change is there, and the note under the top bar says plainly that
// settings cannot be saved. Runs the app in a child process of this test
// program (a fresh start); the parent holds the lock.
// Renders the window with the note for a look by eye:
// <build>/screenshots/app-settings-note.png

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

#include "base/L10n.h"
#include "base/Settings.h"
#include "shell/App.h"
#include "shell/RootView.h"
#include "support/ChildTest.h"
#include "support/MemorySecretStore.h"
#include "support/TestSupport.h"
#include "webremote/WebRemote.h"
#include "widgets/SymbolNote.h"

namespace {

const char* const kNoteRole = "TAVINOR_SETTINGS_NOTE_ROLE";
constexpr int kChildLockWaitMs = 5'000;

QString noteFolder(const QString& home) { return home + QStringLiteral("/xdg_config_home/Tavinor"); }

}  // namespace

// Runs only as a child of the test below: starts the application, shows the
// window and prints when it was shown, the stored value the journal brought
// and the note once it appears.
CHILD_TEST(SettingsNoteChild, Run, kNoteRole) {
    QElapsedTimer t;
    t.start();
    // A long wait for the lock: a window held by it would show only after
    // this much, whatever the machine's load; one that is not shows long
    // before the writer gives up and the note comes.
    SettingsTiming timing = Settings::timing();
    timing.lockWaitMs = kChildLockWaitMs;
    Settings::setTiming(timing);
    testsupport::MemorySecretStore secrets;
    TavinorApp::Deps d;
    d.makeWeb = [&secrets] {
        WebRemote::Options o;
        o.ports = {0};
        o.listenAddress = QHostAddress::LocalHost;
        o.secrets = &secrets;
        return std::make_unique<WebRemote>(o);
    };
    d.runSelfTest = [](MixerFace&) {};
    RootView::Options root = RootView::Options::fromEnvironment();
    root.setup.search = false;
    d.root = root;
    TavinorApp app(std::move(d));
    app.window()->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.window()->isVisible() && !app.stepsRun().isEmpty(); }, 10'000));
    std::printf("SHOWN %lld\nJOURNAL %s\n", t.elapsed(), qPrintable(Settings::shared().text("fromJournal")));
    std::fflush(stdout);
    SymbolNote* note = app.rootView()->settingsNote();
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isHidden()) << "the note came before the window: the lock's wait held it";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !note->isHidden(); }, kChildLockWaitMs + 20'000));
    std::printf("NOTE %s\n", qPrintable(note->text()));
    const QString dir = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    app.window()->grab().save(dir + QStringLiteral("/app-settings-note.png"));
    std::fflush(stdout);
}

TEST(SettingsNote, AHeldLockNeitherHoldsTheWindowNorGoesUnsaid) {
    QTemporaryDir home;
    const QString folder = noteFolder(home.path());
    QDir().mkpath(folder);
    // A journal of an ended process (no one holds its lock) with one change.
    {
        QFile f(folder + QStringLiteral("/Tavinor.conf.journal-4000010"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QDataStream ds(&f);
        ds.setVersion(QDataStream::Qt_6_0);
        const QString key = QStringLiteral("fromJournal"), value = QStringLiteral("taken");
        ds << quint32(0x54564a32) << quint32(1) << quint32(2 * key.size());
        for (QChar c : key) ds << quint16(c.unicode());
        ds << quint8(1) << quint32(value.size());  // a text: its UTF-16 units as they are in memory
        ds.writeRawData(reinterpret_cast<const char*>(value.utf16()), int(2 * value.size()));
    }
    // This process holds the settings file's lock all along: a live process
    // that never lets go.
    QLockFile lock(folder + QStringLiteral("/Tavinor.conf.lock"));
    ASSERT_TRUE(lock.tryLock(1000));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kNoteRole, "1");
    env.insert(QStringLiteral("TAVINOR_TEST_SHARED_HOME"), home.path());
    for (const char* v : {"TAVINOR_PANE", "TAVINOR_SIM", "TAVINOR_MSDEMO", "TAVINOR_SELFTEST", "TAVINOR_PTZSEARCH"})
        env.remove(QString::fromLatin1(v));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsNoteChild.Run"});
    ASSERT_TRUE(child.waitForFinished(90'000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << out.toStdString();
    auto printed = [&](const char* name) {
        const auto m = QRegularExpression(QStringLiteral("(?m)^%1 (.*)$").arg(QLatin1String(name))).match(out);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    const qint64 shown = printed("SHOWN").toLongLong();
    std::printf("[ figures ] held lock and a pending journal: window shown after %lld ms\n", shown);
    EXPECT_GT(shown, 0) << out.toStdString();
    EXPECT_LT(shown, kChildLockWaitMs) << "the window waited for the lock\n" << out.toStdString();
    EXPECT_EQ(printed("JOURNAL"), "taken");
    // The child's language is its own fresh home's: English.
    EXPECT_EQ(printed("NOTE"), QStringLiteral("Settings cannot be saved: The file is locked by another program."))
        << out.toStdString();
}
