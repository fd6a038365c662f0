// Panel key and key-grid figures (offscreen platform, real painting):
//   BusKeyModel, 40 inputs and 10 presets, one derivation of every cell
//                                               goal < 20 us
//   level meters: 40 sources fed into MeterHub at 5 Hz, both rows shown (80
//     columns), main-thread CPU against the same rows idle in the same run
//                                               goal < 2 % of one core
//     and the repainted area per second as a share of the rows' area
//                                               goal: the columns only, a few per cent
//   one Mixer publish (program changes) until both grids are repainted
//                                               goal < 2 ms, against building both grids anew
//   a push written by a simulator client until the lit key is repainted
//                                               goal p99 < 40 ms (a 16 ms frame + the link's 16 ms hand-over)
// TAVINOR_BENCH_METER_SECONDS shortens the meter run (default 10 s per phase);
// TAVINOR_BENCH_PARTS picks the view parts to run (publish, push, meters).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/MeterHub.h"
#include "connection/Mixer.h"
#include "multisource/MSPresetStore.h"
#include "simulator/Simulator.h"
#include "switcher/BusGrid.h"
#include "switcher/BusKeyModel.h"
#include "switcher/SwitcherView.h"
#include "widgets/LEDMeter.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"

namespace {

bool waitUntil(const std::function<bool()>& done, int ms) { return bench::pumpUntil(done, ms, 50); }

// A link that delivers what the bench hands it and sends nowhere.
class BenchLink : public LinkPort {
public:
    void connect(const QString&) override {}
    void disconnect() override {}
    void send(const QList<Cmd>&) override {}
    void sendLatest(const QString&, const Cmd&) override {}
    void deliver(const QList<Cmd>& cmds) { onReceive(cmds); }
};

Cmd pus(const QString& id, const QList<JV>& v) { return Cmd(id, QStringLiteral("pus"), v); }

QList<int> fortyInputs() {
    QList<int> ids;
    for (int i = 1; i <= 30; ++i) ids << i;
    for (int id : {1000, 3010, 3011, 3020, 3021, 4001, 4002, 4003, 4004, 5001}) ids << id;
    return ids;
}

QString joined(const QList<int>& ids) {
    QStringList parts;
    for (int id : ids) parts << QString::number(id);
    return parts.join(u',');
}

QList<MSPreset> tenPresets() {
    QList<MSPreset> out;
    for (int i = 0; i < 10; ++i) {
        MSPreset p;
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("Layout %1").arg(i + 1);
        p.values.insert(QStringLiteral("multiSourceFillSource"), {JV(2001)});
        p.values.insert(QStringLiteral("colorHue#0"), {JV(i * 30)});
        for (int w = 0; w < 4; ++w) p.values.insert(QStringLiteral("multiSourceWindowSize#%1").arg(w), {JV(40)});
        out << p;
    }
    return out;
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop for `ms`, sleeping while there is nothing to do.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// --- Model -----------------------------------------------------------------------

BusKeyModel::Input modelInput() {
    BusKeyModel::Input in;
    in.inputs = fortyInputs();
    in.presets = tenPresets();
    in.orderRaw = QStringLiteral("s3010,s1000,") + BusKeyModel::presetKey(in.presets[3].id) + QStringLiteral(",s20");
    in.hiddenRaw = QStringLiteral("s12,s4004");
    in.active = 2;
    in.incoming = 4;
    in.program = 2;
    in.fade = 0.3;
    in.hints = true;
    in.previewID = in.presets[1].id;
    return in;
}

// As the grid derives: every display name looked up in the name book.
void BM_BusKeyModelDerivation(benchmark::State& state) {
    const BusKeyModel::Input in = modelInput();
    for (auto _ : state) {
        BusKeyModel m(in);
        auto cells = m.cells();
        benchmark::DoNotOptimize(cells);
    }
}
BENCHMARK(BM_BusKeyModelDerivation)->Unit(benchmark::kMicrosecond);

// --- Views -----------------------------------------------------------------------

// The Master page on a mixer without a network, 40 inputs and 10 presets.
struct Panel {
    explicit Panel(int width = 1400) {
        auto l = std::make_unique<BenchLink>();
        link = l.get();
        Mixer::Deps deps;
        deps.link = std::move(l);
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        mixer = std::make_unique<Mixer>(std::move(deps));
        link->onState(LinkState::connected("bench"));
        link->deliver(
            {pus("inputList", {JV(joined(fortyInputs()))}), pus("pgmIndex", {JV(1)}), pus("pvwIndex", {JV(2)})});
        presets.setPresets(tenPresets());
        host = std::make_unique<ThemeBackground>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(0, 0, 0, 0);
        AppStores stores;
        stores.mixer = mixer.get();
        stores.presets = &presets;
        view = new SwitcherView(stores);
        column->addWidget(view);
        host->resize(width, 900);
        host->show();
        runFor(100);
    }
    QRegion rows() const {
        QRegion r;
        for (BusGrid* g : {view->programGrid(), view->previewGrid()})
            r += QRect(g->mapTo(host.get(), QPoint(0, 0)), g->size());
        return r;
    }

    std::unique_ptr<Mixer> mixer;
    BenchLink* link = nullptr;
    MSPresetStore presets;
    std::unique_ptr<ThemeBackground> host;
    SwitcherView* view = nullptr;
};

// Records what the window paints: the union of the painted rectangles since
// the last take, and the widgets painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    QRegion region;
    std::function<void(QWidget*)> onPaint;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->window() != window_) return false;
        const QRegion r = static_cast<QPaintEvent*>(e)->region();
        region += r.translated(w->mapTo(window_, QPoint(0, 0)));
        if (onPaint) onPaint(w);
        return false;
    }

