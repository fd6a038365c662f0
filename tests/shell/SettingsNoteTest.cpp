// The application started while another process holds the settings file's
// lock and a journal of an ended process waits: the window shows at once, the
// journal's change is there, and the top bar's tag says plainly that settings
// cannot be saved (the whole note in its tooltip). Runs the app in a child
// process of this test program (a fresh start); the parent holds the lock.
// Quitting while the changes cannot reach the disk says so once, on the tag
// itself, in its note and in the debug log, and the window stays a moment to
// show it.
// Renders the window with the note for a look by eye:
// <build>/screenshots/app-settings-note.png

#include <gtest/gtest.h>

#include <QAction>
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
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "shell/App.h"
#include "shell/RootView.h"
#include "support/ChildTest.h"
#include "support/MemorySecretStore.h"
#include "support/TestSupport.h"
#include "webremote/WebRemote.h"
#include "widgets/Capsule.h"

namespace {

const char* const kNoteRole = "TAVINOR_SETTINGS_NOTE_ROLE";
// The child's wait for the lock: 5 s, or four times its own set-up on a busy
// machine, so that a window that does not wait for the lock shows long before.
constexpr int kChildLockWaitMs = 5'000;
int childLockWaitMs() {
    return int(std::clamp<qint64>(4 * testsupport::msSinceProcessStart(), kChildLockWaitMs, 60'000));
}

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
    const int lockWaitMs = childLockWaitMs();
    std::printf("LOCKWAIT %d\n", lockWaitMs);
    SettingsTiming timing = Settings::timing();
    timing.lockWaitMs = lockWaitMs;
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
    RootView* view = app.rootView();
    ASSERT_TRUE(view->settingsTag());
    EXPECT_TRUE(view->settingsTag()->isHidden()) << "the note came before the window: the lock's wait held it";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->settingsTag()->isHidden(); }, lockWaitMs + 20'000));
    std::printf("NOTE %s\nTAG %s\n", qPrintable(view->settingsNote()), qPrintable(view->settingsTag()->text()));
    // A first start without a switcher opens Setup, which says it whole.
    if (auto* setup = qobject_cast<SetupPage*>(view->page()))
        std::printf("SETUP %s\n", qPrintable(setup->problemLine()->isVisible() ? setup->problemLine()->text() : "-"));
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
    ASSERT_TRUE(child.waitForFinished(110'000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << out.toStdString();
    auto printed = [&](const char* name) {
        const auto m = QRegularExpression(QStringLiteral("(?m)^%1 (.*)$").arg(QLatin1String(name))).match(out);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    const qint64 shown = printed("SHOWN").toLongLong();
    const qint64 lockWaitMs = printed("LOCKWAIT").toLongLong();
    std::printf("[ figures ] held lock and a pending journal: window shown after %lld ms (lock wait %lld ms)\n", shown,
                lockWaitMs);
    EXPECT_GT(shown, 0) << out.toStdString();
    EXPECT_GE(lockWaitMs, kChildLockWaitMs) << out.toStdString();
    EXPECT_LT(shown, lockWaitMs) << "the window waited for the lock\n" << out.toStdString();
    EXPECT_EQ(printed("JOURNAL"), "taken");
    // The child's language is its own fresh home's: English.
    EXPECT_EQ(printed("NOTE"), QStringLiteral("Settings cannot be saved: The file is locked by another program."))
        << out.toStdString();
    EXPECT_EQ(printed("TAG"), QStringLiteral("Settings not saved"));
    EXPECT_EQ(printed("SETUP"), printed("NOTE"));
}

namespace {
const char* const kQuitRole = "TAVINOR_QUIT_NOTE_ROLE";
}  // namespace

// Runs only as a child of the test below: the application while its settings
// cannot be written; a change, then the quit: prints the note it shows, how
// long the window stayed, and how often the debug log said so.
CHILD_TEST(QuitNoteChild, Run, kQuitRole) {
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
    d.quitNoteMs = 400;
    RootView::Options root = RootView::Options::fromEnvironment();
    root.setup.search = false;
    d.root = root;
    TavinorApp app(std::move(d));
    app.window()->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.window()->isVisible() && !app.stepsRun().isEmpty(); }, 10'000));
    Settings::shared().setText("lastChange", "made");
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return Settings::shared().writeProblem() != SettingsProblem::none; }, 15'000));
    QElapsedTimer t;
    bool quit = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
        if (!quit) std::printf("STAYED %lld\n", t.elapsed());
        quit = true;
    });
    // What the note says once the quit changed it, and whether the window was
    // there to show it: looked at after every few ms while the event loop
    // runs (before the quit's own wait ends, however late it runs), never
    // after a time that a busy machine could outlast.
    RootView* view = app.rootView();
    QString before;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (view->settingsNote() == before) return;
        std::printf("NOTE %s\nTAG %s\nVISIBLE %d\n", qPrintable(view->settingsNote()),
                    qPrintable(view->settingsTag()->shownText()),
                    int(app.window()->isVisible() && view->settingsTag()->isVisible()));
        std::fflush(stdout);
        look.stop();
    });
    QTimer::singleShot(0, [&] {
        t.start();
        before = view->settingsNote();
        look.start();
        app.quitAction()->trigger();
    });
    QTimer::singleShot(20'000, [] { QCoreApplication::exit(3); });  // a guard: never hang
    const int code = QCoreApplication::exec();
    DebugLog::shared().flush();
    QFile log(DebugLog::shared().file());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    std::printf("EXIT %d\nLOGGED %lld\n", code, qint64(log.readAll().count("quit while settings cannot be written")));
    std::fflush(stdout);
}

