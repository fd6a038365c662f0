// Parameter page figures (offscreen platform, real widgets and painting):
//   audio page with 64 channels, construction to first paint   goal < 150 ms
//   one Mixer publish (one fader pushed) refreshing that page  goal < 5 ms,
//     with its ratio against building the page anew in the same run
//   a fader dragged at 120 moves per second for 2 s against the simulator:
//     main-thread cost per move                                goal < 0.5 ms
//     and the values that reach the simulator (about one per 33 ms, plus
//     the one sent on release)
//   key page type change (cards replaced), until painted       goal < 30 ms
// A driver printing figures; medians of several runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/Link.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "multisource/MSPresetStore.h"
#include "pages/AudioPage.h"
#include "pages/TransitionPages.h"
#include "simulator/Simulator.h"
#include "widgets/AppStores.h"
#include "widgets/ParamViews.h"
#include "widgets/Theme.h"

namespace {

using BenchLink = bench::FeedLink;

Cmd pus(const QString& id, const QList<JV>& v) { return Cmd(id, QStringLiteral("pus"), v); }

// Takes its own copy, so the caller's samples keep their order.
double median(std::vector<double> v) { return bench::stats(std::move(v)).median; }

// Works from nanoseconds to keep fractions of a millisecond. The timer is not restarted, so
// several calls on one timer give running totals.
double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Handling events can post new ones, such as a layout that leads to a repaint, hence three passes.
// None of them waits for events still to come.
void settle() {
    for (int k = 0; k < 3; ++k) QApplication::processEvents();
}

// Channels 1 to 40 and 1301 to 1324 make 64. With the list itself and two values per channel that
// is 129 commands.
QList<Cmd> sixtyFourChannels() {
    QList<JV> ids;
    for (int k = 1; k <= 40; ++k) ids << JV(k);
    for (int k = 0; k < 24; ++k) ids << JV(1301 + k);
    QList<Cmd> cmds{pus(QStringLiteral("audioMixerInputSourceList"), ids)};
    for (const JV& id : ids) {
        cmds << pus(QStringLiteral("audioMixerFader"), {id, JV(-6)});
        cmds << pus(QStringLiteral("audioMixerEnable"), {id, JV(1)});
    }
    return cmds;
}

// Builds and discards seven pages on one mixer, then keeps an eighth open for the publishes, so
// both medians come from the same channel state.
void audioFigures() {
    BenchLink* link = nullptr;
    auto m = bench::connectedMixer(link);
    link->deliver(sixtyFourChannels());
    MSPresetStore presets;
    AppStores stores;
    stores.mixer = m.get();
    stores.presets = &presets;

    std::vector<double> build;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        // On the heap so that each run can delete its page after the sample is taken, leaving the
        // teardown out of the figure.
        auto* page = new AudioPage(stores);
        const double made = ms(t);
        page->resize(1400, 900);
        page->show();
        settle();
        const double shown = ms(t);
        page->grab();  // the first paint, forced
        build.push_back(ms(t));
        // The sample is already stored, so this output does not lengthen it. The three phases are
        // differences between running totals of one timer.
        if (qEnvironmentVariableIsSet("TAVINOR_BENCH_PHASES"))
            std::printf("  built %.1f, shown %.1f, painted %.1f ms\n", made, shown - made, ms(t) - shown);
        delete page;
        settle();
    }

    AudioPage page(stores);
    page.resize(1400, 900);
    page.show();
    settle();
    std::vector<double> publish;
    for (int run = 0; run < 41; ++run) {
        QElapsedTimer t;
        t.start();
        // The value steps from -10 to -14 and starts again, so it differs from the one before on
        // each run, and the first differs from the -6 set at the start. A repeated value might
        // leave nothing to refresh.
        link->deliver({pus(QStringLiteral("audioMixerFader"), {JV(7), JV(-10.0 - run % 5)})});
        settle();
        publish.push_back(ms(t));
    }
    // A build of 100 ms against a publish of 2 ms prints 50x; a publish median of 0 prints 0x
    // instead of dividing by it.
    const double b = median(build), p = median(publish);
    std::printf("audio page, 64 channels, construction to first paint: %.1f ms (goal < 150 ms)\n", b);
    std::printf(
        "audio page, one publish (one fader pushed) refreshed:  %.3f ms (goal < 5 ms); %.0fx cheaper than building "
        "anew\n",
        p, p > 0 ? b / p : 0.0);
}

