// Master page working-section figures (offscreen platform, real widgets):
//   one publish that changes everything the outputs, keyers, record, stream,
//     macro and PTZ sections show (40 inputs, 64 outputs, 8 keys, 4 DSKs,
//     30 macros), refreshed in place and laid out          goal < 3 ms;
//     printed against building those sections anew in the same run
//   the Master page connected to the simulator while it records, 30 s
//     untouched (poll, meters, the REC header's ticks): main-thread CPU
//                                                           goal < 3 % of one core
// A shorter idle run: bench_panel_master_bench <seconds>.
#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/Mixer.h"
#include "multisource/MSPresetStore.h"
#include "ptz/PTZStore.h"
#include "simulator/Simulator.h"
#include "switcher/PanelBlocks.h"
#include "switcher/SwitcherView.h"
#include "widgets/Theme.h"

namespace {

// Every value fed straight into the Mixer here carries the type "pus", the form in which a
// switcher reports, so the Mixer takes it as news from the device and not as a request.
Cmd pus(const QString& id, const QList<JV>& v) { return Cmd(id, QStringLiteral("pus"), v); }

// Interleaves two ranges, giving 20001, 21001, 20002, 21002 and so on up to 21032, 64 ids in all.
// change() assigns sources by position in this list, so the order decides which output gets which
// source.
QList<int> outputIds() {
    QList<int> out;
    for (int i = 1; i <= 32; ++i) out << 20000 + i << 21000 + i;
    return out;
}

// 30 consecutive ids plus ten others make 40. change() picks its sources from 1 to 30, so those
// ids must stay listed here for each routed source to be a known input.
QList<int> inputIds() {
    QList<int> ids;
    for (int i = 1; i <= 30; ++i) ids << i;
    for (int id : {1000, 3010, 3011, 3020, 3021, 4001, 4002, 4003, 4004, 5001}) ids << id;
    return ids;
}

// The switcher's whole state for the sections, and one change of every value
// they show (phase 0 and 1 alternate).
QList<Cmd> setup() {
    // The inputs travel as one comma-joined text, while the outputs below go as separate numbers.
    QStringList inputs;
    for (int id : inputIds()) inputs << QString::number(id);
    QList<JV> outs, range;
    for (int o : outputIds()) outs << JV(o);
    for (int id : inputIds()) range << JV(id);
    QList<Cmd> c{pus("inputList", {JV(inputs.join(u','))}),
                 pus("outSourceList", outs),
                 pus("keyCount", {JV(8)}),
                 pus("dskCount", {JV(4)}),
                 pus("recordStatus", {JV(1)}),
                 pus("recordFree", {JV(1), JV(36000)})};
    // Each command holds the output's id followed by the 40 input ids, 41 values, so all outputs
    // get the same range.
    for (int o : outputIds()) c << pus("outSourceRange", QList<JV>{JV(o)} + range);
    const char* types[] = {"Luma", "Chroma", "Pattern", "PIP"};
    for (int k = 0; k < 8; ++k) c << pus("keyType", {JV(k), JV(types[k % 4])});
    // The index counts from 0 and the name from 1: index 0 is "Makro Nr. 1", index 29 is "Makro
    // Nr. 30".
    for (int n = 0; n < 30; ++n) c << pus("macroInfos", {JV(n), JV(QStringLiteral("Makro Nr. %1").arg(n + 1)), JV("")});
    for (int n = 0; n < 3; ++n) c << pus("liveStreamOutputEnable", {JV(n), JV(1)});
    return c;
}

// The parity of the phase drives the on/off values, while the phase itself moves the sources and
// the duration. Neighbouring phases therefore differ, and a publish finds real work to do.
QList<Cmd> change(int phase) {
    const bool on = phase % 2 == 1;
    QList<Cmd> c;
    int i = 0;
    // Sources move on by one with each phase and wrap after 30. Output 20001 (i = 0) gets 1 in
    // phase 0 and 2 in phase 1; the thirtieth output (i = 29) gets 30, then 1.
    for (int o : outputIds()) c << pus("outSource", {JV(o), JV(1 + (i++ + phase) % 30)});
    for (int k = 0; k < 8; ++k) {
        c << pus("keyOnAir", {JV(k), JV(on)});
        c << pus("keyEnable", {JV(k), JV(!on)});
    }
    // The DSKs run opposite to the keys: in an odd phase the keys are on air and the DSKs enabled,
    // in an even phase the other way round.
    for (int d = 0; d < 4; ++d) {
        c << pus("dskOnAir", {JV(d), JV(!on)});
        c << pus("dskEnable", {JV(d), JV(on)});
    }
    // In an odd phase macros 0, 3, 6 up to 27 are set, ten in all; in an even phase none is.
    for (int n = 0; n < 30; ++n) c << pus("macroRunIndex", {JV(n), JV(on && n % 3 == 0)});
    for (int n = 0; n < 3; ++n) c << pus("liveStreamOutputStatus", {JV(n), JV(on ? (n == 1 ? 2 : 1) : 0)});
    c << pus("recordDuration", {JV(3600 + phase)});
    // Program and preview swap between 1 and 2 and never coincide: an even phase gives 1 and 2, an
    // odd one 2 and 1.
    c << pus("pgmIndex", {JV(1 + phase % 2)}) << pus("pvwIndex", {JV(2 - phase % 2)});
    return c;
}

// The Master page in a window of its own.
struct Window {
    // The host owns the view through its layout, so the plain pointer below is valid just as long
    // as the host. Both users declare the Window after the stores and the mixer, so it is
    // destroyed before them.
    ThemeBackground host;
    SwitcherView* view = nullptr;
    Window(const AppStores& stores, int height) {
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        view = new SwitcherView(stores);
        column->addWidget(view);
        host.resize(1400, height);
        host.show();
    }
};

// Times the same kind of change twice over: first as a publish into a page that stays open, then
// as a rebuild of the sections from the same mixer state, so the two medians can be compared.
void publishInPlace() {
    auto l = std::make_unique<bench::FeedLink>();
    // The Mixer takes ownership of the link below; this pointer stays behind to feed it and must
    // not be used after the mixer is gone.
    bench::FeedLink* link = l.get();
    Mixer::Deps deps;
    deps.link = std::move(l);
    // One hour each, so that neither polling nor meters come due during the timed rounds.
    deps.timing.pollMs = 3600000;
    deps.timing.meterMs = 3600000;
    Mixer mixer(std::move(deps));
    link->onState(LinkState::connected(QStringLiteral("bench")));
    link->deliver(setup());
    // Phase 0 is in place before the window opens, so the first timed round, phase 1, is already a
    // change.
    link->deliver(change(0));
    PTZStore ptz;
    MSPresetStore presets;
    AppStores stores;
    stores.mixer = &mixer;
    stores.ptz = &ptz;
    stores.presets = &presets;
    Window window(stores, 2400);
    bench::pump(100);

    std::vector<double> publish, painted;
    for (int i = 1; i <= 201; ++i) {
        // Built before the timer starts, so that making the commands is not counted.
        const QList<Cmd> batch = change(i);
        QElapsedTimer t;
        t.start();
        link->deliver(batch);
        // Qt posts layout requests instead of laying out at once. Sending them here, for all
        // receivers, brings the layout into the figure; otherwise it would run after the time was
        // read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // repaint() paints at once, where update() would only schedule it. The timer runs on, so
        // the second figure includes the first.
        window.host.repaint();
        const double withPaint = double(t.nsecsElapsed()) / 1e6;
        if (i > 1) {  // the first warms the caches
            publish.push_back(ms);
            painted.push_back(withPaint);
        }
    }

    // The same sections built anew and laid out, in the same window.
    PanelContext ctx{&mixer, &ptz, &presets, {}};
    std::vector<double> build;
    // The empty box is made before the timer starts and destroyed after the sample is taken, so
    // neither it nor the deletion of the sections it owns is counted.
    for (int i = 0; i < 40; ++i) {
        QWidget box;
        auto* col = new QVBoxLayout(&box);
        QElapsedTimer t;
        t.start();
        // The braced list builds all nine sections before the first one is added to the layout.
        for (QWidget* w : {PanelBlocks::outputRow(ctx), PanelBlocks::keyers(ctx), PanelBlocks::keyerSummary(ctx),
                           PanelBlocks::recordBlock(ctx), PanelBlocks::recSummary(ctx), PanelBlocks::streamBlock(ctx),
                           PanelBlocks::streamSummary(ctx), PanelBlocks::macroBlock(ctx), PanelBlocks::ptzBlock(ctx)})
            col->addWidget(w);
        box.resize(1368, 2000);
        box.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        build.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // The verdict rests on the median alone; the p99 is printed but does not decide it.
    const auto p = bench::stats(publish), w = bench::stats(painted), b = bench::stats(build);
    std::printf(
        "one publish refreshing the working sections in place (64 outputs, 8 keys, 4 DSKs, 30 macros): median "
        "%.3f ms, p99 %.3f ms (goal < 3 ms%s)\n",
        p.median, p.p99, p.median < 3 ? ", met" : ", MISSED");
    std::printf("the same with the window repainted: median %.3f ms, p99 %.3f ms\n", w.median, w.p99);
    std::printf("building those sections anew and laying them out: median %.2f ms, %.1fx the in-place publish\n",
                b.median, b.median / p.median);
}

// Each failed step prints its reason and returns without a figure. The simulator is declared first
// and so outlives the mixer connected to it.
void idleWhileRecording(int seconds) {
    // Port 0 lets the system choose a free port, which is read back through sim.port() for the
    // connection.
    MixerSimulator sim(MixerSimulator::Options{0, {}});
    if (!sim.start()) {
        std::printf("idle: simulator did not start\n");
        return;
    }
    auto mixer = std::make_unique<Mixer>();
    PTZStore ptz;
    MSPresetStore presets;
    AppStores stores;
    stores.mixer = mixer.get();
    stores.ptz = &ptz;
    stores.presets = &presets;
    Window window(stores, 1000);
    mixer->connect(QStringLiteral("127.0.0.1:") + QString::number(sim.port()));
    if (!bench::pumpUntil([&] { return mixer->synced(); }, 15000)) {
        std::printf("idle: no sync\n");
        return;
    }
    // A read of recordStatus goes along with the start. The wait below ends once the mixer itself
    // reports recording, so the measurement does not begin on the mere request.
    mixer->fire(QStringLiteral("recordStart"), {JV(0)}, {Cmd(QStringLiteral("recordStatus"), QStringLiteral("get"))});
    if (!bench::pumpUntil([&] { return mixer->recording(); }, 5000)) {
        std::printf("idle: not recording\n");
        return;
    }
    bench::runFor(3000);  // past the re-reads and the first poll
    const double cpu0 = bench::threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bench::runFor(seconds * 1000);
    const double cpu = bench::threadCpuSeconds() - cpu0;
    // Divides by the measured wall time, as the loop may run a little longer than asked. With 0.6
    // s of CPU over 30 s this gives 2.00 %.
    const double share = cpu / (double(wall.nsecsElapsed()) / 1e9) * 100;
    std::printf(
        "Master page on the simulator, recording, %d s untouched: main-thread CPU %.2f %% of one core "
        "(goal < 3 %%%s)\n",
        seconds, share, share < 3 ? ", met" : ", MISSED");
}

}  // namespace

// The private home and the platform variable have to be set before QApplication is created, since
// Qt picks its platform there. A platform already set in the environment is kept.
int main(int argc, char** argv) {
    const auto home = bench::privateHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::nameApplication();
    Settings::shared().clear();
    Theme::install();
    // Without an argument it is 30 s. Text that is no number converts to 0 and is raised to 1, as
    // is a negative number.
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    publishInPlace();
    idleWhileRecording(seconds);
    return 0;
}
