#pragma once
// Finds switchers on the local network: browses the control service over
// Bonjour/mDNS (Avahi), opens one short TCP probe to every advertised service
// not known yet, and lists the address each probe reached.
//
// The browser and the probes run on the thread "tavinor.finder"; `found` and
// the bookkeeping live on the thread that owns the finder (the main thread).
// Every call into the system bus has a deadline counted from its start: past
// it the search counts as unavailable, the thread in the call is left to
// itself (never joined) and the next try runs on a new one. Destroying the
// finder never waits for a bus either.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QThread;
class FinderWorker;
struct FinderLine;

class DeviceFinder : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 19010;
    static constexpr const char* serviceType = "_durazizactl._tcp";

    // One found switcher.
    struct Device {
        QString name;     // the service name as advertised
        QString address;  // host, plus ":" and the port unless it is the default port
        QString id() const { return name + address; }
        friend bool operator==(const Device& a, const Device& b) { return a.name == b.name && a.address == b.address; }
    };

    // Where a probe goes: an advertised service (resolved when the probe starts),
    // or a host and port known already.
    struct Endpoint {
        int interfaceIndex = -1;  // -1: any
        int protocol = -1;        // -1: any, 0: IPv4, 1: IPv6 (Avahi's numbering)
        QString name;
        QString type;
        QString domain;
        QString host;  // set for a plain host-and-port endpoint
        quint16 port = 0;
    };

    // One entry of a browse result set.
    struct Service {
        QString name;
        Endpoint endpoint;
    };

    struct Timing {
        // While the mDNS daemon cannot be reached (no system bus, or the
        // browse failed), the search is tried again after this long. A daemon
        // that is merely not running yet is waited for without a retry.
        int retryMs = 5000;
        // A call into the system bus that has not returned this long after
        // its start makes the daemon count as unreachable.
        int busDeadlineMs = 3000;
    };

    explicit DeviceFinder(QObject* parent = nullptr);
    explicit DeviceFinder(Timing timing, QObject* parent = nullptr);
    ~DeviceFinder() override;

    const QList<Device>& found() const { return found_; }
    // The running search cannot reach the mDNS daemon (or its browse failed):
    // nothing can be found until it can; the search keeps trying.
    bool unavailable() const { return unavailable_; }

    // Restarts the search: stops first, then browses anew. `found` is kept.
    void start();
    // Stops the browser and cancels every probe. `found` is kept.
    void stop();

    // The address text of a reached host and port: the host cut at the first
    // "%" (no interface scope), then ":" and the port unless it is the default.
    static QString addressText(const QString& host, quint16 port);
    // Whether an address may be listed (a shortened IPv6 form with "::" may not).
    static bool isListable(const QString& address) { return !address.contains(QLatin1String("::")); }

signals:
    void foundChanged();
    void unavailableChanged();

private:
    friend class DeviceFinderTestAccess;
    friend class FinderWorker;
    friend struct FinderLine;

    // One browse result set, in its order.
    void resolve(const QList<Service>& services);
    // From the worker: a browse result set of the given search.
    void onResults(quint64 search, const QList<Service>& services);
    // From the worker: a probe ended; `address` is set when it reached its service.
    void onProbeDone(quint64 probe, const QString& name, const std::optional<QString>& address);
    // From the worker: whether the given search reaches the daemon.
    void onUnavailable(quint64 search, bool unavailable);
    void setUnavailable(bool on);
    // A worker started a bus call: watches its deadline.
    void watchBus();
    void busDeadlinePassed();
    // Makes a worker on a thread of its own.
    void makeWorker();
    // Leaves the current worker: tells it to end, and waits for that only when
    // `wait` is set and it is not in a bus call, for a short bounded time.
    void endWorker(bool wait);
    // Starts the running search again on the current worker.
    void retryOnNewWorker();

    QList<Device> found_;
    bool unavailable_ = false;
    QHash<QString, quint64> probes_;  // service name -> running probe
    quint64 search_ = 0;              // current search; 0 while idle
    quint64 lastSearch_ = 0;
    quint64 lastProbe_ = 0;
    Timing timing_;
    QThread* thread_ = nullptr;
    FinderWorker* worker_ = nullptr;
    std::shared_ptr<FinderLine> line_;
    QTimer busWatch_;        // the deadline of the bus call running now
    QTimer retryAfterLeft_;  // the next try after a worker was left in a bus call
    int workersLeft_ = 0;    // left workers whose threads still run
    bool retryWaits_ = false;
};
