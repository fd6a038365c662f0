/*
 * Turns the web engine's sandbox off through an environment variable when the effective user is
 * root, and remembers having done so.
 */
#include "media/WebEngineSetup.h"

#include <unistd.h>

#include <QCoreApplication>

namespace WebEngineSetup {

namespace {
bool off = false;
}

void prepare() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        off = true;
    }
}

bool sandboxOff() { return off; }

}  // namespace WebEngineSetup
