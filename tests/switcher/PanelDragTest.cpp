// The drag state of the panel's sections as sequences of drop-target calls:
// a section never takes itself, hover is written only when it changes, the end
// zone clears the capsule, a drop applies once and ends the drag, and the
// button watch ends a drag released outside every target.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include "support/TestSupport.h"
#include "switcher/PanelDrag.h"

using testsupport::waitUntil;

namespace {

struct DragRig {
    bool down = true;
    PanelDrag drag{PanelDrag::Deps{[this] { return down; }, 300}};
};

TEST(PanelDrag, SelfDropIsRefusedAtEveryStep) {
    DragRig r;
    r.drag.begin("pgm");
    int applied = 0;
    EXPECT_FALSE(r.drag.validate("pgm"));
    r.drag.entered("pgm", DropZone::Left);
    EXPECT_FALSE(r.drag.hover());
    EXPECT_FALSE(r.drag.updated("pgm", DropZone::Above));
    EXPECT_FALSE(r.drag.hover());
    EXPECT_FALSE(r.drag.perform("pgm", DropZone::Left, [&](auto&&...) { ++applied; }));
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(r.drag.dragging(), QString("pgm"));  // still dragging
    EXPECT_TRUE(r.drag.validate("pvw"));
}

TEST(PanelDrag, NothingIsTakenWithoutAPanelDrag) {
    DragRig r;
    int applied = 0;
    EXPECT_FALSE(r.drag.validate("pvw"));
    EXPECT_FALSE(r.drag.validateEnd());
    EXPECT_FALSE(r.drag.perform("pvw", DropZone::Right, [&](auto&&...) { ++applied; }));
    EXPECT_FALSE(r.drag.performEnd([&](const QString&) { ++applied; }));
    EXPECT_EQ(applied, 0);
}

TEST(PanelDrag, HoverIsWrittenOnlyOnAZoneChange) {
    DragRig r;
    r.drag.begin("trans");
    QSignalSpy spy(&r.drag, &PanelDrag::hoverChanged);
    r.drag.entered("pgm", DropZone::Left);
    EXPECT_TRUE(r.drag.updated("pgm", DropZone::Left));
    EXPECT_TRUE(r.drag.updated("pgm", DropZone::Left));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(r.drag.updated("pgm", DropZone::Below));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(*r.drag.hover(), (SectionHover{"pgm", DropZone::Below}));
    // Leaving another section leaves this hover alone; leaving this one clears it.
    r.drag.exited("pvw");
    EXPECT_TRUE(r.drag.hover());
    r.drag.updated("pvw", DropZone::Right);
    r.drag.exited("pgm");
    EXPECT_EQ(*r.drag.hover(), (SectionHover{"pvw", DropZone::Right}));
    r.drag.exited("pvw");
    EXPECT_FALSE(r.drag.hover());
}

TEST(PanelDrag, TheEndZoneClearsTheCapsule) {
    DragRig r;
    r.drag.begin("rec");
    r.drag.updated("pgm", DropZone::Above);
    ASSERT_TRUE(r.drag.hover());
    EXPECT_TRUE(r.drag.validateEnd());
    r.drag.enteredEnd();
    EXPECT_FALSE(r.drag.hover());
    QString placed;
    EXPECT_TRUE(r.drag.performEnd([&](const QString& id) { placed = id; }));
    EXPECT_EQ(placed, "rec");
    EXPECT_FALSE(r.drag.dragging());
}

TEST(PanelDrag, PerformAppliesOnceThenEnds) {
    DragRig r;
    r.drag.begin("stream");
    r.drag.updated("pgm", DropZone::Below);
    QList<std::tuple<QString, QString, DropZone>> calls;
    EXPECT_TRUE(r.drag.perform("pgm", DropZone::Below, [&](const QString& d, const QString& t, DropZone z) {
        // The drag is still on while the host applies.
        EXPECT_TRUE(r.drag.dragging());
        calls.append({d, t, z});
    }));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], std::make_tuple(QString("stream"), QString("pgm"), DropZone::Below));
    EXPECT_FALSE(r.drag.dragging());
    EXPECT_FALSE(r.drag.hover());
    EXPECT_FALSE(r.drag.watching());
    // A second drop of the same drag finds nothing to drop.
    EXPECT_FALSE(r.drag.perform("pgm", DropZone::Below, [&](auto&&...) {
        calls.append({QString(), QString(), DropZone::Left});
    }));
    EXPECT_EQ(calls.size(), 1);
}

TEST(PanelDrag, AReleaseOutsideEveryTargetEndsWithinTheWatch) {
    DragRig r;
    r.drag.begin("key");
    r.drag.updated("out", DropZone::Left);
    testsupport::spin(450);  // held: the watch keeps it
    EXPECT_TRUE(r.drag.dragging());
    r.down = false;
    // The watch asks every 300 ms: a timer due 350 ms after the release finds
    // the drag ended. Timers of one thread fire in the order they are due,
    // however late the thread gets its turn.
    bool checked = false, draggingThen = true;
    QTimer::singleShot(350, Qt::PreciseTimer, [&] {
        checked = true;
        draggingThen = r.drag.dragging().has_value();
    });
    ASSERT_TRUE(waitUntil([&] { return checked; }, 5000));
    EXPECT_FALSE(draggingThen);
    EXPECT_FALSE(r.drag.hover());
    EXPECT_FALSE(r.drag.watching());
}

TEST(PanelDrag, ANewDragReplacesTheOld) {
    DragRig r;
    r.drag.begin("key");
    r.drag.updated("out", DropZone::Left);
    r.drag.begin("ptz");
    EXPECT_EQ(r.drag.dragging(), QString("ptz"));
    EXPECT_FALSE(r.drag.hover());
    EXPECT_TRUE(r.drag.watching());
    EXPECT_EQ(r.drag.findChildren<QTimer*>().size(), 1);  // one watch
}

}  // namespace