private:
    QWidget* window_;
};

qint64 area(const QRegion& r) {
    qint64 a = 0;
    for (const QRect& x : r) a += qint64(x.width()) * x.height();
    return a;
}

void meterLoad(int seconds) {
    Panel panel;
    PaintWatch watch(panel.host.get());
    const double rowsArea = double(area(panel.rows()));
    const QList<int> sources = fortyInputs();

    // Idle: the same rows, nothing fed.
    runFor(300);
    watch.region = QRegion();
    double cpu0 = threadCpuSeconds();
    runFor(seconds * 1000);
    const double idleCpu = threadCpuSeconds() - cpu0;

    // Fed at 5 Hz: every source's level walks, so columns change every tick.
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    int tick = 0;
    qint64 paintedArea = 0;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        paintedArea += area(watch.region);  // what the previous tick repainted
        watch.region = QRegion();
        QList<JV> values;
        values.reserve(sources.size() * 5);
        for (int i = 0; i < sources.size(); ++i) {
            const double db = -45 + 40 * (0.5 + 0.5 * std::sin(0.7 * tick + i));
            values << JV(sources[i]) << JV(db) << JV(0) << JV(db - 2) << JV(0);
        }
        panel.mixer->meters().update(values);
        ++tick;
    });
    cpu0 = threadCpuSeconds();
    feed.start(200);
    runFor(seconds * 1000);
    feed.stop();
    const double fedCpu = threadCpuSeconds() - cpu0;
    runFor(50);
    paintedArea += area(watch.region);

    int columns = 0;
    qint64 columnArea = 0;
    for (BusGrid* g : {panel.view->programGrid(), panel.view->previewGrid()})
        for (const QString& k : g->shownKeys())
            if (QWidget* m = g->keyButton(k)->meterWidget()) {
                ++columns;
                columnArea += qint64(m->width()) * m->height();
            }
    const double idlePct = 100.0 * idleCpu / seconds, fedPct = 100.0 * fedCpu / seconds;
    const double share = 100.0 * (double(paintedArea) / seconds) / rowsArea;
    std::printf(
        "meters, %d columns at 5 Hz for %d s: main thread %.2f %% of a core (idle rows %.2f %%, added %.2f %%; "
        "goal < 2 %%%s)\n",
        columns, seconds, fedPct, idlePct, fedPct - idlePct, fedPct - idlePct < 2 ? ", met" : ", MISSED");
    std::printf(
        "meters: repainted %.0f px^2 per second = %.2f %% of the rows' area per second, %.2f %% per tick "
        "(%d ticks); the %d columns are %.2f %% of the rows' area\n",
        double(paintedArea) / seconds, share, tick > 0 ? 100.0 * double(paintedArea) / tick / rowsArea : 0.0, tick,
        columns, 100.0 * double(columnArea) / rowsArea);
}

