// Show view figures (offscreen platform, the settings in a temporary home on
// the build disk, never the user's):
//   a keystroke in a card's name field on the scenes page, 100 scenes of 64
//     outputs (update, save with the settings file synced, publish, in-place
//     refresh and the repaint):                        goal p99 < 16 ms
//     baseline in the same run: the store's update alone (save and publish)
//   re-laying the show page at a resize, 100 tiles:    goal < 8 ms
//   switching "Tabelle"/"Buttons", 100 scenes of 64 outputs, until the new
//     cells are made and painted:                      goal < 150 ms
//   CPU over 10 s while one tile blinks, 100 tiles:    goal < 1 % of one core
//     baseline: the same page over 10 s with no scene live (no blink timer)
// The switcher is a loopback peer that reports 64 outputs and 20 inputs and
// answers nothing else; the mixer's poll and meter timers are off.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/Link.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "show/ClampedText.h"
#include "show/NameField.h"
#include "show/SceneCard.h"
#include "show/SceneGrid.h"
#include "show/SceneMenuButton.h"
#include "show/ScenePaint.h"
#include "show/ScenesPage.h"
#include "show/SegmentedPicker.h"
#include "show/ShowPage.h"
#include "show/ShowStore.h"
#include "show/StatusChip.h"
#include "widgets/Theme.h"

namespace {

using bench::stats;
using bench::Stats;
bool pumpUntil(const std::function<bool()>& done, int ms) { return bench::pumpUntil(done, ms, 1000); }
void pump(int ms) { bench::pump(ms, 1000); }

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// Everything posted so far, deferred deletes included, without waiting.
void drain() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A switcher that reports its outputs and inputs once a client connects.
class Peer {
public:
    Peer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QStringList outs, ins;
                for (int i = 0; i < 64; ++i) outs << QString::number(i < 32 ? 20001 + i : 21001 + (i - 32));
                for (int i = 1; i <= 20; ++i) ins << QString::number(i);
                for (const Cmd& c : {Cmd(QStringLiteral("outSourceList"), QStringLiteral("pus"), {JV(outs.join(','))}),
                                     Cmd(QStringLiteral("inputList"), QStringLiteral("pus"), {JV(ins.join(','))})})
                    if (const auto frame = Wire::pack(c)) s->write(*frame);
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
            }
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(server_.serverPort()); }

private:
    QTcpServer server_;
};

void storeScenes(int count, int outputs) {
    QList<ShowScene> list;
    for (int i = 0; i < count; ++i) {
        ShowScene s;
        s.name = QStringLiteral("Szene %1").arg(i + 1);
        s.color = i % 8;
        s.outputs.clear();
        for (int o = 0; o < outputs; ++o)
            s.outputs.insert(QString::number(o < 32 ? 20001 + o : 21001 + (o - 32)), 1 + (o + i) % 20);
        list.append(s);
    }
    Settings::shared().setText(ShowSettings::scenes, QString::fromUtf8(SceneCodec::encode(list)));
    Settings::shared().setFlag(ShowSettings::defaultsV2, true);
    Settings::shared().sync();
}

