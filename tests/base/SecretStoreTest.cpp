// The desktop's secret store over a session bus that accepts and never answers
// (support/HungBus.h), in a child process of this test program pointed at it:
// an operation completes as "no secure store" once its deadline passes, in
// the order operations were started; later ones complete at once while the
// bus still owes an answer; the main thread is never held, and neither the
// end of the store nor the end of the process waits for the bus. Run for the
// secret service client a GNOME-like desktop uses and for the wallet lookup
// of a Plasma desktop (Qt's own bus connection, whose thread a static
// destructor would wait for).

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <ostream>

#include "base/BusCalls.h"
#include "base/SecretStore.h"
#include "support/ChildTest.h"
#include "support/HungBus.h"
#include "support/TestSupport.h"

using testsupport::waitUntil;

CHILD_TEST(SecretStoreHungChild, Run, "TAVINOR_SECRETS_CHILD") {
    constexpr int deadlineMs = 400;
    // The main thread's turns: the largest gap between two ticks.
    qint64 lastTick = 0, widestGap = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        widestGap = std::max(widestGap, now - lastTick);
        lastTick = now;
    });
    tick.start(10);

    auto store = std::make_unique<KeychainSecretStore>(QStringLiteral("TavinorTest"), deadlineMs);
    QObject context;
    QStringList done;
    qint64 firstAt = -1;
    auto found = [](SecretStore::Found f) {
        return f == SecretStore::Found::value ? "value" : f == SecretStore::Found::missing ? "missing" : "unavailable";
    };
    const qint64 started = clock.elapsed();
    store->read("a", &context, [&](const SecretStore::ReadResult& r) {
        firstAt = clock.elapsed() - started;
        done << QStringLiteral("read a ") + found(r.found);
    });
    store->write("b", "secret", &context, [&](bool stored) { done << QStringLiteral("write b %1").arg(stored); });
    store->read("c", &context,
                [&](const SecretStore::ReadResult& r) { done << QStringLiteral("read c ") + found(r.found); });
    ASSERT_TRUE(waitUntil([&] { return done.size() == 3; }, 10000));
    EXPECT_EQ(done, (QStringList{"read a unavailable", "write b 0", "read c unavailable"}));
    EXPECT_GE(firstAt, deadlineMs - 20) << "answered before the deadline: the bus was not the hung one";
    EXPECT_LT(firstAt, deadlineMs + 1500);
    EXPECT_GE(BusCalls::stillLeft(), 1);

    // The bus still owes its answer: a new operation does not queue behind it.
    const qint64 again = clock.elapsed();
    qint64 againMs = -1;
    store->read("d", &context, [&](const SecretStore::ReadResult& r) {
        againMs = clock.elapsed() - again;
        EXPECT_EQ(r.found, SecretStore::Found::unavailable);
    });
    EXPECT_EQ(againMs, -1) << "completed before the caller returned";
    ASSERT_TRUE(waitUntil([&] { return againMs >= 0; }, 10000));
    EXPECT_LT(againMs, deadlineMs / 2);
    EXPECT_LT(widestGap, 300) << "the main thread was held";

    QElapsedTimer end;
    end.start();
    store.reset();
    // An end that waited for the bus would wait for as long as this process
    // lives (the bus answers once it is gone): any bound shows it.
    EXPECT_LT(end.elapsed(), 5000) << "the store's end waited for the bus";
    std::printf("SECRETS CHILD DONE %d\n", BusCalls::stillLeft());
    std::fflush(stdout);
    // As main ends: a library's static destructor may wait for a thread in the call.
    BusCalls::endIfAnyLeft(::testing::Test::HasFailure() ? 1 : 0);
}

namespace {

// A real bus daemon of this test's own on `socket` (none when the daemon is
// not installed or does not come up).
std::unique_ptr<QProcess> startOwnBus(const QString& dir, const QString& socket) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return nullptr;
    QFile conf(dir + QStringLiteral("/bus.conf"));
    if (!conf.open(QIODevice::WriteOnly)) return nullptr;
    conf.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                              "</policy></busconfig>\n")
                   .arg(socket)
                   .toUtf8());
    conf.close();
    auto bus = std::make_unique<QProcess>();
    bus->setProcessChannelMode(QProcess::MergedChannels);
    bus->start(daemon, {QStringLiteral("--config-file=") + conf.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--nosyslog")});
    if (!bus->waitForStarted(10000) ||
        !waitUntil([&] { return QFile::exists(socket) || bus->state() == QProcess::NotRunning; }, 10000) ||
        !QFile::exists(socket))
        return nullptr;
    return bus;
}

}  // namespace