// A program change repaints the old and the new key of the program row; the
// preview row refreshes too but, with no mix running, has nothing to repaint.
void publishToRepaint() {
    Panel panel;
    PaintWatch watch(panel.host.get());
    std::vector<double> publish, rebuild;
    int previewPaints = 0;
    int previous = 1;
    runFor(300);  // the first paint of the window settles
    for (int i = -10; i < 200; ++i) {
        const int source = 3 + (i + 20) % 20;
        BusGrid* pgm = panel.view->programGrid();
        PanelButton* on = pgm->keyButton(BusKeyModel::inputKey(source));
        PanelButton* off = pgm->keyButton(BusKeyModel::inputKey(previous));
        bool onPainted = false, offPainted = false;
        watch.onPaint = [&](QWidget* w) {
            onPainted |= w == on;
            offPainted |= w == off;
            if (w->parentWidget() == panel.view->previewGrid() && i >= 0) {
                ++previewPaints;
                if (qEnvironmentVariableIsSet("PANEL_BENCH_DEBUG"))
                    std::printf("preview paint %s %d,%d %dx%d source %d\n", w->metaObject()->className(), w->x(),
                                w->y(), w->width(), w->height(), source);
            }
        };
        QElapsedTimer t;
        t.start();
        panel.link->deliver({pus("pgmIndex", {JV(source)})});
        while (!(onPainted && offPainted)) QCoreApplication::processEvents();
        if (i >= 0) publish.push_back(double(t.nsecsElapsed()) / 1e6);
        runFor(2);  // anything else this publish repaints
        watch.onPaint = nullptr;
        previous = source;
    }
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        AppStores stores;
        stores.mixer = panel.mixer.get();
        stores.presets = &panel.presets;
        ThemeBackground host;
        auto* column = new QVBoxLayout(&host);
        auto* view = new SwitcherView(stores);
        column->addWidget(view);
        host.resize(1400, 900);
        bool painted = false;
        PaintWatch w(&host);
        PanelButton* last = view->previewGrid()->keyButton(view->previewGrid()->shownKeys().last());
        w.onPaint = [&](QWidget* x) { painted |= x == last; };
        host.show();
        while (!painted) QCoreApplication::processEvents();
        rebuild.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(publish.begin(), publish.end());
    std::sort(rebuild.begin(), rebuild.end());
    const double p50 = publish[publish.size() / 2], p99 = publish[size_t(publish.size() * 0.99)];
    const double r50 = rebuild[rebuild.size() / 2];
    std::printf(
        "publish (program changes) until both grids are refreshed and repainted: p50 %.3f ms, p99 %.3f ms "
        "(goal < 2 ms%s); preview-row key paints in 200 publishes: %d\n",
        p50, p99, p99 < 2 ? ", met" : ", MISSED", previewPaints);
    std::printf("building both grids anew until painted: p50 %.2f ms, %.0fx the publish\n", r50, r50 / p50);
}

void pushToRepaint() {
    MixerSimulator sim(MixerSimulator::Options{0, {}});
    if (!sim.start()) {
        std::printf("push -> repaint: simulator did not start\n");
        return;
    }
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(sim.port());
    auto mixer = std::make_unique<Mixer>();
    MSPresetStore presets;
    AppStores stores;
    stores.mixer = mixer.get();
    stores.presets = &presets;
    ThemeBackground host;
    auto* column = new QVBoxLayout(&host);
    auto* view = new SwitcherView(stores);
    column->addWidget(view);
    host.resize(1400, 700);
    host.show();
    mixer->connect(address);
    if (!waitUntil([&] { return mixer->synced(); }, 10000)) {
        std::printf("push -> repaint: no sync\n");
        return;
    }
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, sim.port());
    if (!client.waitForConnected(3000)) {
        std::printf("push -> repaint: client did not connect\n");
        return;
    }
    runFor(300);
    PaintWatch watch(&host);
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        const int source = 1 + (i % 7 + 1 + i / 7) % 8;
        if (mixer->val("pgmIndex") == QList<JV>{JV(source)}) continue;
        PanelButton* key = view->programGrid()->keyButton(BusKeyModel::inputKey(source));
        bool painted = false;
        watch.onPaint = [&](QWidget* w) { painted |= w == key && key->on(); };
        QElapsedTimer t;
        t.start();
        client.write(*Wire::pack(Cmd("pgmIndex", "set", {JV(source)})));
        client.flush();
        if (!waitUntil([&] { return painted; }, 2000)) {
            std::printf("push -> repaint: push %d lost\n", i);
            return;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        watch.onPaint = nullptr;
        client.readAll();
        runFor(20);
    }
    std::sort(ms.begin(), ms.end());
    const double p50 = ms[ms.size() / 2], p90 = ms[size_t(ms.size() * 0.9)], p99 = ms[size_t(ms.size() * 0.99)];
    std::printf(
        "push by a simulator client until the lit key is repainted (%zu): p50 %.1f ms, p90 %.1f ms, p99 %.1f "
        "ms, max %.1f ms (goal p99 < 40 ms%s)\n",
        ms.size(), p50, p90, p99, ms.back(), p99 < 40 ? ", met" : ", MISSED");
    mixer.reset();
    sim.stop();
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

    CollectingReporter reporter(/*cpuTime=*/false);
    if (!runBenchmarksWithMedians(argc, argv, reporter)) return 1;
    double model = reporter.seconds["BM_BusKeyModelDerivation_median"];
    if (model <= 0) model = reporter.seconds["BM_BusKeyModelDerivation"];
    if (model > 0)
        std::printf("BusKeyModel, 40 inputs and 10 presets: %.2f us per derivation of every cell (goal < 20 us%s)\n",
                    model, model < 20 ? ", met" : ", MISSED");

    bool ok = false;
    int seconds = qEnvironmentVariableIntValue("TAVINOR_BENCH_METER_SECONDS", &ok);
    if (!ok || seconds <= 0) seconds = 10;
    // TAVINOR_BENCH_PARTS picks parts by name (publish, push, meters); all by default.
    const QString parts = qEnvironmentVariable("TAVINOR_BENCH_PARTS", QStringLiteral("publish,push,meters"));
    if (parts.contains(QLatin1String("publish"))) publishToRepaint();
    if (parts.contains(QLatin1String("push"))) pushToRepaint();
    if (parts.contains(QLatin1String("meters"))) meterLoad(seconds);
    return 0;
}
