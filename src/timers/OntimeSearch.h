#pragma once
// One network search for Ontime servers: a GET of "/api/version" on the
// search port of every candidate, at most `inFlight` at a time, each given
// up `timeoutMs` after its start or past `maxBytes` of answer. Runs on the thread that made it; the
// hits arrive once, through `done`, sorted as text. Its probes never go
// through a proxy and end with the search.
//
// A search is a sweep of the local network: it starts only when the operator
// asks for it.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "connection/LocalAddress.h"

class OntimeSearch : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int inFlight = 64;
        int timeoutMs = 800;
        int port = 4001;
        qint64 maxBytes = 4 * 1024 * 1024;
    };

    OntimeSearch(QStringList candidates, Limits limits, QObject* parent = nullptr);
    ~OntimeSearch() override;

    // Starts the probes; with a guard that refuses, ends at once with no hit
    // and sends nothing.
    void start();

    // A process-wide check asked before every search (test and benchmark
    // programs refuse the machine's own network namespace); none by default.
    using Guard = std::function<bool()>;
    static void setGuard(Guard guard);
    int maxInFlight() const { return maxInFlight_; }  // the most probes seen at once
    int probesOut() const;                            // probes not yet ended

    // The addresses to sweep around: IPv4 of interfaces that are up, of the
    // Ethernet or Wi-Fi kind, not virtual (container and VM bridges, veth) and
    // not link-local, in the system's order.
    static QStringList searchAddresses(const QList<LocalAddress::Entry>& entries);
    static QStringList localIPv4();  // searchAddresses(LocalAddress::systemEntries())

signals:
    void done(const QStringList& hits);

private:
    void launchNext();
    void finished(bool hit, const QString& candidate);
    void abortProbes();

    QStringList candidates_;
    Limits limits_;
    qsizetype next_ = 0;
    int running_ = 0;
    int maxInFlight_ = 0;
    bool ended_ = false;
    QStringList hits_;
};
