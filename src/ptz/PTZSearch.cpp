/*
 * Runs a camera search on a worker thread and brings its result back to the main thread. start()
 * enters the run in a table under a fresh id, and the worker posts its result with that id through
 * the application's event queue. finish() looks the id up, takes the entry out and has complete()
 * publish the result. An id that is no longer in the table marks a stopped run, whose late result
 * is dropped. The table has no lock; the abort flag is what both threads share.
 */
#include "ptz/PTZSearch.h"

#include <QCoreApplication>
#include <QThread>
#include <map>

#include "base/L10n.h"
#include "ptz/PTZSearchScan.h"

namespace {

// One scan on its way: the search it reports to, its thread and its stop flag.
struct Run {
    std::shared_ptr<PTZSearch> search;
    std::unique_ptr<QThread> thread;
    std::shared_ptr<std::atomic<bool>> abort;
};

// Main thread only.
std::map<quint64, Run>& runs() {
    static std::map<quint64, Run> table;
    return table;
}
quint64 gLastRun = 0;
bool gStopAtExit = false;

void stopAtExit() {
    PTZSearch::stopAll();
    // Cleared so that a search under a later application object registers the routine again.
    gStopAtExit = false;
}

}  // namespace

std::shared_ptr<PTZSearch> PTZSearch::create(PTZSearchConfig config) {
    return create(&PTZSearch::scan, std::move(config));
}

std::shared_ptr<PTZSearch> PTZSearch::create(Scanner scanner, PTZSearchConfig config) {
    return std::make_shared<PTZSearch>(Key{}, std::move(scanner), std::move(config));
}

PTZSearch::Factory PTZSearch::realFactory() {
    return [] { return create(); };
}

PTZSearch::PTZSearch(Key, Scanner scanner, PTZSearchConfig config)
    : scanner_(std::move(scanner)), config_(std::move(config)) {}

PTZSearch::~PTZSearch() = default;

QList<FoundCamera> PTZSearch::scan(const PTZSearchConfig& config, const std::atomic<bool>& abort) {
    return PTZSearchScan::scan(config, abort);
}

void PTZSearch::start() {
    // Without an application object there is no event queue to bring the result back through.
    if (searching_ || !QCoreApplication::instance()) return;
    if (!gStopAtExit) {
        qAddPostRoutine(stopAtExit);
        gStopAtExit = true;
    }
    const bool hadFound = !found_.isEmpty();
    const QString running = L10n::tr("Suche läuft …");
    const bool statusNew = status_ != running;
    found_.clear();
    searching_ = true;
    status_ = running;

    const quint64 id = ++gLastRun;
    auto abort = std::make_shared<std::atomic<bool>>(false);
    // The thread holds no reference to the search: the table does, and lets
    // go of it on the main thread.
    QThread* thread = QThread::create([scanner = scanner_, config = config_, abort, id] {
        QList<FoundCamera> result = scanner(config, *abort);
        if (*abort) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [id, result = std::move(result)]() mutable { finish(id, std::move(result)); },
            Qt::QueuedConnection);
    });
    thread->setObjectName(QStringLiteral("tavinor.ptzsearch"));
    runs()[id] = Run{shared_from_this(), std::unique_ptr<QThread>(thread), abort};
    // Even a scan that ends at once cannot publish before this thread's event loop runs, because
    // its result is queued.
    thread->start();

    if (hadFound) emit foundChanged();
    emit searchingChanged();
    if (statusNew) emit statusChanged();
}

void PTZSearch::finish(quint64 id, QList<FoundCamera> result) {
    const auto it = runs().find(id);
    if (it == runs().end()) return;  // stopped at exit
    // Taken out of the table before publishing, so slots that run during complete() no longer see
    // this run in runningCount().
    Run run = std::move(it->second);
    runs().erase(it);
    run.thread->wait();  // it ends right after handing over its result
    run.search->complete(std::move(result));
    // `run` goes here: the thread object, and the scan's reference to the search.
}

void PTZSearch::complete(QList<FoundCamera> result) {
    // Compared before the fields are overwritten. start() emptied the list, so a search without a
    // result emits no foundChanged here.
    const bool foundNew = found_ != result;
    const QString done = PTZSearchRules::statusText(int(result.size()));
    const bool statusNew = status_ != done;
    found_ = std::move(result);
    searching_ = false;
    status_ = done;
    if (foundNew) emit foundChanged();
    emit searchingChanged();
    if (statusNew) emit statusChanged();
}

int PTZSearch::runningCount() { return int(runs().size()); }

void PTZSearch::stopAll() {
    std::map<quint64, Run> stopping;
    // Emptying the table first makes any result already queued find no entry in finish(). All
    // flags are set before the first wait, so the scans wind down side by side instead of one
    // after another.
    stopping.swap(runs());
    for (auto& [id, run] : stopping) *run.abort = true;
    for (auto& [id, run] : stopping) run.thread->wait();
}
