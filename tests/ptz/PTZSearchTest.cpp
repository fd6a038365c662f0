// The search as the card and the self-test see it: start, the published
// fields and their signals, the completion in one step, ownership across the
// scan, the scan's thread and the stop at application exit. The scanner is a
// scripted one here: nothing touches a network (the real scan is tested in
// namespaces of its own, PTZSearchNetnsTest).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/L10n.h"
#include "ptz/PTZSearch.h"
#include "shell/PTZSearchSelfTest.h"
#include "support/TestSupport.h"

using testsupport::waitUntil;
using Proto = PTZCamera::Proto;

namespace {

// A scanner that returns its list when released (or at once), noting the
// thread it ran on and how often it was called.
struct Script {
    QList<FoundCamera> result;
    bool hold = false;

    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::atomic<int> calls{0};
    std::atomic<bool> aborted{false};
    QString threadName;
    QThread* thread = nullptr;

    void release() {
        std::lock_guard g(lock);
        released = true;
        changed.notify_all();
    }

    PTZSearch::Scanner scanner() {
        return [this](const PTZSearchConfig&, const std::atomic<bool>& abort) {
            ++calls;
            {
                std::unique_lock g(lock);
                thread = QThread::currentThread();
                threadName = QThread::currentThread()->objectName();
                while (hold && !released && !abort) changed.wait_for(g, std::chrono::milliseconds(5));
            }
            aborted = bool(abort);
            return result;
        };
    }
};

const QList<FoundCamera> kThree{
    {"10.0.0.5", "Stage – P1", {Proto::udp, Proto::sony}},
    {"10.0.0.7", "VISCA-Kamera", {Proto::tcp}},
    {"10.0.0.12", "Side", {Proto::sony}},
};

}  // namespace

TEST(PTZSearch, NewSearchIsIdle) {
    const auto s = PTZSearch::create();
    EXPECT_TRUE(s->found().isEmpty());
    EXPECT_FALSE(s->searching());
    EXPECT_TRUE(s->status().isEmpty());
}

TEST(PTZSearch, StartShowsTheSearchBeforeItReturnsAndCompletesInOneStep) {
    Script script;
    script.result = kThree;
    script.hold = true;
    const auto s = PTZSearch::create(script.scanner());
    QSignalSpy found(s.get(), &PTZSearch::foundChanged), searching(s.get(), &PTZSearch::searchingChanged),
        status(s.get(), &PTZSearch::statusChanged);

    s->start();
    EXPECT_TRUE(s->searching());
    EXPECT_TRUE(s->found().isEmpty());
    EXPECT_EQ(s->status(), L10n::tr("Suche läuft …"));
    EXPECT_EQ(found.count(), 0) << "found was empty already";
    EXPECT_EQ(searching.count(), 1);
    EXPECT_EQ(status.count(), 1);

    // Whoever hears of the end sees the final list and status with it.
    QList<bool> consistent;
    const auto check = [&] {
        consistent << (s->found() == kThree && s->status() == L10n::trFormat("{0} Kamera(s) gefunden.", 3));
    };
    QObject::connect(s.get(), &PTZSearch::searchingChanged, check);
    QObject::connect(s.get(), &PTZSearch::foundChanged, check);
    QObject::connect(s.get(), &PTZSearch::statusChanged, check);

    s->start();  // ignored while searching
    EXPECT_EQ(searching.count(), 1);
    script.release();
    ASSERT_TRUE(waitUntil([&] { return !s->searching(); }, 5000));
    EXPECT_EQ(s->found(), kThree);
    EXPECT_EQ(s->status(), L10n::trFormat("{0} Kamera(s) gefunden.", 3));
    EXPECT_EQ(found.count(), 1);
    EXPECT_EQ(searching.count(), 2);
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(consistent, QList<bool>({true, true, true}));
    EXPECT_EQ(script.calls, 1);
}

