// A driver of a settings store (an earlier commit's, see CMakeLists.txt):
// "read k1,k2" prints "VALUE v1,v2" ("-" for absent) and how long the
// store's start took ("START ms"); "change quit|kill k=v,-k" makes the
// changes, prints SYNCED when sync() says so, and quits or is killed.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "base/Settings.h"
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Tavinor");
    QCoreApplication::setApplicationName("Tavinor");
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QElapsedTimer t;
    t.start();
    auto& s = Settings::shared();
    const qint64 startMs = t.elapsed();
    if (mode == "read") {
        QStringList out;
        for (const QString& k : QString::fromLocal8Bit(argv[2]).split(u','))
            out << (s.contains(k) ? s.text(k) : QStringLiteral("-"));
        std::printf("VALUE %s\nSTART %lld\n", qPrintable(out.join(u',')), (long long)startMs);
        std::fflush(stdout);
        return 0;
    }
    if (mode == "change") {
        const QString end = QString::fromLocal8Bit(argv[2]);
        for (const QString& c : QString::fromLocal8Bit(argv[3]).split(u',')) {
            if (c.startsWith(u'-'))
                s.remove(c.mid(1));
            else
                s.setText(c.section(u'=', 0, 0), c.section(u'=', 1));
        }
        if (s.sync()) std::printf("SYNCED\n");
        std::fflush(stdout);
        if (end == "kill") ::kill(::getpid(), SIGKILL);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        app.exec();
        return 0;
    }
    return 2;
}