void keystrokes(Mixer& m) {
    storeScenes(100, 64);
    ShowStore store((ShowStore::Options()));
    ScenesPage page(&m, &store);
    page.resize(1400, 900);
    page.show();
    pump(200);
    SceneCard* card = page.cardAt(0);
    if (!card) {
        std::printf("keystroke: no card\n");
        return;
    }
    page.activateWindow();
    card->nameField()->setFocus();
    pump(50);
    std::vector<double> typed, bare;
    std::vector<int> grew;  // keystrokes after which the card stood taller (the name took another line)
    const int runs = 200;
    for (int i = 0; i < runs; ++i) {
        const QString ch = QString(QChar(u'a' + i % 26));
        const int before = card->height();
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, ch);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, ch);
        QApplication::sendEvent(card->nameField(), &press);
        QApplication::sendEvent(card->nameField(), &release);
        QCoreApplication::processEvents();  // the queued re-layout and the repaint
        typed.push_back(double(t.nsecsElapsed()) / 1e6);
        if (card->height() != before) grew.push_back(i);
    }
    int slow = 0, slowGrew = 0;
    for (size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] < 16) continue;
        ++slow;
        bool near = false;  // the growth shows up one turn of the event loop after the keystroke that caused it
        for (int g : grew) near |= std::abs(int(i) - g) <= 2;
        slowGrew += near ? 1 : 0;
    }
    const bool stored = store.scenes()[0].name.size() == QStringLiteral("Szene 1").size() + runs;
    const bool kept = card->nameField()->hasFocus() && page.cardAt(0) == card;
    // Baseline: the store's part alone (update, save with sync, publish to a page-less store).
    {
        ShowStore alone((ShowStore::Options()));
        for (int i = 0; i < runs; ++i) {
            ShowScene s = alone.scenes()[0];
            s.name += QChar(u'a' + i % 26);
            QElapsedTimer t;
            t.start();
            alone.update(s);
            bare.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    const Stats k = stats(typed), b = stats(bare);
    std::printf(
        "keystroke in a card's name field, 100 scenes x 64 outputs (%d keys): median %.2f ms, p99 %.2f ms, max "
        "%.2f ms (goal p99 < 16 ms, %s)%s%s\n"
        "    baseline, the store's update alone (save with sync, publish): median %.2f ms, p99 %.2f ms; "
        "the view's share of the median: %.2f ms\n"
        "    keystrokes over 16 ms: %d, of which %d around the one that made the card taller (the name wrapped to "
        "its second line, so the whole card of 64 rows moved and was repainted)\n",
        runs, k.median, k.p99, k.max, verdict(k.p99 < 16), stored ? "" : " [NAME NOT STORED]",
        kept ? "" : " [FOCUS OR CARD LOST]", b.median, b.p99, k.median - b.median, slow, slowGrew);
}

void resizes(Mixer& m) {
    storeScenes(100, 4);
    ShowStore store((ShowStore::Options()));
    store.setTable(false);
    ShowPage page(&m, &store);
    page.resize(1200, 800);
    page.show();
    pump(200);
    std::vector<double> lay, paint;
    const int widths[] = {1200, 1000, 1350, 900, 1500, 1100};
    for (int i = 0; i < 240; ++i) {
        QElapsedTimer t;
        t.start();
        page.resize(widths[i % 6], 800);  // the page's layout and the grid's re-lay run in here
        lay.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        QCoreApplication::processEvents();  // the repaint of the whole window
        paint.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const Stats s = stats(lay), p = stats(paint);
    std::printf(
        "re-lay the show page at a resize, 100 tiles (%zu resizes, %lld cells made): median %.2f ms, p99 %.2f ms, "
        "max %.2f ms (goal < 8 ms, %s)\n"
        "    then the repaint of the whole %dx800 window: median %.2f ms, p99 %.2f ms\n",
        lay.size(), qint64(page.grid()->cells().size()), s.median, s.p99, s.max, verdict(s.p99 < 8), 1200, p.median,
        p.p99);
}

void switches(Mixer& m) {
    storeScenes(100, 64);
    ShowStore store((ShowStore::Options()));
    store.setTable(true);
    ShowPage page(&m, &store);
    page.resize(1400, 900);
    page.show();
    pump(200);
    std::vector<double> total[2], build[2];
    for (int i = 0; i < 20; ++i) {
        for (bool table : {false, true}) {
            QElapsedTimer t;
            t.start();
            store.setTable(table);
            page.grid()->relayout();                                              // the new cells made and placed
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old ones gone
            build[table].push_back(double(t.nsecsElapsed()) / 1e6);
            drain();  // and everything shown
            total[table].push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    const Stats c = stats(total[1]), b = stats(total[0]), cb = stats(build[1]), bb = stats(build[0]);
    std::printf(
        "switch \"Tabelle\"/\"Buttons\", 100 scenes x 64 outputs (20 each way), until shown: to cards median %.1f ms, "
        "max %.1f ms; to tiles median %.1f ms, max %.1f ms (goal < 150 ms, %s)\n"
        "    of which making and placing the cells, the old ones deleted: to cards median %.1f ms, to tiles median "
        "%.1f ms; cells made: %lld\n",
        c.median, c.max, b.median, b.max, verdict(std::max(c.median, b.median) < 150), cb.median, bb.median,
        qint64(page.grid()->cells().size()));
}

void blinking(Mixer& m) {
    storeScenes(100, 4);
    ShowStore store((ShowStore::Options()));
    store.setTable(false);
    ShowPage page(&m, &store);
    page.resize(1200, 800);
    page.show();
    pump(300);
    const int seconds = 10;
    // The event loop waits as the application's does (no polling of our own).
    auto measure = [&] {
        const double before = cpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        return (cpuSeconds() - before) / seconds * 100.0;
    };
    const int idleTimers = LiveBlink::runningCount();
    const double idle = measure();
    store.fire(store.scenes()[0], m);
    pump(50);
    const int liveTimers = LiveBlink::runningCount();
    const double live = measure();
    page.hide();
    pump(50);
    const int hiddenTimers = LiveBlink::runningCount();
    std::printf(
        "CPU over %d s, 100 tiles: one tile blinking %.2f %% of one core (goal < 1 %%, %s); baseline, no scene "
        "live %.2f %%; blink timers running: none live %d, one live %d, page hidden %d\n",
        seconds, live, verdict(live < 1.0), idle, idleTimers, liveTimers, hiddenTimers);
}

}  // namespace

int main(int argc, char** argv) {
    static QTemporaryDir home(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() +
                              "/show-views-bench-home-XXXXXX");
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(var, (home.path() + "/" + QString::fromLatin1(var).toLower()).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::nameApplication();
    Settings::shared().clear();
    Theme::install();
    L10n::set(Lang::de);
    std::printf("settings file: %s (file system %s)\n", qPrintable(Settings::shared().fileName()),
                QStorageInfo(home.path()).fileSystemType().constData());

    Peer peer;
    Mixer::Deps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    deps.timing.pollMs = 3600000;
    deps.timing.meterMs = 3600000;
    Mixer m(std::move(deps));
    m.connect(peer.address());
    if (!pumpUntil([&] { return m.indices(Scope::output).size() == 64; }, 5000)) {
        std::printf("no switcher reported its outputs\n");
        return 1;
    }
    pump(2000);  // the read-out's waves are over

    // Arguments pick parts by name ("keys", "resize", "switch", "cpu"); none: all.
    QStringList parts = QCoreApplication::arguments().mid(1);
    auto wanted = [&](const char* name) { return parts.isEmpty() || parts.contains(QLatin1String(name)); };
    if (wanted("keys")) keystrokes(m);
    if (wanted("resize")) resizes(m);
    if (wanted("switch")) switches(m);
    if (wanted("cpu")) blinking(m);
    Settings::shared().clear();
    return 0;
}
