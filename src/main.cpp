#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavinor");
    QApplication::setApplicationName("Tavinor");
    QMainWindow window;
    window.setWindowTitle("NORVALE Tavinor 12");
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