TEST(PTZSearch, ASecondSearchEmptiesTheListAtOnce) {
    Script script;
    script.result = kThree;
    const auto s = PTZSearch::create(script.scanner());
    s->start();
    ASSERT_TRUE(waitUntil([&] { return !s->searching(); }, 5000));

    script.result.clear();
    script.hold = true;
    QSignalSpy found(s.get(), &PTZSearch::foundChanged);
    s->start();
    EXPECT_TRUE(s->found().isEmpty());
    EXPECT_EQ(found.count(), 1);
    EXPECT_EQ(s->status(), L10n::tr("Suche läuft …"));
    script.release();
    ASSERT_TRUE(waitUntil([&] { return !s->searching(); }, 5000));
    EXPECT_TRUE(s->found().isEmpty());
    EXPECT_EQ(found.count(), 1) << "empty to empty is no change";
    EXPECT_EQ(s->status(), L10n::tr("Keine VISCA-Kamera gefunden."));
    EXPECT_EQ(script.calls, 2);
}

TEST(PTZSearch, ScansOnAThreadOfItsOwn) {
    Script script;
    const auto s = PTZSearch::create(script.scanner());
    s->start();
    ASSERT_TRUE(waitUntil([&] { return !s->searching(); }, 5000));
    EXPECT_NE(script.thread, QThread::currentThread());
    EXPECT_EQ(script.threadName, "tavinor.ptzsearch");
}

TEST(PTZSearch, AnOwnerMayLetGoMidSearchTheSearchEndsOnTheMainThread) {
    Script script;
    script.result = kThree;
    script.hold = true;
    auto s = PTZSearch::create(script.scanner());
    const std::weak_ptr<PTZSearch> watch = s;
    QThread* destroyedOn = nullptr;
    QObject::connect(s.get(), &QObject::destroyed, [&] { destroyedOn = QThread::currentThread(); });
    s->start();
    s.reset();  // the card closed while searching
    EXPECT_FALSE(watch.expired()) << "the running scan keeps its search";
    EXPECT_EQ(PTZSearch::runningCount(), 1);
    script.release();
    ASSERT_TRUE(waitUntil([&] { return watch.expired(); }, 5000));
    EXPECT_EQ(destroyedOn, QThread::currentThread());
    EXPECT_EQ(PTZSearch::runningCount(), 0);
}

TEST(PTZSearch, StopAtExitEndsTheScanAndDropsItsResult) {
    Script script;
    script.result = kThree;
    script.hold = true;  // never released: only the stop ends it
    auto s = PTZSearch::create(script.scanner());
    const std::weak_ptr<PTZSearch> watch = s;
    s->start();
    ASSERT_TRUE(waitUntil([&] { return script.calls == 1; }, 5000));
    s.reset();
    QElapsedTimer t;
    t.start();
    PTZSearch::stopAll();
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_TRUE(script.aborted);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(PTZSearch::runningCount(), 0);
    testsupport::spin(50);  // nothing may happen: a late completion would find nobody
}

TEST(PTZSearch, SelfTestModeListsWhatTheSearchFound) {
    Script script;
    script.result = kThree;
    auto search = PTZSearchSelfTest::make([&] { return PTZSearch::create(script.scanner()); });
    ASSERT_TRUE(search);
    search->start();
    EXPECT_TRUE(search->searching());
    QStringList lines;
    EXPECT_EQ(SelfTest::listCameras(
                  search.get(), [&](const QString& l) { lines << l; }, 10),
              0);
    EXPECT_EQ(lines, QStringList({"FOUND 10.0.0.5  Stage – P1  udp,sony", "FOUND 10.0.0.7  VISCA-Kamera  tcp",
                                  "FOUND 10.0.0.12  Side  sony", L10n::trFormat("{0} Kamera(s) gefunden.", 3)}));
    EXPECT_FALSE(PTZSearchSelfTest::make([] { return std::shared_ptr<PTZSearch>(); }));
}

TEST(PTZSearch, RealFactoryMakesIdleSearchesWithTheDefaultConfig) {
    const PTZSearch::Factory factory = PTZSearch::realFactory();
    const auto a = factory(), b = factory();
    EXPECT_NE(a, b);
    EXPECT_FALSE(a->searching());
    EXPECT_EQ(a->config().tcpBatch, 200);
    EXPECT_EQ(a->config().enquiryTargets, QStringList({"255.255.255.255"}));
    // Never started here: this process is in the machine's own network namespace.
}
