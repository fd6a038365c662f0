#include <QApplication>
#include <QMainWindow>

#include "media/WebEngineSetup.h"
#include "shell/App.h"

int main(int argc, char** argv) {
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavinor");
    QApplication::setApplicationName("Tavinor");
    QApplication::setApplicationVersion(QStringLiteral(TAVINOR_VERSION));
    TavinorApp tavinor;
    tavinor.window()->show();
    return app.exec();
}