// Quitting while the changes cannot reach the disk at all (a read-only
// folder: neither the file nor the journal) says so once before the window
// goes; while only the file is locked by another program, the journal keeps
// the changes for the next start and the app quits at once, without a word.
TEST(SettingsNote, QuittingWhileSettingsCannotBeWrittenSaysSoOnceBeforeTheWindowGoes) {
    struct Case {
        const char* what;
        bool readOnly;  // else: the file locked by this process
        const char* note;
        const char* logged;
    };
    const Case cases[] = {
        {"read-only folder", true,
         "The latest changes are not saved on quitting. Settings cannot be saved: The folder is read-only.", "1"},
        {"file locked by another program: the journal keeps the change", false, "", "0"},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString folder = noteFolder(home.path());
        QDir().mkpath(folder);
        QLockFile lock(folder + QStringLiteral("/Tavinor.conf.lock"));
        if (!c.readOnly) {
            ASSERT_TRUE(lock.tryLock(1000));
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kQuitRole, "1");
        env.insert(QStringLiteral("TAVINOR_TEST_SHARED_HOME"), home.path());
        for (const char* v : {"TAVINOR_PANE", "TAVINOR_SIM", "TAVINOR_MSDEMO", "TAVINOR_SELFTEST", "TAVINOR_PTZSEARCH"})
            env.remove(QString::fromLatin1(v));
        child.setProcessEnvironment(env);
        const QStringList filter{QStringLiteral("--gtest_filter=QuitNoteChild.Run")};
        if (c.readOnly && root) {
            // Root writes through any permission: the folder is mounted
            // read-only in a mount namespace of the child's own.
            child.start(QStringLiteral("unshare"),
                        QStringList{"--mount", "--propagation", "private", "sh", "-c",
                                    "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"", folder,
                                    QCoreApplication::applicationFilePath()} +
                            filter);
        } else {
            if (c.readOnly) {
                ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            }
            child.start(QCoreApplication::applicationFilePath(), filter);
        }
        ASSERT_TRUE(child.waitForFinished(60'000));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << out.toStdString();
        auto printed = [&](const char* name) {
            const auto m = QRegularExpression(QStringLiteral("(?m)^%1 (.*)$").arg(QLatin1String(name))).match(out);
            return m.hasMatch() ? m.captured(1).trimmed() : QString();
        };
        EXPECT_EQ(printed("EXIT"), "0") << out.toStdString();  // it quit by itself
        EXPECT_EQ(printed("LOGGED"), QLatin1String(c.logged));
        if (c.readOnly) {
            EXPECT_EQ(printed("NOTE"), QLatin1String(c.note)) << out.toStdString();
            // The tag itself says it, whole: not only its tooltip.
            EXPECT_EQ(printed("TAG"), "Latest changes will be lost") << out.toStdString();
            EXPECT_EQ(printed("VISIBLE"), "1");  // the window was still there while it said so
            EXPECT_GE(printed("STAYED").toLongLong(), 400) << out.toStdString();
        } else {
            // Gone without a word (the note never changed), and the change
            // waits in the journal the next start takes in.
            EXPECT_TRUE(printed("NOTE").isEmpty()) << out.toStdString();
            bool journalHolds = false;
            for (const QString& name : QDir(folder).entryList({QStringLiteral("Tavinor.conf.journal-*")}, QDir::Files)) {
                QFile f(folder + u'/' + name);
                if (f.open(QIODevice::ReadOnly) && f.size() > 0) journalHolds = true;
            }
            EXPECT_TRUE(journalHolds) << QDir(folder).entryList().join(u' ').toStdString();
        }
    }
}
