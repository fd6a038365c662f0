// The layout canvas, the background card and the miniature on the offscreen
// screen, with a connected mixer on a recording link: synthetic mouse and
// drop events, and the exact commands they send.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "PresetTestSupport.h"
#include "base/L10n.h"
#include "connection/NameBook.h"
#include "multisource/MultiSourceBackground.h"
#include "multisource/MultiSourceCanvas.h"
#include "multisource/MultiSourceMini.h"
#include "support/TestSupport.h"
#include "widgets/PanelButton.h"

using testsupport::waitUntil;

namespace {

// Sends synthetic mouse and drop events to the canvas's picture and compares the commands that
// come out of the recording link. State enters through deliver(), as if the switcher had reported
// it; the canvas turns it into rectangles, and gestures turn back into positions and sizes. The
// link keeps two records: ordered commands such as source, enable and centring, and live values
// sent during a drag. Both are emptied with clear() before a step whose commands are checked,
// because they pile up otherwise.
class CanvasTest : public presettest::PresetFixture {
protected:
    void SetUp() override {
        PresetFixture::SetUp();
        L10n::set(Lang::de);
        canvas = std::make_unique<MultiSourceCanvas>(*mixer, selection, 25);
        // At 640 points for 32 units, one unit is 20 points in both directions. The numbers in the
        // drag tests rest on this, which is why the width is asserted below once the layout has
        // run.
        canvas->resize(640, 700);
        canvas->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
        QApplication::processEvents();
        ASSERT_EQ(canvas->picture()->width(), 640);
        pic = canvas->pictureSize();
    }
    void TearDown() override {
        // The canvas refers to the fixture's mixer and to the selection, so it goes first.
        canvas.reset();
        L10n::set(Lang::en);
        PresetFixture::TearDown();
    }