// The start-up check of the session bus, against sockets of this test: a bus
// is taken away only when it stays silent, at its greeting or at the first
// calls after it.
TEST(SessionBusScreen, OnlySilenceTakesTheBusAway) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::HungBus hung(dir.path() + "/hung.sock");
    testsupport::HungBus greeting(dir.path() + "/greets.sock", "REJECTED EXTERNAL\r\n");
    testsupport::HungBus accepts(dir.path() + "/accepts.sock", "OK 0123456789abcdef0123456789abcdef\r\n");
    ASSERT_TRUE(hung.listening());
    ASSERT_TRUE(greeting.listening());
    ASSERT_TRUE(accepts.listening());
    const QString real = dir.path() + "/real.sock";
    std::unique_ptr<QProcess> realBus = startOwnBus(dir.path(), real);
    auto stopBus = qScopeGuard([&] {
        if (realBus) {
            realBus->kill();
            realBus->waitForFinished(5000);
        }
    });
    struct Case {
        const char* name;
        QString address;
        bool kept;
        int deadlineMs = 300;
    };
    const Case cases[] = {
        {"accepts and never answers", hung.address(), false},
        {"answers", greeting.address(), true},
        {"answers, listed first", greeting.address() + ";" + hung.address(), true},
        {"nothing listens", "unix:path=" + dir.path() + "/none.sock", true},
        {"not a local socket", "tcp:host=127.0.0.1,port=1", true},
        {"greets, then answers no call", accepts.address(), false},
        // A working bus answers the calls: kept, whatever the machine's load
        // (the deadline only bounds how long a failure takes to show).
        {"a real bus", "unix:path=" + real, true, 10000},
    };
    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    auto restore = qScopeGuard([&] { qputenv("DBUS_SESSION_BUS_ADDRESS", before); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.deadlineMs > 300 && !realBus) {
            std::printf("[ skipped ] %s: dbus-daemon is missing (scripts/install-deps installs it)\n", c.name);
            continue;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", c.address.toUtf8());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(BusCalls::screenSessionBus(c.deadlineMs), c.kept);
        if (c.kept) {
            EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.address.toUtf8());
            if (c.deadlineMs <= 300) {
                EXPECT_LT(clock.elapsed(), 250);
            }
        } else {
            EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
            EXPECT_GE(clock.elapsed(), 290);
            EXPECT_LT(clock.elapsed(), 1500);
        }
    }
    EXPECT_EQ(hung.accepted(), 1);
    EXPECT_EQ(greeting.accepted(), 2);
    EXPECT_EQ(accepts.accepted(), 1);
}

namespace {

struct SecretsCase {
    const char* name;
    bool plasma;
};

void PrintTo(const SecretsCase& c, std::ostream* os) { *os << c.name; }

class SecretStoreHungBus : public ::testing::TestWithParam<SecretsCase> {};

TEST_P(SecretStoreHungBus, CompletesAsNoStoreAtTheDeadlineAndNeverHoldsTheEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::HungBus session(dir.path() + "/session.sock");
    ASSERT_TRUE(session.listening());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVINOR_SECRETS_CHILD", "1");
    env.insert("TAVINOR_TEST_SESSION_BUS", session.address());
    if (GetParam().plasma) {
        env.insert("XDG_CURRENT_DESKTOP", "KDE");
        env.insert("KDE_SESSION_VERSION", "5");
    } else {
        env.insert("XDG_CURRENT_DESKTOP", "GNOME");
        env.remove("KDE_SESSION_VERSION");
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecretStoreHungChild.Run"});
    auto kill = qScopeGuard([&] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    });
    ASSERT_TRUE(child.waitForStarted(10000));
    QString out;
    ASSERT_TRUE(waitUntil(
        [&] {
            out += QString::fromUtf8(child.readAll());
            return out.contains("SECRETS CHILD DONE") || child.state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_TRUE(out.contains("SECRETS CHILD DONE")) << out.toStdString();
    QElapsedTimer ending;
    ending.start();
    // The child may have ended while the wait above ran the event loop: Qt then
    // already knows it, and waitForFinished() would answer false at once.
    ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(10000)) << "the process did not end\n"
                                                                                       << out.toStdString();
    EXPECT_LT(ending.elapsed(), 2000);
    out += QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SecretStoreHungBus,
                         ::testing::Values(SecretsCase{"SecretService", false}, SecretsCase{"PlasmaWallet", true}),
                         [](const ::testing::TestParamInfo<SecretsCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
