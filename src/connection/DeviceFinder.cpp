#include "connection/DeviceFinder.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkInterface>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "base/BusCalls.h"

// ---- Avahi's main-loop interface on a Qt event loop ------------------------------
//
// Avahi asks for file-descriptor watches and timeouts; both are served by the
// event loop of the thread that created them (the finder's thread). Freed
// objects are deleted later, so that a callback may free its own watch.

struct AvahiWatch : QObject {
    int fd = -1;
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    QSocketNotifier* in = nullptr;
    QSocketNotifier* out = nullptr;

    void fire(AvahiWatchEvent event) {
        if (!callback) return;
        happened = event;
        callback(this, fd, event, userdata);
        happened = AvahiWatchEvent(0);  // still alive: freeing is deferred
    }
    void want(AvahiWatchEvent events) {
        in->setEnabled(events & AVAHI_WATCH_IN);
        out->setEnabled(events & AVAHI_WATCH_OUT);
    }
};

struct AvahiTimeout : QObject {
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    QTimer timer;

    void arm(const struct timeval* tv) {
        timer.stop();
        if (!tv) return;
        const AvahiUsec age = avahi_age(tv);  // > 0: already due
        timer.start(age >= 0 ? 0 : int((-age + 999) / 1000));
    }
};

namespace {

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata) {
    auto* w = new AvahiWatch;
    w->fd = fd;
    w->callback = callback;
    w->userdata = userdata;
    w->in = new QSocketNotifier(fd, QSocketNotifier::Read, w);
    w->out = new QSocketNotifier(fd, QSocketNotifier::Write, w);
    QObject::connect(w->in, &QSocketNotifier::activated, w, [w] { w->fire(AVAHI_WATCH_IN); });
    QObject::connect(w->out, &QSocketNotifier::activated, w, [w] { w->fire(AVAHI_WATCH_OUT); });
    w->want(events);
    return w;
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent events) { w->want(events); }

AvahiWatchEvent watchGetEvents(AvahiWatch* w) { return w->happened; }

void watchFree(AvahiWatch* w) {
    w->callback = nullptr;
    w->in->setEnabled(false);
    w->out->setEnabled(false);
    w->deleteLater();
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata) {
    auto* t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer.setSingleShot(true);
    QObject::connect(&t->timer, &QTimer::timeout, t, [t] {
        if (t->callback) t->callback(t, t->userdata);
    });
    t->arm(tv);
    return t;
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) { t->arm(tv); }

void timeoutFree(AvahiTimeout* t) {
    t->callback = nullptr;
    t->timer.stop();
    t->deleteLater();
}

QString fromC(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

}  // namespace

// ---- Between the finder and one worker ----------------------------------------------
//
// The worker reports to the finder only through its line. When the finder
// leaves a worker (its bus call passed the deadline, or the finder ends) it
// cuts the line: nothing the worker says later reaches the finder, and what it
// said before but was not delivered yet is dropped.

namespace {
qint64 finderNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

struct FinderLine : std::enable_shared_from_this<FinderLine> {
    QMutex mutex;
    DeviceFinder* finder = nullptr;  // null once cut (guarded by mutex)
    qint64 busSince = 0;             // start of the bus call running now, 0: none (guarded)
    bool countedLeft = false;        // the running call was counted by BusCalls::left (guarded)
    int depth = 0;                   // calls running, nested ones included (guarded)
    bool cutOnOwner = false;         // read and written on the finder's thread only

