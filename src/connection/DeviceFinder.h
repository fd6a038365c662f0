#pragma once
// Finds switchers on the local network: browses the control service over
// Bonjour/mDNS (Avahi), opens one short TCP probe to every advertised service
// not known yet, and lists the address each probe reached.
//
// The browser and the probes run on the thread "tavinor.finder"; `found` and
// the bookkeeping live on the thread that owns the finder (the main thread).

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class QThread;
class FinderWorker;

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

    explicit DeviceFinder(QObject* parent = nullptr);
    ~DeviceFinder() override;

    const QList<Device>& found() const { return found_; }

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

private:
    friend class DeviceFinderTestAccess;
    friend class FinderWorker;

    // One browse result set, in its order.
    void resolve(const QList<Service>& services);
    // From the worker: a browse result set of the given search.
    void onResults(quint64 search, const QList<Service>& services);
    // From the worker: a probe ended; `address` is set when it reached its service.
    void onProbeDone(quint64 probe, const QString& name, const std::optional<QString>& address);

    QList<Device> found_;
    QHash<QString, quint64> probes_;  // service name -> running probe
    quint64 search_ = 0;              // current search; 0 while idle
    quint64 lastSearch_ = 0;
    quint64 lastProbe_ = 0;
    QThread* thread_ = nullptr;
    FinderWorker* worker_ = nullptr;
};