// One page stays open for all runs; only the type of key 0 changes, and the time runs until the
// resulting events are handled.
void keyFigures() {
    BenchLink* link = nullptr;
    auto m = bench::connectedMixer(link);
    MSPresetStore presets;
    AppStores stores;
    stores.mixer = m.get();
    stores.presets = &presets;
    KeyPage page(stores);
    page.resize(1400, 900);
    page.show();
    settle();
    std::vector<double> change;
    const char* types[] = {"Chroma", "Luma", "PIP", "Pattern"};
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer t;
        t.start();
        // The four types follow in a cycle, so successive runs never send the same type twice.
        link->deliver({pus(QStringLiteral("keyType"), {JV(0), JV(types[run % 4])})});
        settle();
        change.push_back(ms(t));
    }
    std::printf("key page type change (cards replaced, painted):        %.2f ms (goal < 30 ms)\n", median(change));
}

// Uses the real link over loopback, because what counts here is how many values get through as
// well as what a move costs. The simulator is declared before the mixer and the mixer before the
// page, so each outlives what uses it.
void dragFigures() {
    MixerSimulator::Options options;
    options.port = 0;
    MixerSimulator sim(options);
    if (!sim.start()) {
        std::printf("fader drag: simulator did not start\n");
        return;
    }
    Mixer::Deps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    Mixer m(std::move(deps));
    m.connect(QStringLiteral("127.0.0.1:") + QString::number(sim.port()));
    // The wait ends on the read-out or after 15 s, which is why synced() is asked once more
    // afterwards.
    QElapsedTimer wait;
    wait.start();
    while (!m.synced() && wait.elapsed() < 15000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!m.synced()) {
        std::printf("fader drag: no read-out from the simulator\n");
        return;
    }
    // A second client counts the values the simulator takes (it pushes each).
    QTcpSocket watcher;
    watcher.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
    watcher.waitForConnected(3000);
    // Kept outside pump so that a command split over two reads can be completed by the later one.
    QByteArray buffer;
    int arrived = 0;
    // Takes what has arrived without waiting, so it needs event processing in between for the
    // socket to receive more. Only fader values whose first entry is channel 1 are counted.
    auto pump = [&] {
        buffer += watcher.readAll();
        for (const Cmd& c : Wire::unpack(buffer).cmds)
            if (c.id == QLatin1String("audioMixerFader") && c.value.value(0).asInt() == 1) ++arrived;
    };

    MSPresetStore presets;
    AppStores stores;
    stores.mixer = &m;
    stores.presets = &presets;
    AudioPage page(stores);
    page.resize(1400, 900);
    page.show();
    settle();
    AudioChannelCard* card = nullptr;
    for (AudioChannelCard* c : page.cards())
        if (c->channel() == 1) card = c;
    if (!card) {
        std::printf("fader drag: the simulator reports no channel 1\n");
        return;
    }
    QSlider* slider = card->fader()->slider();
    // Drains what the simulator sent before the drag; the count is then reset so that only values
    // from the drag remain in it.
    for (int k = 0; k < 20; ++k) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        pump();
    }
    arrived = 0;

    std::vector<double> cost;
    const int moves = 240;  // 2 s at 120 per second
    // With the slider marked as held down, the position changes below act as a drag by hand, and
    // letting go afterwards signals the release.
    slider->setSliderDown(true);
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < moves; ++k) {
        // Due times count from the start of the drag, not from the previous move, so one slow move
        // does not delay the rest. Move 1 is due at 8.33 ms, move 239 at about 1.99 s.
        const qint64 due = qint64(k) * 1000000000LL / 120;
        // Events between moves are handled here, outside the timed part. If a move is already
        // late, this loop is skipped and the move starts at once.
        while (clock.nsecsElapsed() < due) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            pump();
        }
        QElapsedTimer t;
        t.start();
        // Climbs evenly from -60 at move 0 through -35 at move 120 to about -10.2 at move 239, so
        // each move asks for a new value.
        slider->setSliderPosition(card->fader()->positionOf(-60.0 + 50.0 * k / moves));
        QApplication::processEvents();  // the repaint the move causes
        cost.push_back(ms(t));
    }
    slider->setSliderDown(false);
    QElapsedTimer tail;
    tail.start();
    // Gives the last values, including the one sent on release, 800 ms to come back to the
    // watcher.
    while (tail.elapsed() < 800) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        pump();
    }
    const bench::Stats move = bench::stats(cost);
    std::printf(
        "fader drag, 120 moves/s for 2 s: main-thread cost per move %.3f ms median, %.3f ms p99 (goal < 0.5 ms)\n",
        move.median, move.p99);
    // 2000 / 33 is an integer division giving 60, so 61 are expected. The count is printed for
    // comparison and has no verdict.
    std::printf(
        "fader drag: %d values reached the simulator for %d moves (about %d expected: one per 33 ms + the release)\n",
        arrived, moves, 2000 / 33 + 1);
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
    // Set before the first page is built, so that all pages are laid out with the same texts.
    L10n::set(Lang::de);
    audioFigures();
    keyFigures();
    dragFigures();
    return 0;
}
