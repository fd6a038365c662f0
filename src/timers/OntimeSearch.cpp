/*
 * Probes a list of hosts over HTTP in parallel and reports those that answer well. start() fills
 * the free slots through launchNext(), and each result enters finished(), which refills them until
 * the list is used up. next_ and running_ carry the progress, and ended_ marks that the result is
 * out or the search is being destroyed. Connect to done before calling start(), which can emit it
 * itself.
 */
#include "timers/OntimeSearch.h"

#include <QNetworkProxy>
#include <algorithm>

#include "connection/HttpFetch.h"

OntimeSearch::OntimeSearch(QStringList candidates, Limits limits, QObject* parent)
    : QObject(parent), candidates_(std::move(candidates)), limits_(limits) {}

OntimeSearch::~OntimeSearch() {
    // Whatever is still out is cancelled with the search.
    ended_ = true;
    abortProbes();
}

void OntimeSearch::abortProbes() {
    // findChildren returns a list of its own, so deleting children while walking it is sound.
    for (HttpFetch* f : findChildren<HttpFetch*>(Qt::FindDirectChildrenOnly)) delete f;
}

int OntimeSearch::probesOut() const { return int(findChildren<HttpFetch*>(Qt::FindDirectChildrenOnly).size()); }

QStringList OntimeSearch::searchAddresses(const QList<LocalAddress::Entry>& entries) {
    using Kind = LocalAddress::Entry::Kind;
    QStringList out;
    for (const auto& e : entries) {
        if (!e.up || e.address.isEmpty()) continue;
        if (e.kind != Kind::ethernet && e.kind != Kind::wifi) continue;
        if (LocalAddress::isVirtualName(e.interfaceName)) continue;
        if (e.address.startsWith(QLatin1String("169.254"))) continue;
        out.append(e.address);
    }
    return out;
}

QStringList OntimeSearch::localIPv4() { return searchAddresses(LocalAddress::systemEntries()); }

namespace {
OntimeSearch::Guard& guardSlot() {
    // Built on first use, so setGuard() works even during static initialisation; an empty guard
    // lets every search run.
    static OntimeSearch::Guard guard;
    return guard;
}
}  // namespace

void OntimeSearch::setGuard(Guard guard) { guardSlot() = std::move(guard); }

void OntimeSearch::start() {
    if (candidates_.isEmpty() || (guardSlot() && !guardSlot()())) {
        ended_ = true;
        emit done({});
        return;
    }
    while (running_ < limits_.inFlight && next_ < candidates_.size()) launchNext();
    if (running_ == 0) {  // not one candidate was an address
        ended_ = true;
        emit done({});
    }
}

void OntimeSearch::launchNext() {
    // The index moves on before the address is checked, so a bad candidate is skipped and the
    // calling loops cannot stall on it.
    const QString candidate = candidates_.at(next_++);
    QUrl url(QStringLiteral("http://") + candidate + u':' + QString::number(limits_.port) +
             QStringLiteral("/api/version"));
    if (!url.isValid() || url.host().isEmpty()) return;  // no hit; the next one is started by the caller
    HttpFetch::Request request;
    request.url = url;
    request.deadlineMs = limits_.timeoutMs;
    request.maxBytes = limits_.maxBytes;
    request.keepBody = false;                // a hit is decided by the status alone
    request.proxy = QNetworkProxy::NoProxy;  // the local network, never through a proxy
    ++running_;
    maxInFlight_ = std::max(maxInFlight_, running_);
    HttpFetch::get(request, this,
                   [this, candidate](const HttpFetch::Result& r) { finished(r.answeredOk(), candidate); });
}

void OntimeSearch::finished(bool hit, const QString& candidate) {
    if (ended_) return;
    // The slot is freed before the refill. With 100 valid candidates and 64 slots, the first 36
    // results each launch one more probe and the other 64 only count down.
    --running_;
    if (hit) hits_.append(candidate);
    while (running_ < limits_.inFlight && next_ < candidates_.size()) launchNext();
    // Both conditions matter: the list may be used up while probes are still out, and their hits
    // belong in the result.
    if (running_ == 0 && next_ >= candidates_.size()) {
        ended_ = true;
        std::sort(hits_.begin(), hits_.end());
        emit done(hits_);
    }
}