    void window(int i, bool on, double x, double y, double size) {
        // The four values arrive in one delivery as switcher reports, so setting a window up sends
        // no command. Source and crop stay as they were.
        link->deliver(
            {pus("multiSourceWindowEnable", {JV(i), JV(on ? 1 : 0)}), pus("multiSourceWindowXPosition", {JV(i), JV(x)}),
             pus("multiSourceWindowYPosition", {JV(i), JV(y)}), pus("multiSourceWindowSize", {JV(i), JV(size)})});
    }
    void clear() {
        link->sends.clear();
        link->latest.clear();
    }
    QStringList ordered() const {
        // Ordered commands as text, in the order they were sent.
        QStringList out;
        for (const Cmd& c : link->sentCmds()) out << c.text();
        return out;
    }
    // Live values as text, oldest first; earlier ones stay in the list, so a test can look at one
    // step with mid().
    QStringList live() const { return latestTexts(); }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        // The held buttons describe the state after the event: left for a press, none for a
        // release. Moves have their own helper because a move must not name a button that changed.
        QMouseEvent e(type, at, canvas->picture()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(canvas->picture(), &e);
    }
    void press(QPointF at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void moveTo(QPointF at) {
        QMouseEvent e(QEvent::MouseMove, at, canvas->picture()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(canvas->picture(), &e);
    }
    void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }

    // Drops `text` at `at`; whether the drop was accepted.
    bool drop(const QString& text, QPointF at) {
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas->picture(), &enter);
        // Holds for refused texts too: the picture marks itself as a target on enter, and the text
        // is judged at the drop.
        EXPECT_TRUE(canvas->targeted());
        QDropEvent d(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Qt events start out accepted, so this has to be cleared for the result to show the
        // canvas's own decision.
        d.setAccepted(false);
        QApplication::sendEvent(canvas->picture(), &d);
        EXPECT_FALSE(canvas->targeted());
        return d.isAccepted();
    }
    // Counts with Y pointing up; the Y-down test works out its own centre.
    QPointF centreOf(int i) const { return MSGeometry::rects(*mixer, i, pic, false).vis.center(); }

    WindowSelection selection;
    std::unique_ptr<MultiSourceCanvas> canvas;
    QSizeF pic;
};

TEST_F(CanvasTest, ClickSelectsAndDragsMoveAndResizeLive) {
    window(0, true, -8, 0, 40);
    window(1, true, 8, 0, 40);
    clear();
    // A click selects; one point of travel is still a click and moves nothing.
    const QPointF w1 = centreOf(1);
    press(w1);
    moveTo(w1 + QPointF(1, 0));
    release(w1 + QPointF(1, 0));
    EXPECT_EQ(selection.value(), 1);
    EXPECT_TRUE(ordered().isEmpty());
    EXPECT_TRUE(live().isEmpty());

    // A drag of window 0 selects it at once and sends X then Y, live.
    const QPointF w0 = centreOf(0);
    press(w0);
    // Three points are 0.15 units, so X goes from -8 to -7.85 and is sent to one decimal as -7.9.
    // Y is sent too although it did not change.
    moveTo(w0 + QPointF(3, 0));
    EXPECT_EQ(selection.value(), 0);
    EXPECT_EQ(live(), (QStringList{"multiSourceWindowXPosition [0, -7.9]", "multiSourceWindowYPosition [0, 0]"}));
    // Every step works from the grab: the canvas already shows -7.9, the next step is still from -8.
    moveTo(w0 + QPointF(20, -20));
    EXPECT_EQ(live().mid(2), (QStringList{"multiSourceWindowXPosition [0, -7]", "multiSourceWindowYPosition [0, 1]"}));
    const qsizetype before = live().size();
    release(w0 + QPointF(20, -20));
    EXPECT_EQ(live().size(), before);  // release sends nothing
    EXPECT_TRUE(ordered().isEmpty());
    EXPECT_FALSE(canvas->grab());

    // The handle of the selected window resizes after one point.
    clear();
    const QPointF handle = canvas->handleOf(0).center();
    ASSERT_TRUE(canvas->onHandle(handle + QPointF(5, 5)));  // the reach around the square
    press(handle);
    // The window grows around its centre, so one point at the handle adds two to the width: 2 of
    // 640 is 0.3 percent, hence 40.3. The rounded value is sent even though it equals the old
    // size.
    moveTo(handle + QPointF(1, 0));
    ASSERT_EQ(live().size(), 1);
    EXPECT_EQ(live().first(), "multiSourceWindowSize [0, 40]");  // 40.3 rounds to 40
    // A quarter of the width at the handle is half the width in all, so 40 becomes 90.
    moveTo(handle + QPointF(pic.width() / 4, 0));
    EXPECT_EQ(live().last(), "multiSourceWindowSize [0, 90]");
    // Far past the centre the size stops at its lower bound of 25 and does not turn negative.
    moveTo(handle + QPointF(-2000, -2000));
    EXPECT_EQ(live().last(), "multiSourceWindowSize [0, 25]");
    release(handle);
    EXPECT_TRUE(ordered().isEmpty());
}

// Records the regions a widget is asked to paint.
class CanvasPaintRegions : public QObject {
public:
    // The filter is taken off again in the destructor, so the watched widget has to outlive this
    // object.
    explicit CanvasPaintRegions(QWidget* w) : w_(w) { w->installEventFilter(this); }
    ~CanvasPaintRegions() override { w_->removeEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The event's region is what has to be repainted, not the whole widget. Returning false
        // lets the paint go ahead, so watching changes nothing on the screen.
        if (o == w_ && e->type() == QEvent::Paint) regions << static_cast<QPaintEvent*>(e)->region();
        return false;
    }

private:
    QWidget* w_;
};

TEST_F(CanvasTest, ADragRepaintsWhatMovedAndTheScreenMatchesAWholePaint) {
    // The windows are 11.2 units wide but 6 apart, so neighbours overlap and the dragged one
    // crosses others. The centre of window 1 at X -4 still lies clear of both: window 0 ends at
    // -4.4 and window 2 starts at -3.6, so the press takes window 1.
    for (int i = 0; i < 4; ++i) window(i, true, -10 + 6 * i, -4 + 3 * i, 35);
    link->deliver({pus("multiSourceWindowSource", {JV(1), JV(2)})});
    QWidget* picture = canvas->picture();
    const QRect whole = picture->rect();
    auto settle = [] {
        // Several rounds, because handling one event can post another, such as an update that
        // leads to a paint.
        for (int k = 0; k < 5; ++k) QApplication::processEvents();
    };
    // The switch is static and applies to all canvases, so the old value is kept and put back at
    // the end.
    const bool bandsBefore = MultiSourceCanvas::paintsInBands();
    for (const bool bands : {false, true}) {
        SCOPED_TRACE(bands ? "in bands" : "in one pass");
        MultiSourceCanvas::setPaintsInBands(bands);
        canvas->update();
        // The whole paint has to be finished before the watcher is installed, or it would be
        // counted as one of the steps.
        settle();
        CanvasPaintRegions watch(picture);

        // A publish that changes nothing the picture shows paints nothing.
        link->deliver({pus("pgmIndex", {JV(bands ? 5 : 4)})});
        settle();
        EXPECT_TRUE(watch.regions.isEmpty());

        // A drag of window 1 over the others: each step paints where the
        // window was and where it is, and the screen then shows what a whole
        // paint shows.
        const QPointF w1 = centreOf(1);
        // Fractions of a point put window edges between pixels, where a repaint region that is
        // rounded too tightly would leave traces. The second pass goes back to the left.
        const QPointF step(bands ? -9.5 : 9.5, 4.25);
        press(w1);
        for (int k = 1; k <= 6; ++k) {
            watch.regions.clear();
            moveTo(w1 + step * k);
            settle();
            ASSERT_FALSE(watch.regions.isEmpty()) << k;
            for (const QRegion& r : watch.regions) {
                const QRect b = r.boundingRect();
                // At size 35 a window covers about 224 × 126 points, and a step shifts it by less
                // than ten. Old and new place together stay far below half of 640 × 360, while a
                // whole repaint would fail here.
                EXPECT_LT(qint64(b.width()) * b.height(), qint64(whole.width()) * whole.height() / 2) << k;
            }
        }
        release(w1 + step * 6);
        settle();
        const QRect area(picture->mapTo(canvas.get(), QPoint(0, 0)), picture->size());
        // The screen holds the sum of all partial paints, whereas grab() below paints the picture
        // afresh. A strip that some step missed makes the two differ. RGB32 leaves alpha out of
        // the comparison.
        const QImage shown =
            canvas->screen()->grabWindow(canvas->winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
        const QImage painted = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), painted.size());
        EXPECT_TRUE(shown == painted);

        // A whole paint in bands shows the same pixels as one in one pass.
        MultiSourceCanvas::setPaintsInBands(!bands);
        EXPECT_TRUE(picture->grab().toImage().convertToFormat(QImage::Format_RGB32) == painted);
    }
    MultiSourceCanvas::setPaintsInBands(bandsBefore);
}

// A paint in bands draws each window's labels and the grid only in the bands
// they reach: on every kind of picture, over a ground that shows through,
// whole or in part, at ratio 1 and 2, it gives the pixels of one pass.
TEST_F(CanvasTest, APaintInBandsMatchesOnePassOnEveryKindOfPicture) {
    // A name wider than its window and an ordinary one; the first picture gives these two sources
    // to windows 0 and 3. The book is shared by the whole process, so it is emptied again at the
    // end.
    NameBook::replace({{3, QStringLiteral("Eine sehr lange Quelle mit Überlänge")}, {4, QStringLiteral("Kamera")}});
    struct Picture {
        const char* what;
        std::function<void()> set;
    };
    // The pictures build on each other: sources given to windows in the first stay for the later
    // ones, and the plain colour and the source plate change just the fill and, for the colour,
    // the selection.
    const QList<Picture> pictures = {
        {"bars under on, off and selected windows",
         [&] {
             link->deliver({pus("multiSourceFillSource", {JV(1000)})});
             window(0, true, -10, -4, 35);
             window(1, false, 6, 3, 28);
             window(2, true, 11, -7, 22);
             window(3, true, -3, 8, 50);
             link->deliver(
                 {pus("multiSourceWindowSource", {JV(0), JV(3)}), pus("multiSourceWindowSource", {JV(3), JV(4)})});
             // Window 1 is off and is drawn because it is selected, so this picture covers that
             // state as well.
             selection.set(1);
         }},
        {"tiny windows, windows past the edges, labels across band edges",
         [&] {
             // Window 0 is about three points wide near the lower left corner. Window 1 reaches to
             // X 19.7, past the right edge at 16.
             window(0, true, -15.5, -8.7, 0.5);
             window(1, true, 14.9, 8.1, 30);
             window(2, false, -2.3, 1.9, 12.5);
             window(3, true, 0.7, -6.2, 17.3);
             selection.set(2);
         }},
        {"a plain colour, the selected window on",
         [&] {
             link->deliver({pus("multiSourceFillSource", {JV(2001)}), pus("colorHue", {JV(0), JV(200)}),
                            pus("colorSaturation", {JV(0), JV(60)}), pus("colorBrightness", {JV(0), JV(40)})});
             selection.set(3);
         }},
        {"a source plate", [&] { link->deliver({pus("multiSourceFillSource", {JV(4)})}); }},
    };
    QWidget* picture = canvas->picture();
    const bool bandsBefore = MultiSourceCanvas::paintsInBands();
    // Each call sets the switch itself, so the two paints compared below do not depend on the
    // order of earlier ones.
    auto paint = [picture](bool bands, qreal ratio, const QRegion& part) {
        MultiSourceCanvas::setPaintsInBands(bands);
        QImage img(picture->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(ratio);
        {
            QPainter ground(&img);
            // The gradient gives nearly every place its own colour. A half-transparent part drawn
            // twice, or left out at a band edge, then changes pixels that an even ground could
            // hide.
            QLinearGradient g(0, 0, picture->width(), picture->height());
            g.setColorAt(0, QColor(30, 60, 200));
            g.setColorAt(1, QColor(240, 200, 40));
            ground.fillRect(picture->rect(), g);
        }
        picture->render(&img, QPoint(), part);
        return img;
    };
    for (const Picture& pc : pictures) {
        pc.set();
        QApplication::processEvents();
        for (const qreal ratio : {1.0, 2.0})
            for (const QRegion& part : {QRegion(picture->rect()), QRegion(QRect(37, 41, 300, 173)),
                                        QRegion(QRect(0, 29, picture->width(), 62))}) {
                SCOPED_TRACE(QStringLiteral("%1, ratio %2, part %3,%4 %5x%6")
                                 .arg(pc.what)
                                 .arg(ratio)
                                 .arg(part.boundingRect().x())
                                 .arg(part.boundingRect().y())
                                 .arg(part.boundingRect().width())
                                 .arg(part.boundingRect().height())
                                 .toStdString());
                const QImage one = paint(false, ratio, part), banded = paint(true, ratio, part);
                EXPECT_TRUE(one == banded);
            }
    }
    MultiSourceCanvas::setPaintsInBands(bandsBefore);
    NameBook::replace({});
}

TEST_F(CanvasTest, OffWindowsAreHiddenUntilSelected) {
    window(0, false, 0, 0, 50);
    window(1, false, 8, 0, 20);
    window(2, false, -8, 0, 20);
    window(3, false, 0, 5, 20);
    selection.set(3);
    EXPECT_FALSE(canvas->windowAt(centreOf(1)));  // off and not selected
    EXPECT_EQ(canvas->windowAt(centreOf(3)), 3);  // off but selected: drawn and movable
    // A tiny window is still grabbed in an 8 × 8 frame.
    link->deliver({pus("multiSourceWindowSize", {JV(3), JV(0.5)})});
    // Half a percent of 640 is 3.2 points, too small to hit. With the 8-point frame, 3.5 points
    // from the centre is still inside.
    EXPECT_EQ(canvas->frameOf(3).size(), QSizeF(8, 8));
    EXPECT_EQ(canvas->windowAt(centreOf(3) + QPointF(3.5, 3.5)), 3);
}

TEST_F(CanvasTest, DropsPlaceSources) {
    // Window 2 alone is off, so it is the one a drop on free space can take.
    for (int i = 0; i < 4; ++i) window(i, i != 2, -12 + 3 * i, 6, 10);
    selection.set(0);
    clear();
    // Free space: window 2 (off) takes the source, in the order source, X, Y, enable.
    EXPECT_TRUE(drop("src|7", QPointF(pic.width() * 0.75, pic.height() * 0.75)));
    EXPECT_EQ(ordered(), (QStringList{"multiSourceWindowSource [2, 7]", "multiSourceWindowXPosition [2, 8]",
                                      "multiSourceWindowYPosition [2, -4.5]", "multiSourceWindowEnable [2, 1]"}));
    EXPECT_EQ(selection.value(), 2);
    // Refused: nothing sent, nothing selected.
    clear();
    // A prefix without a number, one with letters, another kind of drag and plain text: each
    // differs from the src|number form.
    for (const char* text : {"src|", "src|abc", "ptzcam|10.0.0.9|udp|1259|Cam 1", "hello"})
        EXPECT_FALSE(drop(QString::fromUtf8(text), QPointF(10, 10))) << text;
    EXPECT_TRUE(ordered().isEmpty());
    EXPECT_EQ(selection.value(), 2);
    // Onto a window: only its source.
    EXPECT_TRUE(drop("src|3", centreOf(1)));
    EXPECT_EQ(ordered(), QStringList{"multiSourceWindowSource [1, 3]"});
    EXPECT_EQ(selection.value(), 1);
}

TEST_F(CanvasTest, ZeroSizePictureSendsNothing) {
    window(0, true, 0, 0, 50);
    // Without width and height a point cannot be turned into X and Y, since that divides by the
    // picture's size.
    canvas->picture()->setFixedSize(0, 0);
    QApplication::processEvents();
    ASSERT_EQ(canvas->pictureSize(), QSizeF(0, 0));
    clear();
    EXPECT_TRUE(drop("src|7", QPointF(0, 0)));  // accepted, but nothing can be placed
    EXPECT_TRUE(ordered().isEmpty());
    EXPECT_TRUE(live().isEmpty());
}

TEST_F(CanvasTest, SourceKeysAndWindowRow) {
    link->deliver({pus("multiSourceWindowSourceList", {JV(3), JV(1), JV(3), JV(2)})});
    window(1, false, 0, 0, 50);
    selection.set(1);
    const auto& keys = canvas->sourceKeys();
    // Source 3 is listed twice but gets one key, at its first place, so the keys are 3, 1 and 2.
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0]->dragText(), QStringLiteral("src|3"));
    EXPECT_EQ(keys[1]->color(), RoleColor::orange);  // window 2's colour
    // Windows count from 0 in commands and from 1 on screen.
    EXPECT_EQ(canvas->windowLabel()->text(), "Fenster 2");
    EXPECT_EQ(canvas->showButton()->text(), "Einblenden");
    clear();
    keys[1]->click();  // off: source, then enable
    EXPECT_EQ(ordered(), (QStringList{"multiSourceWindowSource [1, 1]", "multiSourceWindowEnable [1, 1]"}));
    // No report was delivered after the click: key and button follow the mixer's own copy, which
    // takes on a sent value at once.
    EXPECT_TRUE(keys[1]->on());
    EXPECT_EQ(canvas->showButton()->text(), "Ausblenden");
    clear();
    keys[2]->click();  // on: the source alone
    EXPECT_EQ(ordered(), QStringList{"multiSourceWindowSource [1, 2]"});
    EXPECT_FALSE(keys[1]->on());
    EXPECT_TRUE(keys[2]->on());

