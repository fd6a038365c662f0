// Layers page figures (offscreen platform, real widgets and painting), with
// four keys and two DSKs:
//   one Mixer publish (one key taken on air or off) refreshing the shown
//   page until painted                                        goal < 3 ms,
//     with its ratio against building the page anew in the same run
// A driver printing figures; medians of several runs.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "base/AppStores.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "pages/Layers.h"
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
    std::vector<double> publish;
    for (int run = 0; run < 41; ++run) {
        QElapsedTimer t;
        t.start();
        link->deliver({pus(QStringLiteral("keyOnAir"), {JV(0), JV(run % 2)})});
        settle();
        page.grab();  // the repaint, forced
        publish.push_back(ms(t));
    }
    // The grab alone, to tell the refresh from the cost of painting the page.
    std::vector<double> paint;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer t;
        t.start();
        page.grab();
        paint.push_back(ms(t));
    }
    const double b = bench::stats(build).median, p = bench::stats(publish).median, g = bench::stats(paint).median;
    std::printf("layers page, 4 keys and 2 DSKs, construction to first paint: %.1f ms\n", b);
    std::printf("layers page, one publish (one key on air) refreshed and painted: %.3f ms (goal < 3 ms); "
                "%.0fx cheaper than building anew\n",
                p, p > 0 ? b / p : 0.0);
    std::printf("  of which a full repaint of the page alone: %.3f ms\n", g);
    return 0;
}
