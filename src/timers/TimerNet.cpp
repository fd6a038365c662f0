/*
 * Builds a network manager whose cookie jar refuses each cookie offered and which has no cache.
 */
#include "timers/TimerNet.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>

namespace {
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};
}  // namespace

namespace TimerNet {
QNetworkAccessManager* make(QObject* parent) {
    auto* net = new QNetworkAccessManager(parent);
    // The manager takes ownership of the jar, so both end together.
    net->setCookieJar(new NoCookies(net));
    net->setCache(nullptr);
    return net;
}
}  // namespace TimerNet
