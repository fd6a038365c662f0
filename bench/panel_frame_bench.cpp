// Master page frame figures (offscreen platform, real painting):
//   computeFrames over ten sections                       goal < 5 us
//   layout-model parse plus flatSections                   goal < 10 us
//   relayout and repaint of the whole page (40 inputs) per width step of a
//     resize sweep 1400 -> 650 -> 1400 in 50 px steps      goal: median < 16 ms; the worst step printed,
//     against the same sweep with whole shadows under cards and keys
//   both grids during a mix (40 inputs) per animation frame goal < 4 ms, against the same
//     grids repainted at fade 0 in the same run
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "multisource/MSPresetStore.h"
#include "switcher/BusGrid.h"
#include "switcher/PanelFlowMath.h"
#include "switcher/PanelLayoutModel.h"
#include "switcher/SwitcherView.h"
#include "widgets/Theme.h"

namespace {

class BenchLink : public LinkPort {
public:
    void connect(const QString&) override {}
    void disconnect() override {}
    void send(const QList<Cmd>&) override {}
    void sendLatest(const QString&, const Cmd&) override {}
    void deliver(const QList<Cmd>& cmds) { onReceive(cmds); }
};

Cmd pus(const QString& id, const QList<JV>& v) { return Cmd(id, QStringLiteral("pus"), v); }

QString fortyInputs() {
    QStringList ids;
    for (int i = 1; i <= 30; ++i) ids << QString::number(i);
    for (int id : {1000, 3010, 3011, 3020, 3021, 4001, 4002, 4003, 4004, 5001}) ids << QString::number(id);
    return ids.join(u',');
}

// --- Pure figures -------------------------------------------------------------

void BM_ComputeFramesTenSections(benchmark::State& state) {
    const auto items = PanelLayout::flatSections(PanelLayout::defaultRows(), true);
    QList<FlowKeys> keys;
    for (const auto& it : items) keys.push_back(FlowKeys{it.row, it.col, it.id == QLatin1String("pgm") ? 3.2 : 1.0});
    const double heights[] = {170, 170, 240, 60, 60, 90, 120, 200, 80, 110};
    const FlowMeasure measure = [&](int i, double) { return heights[i]; };
    double width = 1368;
    for (auto _ : state) {
        FlowResult r = computeFrames(keys, width, measure);
        benchmark::DoNotOptimize(r);
        width = width == 1368 ? 618 : 1368;  // side by side and stacked in turn
    }
}
BENCHMARK(BM_ComputeFramesTenSections)->Unit(benchmark::kMicrosecond);

void BM_LayoutParseAndFlatSections(benchmark::State& state) {
    const QString text = QStringLiteral("trans;pgm,pvw|rec;stream|out|key;ptz|macro|return");
    for (auto _ : state) {
        auto items = PanelLayout::flatSections(PanelLayout::parseRows(text), true);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_LayoutParseAndFlatSections)->Unit(benchmark::kMicrosecond);

// --- The page -------------------------------------------------------------------

struct Page {
    BenchLink* link = nullptr;
    std::unique_ptr<Mixer> mixer;
    MSPresetStore presets;
    std::unique_ptr<ThemeBackground> host;
    SwitcherView* view = nullptr;

    Page() {
        auto l = std::make_unique<BenchLink>();
        link = l.get();
        Mixer::Deps deps;
        deps.link = std::move(l);
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        mixer = std::make_unique<Mixer>(std::move(deps));
        link->onState(LinkState::connected(QStringLiteral("bench")));
        link->deliver({pus("inputList", {JV(fortyInputs())}), pus("pgmIndex", {JV(2)}), pus("pvwIndex", {JV(4)}),
                       pus("transitionStyle", {JV("Mix")}), pus("transitionMixRate", {JV(1.0)})});
        AppStores stores;
        stores.mixer = mixer.get();
        stores.presets = &presets;
        host = std::make_unique<ThemeBackground>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(0, 0, 0, 0);
        view = new SwitcherView(stores);
        column->addWidget(view);
        host->resize(1400, 900);
        host->show();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
};

double median(const std::vector<double>& v) { return bench::stats(v).median; }

// `collapsed`: the sections collapsed for the sweep (the share of the rest).
// `wholeShadows`: cards and keys draw their whole shadow, also under what
// covers it (the paint before they left that out; for comparison).
void resizeSweep(const QString& collapsed = {}, bool wholeShadows = false) {
    Settings::shared().setText(PanelLayoutModel::collapsedKey, collapsed);
    Theme::setShadowTrim(!wholeShadows);
    Page page;
    std::vector<int> widths;
    for (int w = 1400; w >= 650; w -= 50) widths.push_back(w);
    for (int w = 700; w <= 1400; w += 50) widths.push_back(w);
    std::vector<double> steps, layouts;
    double worst = 0;
    int worstWidth = 0;
    for (int round = 0; round < 3; ++round) {
        for (int w : widths) {
            QElapsedTimer t;
            t.start();
            page.host->resize(w, 900);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const double layoutMs = double(t.nsecsElapsed()) / 1e6;
            page.host->repaint();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (round > 0) {  // the first sweep warms the caches
                steps.push_back(ms);
                layouts.push_back(layoutMs);
                if (ms > worst) {
                    worst = ms;
                    worstWidth = w;
                }
            }
        }
    }
    // The same window repainted whole at a fixed size: what painting alone costs.
    std::vector<double> still;
    page.host->resize(1400, 900);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    page.host->repaint();
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        page.host->repaint();
        still.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double m = median(steps);
    Theme::setShadowTrim(true);
    if (wholeShadows) {
        std::printf(
            "  the same sweep with whole shadows under cards and keys: median %.2f ms per step, "
            "worst %.2f ms\n",
            m, worst);
        return;
    }
    if (!collapsed.isEmpty()) {
        std::printf("  the same sweep with %s collapsed: median %.2f ms per step, worst %.2f ms\n",
                    qPrintable(collapsed), m, worst);
        Settings::shared().setText(PanelLayoutModel::collapsedKey, QString());
        return;
    }
    std::printf(
        "relayout and repaint of the Master page (40 inputs), resize sweep 1400 -> 650 -> 1400 in 50 px steps: "
        "median %.2f ms per step (goal < 16 ms%s), of which relayout %.2f ms; worst %.2f ms at %d px, %zu steps\n",
        m, m < 16 ? ", met" : ", MISSED", median(layouts), worst, worstWidth, steps.size());
    std::printf("  the whole page repainted at a fixed 1400 px (no relayout): median %.2f ms\n", median(still));
}

void mixFrames() {
    Page page;
    BusGrid* pgm = page.view->programGrid();
    BusGrid* pvw = page.view->previewGrid();
    // A frame of the light: the new fade into both grids, then the repaint of
    // what it changed, as the event loop does it.
    auto frame = [&](double fade) {
        QElapsedTimer t;
        t.start();
        pgm->setFade(fade);
        pvw->setFade(fade);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return double(t.nsecsElapsed()) / 1e6;
    };
    // The baseline: both grids repainted whole at fade 0.
    auto full = [&] {
        pgm->setFade(0);
        pvw->setFade(0);
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        pgm->repaint();
        pvw->repaint();
        return double(t.nsecsElapsed()) / 1e6;
    };
    std::vector<double> mix, base;
    for (int round = 0; round < 4; ++round) {
        for (int i = 1; i <= 60; ++i) {
            const double m = frame(i / 60.0);
            const double b = full();
            if (round > 0) {
                mix.push_back(m);
                base.push_back(b);
            }
        }
    }
    const double mm = median(mix), bm = median(base);
    std::sort(mix.begin(), mix.end());
    std::printf(
        "both grids during a mix (40 inputs), per animation frame: median %.2f ms, p95 %.2f ms (goal < 4 ms%s); "
        "both grids repainted whole at fade 0: median %.2f ms (the frame %.2fx of it)\n",
        mm, mix[size_t(mix.size() * 0.95)], mm < 4 ? ", met" : ", MISSED", bm, bm > 0 ? mm / bm : 0);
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

    // TAVINOR_BENCH_ONLY=resize: only the resize sweeps (for a profiler).
    if (qEnvironmentVariable("TAVINOR_BENCH_ONLY") == QLatin1String("resize")) {
        resizeSweep();
        resizeSweep({}, true);
        return 0;
    }
    CollectingReporter reporter(/*cpuTime=*/false);
    if (!runBenchmarksWithMedians(argc, argv, reporter)) return 1;
    auto us = [&](const char* name) {
        const std::string n(name);
        const double v = reporter.seconds[n + "_median"];
        return v > 0 ? v : reporter.seconds[n];
    };
    const double frames = us("BM_ComputeFramesTenSections"), parse = us("BM_LayoutParseAndFlatSections");
    std::printf("computeFrames over ten sections: %.3f us (goal < 5 us%s)\n", frames,
                frames < 5 ? ", met" : ", MISSED");
    std::printf("layout parse plus flatSections: %.3f us (goal < 10 us%s)\n", parse, parse < 10 ? ", met" : ", MISSED");
    resizeSweep();
    resizeSweep({}, true);
    resizeSweep(QStringLiteral("pgm,pvw"));
    mixFrames();
    return 0;
}
