// Layers page figures (offscreen platform, real widgets and painting), with
// four keys and two DSKs:
//   one Mixer publish (one key taken on air or off) refreshing the shown
//   page, the event loop's repaint included                   goal < 3 ms,
//     with its ratio against building the page anew in the same run
// A driver printing figures; medians of several runs.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/Mixer.h"
#include "pages/Layers.h"
#include "widgets/AppStores.h"
#include "widgets/Theme.h"

namespace {

using BenchLink = bench::FeedLink;

Cmd pus(const QString& id, const QList<JV>& v) { return Cmd(id, QStringLiteral("pus"), v); }

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void settle() {
    for (int k = 0; k < 3; ++k) QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    const auto home = bench::privateHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::nameApplication();
    Settings::shared().clear();
    Theme::install();
    L10n::set(Lang::de);

    auto l = std::make_unique<BenchLink>();
    BenchLink* link = l.get();
    Mixer::Deps deps;
    deps.link = std::move(l);
    Mixer m(std::move(deps));
    link->onState(LinkState::connected(QStringLiteral("bench")));
    link->deliver({pus(QStringLiteral("keyCount"), {JV(4)}), pus(QStringLiteral("dskCount"), {JV(2)}),
                   pus(QStringLiteral("keyType"), {JV(1), JV("Chroma")}),
                   pus(QStringLiteral("keyEnable"), {JV(1), JV(1)}), pus(QStringLiteral("pgmIndex"), {JV(2)})});
    AppStores stores;
    stores.mixer = &m;

    std::vector<double> build;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        auto* page = new LayersPage(stores);
        page->resize(1400, 900);
        page->show();
        settle();
        page->grab();
        build.push_back(ms(t));
        delete page;
        settle();
    }

    LayersPage page(stores);
    page.resize(1400, 900);
    page.show();
    settle();
    page.grab();
    // The publish as the window meets it: the row and the overview refresh,
    // then the event loop paints what they marked (only those areas).
    // Wall time swings with the machine's load; the main thread's CPU time
    // is printed beside it.
    std::vector<double> publish, publishCpu, refreshOnly;
    for (int run = 0; run < 41; ++run) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = bench::threadCpuMs();
        link->deliver({pus(QStringLiteral("keyOnAir"), {JV(0), JV(run % 2)})});
        refreshOnly.push_back(bench::threadCpuMs() - cpu0);
        settle();
        publish.push_back(ms(t));
        publishCpu.push_back(bench::threadCpuMs() - cpu0);
    }
    // A repaint of the whole page, for scale.
    std::vector<double> paint;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer t;
        t.start();
        page.grab();
        paint.push_back(ms(t));
    }
    const double b = bench::stats(build).median, p = bench::stats(publish).median, g = bench::stats(paint).median;
    std::printf("layers page, 4 keys and 2 DSKs, construction to first paint: %.1f ms\n", b);
    std::printf(
        "layers page, one publish (one key on air) refreshed and painted: %.3f ms median, %.3f ms p99 "
        "(goal < 3 ms); %.0fx cheaper than building anew\n",
        p, bench::stats(publish).p99, p > 0 ? b / p : 0.0);
    std::printf("  main-thread CPU: %.3f ms median, of which the refresh before painting %.3f ms\n",
                bench::stats(publishCpu).median, bench::stats(refreshOnly).median);
    std::printf("  for scale, a repaint of the whole page: %.3f ms\n", g);
    return 0;
}
