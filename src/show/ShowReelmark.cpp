// The Reelmark cue link of the show store: reading the cue list, starting a
// cue, forgetting the link.

#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "connection/HttpFetch.h"
#include "show/ShowStore.h"

namespace {

const QString kBusy = QStringLiteral("busy");
const QString kOk = QStringLiteral("ok");
const QString kFail = QStringLiteral("fail");
const QString kLoading = QStringLiteral("Lade …");
const QString kNone = QStringLiteral("Keine Cues gefunden.");
const QString kUnreachable = QStringLiteral("Reelmark nicht erreichbar.");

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

void ShowStore::loadCues() {
    const auto u = url(QStringLiteral("api/cues"));
    if (!u) return;
    setCueStatus(kLoading);
    setReelmarkState(kBusy);

    // A read still under way is superseded: only the newest applies its result.
    if (HttpFetch* older = cueRead_) older->abort();
    HttpFetch::Request request;
    request.url = *u;
    request.deadlineMs = options_.timing.cuesTimeoutMs;
    request.maxBytes = options_.maxAnswerBytes;
    const quint64 serial = ++readSerial_;
    cueRead_ = HttpFetch::get(request, this, [this, serial](const HttpFetch::Result& answer) {
        if (serial != readSerial_) return;
        // An answer of any status counts; one cut off at the cap or the
        // deadline is a failure below HTTP.
        std::optional<QList<ReelmarkCue>> found;
        if (answer.answered()) found = Reelmark::parseCues(answer.body);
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
    // The answer is ignored: counted against the cap and dropped.
    HttpFetch::Request request;
    request.url = *u;
    request.deadlineMs = options_.timing.playTimeoutMs;
    request.maxBytes = options_.maxAnswerBytes;
    request.keepBody = false;
    HttpFetch::get(request, this, [](const HttpFetch::Result&) {});
}

void ShowStore::reelmarkDisconnect() {
    setCues({});
    setReelmarkState(QString());
    Settings::shared().set(ShowSettings::reelmarkWasConnected, false);
}
