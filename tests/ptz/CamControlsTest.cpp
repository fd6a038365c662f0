// The camera controls on the offscreen platform: the tile's drops, click and
// context menu; the hold key and the joystick as one table of press sequences
// (every press ends in exactly one release, also when Qt loses the release),
// checked through the real store against a stand-in UDP camera; and a fast
// circular joystick drag.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/LogBook.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "ptz/CamSlot.h"
#include "ptz/JoystickDrive.h"
#include "ptz/MiniJoystick.h"
#include "ptz/PTZStore.h"
#include "ptz/Visca.h"
#include "ptz/ViscaTransport.h"
#include "support/FakeCamera.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/RecordingTransport.h"
#include "support/TestSupport.h"
#include "widgets/HoldButton.h"

using testsupport::RecordingLink;
using testsupport::spin;
using testsupport::waitUntil;
using Proto = PTZCamera::Proto;

namespace {

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void press(QWidget* w, QPointF at, Qt::MouseButton b = Qt::LeftButton, Qt::MouseButtons held = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, at, b, held);
}
void moveTo(QWidget* w, QPointF at, Qt::MouseButtons held = Qt::LeftButton) {
    mouse(w, QEvent::MouseMove, at, Qt::NoButton, held);
}
void release(QWidget* w, QPointF at) { mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

// ---- Tiles -------------------------------------------------------------------------

class TileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        MixerDeps deps;
        deps.timing.pollMs = 3600000;
        mixer = testsupport::mixerOnRecordingLink<MixerFace>(link, std::move(deps));
        auto t = std::make_unique<RecordingTransport>();
        log = t->log();
        store = std::make_unique<PTZStore>(std::move(t));
        store->setMixer(mixer.get());
        host = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(host.get());
        for (int n = 1; n <= 3; ++n) {
            tiles.append(new CamSlot(store.get(), n));
            row->addWidget(tiles.last());
        }
        host->resize(420, 70);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override {
        host.reset();
        store.reset();
        mixer.reset();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }

    // A synthetic drag onto a tile; `ours` marks the data as made in this
    // process, as every drag this program starts is. True when the drop was taken.
    bool drop(CamSlot* tile, const QStringList& texts, bool ours = true, bool* hovered = nullptr) {
        QMimeData* mime = ours ? CamSlot::dragData(texts.value(0)) : new QMimeData;
        if (!ours) mime->setText(texts.value(0));
        for (int i = 1; i < texts.size(); ++i)
            mime->setData(QStringLiteral("text/plain;charset=x-%1").arg(i), texts[i].toUtf8());
        const QPoint at = tile->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &enter);
        if (hovered) *hovered = tile->targeted();
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &dropped);
        const bool taken = enter.isAccepted() && dropped.isAccepted();
        delete mime;
        return taken;
    }

    QList<Cmd> ptzInfoSets() const {
        QList<Cmd> out;
        for (const Cmd& c : link->sentCmds())
            if (c.id == QLatin1String("ptzInfo") && c.type == QLatin1String("set")) out.append(c);
        return out;
    }

    RecordingLink* link = nullptr;
    std::unique_ptr<MixerFace> mixer;
    std::shared_ptr<RecordingTransport::Log> log;
    std::unique_ptr<PTZStore> store;
    std::unique_ptr<QWidget> host;
    QList<CamSlot*> tiles;
};

}  // namespace

