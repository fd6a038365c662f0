#include <QApplication>
#include <QMainWindow>

#include "shell/App.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavinor");
    QApplication::setApplicationName("Tavinor");
    QApplication::setApplicationVersion(QStringLiteral(TAVINOR_VERSION));
    TavinorApp tavinor;
    tavinor.window()->show();
    return app.exec();
}