    clear();
    // The window was switched on above, so this click hides it. All three buttons use ordered
    // commands, and the list shows them in click order.
    canvas->showButton()->click();
    canvas->centreButton()->click();
    canvas->uncropButton()->click();
    EXPECT_EQ(ordered(), (QStringList{"multiSourceWindowEnable [1, 0]", "multiSourceWindowXPosition [1, 0]",
                                      "multiSourceWindowYPosition [1, 0]", "multiSourceWindowCropLeft [1, 0]",
                                      "multiSourceWindowCropRight [1, 0]", "multiSourceWindowCropTop [1, 0]",
                                      "multiSourceWindowCropBottom [1, 0]"}));

    // The Y switch writes the setting; the setting flips the drag direction.
    EXPECT_FALSE(canvas->yDownBox()->toolTip().isEmpty());
    canvas->yDownBox()->click();
    EXPECT_TRUE(Settings::shared().flag("multiSourceYDown"));
    window(1, true, 0, 0, 40);
    clear();
    const QPointF c = MSGeometry::rects(*mixer, 1, pic, true).vis.center();
    press(c);
    // One eighteenth of the height is one unit. With Y pointing down, moving up lowers it to -1,
    // where the same move gave +1 before.
    moveTo(c + QPointF(0, -pic.height() / 18));
    release(c);
    EXPECT_EQ(live().last(), "multiSourceWindowYPosition [1, -1]");
    // Changed from outside the canvas, the setting has to uncheck the box. It also leaves the
    // shared settings as the other tests expect them.
    Settings::shared().setFlag("multiSourceYDown", false);
    EXPECT_FALSE(canvas->yDownBox()->isChecked());
}

