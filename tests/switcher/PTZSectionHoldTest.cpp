// The Master page's PTZ section driving a stand-in UDP camera on loopback:
// the page goes away while the zoom key "T" is held (hidden and then deleted,
// as the window does on a page switch), and exactly one zoom stop reaches the
// camera, also when the release comes late or never.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include "base/L10n.h"
#include "base/Settings.h"
#include "ptz/PTZStore.h"
#include "ptz/ViscaTransport.h"
#include "support/FakeCamera.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "switcher/PTZQuickBlock.h"
#include "switcher/SwitcherView.h"
#include "widgets/HoldButton.h"

using testsupport::RecordingMixer;
using testsupport::spin;

namespace {

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

void sectionHoldMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class PTZSectionHold : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        ASSERT_TRUE(camera.ok());
        ptz = std::make_unique<PTZStore>(std::make_unique<ViscaTransport>());
        ptz->setPushToMixer(false);
        ptz->assign(1, QStringLiteral("Bühne"), QStringLiteral("127.0.0.1"), PTZCamera::Proto::udp, camera.port());
        ASSERT_TRUE(ptz->selected());
    }
    void TearDown() override {
        ptz.reset();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }

    RecordingMixer rig;
    FakeCamera camera{FakeCamera::Kind::udp};
    std::unique_ptr<PTZStore> ptz;
};

}  // namespace

TEST_F(PTZSectionHold, PageSwitchedWhileTeleIsHeldStopsTheZoomOnce) {
    enum class After { nothing, lateRelease, moveWithoutButton };
    struct Row {
        const char* name;
        After after;  // what reaches the key after the page has gone
    };
    const Row rows[] = {
        {"page switched", After::nothing},
        {"page switched, then the release", After::lateRelease},
        {"page switched, then a move with the button up", After::moveWithoutButton},
    };
    const QString tele = QStringLiteral("81 01 04 07 23 FF");
    const QString stop = QStringLiteral("81 01 04 07 00 FF");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        camera.clear();
        AppStores stores;
        stores.mixer = rig.mixer.get();
        stores.ptz = ptz.get();
        auto* view = new SwitcherView(stores);
        view->resize(1400, 900);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        auto* block = view->findChild<PTZQuickBlock*>();
        ASSERT_NE(block, nullptr);
        QPointer<HoldButton> key = block->teleKey();
        ASSERT_TRUE(key->isVisible());

        sectionHoldMouse(key, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(camera.waitForPayloads(1));
        EXPECT_EQ(hex(camera.payloads().value(0)), tele);

        // The window's page switch: the old page is hidden, then deleted
        // from the event loop.
        QPointer<SwitcherView> page(view);
        view->hide();
        if (r.after == After::lateRelease && key) sectionHoldMouse(key, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        if (r.after == After::moveWithoutButton && key) sectionHoldMouse(key, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
        view->deleteLater();
        spin(20);  // the main loop runs a moment, as it would
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // what the main loop does next
        ASSERT_TRUE(page.isNull());

        ASSERT_TRUE(camera.waitForPayloads(2));
        spin(200);  // room for a second stop that must not come
        QStringList got;
        for (const QByteArray& p : camera.payloads()) got.append(hex(p));
        EXPECT_EQ(got, (QStringList{tele, stop}));
    }
}