    // Runs `f` with the finder on its thread, unless the line is cut by then.
    template <typename F>
    void post(F f) {
        QMutexLocker g(&mutex);
        if (!finder) return;
        DeviceFinder* to = finder;
        QMetaObject::invokeMethod(
            to,
            [line = shared_from_this(), to, f = std::move(f)] {
                if (!line->cutOnOwner) f(to);
            },
            Qt::QueuedConnection);
    }
    bool isCut() {
        QMutexLocker g(&mutex);
        return !finder;
    }
    // Before and after every call into the bus (on the worker's thread).
    // A call may nest (Avahi reports a state from within a call, and the
    // report makes the next call): the outermost one counts.
    void enterBus() {
        {
            QMutexLocker g(&mutex);
            if (depth++ > 0) return;
            busSince = finderNowMs();
            if (!finder) {  // nobody waits for it
                countedLeft = true;
                BusCalls::left();
            }
        }
        post([](DeviceFinder* f) { f->watchBus(); });
    }
    void leaveBus() {
        QMutexLocker g(&mutex);
        if (--depth > 0) return;
        busSince = 0;
        if (countedLeft) BusCalls::returned();
        countedLeft = false;
    }
    // How long the running bus call has run, or -1 without one.
    qint64 busAge() {
        QMutexLocker g(&mutex);
        return busSince ? finderNowMs() - busSince : -1;
    }
    // On the finder's thread: nothing more reaches the finder. Returns whether
    // the worker is in a bus call now (that call is then counted as left).
    bool cut() {
        cutOnOwner = true;
        QMutexLocker g(&mutex);
        finder = nullptr;
        if (busSince && !countedLeft) {
            countedLeft = true;
            BusCalls::left();
        }
        return busSince != 0;
    }
};

// ---- The finder's thread -----------------------------------------------------------

class FinderWorker : public QObject {
public:
    FinderWorker(std::shared_ptr<FinderLine> line, int retryMs) : line_(std::move(line)) {
        retry_.setParent(this);  // moves to the finder's thread with the worker
        retry_.setSingleShot(true);
        retry_.setInterval(std::max(1, retryMs));
        connect(&retry_, &QTimer::timeout, this, [this] { reach(); });
        poll_.userdata = this;
        poll_.watch_new = watchNew;
        poll_.watch_update = watchUpdate;
        poll_.watch_get_events = watchGetEvents;
        poll_.watch_free = watchFree;
        poll_.timeout_new = timeoutNew;
        poll_.timeout_update = timeoutUpdate;
        poll_.timeout_free = timeoutFree;
    }

    void startSearch(quint64 search) {
        if (line_->isCut()) return;
        stopSearch();
        search_ = search;
        reach();
    }

    // Makes the client (and with a running client the browser) of the search;
    // tells the finder whether the daemon is reached.
    void reach() {
        if (!search_ || line_->isCut()) return;
        if (!client_) {
            int error = 0;
            // Waits for the daemon when it is not running yet; the browser is
            // created once the client is running.
            onBus([&] { client_ = avahi_client_new(&poll_, AVAHI_CLIENT_NO_FAIL, clientCallback, this, &error); });
            if (!client_) {  // no system bus: tried again later
                unreachable();
                return;
            }
        }
        if (avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING)
            createBrowser(client_);
        else
            report(true);  // waiting for the daemon to appear
    }

    void stopSearch() {
        search_ = 0;
        retry_.stop();
        freeBrowser();
        for (auto& [id, probe] : probes_) cancel(*probe);
        probes_.clear();
    }

    void startProbe(quint64 id, const DeviceFinder::Service& service) {
        if (line_->isCut()) return;
        auto probe = std::make_unique<Probe>();
        probe->id = id;
        probe->name = service.name;
        probe->worker = this;
        Probe& p = *probe;
        probes_[id] = std::move(probe);
        const DeviceFinder::Endpoint& e = service.endpoint;
        if (!e.host.isEmpty()) {
            connectProbe(p, e.host, e.port);
            return;
        }
        if (!client_ || avahi_client_get_state(client_) != AVAHI_CLIENT_S_RUNNING) {
            finish(id, std::nullopt);
            return;
        }
        // The address is looked up in the family the service was seen on.
        onBus([&] {
            p.resolver = avahi_service_resolver_new(client_, e.interfaceIndex, e.protocol, e.name.toUtf8().constData(),
                                                    e.type.toUtf8().constData(), e.domain.toUtf8().constData(),
                                                    e.protocol, AvahiLookupFlags(0), resolveCallback, &p);
        });
        if (!p.resolver) finish(id, std::nullopt);
    }

    // Frees every Avahi object while the thread still runs (the finder has
    // left the worker by then: see freeBrowser).
    void shutdown() {
        stopSearch();
        if (client_) avahi_client_free(client_);
        client_ = nullptr;
    }

private:
    // Runs a call into the bus with the finder watching its deadline.
    template <typename Call>
    void onBus(Call call) {
        line_->enterBus();
        call();
        line_->leaveBus();
    }

    struct Probe {
        quint64 id = 0;
        QString name;
        FinderWorker* worker = nullptr;
        AvahiServiceResolver* resolver = nullptr;
        QTcpSocket* socket = nullptr;
    };

    struct Entry {
        int interfaceIndex;
        int protocol;
        QString name, type, domain;
        bool operator==(const Entry&) const = default;
    };

