// Inputs-and-outputs page figures (offscreen platform, real widgets and painting):
//   page with 40 inputs and 64 outputs opened in the shown window (the root
//     view of the app, another page shown before), until it stands
//     painted as laid out                                               goal < 100 ms
//     beside it: the page as its own new window, construction to a forced
//     first paint (every run a new window, its backing store and a grab
//     into a new pixmap: costs the app never has)
//   one publish (one output's source changed) refreshing that page,
//     with its ratio against building the page anew in the same run
//   crop sketch dragged, main-thread cost per mouse move incl. the
//     repaint it causes                                               goal < 1 ms
// A driver printing figures; medians of several runs.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <cstdio>
#include <ctime>
#include <vector>

#include "BenchSupport.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "pages/IOPage.h"
#include "pages/VirtualCamera.h"
#include "shell/Pane.h"
#include "shell/RootView.h"
#include "widgets/AppStores.h"
#include "widgets/Theme.h"

namespace {

using BenchLink = bench::FeedLink;

Cmd pus(const QString& id, const QList<JV>& v) { return Cmd(id, QStringLiteral("pus"), v); }
double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }
using bench::threadCpuMs;  // the main thread's own CPU time, without the wait for a busy machine
void settle() {
    for (int k = 0; k < 3; ++k) QApplication::processEvents();
}

// 40 inputs, 64 outputs (SDI, HDMI, USB, streams) each with a range of 24
// sources and a current one, and the sound sources.
QList<Cmd> bigSwitcher() {
    QStringList inputs;
    for (int k = 1; k <= 40; ++k) inputs << QString::number(k);
    QList<int> outs;
    for (int k = 0; k < 16; ++k) outs << 20001 + k << 21001 + k << 22001 + k << 25001 + k;
    QStringList outText;
    for (int o : outs) outText << QString::number(o);
    QList<Cmd> cmds{pus(QStringLiteral("inputList"), {JV(inputs.join(','))}),
                    pus(QStringLiteral("outSourceList"), {JV(outText.join(','))}),
                    pus(QStringLiteral("audioMixerOutSourceRange"), {JV(10010), JV(10011), JV(2301), JV(1301)}),
                    pus(QStringLiteral("deviceName"), {JV("Bench")})};
    for (int o : outs) {
        QList<JV> range{JV(o)};
        for (int k = 1; k <= 20; ++k) range << JV(k);
        range << JV(10010) << JV(10011) << JV(5001) << JV(0);
        cmds << pus(QStringLiteral("outSourceRange"), range);
        cmds << pus(QStringLiteral("outSource"), {JV(o), JV(10010)});
        cmds << pus(QStringLiteral("audioMixerOutSource"), {JV(o), JV(10010)});
    }
    return cmds;
}

// Notes paints of a page's widgets and every layout request.
class IoBenchPaintWatch : public QObject {
public:
    QPointer<QWidget> page;
    bool painted = false;
    int events = 0;  // page paints and layout requests

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++events;
        if (event->type() == QEvent::Paint && page) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && (w == page || page->isAncestorOf(w))) {
                painted = true;
                ++events;
            }
        }
        return false;
    }
};

// Minor page faults of the calling thread so far (first touches of fresh memory).
long pageFaults() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_minflt;
}

struct WindowFigure {
    std::vector<double> open, cpu;
};

// The page as the app opens it: the root view is shown with another page, the
// operator picks "Ein-/Ausgänge" (the root view builds the page and puts it
// into its page area), until the page stands painted in the window: painted,
// and an event loop pass brings no further layout request or paint (the first
// paint comes before the nested layouts are all done; what it shows is
// painted again).
WindowFigure shownWindowFigure(const AppStores& stores) {
    RootView::Options options;
    options.pane = QStringLiteral("Übergänge");
    options.setup.search = false;
    RootView root(stores, options);
    root.resize(1400, 900);
    root.show();
    settle();
    IoBenchPaintWatch watch;
    QApplication::instance()->installEventFilter(&watch);
    WindowFigure f;
    for (int run = 0; run < 15; ++run) {
        root.setSection(Pane::transition);
        settle();
        watch.page = nullptr;
        watch.painted = false;
        watch.events = 0;
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        const long faults0 = pageFaults();
        root.setSection(Pane::io);
        watch.page = root.page();
        const double made = ms(t);
        const long faults1 = pageFaults();
        while (!watch.painted && t.elapsed() < 5000) QApplication::processEvents();
        const double firstPaint = ms(t);
        for (int seen = -1; seen != watch.events && t.elapsed() < 5000;) {
            seen = watch.events;
            QApplication::processEvents();
        }
        f.open.push_back(ms(t));
        f.cpu.push_back(threadCpuMs() - cpu0);
        if (qEnvironmentVariableIsSet("TAVINOR_BENCH_PHASES"))
            std::printf(
                "  in the window: built and placed %.1f, first paint after %.1f, laid out and painted after %.1f ms; "
                "page faults %ld + %ld%s\n",
                made, firstPaint, ms(t), faults1 - faults0, pageFaults() - faults1,
                watch.painted ? "" : " (no paint seen)");
    }
    QApplication::instance()->removeEventFilter(&watch);
    return f;
}

