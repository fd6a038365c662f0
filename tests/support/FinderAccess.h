#pragma once
// Reaches into DeviceFinder the way its own tests do: browse results handed
// straight to it (no daemon needed) and a look at its bookkeeping.

#include <QList>
#include <QString>

#include "connection/DeviceFinder.h"

class DeviceFinderTestAccess {
public:
    using Service = DeviceFinder::Service;
    static void resolve(DeviceFinder& f, const QList<Service>& s) { f.resolve(s); }
    static void deliver(DeviceFinder& f, quint64 search, const QList<Service>& s) { f.onResults(search, s); }
    static qsizetype probeCount(const DeviceFinder& f) { return f.probes_.size(); }
    static quint64 search(const DeviceFinder& f) { return f.search_; }
    // As the worker says whether the daemon is reached.
    static void setUnavailable(DeviceFinder& f, bool on) { f.setUnavailable(on); }

    // A browse result for a switcher listening on 127.0.0.1:port.
    static Service loopbackService(const QString& name, quint16 port) {
        Service s;
        s.name = name;
        s.endpoint.host = QStringLiteral("127.0.0.1");
        s.endpoint.port = port;
        return s;
    }
};
