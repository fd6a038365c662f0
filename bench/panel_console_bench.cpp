// Protocol console figures (offscreen platform, real widgets and painting):
//   "Pegel" on, 300 lines per second for 10 s with the page shown and
//   following the newest line:
//     main-thread CPU                                        goal < 10 % of one core
//     main-thread CPU per line                               goal < 50 µs
//   against the same run with the list painted on every change, and with
//   a model reset per line (the list rebuilt for every line); the ratios
//   are printed. The floor beside them: the same feed with the page hidden
//   (the lines logged, nothing shown) and with the levels not logged at all
//   (the receive path and the event loop's own turns), and the page's share
//   (rows inserted less the levels not logged). The flood is measured after
//   a first second with the page open, printed apart.
// A driver printing figures. Arguments: [seconds] (default 10).
#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <memory>

#include "BenchSupport.h"
#include "connection/LinkPort.h"
#include "connection/LogBook.h"
#include "connection/Mixer.h"
#include "pages/ConsoleModel.h"
#include "pages/ConsolePage.h"
#include "pages/LogListView.h"
#include "widgets/Theme.h"

namespace {

using BenchLink = bench::FeedLink;

// The baseline: the same rows, but the whole model reset on every line.
class ResetPerLineModel : public QAbstractListModel {
public:
    ResetPerLineModel(LogBook* book, QAbstractItemView* view) : book_(book) {
        connect(book, &LogBook::linesChanged, this, [this, view] {
            beginResetModel();
            endResetModel();
            view->scrollToBottom();
        });
    }
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(book_->lines().size()); }
    QVariant data(const QModelIndex& i, int role) const override {
        const LogLine& l = book_->lines()[i.row()];
        switch (role) {
            case Qt::DisplayRole:
                return l.text();
            case LogListModel::DirRole:
                return l.dir;
            case LogListModel::TimeRole:
                return l.time().toLocalTime();
            case LogListModel::IdRole:
                return l.id;
            case LogListModel::MsecsRole:
                return l.msecs;
        }
        return {};
    }

private:
    LogBook* book_;
};

struct Figures {
    double cpuShare = 0;  // of one core
    double perLineUs = 0;
    int lines = 0;
};

// Feeds level reports through the Mixer's receive path at 300 per second.
Figures run(BenchLink* link, double seconds) {
    const int perTick = 3;  // every 10 ms
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = (bench::threadCpuMs() / 1000.0);
    int lines = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        QList<Cmd> cmds;
        for (int k = 0; k < perTick; ++k)
            cmds.append(Cmd(QStringLiteral("audioMeter"), QStringLiteral("pus"),
                            {JV(1301), JV(-20.5 + k), JV(-18.25), JV(lines + k)}));
        link->deliver(cmds);
        lines += perTick;
        if (wall.elapsed() >= qint64(seconds * 1000)) loop.quit();
    });
    tick.start(10);
    loop.exec();
    const double cpu = (bench::threadCpuMs() / 1000.0) - cpu0;
    return {cpu / (double(wall.elapsed()) / 1000.0), cpu / lines * 1e6, lines};
}

}  // namespace

int main(int argc, char** argv) {
    // Never touch the user's settings or debug log.
    const auto home = bench::privateHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::nameApplication();
    Theme::install();
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;

    auto l = std::make_unique<BenchLink>();
    BenchLink* link = l.get();
    Mixer::Deps deps;
    deps.link = std::move(l);
    Mixer m(std::move(deps));
    link->onState(LinkState::connected(QStringLiteral("bench")));
    m.log().setShowMeters(true);

    ConsolePage page(&m, &m.log());
    page.resize(1000, 700);
    page.show();
    // The first second after opening the page (its first paint, the fonts'
    // glyphs rendered once) apart from the flood that follows.
    const Figures opening = run(link, 1.0);
    const Figures rows = run(link, seconds);

    // The same with the list painted on every change, as before its painting was paced.
    m.log().clear();
    page.setPaintPace(0);
    const Figures unpaced = run(link, seconds);

    m.log().clear();
    auto baseline = std::make_unique<ResetPerLineModel>(&m.log(), page.list());
    page.list()->setModel(baseline.get());
    const Figures reset = run(link, seconds);
    page.list()->setModel(page.model());
    baseline.reset();

    // The floor: the same feed with the page hidden, and with the levels not logged at all.
    page.setPaintPace(ConsolePage::paintEveryMs);
    page.hide();
    m.log().clear();
    const Figures hidden = run(link, seconds);
    m.log().setShowMeters(false);
    const Figures unlogged = run(link, seconds);

    std::printf("console, 300 lines/s for %.0f s, page shown and following:\n", seconds);
    std::printf(
        "  rows inserted:      %6d lines, main-thread CPU %5.1f %% of one core, %7.1f us per line"
        "  (goals < 10 %%, < 50 us; the page's share %.1f us: less the levels not logged)\n",
        rows.lines, rows.cpuShare * 100, rows.perLineUs, rows.perLineUs - unlogged.perLineUs);
    std::printf("  first second after opening: %6d lines, main-thread CPU %5.1f %% of one core, %7.1f us per line\n",
                opening.lines, opening.cpuShare * 100, opening.perLineUs);
    std::printf("  rows, every change painted: %6d lines, main-thread CPU %5.1f %% of one core, %7.1f us per line\n",
                unpaced.lines, unpaced.cpuShare * 100, unpaced.perLineUs);
    std::printf(
        "  reset per line:     %6d lines, main-thread CPU %5.1f %% of one core, %7.1f us per line"
        " (every change painted)\n",
        reset.lines, reset.cpuShare * 100, reset.perLineUs);
    std::printf("  page hidden:        %6d lines, main-thread CPU %5.1f %% of one core, %7.1f us per line\n",
                hidden.lines, hidden.cpuShare * 100, hidden.perLineUs);
    std::printf("  levels not logged:  %6d levels, main-thread CPU %5.1f %% of one core, %7.1f us per level\n",
                unlogged.lines, unlogged.cpuShare * 100, unlogged.perLineUs);
    std::printf("  ratio reset / rows: %.1f (both painting every change: %.1f)\n",
                reset.perLineUs / std::max(rows.perLineUs, 1e-9), reset.perLineUs / std::max(unpaced.perLineUs, 1e-9));
    return 0;
}
