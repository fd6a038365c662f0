// Figures of the stream setup and the return channel (settings in a temporary
// home, never the user's):
//   the return card showing a link while the Mixer publishes 1,000 times:
//     reloads of its web view                          goal 0
//     one picture update (the link's source handed to the view, one key
//     compared), median and p99                        goal < 5 µs each
//   the demo picture at its frame rate, process CPU over 3 s shown and 3 s
//     hidden (run under xvfb-run for a real display)   goal < 5 % of one core shown, 0 % hidden
//     baseline: the same window without the demo, 3 s
//   "Übernehmen" on the YouTube card to the fourth command's arrival at a
//     loopback fake switcher, 200 setups                goal p99 < 5 ms
// The web view is a stand-in that keeps the real loader's memory of what it
// shows, so the figures need no web engine.
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/Mixer.h"
#include "media/DemoStreamView.h"
#include "media/ReturnChannelCard.h"
#include "media/YouTubeCard.h"
#include "support/FakeSwitcher.h"

namespace {

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// CPU share of one core over `ms` of running the event loop.
double cpuShare(int ms) {
    const double c0 = cpuMs(), w0 = bench::nowMs();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuMs() - c0) / (bench::nowMs() - w0) * 100.0;
}

void webUpdates(Mixer& m) {
    ReturnLoadMemo memo;
    qint64 loads = 0;
    ReturnChannelCard::setWebFactory({[](QWidget* parent) -> QWidget* { return new QWidget(parent); },
                                      [&](QWidget* view, const ReturnLink::Source& s) {
                                          if (memo.needsLoad(view, s)) ++loads;
                                      }});
    ReturnChannelCard card(&m);
    int publishes = 0;
    QObject::connect(&m, &Mixer::stateChanged, &card, [&] { ++publishes; });
    card.resize(600, 420);
    card.show();
    card.set(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    const qint64 before = loads;
    for (int i = 0; i < 1000; ++i) {
        m.set(QStringLiteral("pgmIndex"), std::nullopt, {JV(i % 8 + 1)});
        QCoreApplication::processEvents();
    }
    std::vector<double> us;
    us.reserve(20000);
    for (int i = 0; i < 20000; ++i) {
        const qint64 t0 = bench::nowNs();
        card.refreshPicture();
        us.push_back(double(bench::nowNs() - t0) / 1e3);
    }
    const auto s = bench::stats(us);
    std::printf("return card, %d publishes: %lld reloads (goal 0) %s\n", publishes, loads - before,
                verdict(loads == before));
    std::printf("  picture update: median %.2f µs, p99 %.2f µs (goal < 5 µs) %s\n", s.median, s.p99,
                verdict(s.p99 < 5.0));
    ReturnChannelCard::setWebFactory({});
}

void demoCpu() {
    QWidget window;
    window.resize(600, 340);
    window.show();
    bench::pump(300);
    const double baseline = cpuShare(3000);
    DemoStreamView demo(&window);
    demo.setGeometry(0, 0, 560, 315);
    demo.show();
    bench::pump(300);
    const double shown = cpuShare(3000);
    demo.hide();
    bench::pump(300);
    const double hidden = cpuShare(3000);
    std::printf(
        "demo picture on \"%s\": shown %.2f %% of one core (goal < 5 %%) %s, hidden %.2f %% (timer %s), "
        "window alone %.2f %%\n",
        qPrintable(QGuiApplication::platformName()), shown, verdict(shown < 5.0), hidden,
        demo.animating() ? "RUNNING" : "stopped", baseline);
}

void setupLatency(Mixer& m, FakeSwitcher& sw) {
    YouTubeCard card(&m);
    card.show();
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        sw.clearRecords();
        card.keyField()->setText(QStringLiteral("abcd-efgh-%1").arg(i));
        const qint64 t0 = FakeSwitcher::nowNs();
        card.applyButton()->click();
        qint64 at = 0;
        bench::pumpUntil(
            [&] {
                for (const auto& f : sw.frames())
                    if (f.cmd.id == QLatin1String("liveStreamOutputEnable")) {
                        at = f.atNs;
                        return true;
                    }
                return false;
            },
            2000, 20);
        if (at) ms.push_back(double(at - t0) / 1e6);
    }
    const auto s = bench::stats(ms);
    std::printf("\"Übernehmen\" to the fourth command, %zu setups: median %.2f ms, p99 %.2f ms (goal < 5 ms) %s\n",
                ms.size(), s.median, s.p99, verdict(ms.size() == 200 && s.p99 < 5.0));
}

}  // namespace

int main(int argc, char** argv) {
    auto home = bench::privateHome();
    QApplication app(argc, argv);
    bench::nameApplication();
    FakeSwitcher sw;
    Mixer::Deps deps;
    deps.timing.pollMs = 3600000;
    deps.timing.meterMs = 3600000;
    Mixer m(std::move(deps));
    m.connect(sw.address());
    if (!bench::pumpUntil([&] { return m.synced(); }, 10000)) {
        std::printf("the fake switcher was not reached\n");
        return 1;
    }
    bench::pump(300);
    webUpdates(m);
    demoCpu();
    setupLatency(m, sw);
    return 0;
}
