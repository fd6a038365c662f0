// Camera control figures on the offscreen platform, against the stand-in UDP
// camera of the tests on loopback:
//  - a joystick mouse move to its datagram at the camera, p50 and p99, with the
//    ratio to the same run's direct `PTZStore::drive` call;
//  - a joystick release to the stop on the wire, p50 and p99;
//  - drives per second for a 1000-event circular drag at 1 kHz, with the drive
//    pacing and without it (interval 0);
//  - building and showing the camera page with 16 cameras.
// A driver that prints figures; it never fails.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "connection/Mixer.h"
#include "ptz/JoystickDrive.h"
#include "ptz/MiniJoystick.h"
#include "ptz/PTZPage.h"
#include "ptz/PTZStore.h"
#include "ptz/Visca.h"
#include "ptz/ViscaTransport.h"
#include "support/FakeCamera.h"
#include "widgets/AppStores.h"

namespace {

using bench::pump;
using Figures = bench::Stats;
Figures figures(std::vector<double> v) { return bench::stats(std::move(v)); }

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton b, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w->mapToGlobal(at), b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Waits for message `index` at the camera; its arrival minus `from`, in ms; -1 on timeout.
double arrival(const FakeCamera& cam, int index, qint64 from) {
    QElapsedTimer t;
    t.start();
    while (cam.messageCount() <= index) {
        if (t.elapsed() > 2000) return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 0);
    }
    return double(cam.message(index).atNs - from) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = bench::privateHome();  // the camera list is saved: never into the user's settings
    QApplication app(argc, argv);
    bench::nameApplication();
    FakeCamera cam(FakeCamera::Kind::udp);
    PTZStore store(std::make_unique<ViscaTransport>());
    store.setPushToMixer(false);
    store.assign(1, "Cam", "127.0.0.1", CameraProto::udp, cam.port());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* stick = new MiniJoystick(&store, 112);
    layout->addWidget(stick);
    window.show();
    pump(50);
    const QPointF c(56, 56);

    // Warm the connection.
    store.drive(0.5, 0);
    store.stopMove();
    pump(100);

    // Move to datagram, through the joystick (each move after an idle interval,
    // alternating so that every move is a new command) and directly.
    const int samples = 150;
    std::vector<double> viaStick, direct;
    mouse(stick, QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
    for (int i = 0; i < samples; ++i) {
        cam.clear();
        const QPointF to = c + QPointF(i % 2 ? 30 : -30, 0);
        const qint64 t0 = FakeCamera::nowNs();
        mouse(stick, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        const double ms = arrival(cam, 0, t0);
        if (ms >= 0) viaStick.push_back(ms);
        pump(DriveLimiter::defaultIntervalMs + 3);
    }
    mouse(stick, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
    pump(150);
    for (int i = 0; i < samples; ++i) {
        cam.clear();
        const qint64 t0 = FakeCamera::nowNs();
        store.drive(i % 2 ? 0.8 : -0.8, 0);
        const double ms = arrival(cam, 0, t0);
        if (ms >= 0) direct.push_back(ms);
        pump(2);
    }
    store.stopMove();
    pump(100);
    const Figures s = figures(viaStick), d = figures(direct);
    std::printf("joystick move -> datagram   p50 %.3f ms  p99 %.3f ms  (goal p99 < 2 ms)\n", s.median, s.p99);
    std::printf("direct drive  -> datagram   p50 %.3f ms  p99 %.3f ms  ratio p50 %.2f  p99 %.2f\n", d.median, d.p99,
                d.median > 0 ? s.median / d.median : 0.0, d.p99 > 0 ? s.p99 / d.p99 : 0.0);

    // Release to the stop.
    std::vector<double> stops;
    for (int i = 0; i < 100; ++i) {
        mouse(stick, QEvent::MouseButtonPress, c + QPointF(30, 0), Qt::LeftButton, Qt::LeftButton);
        arrival(cam, 0, 0);
        pump(5);
        cam.clear();
        const qint64 t0 = FakeCamera::nowNs();
        mouse(stick, QEvent::MouseButtonRelease, c + QPointF(30, 0), Qt::LeftButton, Qt::NoButton);
        const double ms = arrival(cam, 0, t0);
        if (ms >= 0) stops.push_back(ms);
        pump(DriveLimiter::defaultIntervalMs + 3);
        cam.clear();
    }
    const Figures r = figures(stops);
    std::printf("release       -> stop       p50 %.3f ms  p99 %.3f ms  (goal p99 < 2 ms)\n", r.median, r.p99);

    // A 1000-event circular drag at 1 kHz.
    for (int interval : {DriveLimiter::defaultIntervalMs, 0}) {
        stick->limiter().setIntervalMs(interval);
        pump(150);
        cam.clear();
        mouse(stick, QEvent::MouseButtonPress, c + QPointF(30, 0), Qt::LeftButton, Qt::LeftButton);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 1000; ++i) {
            const double a = i * 2 * M_PI / 250;
            mouse(stick, QEvent::MouseMove, c + QPointF(30 * std::cos(a), 30 * std::sin(a)), Qt::NoButton,
                  Qt::LeftButton);
            while (clock.nsecsElapsed() < qint64(i + 1) * 1000000) QCoreApplication::processEvents();
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        mouse(stick, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
        pump(150);
        const auto payloads = cam.payloads();
        const int drives = int(payloads.size()) - int(payloads.count(Visca::panTiltStop()));
        std::printf("1000-event drag, interval %2d ms: %d drives in %.2f s = %.1f drives/s, last %s\n", interval,
                    drives, seconds, drives / seconds,
                    !payloads.isEmpty() && payloads.last() == Visca::panTiltStop() ? "stop" : "NOT the stop");
    }
    stick->limiter().setIntervalMs(DriveLimiter::defaultIntervalMs);

    // The camera page with 16 cameras.
    QList<PTZCamera> list;
    for (int i = 0; i < 16; ++i) {
        PTZCamera c16;
        c16.name = QStringLiteral("Kamera %1").arg(i + 1);
        c16.ip = QStringLiteral("10.0.0.%1").arg(i + 1);
        c16.slot = i < 7 ? i + 1 : 0;
        list.append(c16);
    }
    store.setCameras(list);
    store.setSelected(list.first().id);
    Mixer::Deps deps;
    Mixer mixer(std::move(deps));
    AppStores stores;
    stores.mixer = &mixer;
    stores.ptz = &store;
    std::vector<double> builds;
    {
        // The first page of the process also loads fonts and styles: not counted.
        PTZPage warm(stores);
        warm.resize(900, 900);
        warm.show();
        QCoreApplication::processEvents();
        warm.grab();
    }
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer t;
        t.start();
        auto page = std::make_unique<PTZPage>(stores);
        page->resize(900, 900);
        page->show();
        QCoreApplication::processEvents();
        page->grab();  // laid out and painted once
        builds.push_back(t.nsecsElapsed() / 1e6);
        if (qEnvironmentVariableIsSet("PTZ_BENCH_VERBOSE")) std::printf("  page build %d: %.1f ms\n", i, builds.back());
    }
    const Figures b = figures(builds);
    std::printf(
        "camera page with 16 cameras: build, show and first paint  p50 %.1f ms  worst of 15 %.1f ms  (goal < 50 ms)\n",
        b.median, b.p99);
    return 0;
}
