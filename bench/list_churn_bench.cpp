// A switcher whose output list keeps changing, with the Master page open on
// it (offscreen), on the real link: figures beside an honest switcher's in
// the same run.
//  0. Honest (baseline): the five outputs, listed once; the operator cuts
//     every 250 ms.
//  1. The list flips every 20 ms between the five outputs and 64 outputs it
//     named before (nothing new, nothing dropped).
//  2. The five outputs' sources cycle, one change every 20 ms.
//  3. The 64 outputs named before, their order rotated every 20 ms.
//  4. Two disjoint sets of 256 outputs in turn across connects: the app
//     connects again as soon as a read-out ended, and the switcher answers
//     each connection's read of its list with the other set.
// Each row: resident growth (goal < +16 MB), the live heap beside it,
// main-thread stalls from a 5 ms heartbeat (goal p99 < 16 ms, max < 100 ms),
// the Master page's widgets at the end, how many of the cuts reached the
// switcher.
// Arguments: [seconds per row, default 180]; or TAVINOR_BENCH_LIST_SECONDS.
// TAVINOR_BENCH_LIST_ROWS picks rows by number ("03": the baseline and the
// reordered list).

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "connection/ParamIds.h"
#include "multisource/MSPresetStore.h"
#include "ptz/PTZStore.h"
#include "support/FakeSwitcher.h"
#include "switcher/SwitcherView.h"
#include "widgets/Theme.h"

namespace {

using bench::nowMs;
using bench::rssKb;
using bench::stats;
using bench::Stats;

const QString kPus = QStringLiteral("pus");
const QList<int> kOutputs{21001, 21002, 20001, 20002, 22001};

QList<JV> numbers(const QList<int>& ids) {
    QList<JV> out;
    for (int i : ids) out.append(JV(i));
    return out;
}

QList<int> range(int first, int count) {
    QList<int> out;
    for (int i = 0; i < count; ++i) out.append(first + i);
    return out;
}

enum class Churn { honest, flip, sources, reorder, reconnects };

void churnRow(int seconds, Churn kind) {
    static const char* const names[] = {"honest (baseline)", "list flipping", "sources cycling", "list reordered",
                                        "256-sets, reconnects"};
    FakeSwitcher fake;
    // The list each connection's read is answered with (connection n: set
    // n % 2 in the last row).
    auto connection = std::make_shared<std::atomic<int>>(0);
    // The cuts that reached the switcher: counted as they come, as the
    // stand-in keeps nothing of what it receives (its records would grow
    // the process by what the app sends, several MB a minute).
    auto arrivedCuts = std::make_shared<std::atomic<int>>(0);
    const bool sets = kind == Churn::reconnects;
    fake.setRecording(false);
    fake.setReply([connection, arrivedCuts, sets](const Cmd& c) {
        if (c.id == Command::cutTransition) ++*arrivedCuts;
        if (c.type != QLatin1String("get")) return QByteArray();
        QList<JV> v = c.value;
        if (c.id == Id::outSourceList) {
            const QList<int> list = sets ? range(*connection % 2 ? 200000 : 100000, 256) : kOutputs;
            return FakeSwitcher::frame(Cmd(c.id, kPus, numbers(list)));
        }
        if (c.id == Id::outSourceRange) {
            v += numbers({1, 2, 3, 4, 5, 6, 7, 8});
            return FakeSwitcher::frame(Cmd(c.id, kPus, v));
        }
        v.append(JV(c.value.isEmpty() ? 2 : 1));
        return FakeSwitcher::frame(Cmd(c.id, kPus, v));
    });
    Mixer::Deps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    Mixer m(std::move(deps));
    ++*connection;
    m.connect(fake.address());
    bench::pumpUntil([&] { return m.synced(); }, 15000);
    PTZStore ptz;
    MSPresetStore presets;
    AppStores stores;
    stores.mixer = &m;
    stores.ptz = &ptz;
    stores.presets = &presets;
    ThemeBackground window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SwitcherView(stores));
    window.resize(1400, 1000);
    window.show();
    const QList<int> known = range(100000, 64);
    if (kind == Churn::flip || kind == Churn::reorder) {
        // The 64 outputs are named once and read before the churn.
        fake.sendCmds({Cmd(Id::outSourceList, kPus, numbers(known))});
        bench::pumpUntil([&] { return m.indices(Scope::output).size() == 64; }, 5000);
    }
    bench::runFor(1500);
    *arrivedCuts = 0;