void pageFigures() {
    BenchLink* link = nullptr;
    auto m = bench::connectedMixer(link);
    link->deliver(bigSwitcher());
    AppStores stores;
    stores.mixer = m.get();
    if (m->inputs().size() != 40 || m->indices(Scope::output).size() != 64) {
        std::printf("io page: the bench switcher did not load (%d inputs, %d outputs)\n", int(m->inputs().size()),
                    int(m->indices(Scope::output).size()));
        return;
    }

    const WindowFigure window = shownWindowFigure(stores);
    settle();

    std::vector<double> build, cpu;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        auto* page = new IOPage(stores);
        const double made = ms(t);
        page->resize(1400, 900);
        page->show();
        settle();
        const double shown = ms(t);
        page->grab();  // the first paint, forced
        build.push_back(ms(t));
        cpu.push_back(threadCpuMs() - cpu0);
        if (qEnvironmentVariableIsSet("TAVINOR_BENCH_PHASES"))
            std::printf("  built %.1f, shown %.1f, painted %.1f ms\n", made, shown - made, ms(t) - shown);
        delete page;
        settle();
    }

    IOPage page(stores);
    page.resize(1400, 900);
    page.show();
    settle();
    std::vector<double> publish;
    for (int run = 0; run < 41; ++run) {
        QElapsedTimer t;
        t.start();
        link->deliver({pus(QStringLiteral("outSource"), {JV(21003), JV(1 + run % 20)})});
        settle();
        publish.push_back(ms(t));
    }
    const double b = bench::stats(build).median, p = bench::stats(publish).median;
    std::printf(
        "io page, 40 inputs and 64 outputs, opened in the shown window until painted as laid out: %.1f ms (goal < 100 "
        "ms), first "
        "open %.1f ms, main-thread CPU %.1f ms\n",
        bench::stats(window.open).median, window.open.front(), bench::stats(window.cpu).median);
    std::printf(
        "io page, 40 inputs and 64 outputs, construction to first paint: %.1f ms (goal < 100 ms), main-thread CPU %.1f "
        "ms\n",
        b, bench::stats(cpu).median);
    std::printf(
        "io page, one publish (one output's source) refreshed:           %.3f ms; %.0fx cheaper than building anew\n",
        p, p > 0 ? b / p : 0.0);
}

void sketchFigures() {
    BenchLink* link = nullptr;
    auto m = bench::connectedMixer(link);
    // The feature on, so the crop editor shows.
    QList<Cmd> on{pus(QStringLiteral("hdmiScalingSize"), {JV(0), JV(60)})};
    for (int input : {1, 2, 3}) on << pus(QStringLiteral("inputExternalPortType"), {JV(input), JV("HDMI Scaling")});
    link->deliver(on);
    VirtualCameraCard card(*m, {1, 2, 3}, VirtualCameraTiming{});
    card.resize(900, 900);
    card.show();
    settle();
    CropSketch* sketch = card.editor()->sketch();
    if (!sketch->isVisible()) {
        std::printf("crop sketch drag: the sketch is not shown\n");
        return;
    }
    const QSizeF area(sketch->size());
    const QPointF start(area.width() * 0.2, area.height() * 0.3);
    QMouseEvent press(QEvent::MouseButtonPress, start, sketch->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(sketch, &press);
    std::vector<double> cost;
    const int moves = 600;
    for (int k = 0; k < moves; ++k) {
        const double f = double(k) / moves;
        const QPointF at(area.width() * (0.2 + 0.6 * f), area.height() * (0.3 + 0.4 * f));
        QElapsedTimer t;
        t.start();
        QMouseEvent move(QEvent::MouseMove, at, sketch->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sketch, &move);
        QApplication::processEvents();  // the repaint the move causes
        cost.push_back(ms(t));
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, sketch->mapToGlobal(start), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(sketch, &release);
    const bench::Stats s = bench::stats(cost);
    std::printf("crop sketch drag, %d moves: %.3f ms median, %.3f ms p99 per move (goal < 1 ms)\n", moves, s.median,
                s.p99);
}

}  // namespace

int main(int argc, char** argv) {
    // Never touch the user's settings or debug log; paint without a screen.
    const auto home = bench::privateHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::nameApplication();
    Settings::shared().clear();
    Theme::install();
    L10n::set(Lang::de);
    pageFigures();
    sketchFigures();
    return 0;
}