    void createBrowser(AvahiClient* c) {
        if (browser_ || !search_ || line_->isCut()) return;
        onBus([&] {
            browser_ = avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, DeviceFinder::serviceType,
                                                 nullptr, AvahiLookupFlags(0), browseCallback, this);
        });
        if (browser_)
            report(false);
        else
            unreachable();
    }

    // The search cannot go on now: said so, and tried again after a while.
    void unreachable() {
        report(true);
        if (search_) retry_.start();
    }

    void report(bool unavailable) {
        if (!search_) return;
        const quint64 search = search_;
        line_->post([search, unavailable](DeviceFinder* f) { f->onUnavailable(search, unavailable); });
    }

    // A worker its finder left makes no call to free what it holds: closing
    // its connection frees the rest without a word to the daemon.
    void freeBrowser() {
        if (browser_ && !line_->isCut()) onBus([&] { avahi_service_browser_free(browser_); });
        browser_ = nullptr;
        results_.clear();
    }

    static void clientCallback(AvahiClient* c, AvahiClientState state, void* userdata) {
        auto* self = static_cast<FinderWorker*>(userdata);
        switch (state) {
            case AVAHI_CLIENT_S_RUNNING:
                self->createBrowser(c);
                break;
            case AVAHI_CLIENT_CONNECTING:
                // The daemon went away: the browser reports nothing more and no
                // pending lookup will answer; a new browser starts when it is back.
                self->freeBrowser();
                self->report(true);
                QMetaObject::invokeMethod(
                    self, [self] { self->failResolving(); }, Qt::QueuedConnection);
                break;
            case AVAHI_CLIENT_FAILURE:
                self->freeBrowser();
                self->unreachable();
                // The client cannot be freed inside its own callback.
                QMetaObject::invokeMethod(
                    self, [self, c] { self->dropClient(c); }, Qt::QueuedConnection);
                break;
            default:
                break;
        }
    }

    // Probes still waiting for the service's address count as failed.
    void failResolving() {
        for (auto it = probes_.begin(); it != probes_.end();) {
            Probe& p = *it->second;
            ++it;
            if (p.resolver) finish(p.id, std::nullopt);
        }
    }

    void dropClient(AvahiClient* c) {
        if (client_ != c) return;
        failResolving();
        avahi_client_free(c);
        client_ = nullptr;
    }

    static void browseCallback(AvahiServiceBrowser* b, AvahiIfIndex interfaceIndex, AvahiProtocol protocol,
                               AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                               AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<FinderWorker*>(userdata);
        if (b != self->browser_) return;
        const Entry entry{interfaceIndex, protocol, fromC(name), fromC(type), fromC(domain)};
        switch (event) {
            case AVAHI_BROWSER_NEW:
                if (self->results_.contains(entry)) return;
                self->results_.append(entry);
                break;
            case AVAHI_BROWSER_REMOVE:
                if (!self->results_.removeOne(entry)) return;
                break;
            case AVAHI_BROWSER_FAILURE:
                // The browse broke off: the results stay listed, a new
                // browser is tried later.
                QMetaObject::invokeMethod(
                    self,
                    [self, b] {
                        if (self->browser_ != b) return;
                        self->onBus([b] { avahi_service_browser_free(b); });
                        self->browser_ = nullptr;
                        self->unreachable();
                    },
                    Qt::QueuedConnection);
                return;
            default:
                return;  // all-for-now, cache exhausted: no change of the result set
        }
        self->postResults();
    }

    // Hands the whole current result set to the finder; services seen over IPv4
    // come first (the order of a result set is otherwise arbitrary).
    void postResults() {
        QList<DeviceFinder::Service> services;
        for (int pass = 0; pass < 2; ++pass)
            for (const Entry& e : std::as_const(results_)) {
                if ((e.protocol == AVAHI_PROTO_INET) != (pass == 0)) continue;
                services.append({e.name, {e.interfaceIndex, e.protocol, e.name, e.type, e.domain, {}, 0}});
            }
        const quint64 search = search_;
        line_->post([search, services](DeviceFinder* f) { f->onResults(search, services); });
    }

