// MultiSource view figures (offscreen):
//   canvas paint with 8 windows at 900 wide, per drag event           goal < 2 ms (median and p99)
//     beside the same run's plain fill of that area (the ratio)
//   one mouse-move event through Mixer::set to the painted canvas     goal < 2 ms
//   LayoutThumb at 112 wide                                           goal < 0.2 ms
//   a canvas drag with 50 preset tiles: tiles repainted (goal: only the selected one)
// TAVINOR_BENCH_EVENTS changes the number of timed events (default 300).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "multisource/MSPresetStore.h"
#include "multisource/MultiSourceCanvas.h"
#include "multisource/MultiSourcePresets.h"
#include "widgets/LayoutThumb.h"
#include "widgets/Theme.h"

namespace {

class BenchLink : public LinkPort {
public:
    void connect(const QString&) override {}
    void disconnect() override {}
    void send(const QList<Cmd>&) override {}
    void sendLatest(const QString&, const Cmd&) override {}
    void deliver(const QList<Cmd>& cmds) { onReceive(cmds); }
    void up() {
        if (onState) onState(LinkState::connected(QStringLiteral("bench")));
    }
};

Cmd pus(const QString& id, const QList<JV>& v) { return Cmd(id, QStringLiteral("pus"), v); }

std::unique_ptr<Mixer> eightWindows(BenchLink** linkOut) {
    auto l = std::make_unique<BenchLink>();
    BenchLink* link = l.get();
    Mixer::Deps deps;
    deps.link = std::move(l);
    deps.timing.pollMs = 3600000;
    deps.timing.meterMs = 3600000;
    auto m = std::make_unique<Mixer>(std::move(deps));
    link->up();
    QList<Cmd> cmds{pus("multiSourceWindowCount", {JV(8)}), pus("multiSourceFillSource", {JV(1000)})};
    for (int i = 0; i < 8; ++i) {
        cmds << pus("multiSourceWindowEnable", {JV(i), JV(1)}) << pus("multiSourceWindowSource", {JV(i), JV(i + 1)})
             << pus("multiSourceWindowXPosition", {JV(i), JV(-12 + 3.4 * i)})
             << pus("multiSourceWindowYPosition", {JV(i), JV(-6 + 1.7 * i)})
             << pus("multiSourceWindowSize", {JV(i), JV(30)});
    }
    link->deliver(cmds);
    *linkOut = link;
    return m;
}

int events() {
    const int n = qEnvironmentVariableIntValue("TAVINOR_BENCH_EVENTS");
    return n > 0 ? n : 300;
}

void mouse(QWidget* w, QEvent::Type t, QPointF p, Qt::MouseButton b, Qt::MouseButtons held) {
    QMouseEvent e(t, p, w->mapToGlobal(p), b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

int main(int argc, char** argv) {
    const auto home = bench::privateHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::nameApplication();
    Settings::shared().clear();
    Theme::install();

    BenchLink* link = nullptr;
    auto m = eightWindows(&link);
    WindowSelection selection;
    MultiSourceCanvas canvas(*m, selection, 25);
    canvas.resize(900, 900);
    canvas.show();
    bench::pump(100);
    QWidget* pic = canvas.picture();
    const int n = events();

    // Paint alone, against a plain fill of the same area; the whole picture in
    // one pass and in bands of MultiSourceCanvas::bandRows rows (Qt's raster engine hands larger fills
    // to its worker threads).
    QImage target(pic->size(), QImage::Format_ARGB32_Premultiplied);
    const bool bandsDefault = MultiSourceCanvas::paintsInBands();
    for (const bool bands : {false, true}) {
        MultiSourceCanvas::setPaintsInBands(bands);
        std::vector<double> paint, fill;
        for (int k = 0; k < n; ++k) {
            double t0 = bench::nowMs();
            pic->render(&target);
            paint.push_back(bench::nowMs() - t0);
            t0 = bench::nowMs();
            {
                QPainter p(&target);
                p.fillRect(target.rect(), Qt::black);
            }
            fill.push_back(bench::nowMs() - t0);
        }
        const auto ps = bench::stats(paint), fs = bench::stats(fill);
        std::printf(
            "canvas paint, 8 windows at %d wide%s: median %.3f ms, p99 %.3f ms (goal < 2 ms%s); plain fill %.3f ms, "
            "ratio %.1f\n",
            pic->width(),
            bands ? qPrintable(QStringLiteral(", in bands of %1 rows").arg(MultiSourceCanvas::bandRows)) : "",
            ps.median, ps.p99, ps.median < 2 && ps.p99 < 2 ? ", met" : ", MISSED", fs.median,
            fs.median > 0 ? ps.median / fs.median : 0.0);
    }
    MultiSourceCanvas::setPaintsInBands(bandsDefault);

    // One move event through Mixer::set to the painted picture, with 50 preset tiles on screen.
    MSPresetStore store;
    QWidget tiles;
    auto* col = new QVBoxLayout(&tiles);
    auto* card = new MultiSourcePresetsCard(*m, store, &tiles);
    col->addWidget(card);
    for (int k = 0; k < 50; ++k) store.add(QString(), *m);
    store.edit(store.presets()[2], *m);  // a tile in view
    tiles.resize(900, 400);
    tiles.show();
    bench::pump(100);
    std::vector<int> before;
    for (PresetTile* t : card->tiles()) before.push_back(t->paints());

    const QPointF at = MSGeometry::rects(*m, 3, canvas.pictureSize(), false).vis.center();
    // The move as the window paints it (what changed: where the window was
    // and where it is), in one pass and in bands; then the whole picture
    // repainted on every move, as a reference.
    enum class Way { changed, changedBands, whole };
    for (const Way way : {Way::changed, Way::changedBands, Way::whole}) {
        MultiSourceCanvas::setPaintsInBands(way == Way::changedBands);
        mouse(pic, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        std::vector<double> move;
        for (int k = 1; k <= n; ++k) {
            const QPointF p = at + QPointF((k % 40) * 1.5, (k % 25) * 0.8);
            const double t0 = bench::nowMs();
            mouse(pic, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
            if (way == Way::whole)
                pic->repaint();
            else
                QCoreApplication::sendPostedEvents(pic->window(), QEvent::UpdateRequest);
            move.push_back(bench::nowMs() - t0);
            QCoreApplication::processEvents();
        }
        mouse(pic, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        bench::pump(20);
        const auto ms = bench::stats(move);
        const char* how = way == Way::changed        ? "what changed"
                          : way == Way::changedBands ? "what changed, in bands"
                                                     : "the whole picture";
        std::printf(
            "mouse move through Mixer::set to the repainted canvas (%s): median %.3f ms, p99 %.3f ms (goal < 2 "
            "ms%s)\n",
            how, ms.median, ms.p99, ms.median < 2 && ms.p99 < 2 ? ", met" : ", MISSED");
    }
    MultiSourceCanvas::setPaintsInBands(bandsDefault);
    int repainted = 0, selectedPaints = 0;
    for (int k = 0; k < card->tiles().size(); ++k) {
        const int d = card->tiles()[k]->paints() - before[size_t(k)];
        if (d > 0) ++repainted;
        if (card->tiles()[k]->selected()) selectedPaints = d;
    }
    std::printf(
        "drag with 50 preset tiles: %d tile(s) repainted, the selected one %d times (goal: only the selected%s)\n",
        repainted, selectedPaints, repainted == 1 && selectedPaints > 0 ? ", met" : ", MISSED");

    // The thumbnail at 112.
    MSPreset::Values layout = store.presets().first().values;
    QImage thumb(140, 80, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> th;
    for (int k = 0; k < n * 4; ++k) {
        QPainter p(&thumb);
        const double t0 = bench::nowMs();
        LayoutThumb::paint(p, QRectF(4, 4, 112, LayoutThumb::height(112)), layout, false);
        th.push_back(bench::nowMs() - t0);
    }
    const auto ts = bench::stats(th);
    std::printf("LayoutThumb at 112 (8 windows): median %.4f ms, p99 %.4f ms (goal < 0.2 ms%s)\n", ts.median, ts.p99,
                ts.median < 0.2 ? ", met" : ", MISSED");
    return 0;
}
