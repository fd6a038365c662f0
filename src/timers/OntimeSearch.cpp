#include "timers/OntimeSearch.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

#include "timers/TimerNet.h"

OntimeSearch::OntimeSearch(QStringList candidates, Limits limits, QObject* parent)
    : QObject(parent), candidates_(std::move(candidates)), limits_(limits) {
    net_ = TimerNet::make(this);
    net_->setProxy(QNetworkProxy::NoProxy);  // the local network, never through a proxy
}

OntimeSearch::~OntimeSearch() {
    // Whatever is still out is cancelled with the client.
    ended_ = true;
    for (QNetworkReply* r : net_->findChildren<QNetworkReply*>()) {
        r->disconnect(this);
        r->abort();
    }
}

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
    const QString candidate = candidates_.at(next_++);
    QUrl url(QStringLiteral("http://") + candidate + u':' + QString::number(limits_.port) +
             QStringLiteral("/api/version"));
    if (!url.isValid() || url.host().isEmpty()) return;  // no hit; the next one is started by the caller
    QNetworkRequest request(url);
    request.setTransferTimeout(limits_.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = net_->get(request);
    ++running_;
    maxInFlight_ = std::max(maxInFlight_, running_);
    connect(reply, &QNetworkReply::finished, this, [this, reply, candidate] { finished(reply, candidate); });
}

void OntimeSearch::finished(QNetworkReply* reply, const QString& candidate) {
    reply->deleteLater();
    if (ended_) return;
    --running_;
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() == QNetworkReply::NoError && code.isValid() && code.toInt() >= 200 && code.toInt() <= 299)
        hits_.append(candidate);
    while (running_ < limits_.inFlight && next_ < candidates_.size()) launchNext();
    if (running_ == 0 && next_ >= candidates_.size()) {
        ended_ = true;
        std::sort(hits_.begin(), hits_.end());
        emit done(hits_);
    }
}