TEST_F(TileTest, ADropFromThisProgramAssignsSelectsAndPushes) {
    ASSERT_TRUE(store->pushToMixer());
    bool hovered = false;
    EXPECT_TRUE(drop(tiles[1], {"ptzcam|10.0.0.8|sony|52381|Bühne"}, true, &hovered));
    EXPECT_TRUE(hovered);                // green while the drag hovered
    EXPECT_FALSE(tiles[1]->targeted());  // and no longer after the drop
    const auto cam = store->camera(2);
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->name, "CAM 2");  // the carried name is not used
    EXPECT_EQ(cam->ip, "10.0.0.8");
    EXPECT_EQ(cam->proto, Proto::sony);
    EXPECT_EQ(cam->port, 52381);
    EXPECT_EQ(store->selected(), cam->id);
    EXPECT_TRUE(tiles[1]->selected());
    const QList<Cmd> sets = ptzInfoSets();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0].value.value(0), JV(1));
    EXPECT_EQ(sets[0].value.value(2), JV(QString("10.0.0.8")));

    // Dragging tile 2 onto tile 3 moves the camera there under the name CAM 3.
    EXPECT_TRUE(drop(tiles[2], {tiles[1]->dragText()}));
    EXPECT_FALSE(store->camera(2));
    ASSERT_TRUE(store->camera(3));
    EXPECT_EQ(store->camera(3)->name, "CAM 3");
    EXPECT_EQ(store->cameras().size(), 1);
}

TEST_F(TileTest, RefusedDrops) {
    struct Row {
        const char* why;
        QStringList texts;
        bool ours;
    };
    const Row rows[] = {
        {"another program", {"ptzcam|10.0.0.8|udp|1259|x"}, false},
        {"not a drag text", {"hello"}, true},
        {"four fields", {"ptzcam|10.0.0.8|udp|1259"}, true},
        {"a free tile's text", {""}, true},
    };
    for (const Row& r : rows) {
        bool hovered = true;
        EXPECT_FALSE(drop(tiles[0], r.texts, r.ours, &hovered)) << r.why;
        if (!r.ours) {
            EXPECT_FALSE(hovered) << r.why;  // not even targeted
        }
        EXPECT_FALSE(tiles[0]->targeted()) << r.why;
    }
    EXPECT_TRUE(store->cameras().isEmpty());
    EXPECT_TRUE(ptzInfoSets().isEmpty());
}

TEST_F(TileTest, OfTwoTextsTheOneThatParsesCounts) {
    EXPECT_TRUE(drop(tiles[0], {"nothing", "ptzcam|10.0.0.9|tcp|5678|y"}));
    ASSERT_TRUE(store->camera(1));
    EXPECT_EQ(store->camera(1)->ip, "10.0.0.9");
    EXPECT_EQ(store->camera(1)->proto, Proto::tcp);
}

TEST_F(TileTest, FaceTooltipClickAndDragText) {
    EXPECT_EQ(tiles[0]->dragText(), "");
    EXPECT_EQ(tiles[0]->toolTip(), L10n::tr("Kamera aus der Suche oder aus der Mischer-Liste hierher ziehen"));
    EXPECT_EQ(tiles[0]->buildMenu(), nullptr);
    EXPECT_EQ(tiles[0]->height(), CamSlot::tileHeight);
    store->setPushToMixer(false);
    store->assign(1, "A", "10.0.0.1", Proto::udp, 1259);
    store->assign(2, "B", "10.0.0.2", Proto::udp, 1259);
    EXPECT_TRUE(tiles[1]->selected());
    EXPECT_EQ(tiles[0]->dragText(), "ptzcam|10.0.0.1|udp|1259|A");
    EXPECT_NE(tiles[0]->toolTip(), tiles[2]->toolTip());
    // A click anywhere on the tile selects its camera; a click on a free tile does nothing.
    press(tiles[0], QPointF(3, 3));
    release(tiles[0], QPointF(3, 3));
    EXPECT_TRUE(tiles[0]->selected());
    EXPECT_FALSE(tiles[1]->selected());
    press(tiles[2], QPointF(10, 10));
    release(tiles[2], QPointF(10, 10));
    EXPECT_EQ(store->selected(), store->camera(1)->id);
}

