/*
 * Supplies the return channel card with a web engine view. A static initialiser registers two
 * functions with the card, one that creates the view and one that passes it a source. Each source
 * goes through `ReturnWebLoader::load`, whose memo, set of watched views and load counter are
 * shared by the whole process.
 */
#include "media/PlatformWeb.h"

#include <QSet>
#include <QWebEngineSettings>

#include "connection/DebugLog.h"
#include "media/ReturnChannelCard.h"
#include "media/WebEngineSetup.h"

PlatformWeb::PlatformWeb(QWidget* parent) : QWebEngineView(parent) {
    // Shared by all views, so the log gets this line at most once per process.
    static bool said = false;
    if (!said && WebEngineSetup::sandboxOff()) {
        said = true;
        DebugLog::shared().log(QStringLiteral("web"),
                               QStringLiteral("running as root: the web engine's sandbox is off"));
    }
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // Links are dropped on the card around the view, not into the page.
    setAcceptDrops(false);
}

void PlatformWeb::setSource(const ReturnLink::Source& source) { ReturnWebLoader::load(source, this); }

namespace ReturnWebLoader {

namespace {
// Views seen, so each is watched for its end once.
QSet<const void*> watched;
ReturnLoadMemo& memo() {
    static ReturnLoadMemo m;
    return m;
}
qint64 started = 0;
}  // namespace

bool load(const ReturnLink::Source& source, QWebEngineView* view) {
    if (!memo().needsLoad(view, source)) return false;
    if (!watched.contains(view)) {
        watched.insert(view);
        // The address serves only as a key and is not dereferenced. Without the removal, a new
        // view created at the same address could be taken for the old one and miss its first load.
        QObject::connect(view, &QObject::destroyed, [key = static_cast<const void*>(view)] {
            memo().forget(key);
            watched.remove(key);
        });
    }
    ++started;
    if (source.kind == ReturnLink::Source::Kind::html)
        view->setHtml(source.html, source.url);
    else
        view->load(source.url);
    return true;
}

qint64 loads() { return started; }

}  // namespace ReturnWebLoader

namespace {
// Linked in, the engine's view becomes the return channel's web view.
[[maybe_unused]] const bool providedToTheCard = [] {
    ReturnChannelCard::provideEngine({[](QWidget* parent) -> QWidget* { return new PlatformWeb(parent); },
                                      [](QWidget* view, const ReturnLink::Source& source) {
                                          if (auto* web = qobject_cast<PlatformWeb*>(view)) web->setSource(source);
                                      }});
    return true;
}();
}  // namespace