    static void resolveCallback(AvahiServiceResolver* r, AvahiIfIndex interfaceIndex, AvahiProtocol,
                                AvahiResolverEvent event, const char*, const char*, const char*, const char*,
                                const AvahiAddress* a, uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                                void* userdata) {
        auto* p = static_cast<Probe*>(userdata);
        FinderWorker* self = p->worker;
        self->onBus([r] { avahi_service_resolver_free(r); });
        p->resolver = nullptr;
        if (event != AVAHI_RESOLVER_FOUND || !a) {
            self->finish(p->id, std::nullopt);
            return;
        }
        QHostAddress host;
        if (a->proto == AVAHI_PROTO_INET) {
            host.setAddress(qFromBigEndian(quint32(a->data.ipv4.address)));
        } else {
            host.setAddress(a->data.ipv6.address);
            if (host.isLinkLocal()) host.setScopeId(QNetworkInterface::interfaceNameFromIndex(interfaceIndex));
        }
        self->connectProbe(*p, host, port);
    }

    template <typename Host>
    void connectProbe(Probe& p, const Host& host, quint16 port) {
        p.socket = new QTcpSocket(this);
        const quint64 id = p.id;
        connect(p.socket, &QTcpSocket::connected, this, [this, id] { reached(id); });
        connect(p.socket, &QTcpSocket::errorOccurred, this, [this, id] { finish(id, std::nullopt); });
        p.socket->connectToHost(host, port);
    }

    // The probe's connection is up: its remote end is the address to list.
    void reached(quint64 id) {
        const auto it = probes_.find(id);
        if (it == probes_.end() || !it->second->socket) return;
        const QTcpSocket* s = it->second->socket;
        const QHostAddress peer = s->peerAddress();
        std::optional<QString> address;
        if (!peer.isNull()) address = DeviceFinder::addressText(peer.toString(), s->peerPort());
        finish(id, address);
    }

    // Closes the probe and tells the finder.
    void finish(quint64 id, const std::optional<QString>& address) {
        const auto it = probes_.find(id);
        if (it == probes_.end()) return;
        std::unique_ptr<Probe> probe = std::move(it->second);
        probes_.erase(it);
        cancel(*probe);
        const QString name = probe->name;
        line_->post([id, name, address](DeviceFinder* f) { f->onProbeDone(id, name, address); });
    }

    void cancel(Probe& p) {
        if (p.resolver && !line_->isCut()) onBus([&] { avahi_service_resolver_free(p.resolver); });
        p.resolver = nullptr;
        if (p.socket) {
            p.socket->disconnect();
            p.socket->abort();
            p.socket->deleteLater();
        }
        p.socket = nullptr;
    }

    std::shared_ptr<FinderLine> line_;  // the only way to the finder
    AvahiPoll poll_{};
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    quint64 search_ = 0;
    QTimer retry_;
    QList<Entry> results_;
    std::map<quint64, std::unique_ptr<Probe>> probes_;
};

// ---- DeviceFinder (owner's thread) ---------------------------------------------------

DeviceFinder::DeviceFinder(QObject* parent) : DeviceFinder(Timing{}, parent) {}

DeviceFinder::DeviceFinder(Timing timing, QObject* parent) : QObject(parent), timing_(timing) {
    busWatch_.setSingleShot(true);
    busWatch_.setTimerType(Qt::PreciseTimer);
    connect(&busWatch_, &QTimer::timeout, this, &DeviceFinder::busDeadlinePassed);
    retryAfterLeft_.setSingleShot(true);
    retryAfterLeft_.setInterval(std::max(1, timing_.retryMs));
    connect(&retryAfterLeft_, &QTimer::timeout, this, &DeviceFinder::retryOnNewWorker);
    makeWorker();
}

DeviceFinder::~DeviceFinder() {
    search_ = 0;
    endWorker(true);
}

namespace {
// How long the end of a finder waits for its worker to free what it holds,
// when the worker is not in a bus call. A worker that takes longer is left.
constexpr int kFinderEndWaitMs = 500;
// Workers left in a bus call that never returns keep their threads; while
// this many still run, the next try waits for one of them to come back.
constexpr int kFinderMaxWorkersLeft = 2;
}  // namespace

void DeviceFinder::makeWorker() {
    line_ = std::make_shared<FinderLine>();
    line_->finder = this;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("tavinor.finder"));
    worker_ = new FinderWorker(line_, timing_.retryMs);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

