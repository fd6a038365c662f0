#pragma once
// The return channel's web view and its loader.
//
// PlatformWeb: a web engine view whose players may start without a click
// (media playback needs no user gesture); every other setting is the engine's
// default. `setSource` hands the source to ReturnWebLoader.
// ReturnWebLoader: loads a source into a view only when it differs from what
// that view last loaded, so the card may pass its source at every refresh. A
// view's entry ends with the view; a new view loads its source once.

#include <QWebEngineView>

#include "media/ReturnLink.h"

class PlatformWeb : public QWebEngineView {
    Q_OBJECT
public:
    explicit PlatformWeb(QWidget* parent = nullptr);
    void setSource(const ReturnLink::Source& source);
};

namespace ReturnWebLoader {
// Loads `source` into `view` unless it is what the view shows already; true
// when it loaded.
bool load(const ReturnLink::Source& source, QWebEngineView* view);
// How many loads were started in this process (figures and tests).
qint64 loads();
}  // namespace ReturnWebLoader
