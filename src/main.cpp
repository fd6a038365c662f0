#include <QApplication>
#include <QMainWindow>

#include "base/BusCalls.h"
#include "base/ProcessEnd.h"
#include "media/WebEngineSetup.h"
#include "shell/App.h"

int main(int argc, char** argv) {
    WebEngineSetup::prepare();
    // Before anything of the platform connects to the session bus and waits for it.
    BusCalls::screenSessionBus();
    int code = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName("Tavinor");
        QApplication::setApplicationName("Tavinor");
        QApplication::setApplicationVersion(QStringLiteral(TAVINOR_VERSION));
        {
            TavinorApp tavinor;
            tavinor.window()->show();
            code = app.exec();
        }
        // The settings, the stores and the debug log are written by now. The
        // application object's end waits for host lookups still out (a name
        // server that never answers): it gets a short grace, no more.
        ProcessEnd::afterStores(code);
    }
    // A thread still in a bus call that never answered must not hold the end
    // (a static destructor may wait for it).
    BusCalls::endIfAnyLeft(code);
    return code;
}
