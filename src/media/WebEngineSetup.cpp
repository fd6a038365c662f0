#include "media/WebEngineSetup.h"

#include <QCoreApplication>
#include <unistd.h>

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