void DeviceFinder::endWorker(bool wait) {
    busWatch_.stop();
    const bool inCall = line_->cut();
    FinderWorker* w = worker_;
    QThread* t = thread_;
    QMetaObject::invokeMethod(
        w,
        [w] {
            w->shutdown();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    worker_ = nullptr;
    thread_ = nullptr;
    if (wait && !inCall && t->wait(QDeadlineTimer(kFinderEndWaitMs))) {
        delete t;
        return;
    }
    // Left to itself: the thread ends once its call returns, and is deleted then
    // if this thread still runs its event loop. It is never waited for.
    ++workersLeft_;
    QPointer<DeviceFinder> self(this);
    auto ended = [t, self, once = std::make_shared<bool>(false)] {
        if (std::exchange(*once, true)) return;
        t->deleteLater();
        if (self) {
            --self->workersLeft_;
            if (self->retryWaits_) self->retryOnNewWorker();
        }
    };
    connect(t, &QThread::finished, t, ended);
    if (t->isFinished()) ended();  // it may have ended before the connection above
}

void DeviceFinder::watchBus() {
    const qint64 age = line_->busAge();
    if (age < 0) return;  // returned already
    busWatch_.start(int(std::max<qint64>(0, timing_.busDeadlineMs - age)));
}

void DeviceFinder::busDeadlinePassed() {
    const qint64 age = line_->busAge();
    if (age < 0) return;
    if (age < timing_.busDeadlineMs) {  // a later call than the one watched
        busWatch_.start(int(timing_.busDeadlineMs - age));
        return;
    }
    // The daemon's bus holds the call: the search cannot go on now. The worker
    // is left in its call; probes it ran are gone with it.
    endWorker(false);
    makeWorker();
    probes_.clear();
    if (search_) {
        setUnavailable(true);
        retryAfterLeft_.start();
    }
}

void DeviceFinder::retryOnNewWorker() {
    retryWaits_ = false;
    if (!search_ || !worker_) return;
    if (workersLeft_ >= kFinderMaxWorkersLeft) {
        retryWaits_ = true;  // tried again when a left worker comes back
        return;
    }
    const quint64 search = search_;
    FinderWorker* w = worker_;
    QMetaObject::invokeMethod(
        w, [w, search] { w->startSearch(search); }, Qt::QueuedConnection);
}

QString DeviceFinder::addressText(const QString& host, quint16 port) {
    const qsizetype scope = host.indexOf(QLatin1Char('%'));
    const QString h = scope < 0 ? host : host.left(scope);
    return port == defaultPort ? h : h + QLatin1Char(':') + QString::number(port);
}

void DeviceFinder::start() {
    stop();
    search_ = ++lastSearch_;
    const quint64 search = search_;
    FinderWorker* w = worker_;
    QMetaObject::invokeMethod(
        w, [w, search] { w->startSearch(search); }, Qt::QueuedConnection);
}

void DeviceFinder::stop() {
    search_ = 0;
    probes_.clear();
    retryAfterLeft_.stop();
    retryWaits_ = false;
    FinderWorker* w = worker_;
    QMetaObject::invokeMethod(
        w, [w] { w->stopSearch(); }, Qt::QueuedConnection);
}

void DeviceFinder::onUnavailable(quint64 search, bool unavailable) {
    if (search != search_) return;  // from a search stopped since
    setUnavailable(unavailable);
}

void DeviceFinder::setUnavailable(bool on) {
    if (on == unavailable_) return;
    unavailable_ = on;
    emit unavailableChanged();
}

void DeviceFinder::onResults(quint64 search, const QList<Service>& services) {
    if (search != search_) return;  // from a browser stopped since
    resolve(services);
}

void DeviceFinder::resolve(const QList<Service>& services) {
    QSet<QString> names;
    for (const Service& s : services) names.insert(s.name);
    const qsizetype removed = found_.removeIf([&](const Device& d) { return !names.contains(d.name); });

    auto isFound = [this](const QString& name) {
        return std::any_of(found_.cbegin(), found_.cend(), [&](const Device& d) { return d.name == name; });
    };
    for (const Service& s : services) {
        if (probes_.contains(s.name) || isFound(s.name)) continue;
        const quint64 id = ++lastProbe_;
        probes_.insert(s.name, id);
        FinderWorker* w = worker_;
        QMetaObject::invokeMethod(
            w, [w, id, s] { w->startProbe(id, s); }, Qt::QueuedConnection);
    }
    if (removed > 0) emit foundChanged();
}

void DeviceFinder::onProbeDone(quint64 probe, const QString& name, const std::optional<QString>& address) {
    // Only this probe's own entry goes: after a restart the name may belong to a newer probe.
    const auto it = probes_.constFind(name);
    if (it != probes_.cend() && it.value() == probe) probes_.erase(it);
    if (!address || !isListable(*address)) return;
    for (const Device& d : std::as_const(found_))
        if (d.name == name) return;
    found_.append(Device{name, *address});
    emit foundChanged();
}