TEST_F(TileTest, MenuCommandsGoToTheTilesOwnCamera) {
    store->setPushToMixer(false);
    store->assign(1, "A", "10.0.0.1", Proto::udp, 1259);
    store->assign(2, "B&Co", "10.0.0.2&x", Proto::tcp, 5678);
    store->setSelected(store->camera(1)->id);  // the menu of tile 2 must not act on this one
    std::unique_ptr<QMenu> menu(tiles[1]->buildMenu());
    ASSERT_TRUE(menu);
    const QList<QAction*> top = menu->actions();
    ASSERT_EQ(top.size(), 5);
    EXPECT_EQ(top[0]->text(), "CAM 2 · 10.0.0.2&&x");  // "&" shown as typed
    EXPECT_FALSE(top[0]->isEnabled());
    EXPECT_TRUE(top[1]->isSeparator());

    // The camera changes after the menu was built: the menu keeps the one it was built for.
    store->assign(2, "C", "10.0.0.3", Proto::udp, 1259);
    store->setPushToMixer(false);
    log->clear();
    QStringList texts;
    for (int i = 2; i < 5; ++i) {
        QMenu* sub = top[i]->menu();
        ASSERT_TRUE(sub);
        texts << "[" + top[i]->text() + "]";
        for (QAction* a : sub->actions()) {
            if (a->isSeparator()) {
                texts << "—";
                continue;
            }
            texts << a->text();
            a->trigger();
        }
    }
    EXPECT_EQ(texts, (QStringList{"[Fokus]",
                                  "Automatik",
                                  "Manuell",
                                  "—",
                                  "Einmal scharfstellen",
                                  "[Helligkeit]",
                                  "Heller",
                                  "Dunkler",
                                  "Zurücksetzen",
                                  "—",
                                  "Belichtung: Automatik",
                                  "[Weißabgleich]",
                                  "Automatik",
                                  "Innen (3200 K)",
                                  "Außen (5600 K)",
                                  "Auto-Tracking (ATW)",
                                  "Einmal abgleichen (auf Weiß richten)",
                                  "—",
                                  "Manuell",
                                  "Rot +",
                                  QString::fromUtf8("Rot \u2212"),
                                  "Blau +",
                                  QString::fromUtf8("Blau \u2212")}));
    // The one-push trigger follows its mode.
    ASSERT_TRUE(waitUntil([&] { return log->hex().contains("81 01 04 10 05 FF"); }, 3000));
    const auto sent = log->all();
    ASSERT_FALSE(sent.isEmpty());
    for (const auto& s : sent) {
        EXPECT_EQ(s.ip, "10.0.0.2&x");
        EXPECT_EQ(s.port, 5678);
        EXPECT_EQ(s.proto, Proto::tcp);
    }
    const QStringList bytes = log->hex();
    EXPECT_EQ(bytes.mid(0, 3), (QStringList{"81 01 04 38 02 FF", "81 01 04 38 03 FF", "81 01 04 18 01 FF"}));
    EXPECT_TRUE(bytes.contains("81 01 04 0E 00 FF"));
    EXPECT_TRUE(bytes.contains("81 01 04 39 00 FF"));
    EXPECT_TRUE(bytes.contains("81 01 04 35 04 FF"));  // auto-tracking
    EXPECT_TRUE(bytes.contains("81 01 04 35 05 FF"));  // manual
}

// ---- Hold key and joystick: one table of sequences ------------------------------------

namespace {

class HoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        ASSERT_TRUE(camera.ok());
    }
    void TearDown() override { Settings::shared().clear(); }
    FakeCamera camera{FakeCamera::Kind::udp};
};

enum class Step {
    pressCentre,
    pullFar,       // far outside, to the right
    pullDeadZone,  // back near the centre, inside the dead zone
    leaveAndBack,  // moves outside the control and back in, still held
    releaseInside,
    releaseOutside,
    hide,
    minimise,
    disable,
    destroy,
    deactivate,
    popup,
    secondButton,
    missedRelease,  // a move arrives with the button already up
    doubleClick,    // the double-click event that follows a second quick press
};

}  // namespace