// --- Background card and miniature ------------------------------------------------

using BackgroundTest = presettest::PresetFixture;

TEST_F(BackgroundTest, FillKeysEmptyTextAndColourNote) {
    L10n::set(Lang::de);
    MultiSourceBackground card(*mixer);
    card.resize(600, 300);
    // Qt reports a child as visible only when its window is shown, so the checks on the texts need
    // this.
    card.show();
    EXPECT_TRUE(card.fillKeys().isEmpty());
    EXPECT_TRUE(card.emptyText()->isVisible());
    link->deliver({pus("multiSourceFillSourceList", {JV(2001), JV(2002), JV(1000), JV(1)}),
                   pus("multiSourceFillSource", {JV(2001)})});
    ASSERT_EQ(card.fillKeys().size(), 4);
    EXPECT_FALSE(card.emptyText()->isVisible());
    EXPECT_TRUE(card.fillKeys()[0]->on());
    EXPECT_EQ(card.fillKeys()[0]->color(), RoleColor::blue);
    EXPECT_TRUE(card.colourNote()->isVisible());
    EXPECT_TRUE(card.colourNote()->text().contains(NameBook::displayName(2001)));
    // The key is read again after its click, so the check also relies on the card keeping its keys
    // when just the fill changes.
    PanelButton* bars = card.fillKeys()[2];
    link->sends.clear();
    bars->click();
    EXPECT_EQ(link->sentCmds().value(0).text(), "multiSourceFillSource [1000]");
    EXPECT_TRUE(bars->on());
    // Source 1000 is not one of the colours, so the note about the colour goes away as soon as the
    // fill changes.
    EXPECT_FALSE(card.colourNote()->isVisible());
    // This fixture does not reset the language itself.
    L10n::set(Lang::en);
}

TEST_F(BackgroundTest, MiniatureLetsClicksThroughAndKeepsItsShape) {
    QWidget top;
    top.resize(400, 300);
    auto* beneath = new QPushButton("beneath", &top);
    beneath->setGeometry(0, 0, 400, 300);
    // Created after the button, the miniature lies on top of it and would catch the click if it
    // took mouse events.
    auto* mini = new MultiSourceMini(*mixer, 210, &top);
    mini->move(20, 20);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    // 210 × 9 / 16 is 118.125; the height keeps its fraction, so the shape stays exactly 16:9.
    EXPECT_DOUBLE_EQ(mini->pictureSize().height(), 118.125);
    int clicks = 0;
    QObject::connect(beneath, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint inside = mini->geometry().center();
    // The click goes to the window and not to the button, so Qt chooses the receiving widget as it
    // would for a real mouse.
    QTest::mouseClick(top.windowHandle(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
