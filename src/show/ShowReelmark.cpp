// The Reelmark cue link of the show store: reading the cue list, starting a
// cue, forgetting the link.

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "show/ShowStore.h"

namespace {

const QString kBusy = QStringLiteral("busy");
const QString kOk = QStringLiteral("ok");
const QString kFail = QStringLiteral("fail");
const QString kLoading = QStringLiteral("Lade …");
const QString kNone = QStringLiteral("Keine Cues gefunden.");
const QString kUnreachable = QStringLiteral("Reelmark nicht erreichbar.");

// Takes no cookie, so none is ever kept or sent.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Whether Reelmark answered at all: an HTTP answer of any status counts, a
// failure below HTTP (refused, unreachable, timed out, cut off) does not.
bool answered(const QNetworkReply& reply) {
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return false;
    const int e = reply.error();
    const bool network = e > 0 && e < 200;  // connection and proxy failures, the time-out included
    return !network && e != QNetworkReply::ProtocolFailure && e != QNetworkReply::ProtocolUnknownError;
}

}  // namespace

std::optional<QUrl> ShowStore::url(const QString& path) const { return Reelmark::url(reelmarkHost(), path); }

void ShowStore::setCues(const QList<ReelmarkCue>& cues) {
    if (cues_ == cues) return;
    cues_ = cues;
    emit cuesChanged();
}

void ShowStore::setCueStatus(const QString& text) {
    if (cueStatus_ == text) return;
    cueStatus_ = text;
    emit cueStatusChanged();
}

void ShowStore::setReelmarkState(const QString& state) {
    if (reelmarkState_ == state) return;
    reelmarkState_ = state;
    DebugLog::shared().log(QStringLiteral("reelmark"), state);
    emit reelmarkStateChanged();
}

QNetworkAccessManager& ShowStore::net() {
    if (!net_) {
        net_ = new QNetworkAccessManager(this);
        net_->setCookieJar(new NoCookies(net_));
        net_->setCache(nullptr);
    }
    return *net_;
}

void ShowStore::loadCues() {
    const auto u = url(QStringLiteral("api/cues"));
    if (!u) return;
    setCueStatus(kLoading);
    setReelmarkState(kBusy);

    QNetworkRequest request(*u);
    request.setTransferTimeout(options_.timing.cuesTimeoutMs);
    QNetworkReply* reply = net().get(request);
    const quint64 serial = ++readSerial_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, serial] {
        reply->deleteLater();
        // Only the newest read applies its result: a slow failure of an
        // earlier address must not wipe what a later one delivered.
        if (serial != readSerial_) return;
        std::optional<QList<ReelmarkCue>> found;
        if (answered(*reply)) found = Reelmark::parseCues(reply->readAll());
        if (!found) {
            setCueStatus(kUnreachable);
            setCues({});
            setReelmarkState(kFail);
            return;
        }
        setCues(*found);
        setCueStatus(found->isEmpty() ? kNone : QString());
        setReelmarkState(kOk);
        Settings::shared().set(ShowSettings::reelmarkWasConnected, true);
    });
}

void ShowStore::playCue(const QString& id) {
    const auto path = Reelmark::playPath(id);
    if (!path) {
        DebugLog::shared().log(QStringLiteral("reelmark"), QStringLiteral("Cue-ID nicht als Pfad verwendbar: ") + id);
        return;
    }
    const auto u = url(*path);
    if (!u) return;
    QNetworkRequest request(*u);
    request.setTransferTimeout(options_.timing.playTimeoutMs);
    QNetworkReply* reply = net().get(request);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void ShowStore::reelmarkDisconnect() {
    setCues({});
    setReelmarkState(QString());
    Settings::shared().set(ShowSettings::reelmarkWasConnected, false);
}