    int cuts = 0;
    QTimer operatorCuts;
    QObject::connect(&operatorCuts, &QTimer::timeout, [&] {
        m.cut();
        ++cuts;
    });
    int connects = 1;
    QTimer reconnect;
    if (sets) {
        // Connects again as soon as a read-out ended.
        QObject::connect(&reconnect, &QTimer::timeout, [&] {
            if (!m.synced()) return;
            ++*connection;
            ++connects;
            m.connect(fake.address());
        });
        reconnect.start(50);
    }
    std::atomic<bool> stop{false};
    std::atomic<qint64> pushes{0};
    std::thread pusher([&] {
        if (kind == Churn::honest || sets) return;
        for (qint64 n = 0; !stop; ++n) {
            QList<Cmd> cmds;
            if (kind == Churn::flip) {
                cmds.append(Cmd(Id::outSourceList, kPus, numbers(n % 2 ? known : kOutputs)));
            } else if (kind == Churn::sources) {
                cmds.append(Cmd(Id::outSource, kPus, {JV(kOutputs[int(n % 5)]), JV(int(1 + (n / 5) % 8))}));
            } else {
                QList<int> rotated = known.mid(int(n % 64)) + known.mid(0, int(n % 64));
                cmds.append(Cmd(Id::outSourceList, kPus, numbers(rotated)));
            }
            fake.sendCmds(cmds);
            ++pushes;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    operatorCuts.start(250);
    const bench::Watch w = bench::watchLoop(seconds * 1000);
    operatorCuts.stop();
    reconnect.stop();
    stop = true;
    pusher.join();
    bench::pumpUntil([&] { return *arrivedCuts >= cuts || sets; }, 5000);
    const int arrived = *arrivedCuts;
    const Stats s = stats(w.gapsMs);
    const int widgets = int(window.findChildren<QWidget*>().size());
    std::printf(
        "  %-21s %3d s: %lld pushes, %d connects; resident %+.1f MB at the end, %+.1f MB at the peak, live heap "
        "%+.1f MB; main thread stall median %.2f ms, p99 %.2f ms, max %.1f ms; %d widgets on the page; cuts %d of "
        "%d%s\n",
        names[int(kind)], seconds, qlonglong(pushes.load()), connects, (w.endKb - w.startKb) / 1024.0,
        (w.peakKb - w.startKb) / 1024.0, (w.heapEndKb - w.heapStartKb) / 1024.0, s.median, s.p99, s.max, widgets,
        arrived, cuts, sets ? " (sent while connected)" : "");
    if (kind != Churn::honest)
        std::printf("  %-21s goal resident growth < 16 MB: %s; goal main-thread p99 < 16 ms: %s, max < 100 ms: %s\n",
                    "", (w.endKb - w.startKb) < 16 * 1024 ? "met" : "NOT met", s.p99 < 16 ? "met" : "NOT met",
                    s.max < 100 ? "met" : "NOT met");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = bench::privateHome();
    QApplication app(argc, argv);
    bench::nameApplication();
    Theme::install();
    int seconds = 180;
    if (const QByteArray env = qgetenv("TAVINOR_BENCH_LIST_SECONDS"); !env.isEmpty()) seconds = env.toInt();
    if (argc > 1) seconds = std::atoi(argv[1]);
    seconds = std::max(3, seconds);
    std::printf("a switcher whose output list keeps changing, the Master page open (%d s a row):\n", seconds);
    // TAVINOR_BENCH_LIST_ROWS: the rows to run, as their numbers ("14"); all by default.
    const QByteArray rows = qgetenv("TAVINOR_BENCH_LIST_ROWS");
    for (const Churn kind : {Churn::honest, Churn::flip, Churn::sources, Churn::reorder, Churn::reconnects})
        if (rows.isEmpty() || rows.contains(char('0' + int(kind)))) churnRow(seconds, kind);
    return 0;
}
