#pragma once
// PTZSearch: finds cameras that can be driven over VISCA on the computer's
// local IPv4 networks, without any configuration (how: PTZSearchScan). It
// only finds and reports: it stores nothing and never changes the camera list.
//
// Published fields (main thread), each with its change signal:
//   found      the result of the last completed search, in result order
//   searching  true from start() until the result is published
//   status     one translated line: "Suche läuft …" while searching, then
//              "{0} Kamera(s) gefunden." or "Keine VISCA-Kamera gefunden."
//
// start() does nothing while searching. Otherwise, before it returns, it sets
// `searching`, empties `found` and shows "Suche läuft …"; the scan then runs
// on a thread of its own ("tavinor.ptzsearch"), and its completion sets
// `found`, then `searching` off, then `status`, in one step on the main
// thread before any signal is emitted: whoever sees `searching` false also
// sees the final `found` and `status`. A search cannot be cancelled; its
// length is bounded by its config (PTZSearchConfig::longestMs).
//
// Ownership: searches are made by create() and held by shared pointers. A
// running search keeps its PTZSearch alive until its result is published and
// then lets go of it on the main thread, so an owner (the search card) may
// drop its search at any time. At application exit (QCoreApplication's
// destruction) running scans are told to stop, which takes them at most about
// 20 ms plus one system call, and their results are dropped.
//
// The scanner is exchangeable: tests of views hand in a scripted one, so they
// never touch a network. The search card takes a Factory; realFactory() makes
// searches of the network.

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "ptz/FoundCamera.h"
#include "ptz/PTZSearchConfig.h"

class PTZSearch final : public QObject, public std::enable_shared_from_this<PTZSearch> {
    Q_OBJECT
    struct Key {
        explicit Key() = default;
    };

public:
    // Runs one whole search, blocking, off the main thread; it returns early
    // (with what it has) once `abort` is set.
    using Scanner = std::function<QList<FoundCamera>(const PTZSearchConfig& config, const std::atomic<bool>& abort)>;
    using Factory = std::function<std::shared_ptr<PTZSearch>()>;

    // A search of the network.
    static std::shared_ptr<PTZSearch> create(PTZSearchConfig config = {});
    // A search with a scanner of the caller's.
    static std::shared_ptr<PTZSearch> create(Scanner scanner, PTZSearchConfig config = {});
    // Makes searches of the network with the default config.
    static Factory realFactory();

    PTZSearch(Key, Scanner scanner, PTZSearchConfig config);
    ~PTZSearch() override;

    // --- Published fields ---------------------------------------------------
    const QList<FoundCamera>& found() const { return found_; }
    bool searching() const { return searching_; }
    const QString& status() const { return status_; }

    const PTZSearchConfig& config() const { return config_; }

    // Main thread; ignored while searching.
    void start();

    // The network scanner (PTZSearchScan::scan).
    static QList<FoundCamera> scan(const PTZSearchConfig& config, const std::atomic<bool>& abort);

    // Searches whose result has not been published yet (main thread).
    static int runningCount();
    // Tells every running scan to stop, waits for their threads and drops
    // their results. Called at application exit; a search stopped this way
    // stays `searching`.
    static void stopAll();

signals:
    void foundChanged();
    void searchingChanged();
    void statusChanged();

private:
    static void finish(quint64 run, QList<FoundCamera> result);
    void complete(QList<FoundCamera> result);

    Scanner scanner_;
    PTZSearchConfig config_;
    QList<FoundCamera> found_;
    bool searching_ = false;
    QString status_;
};