TEST_F(HoldTest, EveryPressEndsInExactlyOneRelease) {
    struct Row {
        const char* name;
        bool joystick;
        std::vector<Step> steps;
        int downs, ups;       // hold key: calls of its actions
        QString lastPayload;  // at the camera; empty: nothing sent at all
    };
    const QString zoomStop = "81 01 04 07 00 FF";
    const QString moveStop = "81 01 06 01 01 01 03 03 FF";
    using S = Step;
    const Row rows[] = {
        {"key: release inside", false, {S::pressCentre, S::releaseInside}, 1, 1, zoomStop},
        {"key: out and back in", false, {S::pressCentre, S::leaveAndBack, S::releaseOutside}, 1, 1, zoomStop},
        {"key: hidden", false, {S::pressCentre, S::hide}, 1, 1, zoomStop},
        {"key: hidden, then a late release", false, {S::pressCentre, S::hide, S::releaseInside}, 1, 1, zoomStop},
        {"key: minimised", false, {S::pressCentre, S::minimise}, 1, 1, zoomStop},
        {"key: disabled", false, {S::pressCentre, S::disable}, 1, 1, zoomStop},
        {"key: destroyed", false, {S::pressCentre, S::destroy}, 1, 1, zoomStop},
        {"key: deactivated", false, {S::pressCentre, S::deactivate}, 1, 1, zoomStop},
        {"key: popup", false, {S::pressCentre, S::popup}, 1, 1, zoomStop},
        {"key: second button", false, {S::pressCentre, S::secondButton}, 1, 1, zoomStop},
        {"key: missed release", false, {S::pressCentre, S::missedRelease}, 1, 1, zoomStop},
        {"key: hidden, not held", false, {S::hide}, 0, 0, ""},
        // A quick second press is held like the first (its key is let go when
        // the window closes, after the count).
        {"key: double click",
         false,
         {S::pressCentre, S::releaseInside, S::pressCentre, S::doubleClick},
         2,
         1,
         zoomStop},
        {"stick: centre press", true, {S::pressCentre, S::releaseInside}, 0, 0, moveStop},
        {"stick: far pull", true, {S::pressCentre, S::pullFar, S::releaseOutside}, 0, 0, moveStop},
        {"stick: dead-zone return",
         true,
         {S::pressCentre, S::pullFar, S::pullDeadZone, S::releaseInside},
         0,
         0,
         moveStop},
        {"stick: hidden while deflected", true, {S::pressCentre, S::pullFar, S::hide}, 0, 0, moveStop},
        {"stick: disabled while deflected", true, {S::pressCentre, S::pullFar, S::disable}, 0, 0, moveStop},
        {"stick: deactivated while deflected", true, {S::pressCentre, S::pullFar, S::deactivate}, 0, 0, moveStop},
        {"stick: popup while deflected", true, {S::pressCentre, S::pullFar, S::popup}, 0, 0, moveStop},
        {"stick: missed release", true, {S::pressCentre, S::pullFar, S::missedRelease}, 0, 0, moveStop},
        {"stick: hidden at rest", true, {S::hide}, 0, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        camera.clear();
        auto store = std::make_unique<PTZStore>(std::make_unique<ViscaTransport>());
        store->setPushToMixer(false);
        store->assign(1, "Cam", "127.0.0.1", Proto::udp, camera.port());
        int downs = 0, ups = 0;
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        QWidget* control = nullptr;
        if (r.joystick) {
            control = new MiniJoystick(store.get(), 112);
        } else {
            PTZStore* s = store.get();
            control = new HoldButton(
                "T", std::nullopt,
                [&, s] {
                    ++downs;
                    s->zoom(1, 0.5);
                },
                [&, s] {
                    ++ups;
                    s->zoom(0, 0);
                });
        }
        layout->addWidget(control);
        window->resize(200, 160);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QPointF centre = QRectF(control->rect()).center();
        QPointer<QWidget> alive(control);
        for (Step s : r.steps) {
            if (!alive) break;
            switch (s) {
                case S::pressCentre:
                    press(control, centre);
                    break;
                case S::pullFar:
                    moveTo(control, centre + QPointF(400, 0));
                    spin(40);  // past the drive interval: the test's point is what a later move does
                    break;
                case S::pullDeadZone:
                    moveTo(control, centre + QPointF(3, -2));
                    break;
                case S::leaveAndBack:
                    moveTo(control, centre + QPointF(0, 300));
                    moveTo(control, centre);
                    break;
                case S::releaseInside:
                    release(control, centre);
                    break;
                case S::releaseOutside:
                    release(control, centre + QPointF(500, 500));
                    break;
                case S::hide:
                    control->hide();
                    break;
                case S::minimise:
                    window->showMinimized();
                    break;
                case S::disable:
                    window->setEnabled(false);
                    break;
                case S::destroy:
                    delete control;
                    break;
                case S::deactivate: {
                    QEvent e(QEvent::WindowDeactivate);
                    QApplication::sendEvent(window.get(), &e);
                    break;
                }
                case S::popup: {
                    auto* menu = new QMenu(window.get());
                    menu->addAction("x");
                    menu->popup(window->mapToGlobal(QPoint(5, 5)));
                    spin(20);  // the menu is up a moment
                    menu->close();
                    delete menu;
                    break;
                }
                case S::secondButton:
                    press(control, centre, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
                    mouse(control, QEvent::MouseButtonRelease, centre, Qt::RightButton, Qt::LeftButton);
                    break;
                case S::missedRelease:
                    moveTo(control, centre + QPointF(1, 1), Qt::NoButton);
                    break;
                case S::doubleClick:
                    mouse(control, QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
                    break;
            }
            spin(5);  // a moment between steps, as a hand makes
        }
        EXPECT_EQ(downs, r.downs);
        EXPECT_EQ(ups, r.ups);
        window.reset();
        if (r.lastPayload.isEmpty()) {
            spin(100);  // nothing may go out
            EXPECT_EQ(camera.messageCount(), 0);
        } else {
            // The camera is left standing: the stop is the last thing it heard.
            ASSERT_TRUE(waitUntil([&] {
                const auto p = camera.payloads();
                return !p.isEmpty() && hex(p.last()) == r.lastPayload;
            }));
            spin(80);  // nothing may follow it
            EXPECT_EQ(hex(camera.payloads().last()), r.lastPayload);
            if (r.joystick) {
                const int stops = int(camera.payloads().count(Visca::panTiltStop()));
                EXPECT_GE(stops, 1);
            }
        }
    }
}

TEST_F(HoldTest, StickDetails) {
    auto t = std::make_unique<RecordingTransport>();
    auto log = t->log();
    PTZStore store(std::move(t));
    store.setPushToMixer(false);
    store.assign(1, "Cam", "10.0.0.1", Proto::udp, 1259);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* stick = new MiniJoystick(&store, 112);
    layout->addWidget(stick);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(stick->toolTip(), L10n::tr("Kamera nachjustieren: ziehen und halten"));

    // The corner of the square is not the pad.
    press(stick, QPointF(2, 2));
    EXPECT_FALSE(stick->dragging());
    release(stick, QPointF(2, 2));
    EXPECT_TRUE(log->all().isEmpty());

    // Centre press: no drive; the release still stops.
    press(stick, QPointF(56, 56));
    EXPECT_TRUE(log->all().isEmpty());
    release(stick, QPointF(56, 56));
    EXPECT_EQ(log->hex(), QStringList{"81 01 06 01 01 01 03 03 FF"});

    // 10 right, 40 down: beyond the rim; the knob stops on it.
    log->clear();
    spin(40);  // past the drive interval (the limiter's own time)
    press(stick, QPointF(56, 56) + QPointF(10, 40));
    EXPECT_NEAR(stick->knob().x(), 9.216, 0.01);
    EXPECT_NEAR(stick->knob().y(), 36.865, 0.01);
    // Back into the dead zone: the stop goes at once, through drive.
    moveTo(stick, QPointF(57, 55));
    release(stick, QPointF(57, 55));
    EXPECT_EQ(log->hex(), (QStringList{hex(Visca::panTiltDrive(2, 8, 2, 2)), "81 01 06 01 01 01 03 03 FF",
                                       "81 01 06 01 01 01 03 03 FF"}));
    // The knob returns over 0.12 s.
    EXPECT_FALSE(stick->knob().isNull());
    ASSERT_TRUE(waitUntil([&] { return stick->knob().isNull(); }, 1000));

    // 5 right, 30 up: a pure tilt up.
    log->clear();
    spin(40);  // past the drive interval (the limiter's own time)
    press(stick, QPointF(56 + 5, 56 - 30));
    release(stick, QPointF(56 + 5, 56 - 30));
    ASSERT_EQ(log->hex().size(), 2);
    EXPECT_EQ(log->hex()[0], hex(Visca::panTiltDrive(1, Visca::step(8 * 30.0 / 38, 0, 8), 3, 1)));
}

TEST_F(HoldTest, AFastCircularDragIsPacedAndEndsWithTheStop) {
    auto store = std::make_unique<PTZStore>(std::make_unique<ViscaTransport>());
    store->setPushToMixer(false);
    store->assign(1, "Cam", "127.0.0.1", Proto::udp, camera.port());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* stick = new MiniJoystick(store.get(), 112);
    layout->addWidget(stick);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPointF c(56, 56);
    press(stick, c + QPointF(30, 0));
    QElapsedTimer clock;
    clock.start();
    // Moves with a turn of the event loop two drive intervals or more after
    // the last such move: the limiter's timer has run out by that turn, so a
    // drive goes out between two of them at least. A busy machine may hand
    // this loop its turns in bursts, with fewer such moves than the second it
    // lasts would hold; the event loop runs once after every move however
    // late the loop is.
    int spacedMoves = 0;
    qint64 lastSpaced = -1'000'000;
    qint64 lastTurn = 0;  // when the event loop last ran (the window's exposure)
    for (int i = 0; i < 1000; ++i) {
        const double a = i * 2 * M_PI / 250;  // four turns
        moveTo(stick, c + QPointF(30 * std::cos(a), 30 * std::sin(a)));
        if (lastTurn - lastSpaced >= 2 * DriveLimiter::defaultIntervalMs) {
            ++spacedMoves;
            lastSpaced = clock.elapsed();
        }
        do {
            lastTurn = clock.elapsed();
            QCoreApplication::processEvents();
        } while (clock.nsecsElapsed() < qint64(i + 1) * 1000000);
    }
    const double seconds = clock.elapsed() / 1000.0;
    release(stick, c);
    ASSERT_TRUE(waitUntil([&] {
        const auto p = camera.payloads();
        return !p.isEmpty() && p.last() == Visca::panTiltStop();
    }));
    spin(100);  // nothing may follow the stop
    const auto payloads = camera.payloads();
    EXPECT_EQ(payloads.last(), Visca::panTiltStop());
    const int drives = int(payloads.size()) - int(payloads.count(Visca::panTiltStop()));
    EXPECT_LE(drives, int(std::ceil(seconds * 1000 / DriveLimiter::defaultIntervalMs)) + 2) << seconds;
    EXPECT_GE(drives, std::min(10, spacedMoves)) << spacedMoves << " moves two intervals apart";
    for (const QByteArray& p : payloads) {
        // 81 01 06 01 vv ww xx yy FF
        ASSERT_EQ(p.size(), 9) << hex(p).toStdString();
        EXPECT_EQ(p.left(4), QByteArray::fromHex("81010601"));
        EXPECT_GE(int(p[4]), 1);
        EXPECT_LE(int(p[4]), 9);
        EXPECT_GE(int(p[5]), 1);
        EXPECT_LE(int(p[5]), 8);
        EXPECT_EQ(uchar(p[8]), 0xFF);
    }
}
