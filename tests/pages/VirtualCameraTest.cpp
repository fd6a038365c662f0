// The virtual cameras: when the feature counts as on and what switching it
// writes, the read-back requests and when they go out, the crop maths of the
// sketch, what the sliders send, the reset, and which parts show when. The
// exact commands are watched on a recording link.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/LogBook.h"
#include "connection/MixerFace.h"
#include "pages/VirtualCamera.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "support/Verbs.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"

using testsupport::RecordingLink;
using testsupport::spin;
using testsupport::waitUntil;
namespace VCR = VirtualCameraRules;

namespace {

Cmd get(const QString& id, const QList<JV>& v = {}) { return Cmd(id, "get", v); }

class VirtualCameras : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        fresh();
    }
    void fresh() {
        rec = std::make_unique<testsupport::RecordingMixer>();
        link = rec->link;
        mixer = rec->mixer.get();
    }
    void TearDown() override {
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    void portTypes(const QStringList& range, const QStringList& perInput) {
        QList<JV> r;
        for (const QString& t : range) r << JV(t);
        QList<Cmd> cmds{pus("inputExternalPortTypeRange", r)};
        for (int i = 0; i < perInput.size(); ++i) cmds << pus("inputExternalPortType", {JV(i + 1), JV(perInput[i])});
        link->deliver(cmds);
    }
    // The ordered writes of one id, without the index.
    QList<QList<JV>> writesOf(const QString& id) const {
        QList<QList<JV>> out;
        for (const Cmd& c : link->sentCmds())
            if (c.id == id && c.type == "set") out << c.value;
        return out;
    }
    QList<Cmd> gets() const {
        QList<Cmd> out;
        for (const Cmd& c : link->sentCmds())
            if (c.type == "get") out << c;
        return out;
    }
    std::unique_ptr<testsupport::RecordingMixer> rec;
    RecordingLink* link = nullptr;
    MixerFace* mixer = nullptr;
};

TEST_F(VirtualCameras, ActiveRuleAndWhatTheSwitchWrites) {
    struct Case {
        QStringList range;
        QStringList inputs;  // port types of inputs 1, 2, 3
        bool active;
        QString on, off;  // what switching on and off writes
    };
    const Case cases[] = {
        {{"HDMI", "SDI", "HDMI Scaling"}, {"HDMI Scaling", "HDMI Scaling", "HDMI"}, false, "HDMI Scaling", "HDMI"},
        {{"HDMI", "SDI", "HDMI Scaling"}, {"HDMI Scaling", "hdmi SCALING", "Scaling 4K"}, true, "HDMI Scaling", "HDMI"},
        {{"SDI", "HDMI"}, {"SDI", "HDMI", "HDMI"}, false, "HDMI Scaling", "SDI"},
        {{"SDI,  Scaler 4K (scaling) , HDMI"}, {"", "", ""}, false, "Scaler 4K (scaling)", "SDI"},
        {{}, {"HDMI", "HDMI", "HDMI"}, false, "HDMI Scaling", "HDMI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.join('|').toStdString() + " / " + c.inputs.join('|').toStdString());
        fresh();
        portTypes(c.range, c.inputs);
        VirtualCameraCard card(*mixer, {1, 2, 3}, {0, 20});
        EXPECT_EQ(card.active(), c.active);
        EXPECT_EQ(card.featureSwitch()->isChecked(), c.active);
        EXPECT_EQ(card.cropBlock()->isHidden(), !c.active);  // connected: hidden only while off
        link->sends.clear();
        card.setActive(true);
        EXPECT_EQ(writesOf("inputExternalPortType"),
                  (QList<QList<JV>>{{JV(1.0), JV(c.on)}, {JV(2.0), JV(c.on)}, {JV(3.0), JV(c.on)}}));
        // Stored at once: the switch and the crops show the guess before the switcher answers.
        EXPECT_TRUE(card.active());
        EXPECT_TRUE(card.featureSwitch()->isChecked());
        EXPECT_FALSE(card.cropBlock()->isHidden());
        link->sends.clear();
        card.setActive(false);
        EXPECT_EQ(writesOf("inputExternalPortType"),
                  (QList<QList<JV>>{{JV(1.0), JV(c.off)}, {JV(2.0), JV(c.off)}, {JV(3.0), JV(c.off)}}));
        EXPECT_TRUE(card.cropBlock()->isHidden());
    }
    // No inputs at all: the feature counts as on.
    EXPECT_TRUE(VCR::featureActive(*mixer, {}));
}

TEST_F(VirtualCameras, ReadBackSendsSixteenRequestsAfterTheDelayOnlyWhenConnected) {
    const QList<Cmd> want{
        get("inputExternalPortTypeRange"),     get("inputExternalPortType", {JV(1)}),
        get("inputExternalPortType", {JV(2)}), get("inputExternalPortType", {JV(3)}),
        get("hdmiScalingSize", {JV(0)}),       get("hdmiScalingXPosition", {JV(0)}),
        get("hdmiScalingYPosition", {JV(0)}),  get("hdmiScalingEdit", {JV(0)}),
        get("hdmiScalingSize", {JV(1)}),       get("hdmiScalingXPosition", {JV(1)}),
        get("hdmiScalingYPosition", {JV(1)}),  get("hdmiScalingEdit", {JV(1)}),
        get("hdmiScalingSize", {JV(2)}),       get("hdmiScalingXPosition", {JV(2)}),
        get("hdmiScalingYPosition", {JV(2)}),  get("hdmiScalingEdit", {JV(2)}),
    };
    ASSERT_EQ(VCR::refreshRequests({1, 2, 3}), want);

    VirtualCameraCard card(*mixer, {1, 2, 3}, {0, 150});
    // Coming into view: at once (after 0), through the protocol log.
    card.show();
    EXPECT_TRUE(waitUntil([&] { return gets().size() == 16; }));
    EXPECT_EQ(gets(), want);
    EXPECT_TRUE(mixer->log().lines().last().text() == "get hdmiScalingEdit [2]");

    // The switch: the writes now, the requests only after its delay.
    link->sends.clear();
    card.featureSwitch()->click();
    EXPECT_EQ(writesOf("inputExternalPortType").size(), 3);
    EXPECT_TRUE(gets().isEmpty());
    spin(60);  // nothing may go out before the delay (150 ms)
    EXPECT_TRUE(gets().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return gets().size() == 16; }));
    EXPECT_EQ(gets(), want);

    // Offline at the call: nothing, not even once the link is back.
    link->sends.clear();
    link->report(LinkState::off());
    card.refresh(10);
    link->report(LinkState::connected("sw"));
    spin(80);  // nothing may go out: the refresh was called offline
    EXPECT_TRUE(gets().isEmpty());
    // Connected at the call but gone when it is due: each request is dropped.
    card.refresh(30);
    link->report(LinkState::off());
    spin(80);  // nothing may go out: the link is gone when it is due
    EXPECT_TRUE(link->sentCmds().isEmpty());
}

TEST(CropMaths, PlaceAndRectangle) {
    const QSizeF area(320, 180);
    struct Case {
        double size;
        QPointF at;
        QPointF want;  // X, Y
    };
    const Case cases[] = {
        {100, {160, 90}, {0, 0}},
        {100, {162, 90}, {16, 0}},  // no free room: the divisor stays 1, so 2 pt is far beyond
        {100, {158, 87.5}, {-16, 9}},
        {100, {160, 91.5}, {0, -9}},
        {100, {160.4, 90}, {6.5, 0}},  // 0.4 * 16 = 6.4, to the half step
        {50, {200, 90}, {8, 0}},       // 40 of 80 free
        {50, {160, -30}, {0, 9}},      // dragged above the top
        {50, {160, 400}, {0, -9}},     // below the bottom
        {50, {500, 90}, {16, 0}},
        {50, {80, 112.5}, {-16, -4.5}},
        {75, {170, 90}, {4, 0}},  // free width 80: 10 of its half 40
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " at " << c.at.x() << ", " << c.at.y());
        EXPECT_EQ(VCR::placeAt(c.at, area, c.size), c.want);
    }

    // Rectangles: centred, at the right edge, at the top edge.
    EXPECT_EQ(VCR::cropRect(area, 100, 5, -3), QRectF(0, 0, 320, 180));
    EXPECT_EQ(VCR::cropRect(area, 50, 0, 0), QRectF(80, 45, 160, 90));
    EXPECT_EQ(VCR::cropRect(area, 50, 16, 9), QRectF(160, 0, 160, 90));
    EXPECT_EQ(VCR::cropRect(area, 50, -16, -9), QRectF(0, 90, 160, 90));
}

TEST_F(VirtualCameras, SketchDragSendsXThenYLiveAndNothingOnRelease) {
    portTypes({}, {"HDMI Scaling", "HDMI Scaling", "HDMI Scaling"});
    link->deliver({pus("hdmiScalingSize", {JV(1), JV(50)})});
    VirtualCameraCard card(*mixer, {1, 2, 3});
    card.resize(700, 900);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    ASSERT_TRUE(waitUntil([&] { return gets().size() == 16; }));  // the read-back of coming into view is out
    card.cropKeys()[1]->click();
    ASSERT_EQ(card.selected(), 1);
    CropSketch* sketch = card.editor()->sketch();
    ASSERT_EQ(sketch->index(), 1);
    EXPECT_EQ(sketch->height(), sketch->heightForWidth(sketch->width()));
    EXPECT_LE(sketch->width(), CropSketch::maxWidth);
    const double w = sketch->width(), h = sketch->height();
    link->latest.clear();
    link->sends.clear();
    // Press at a quarter from the left, then drag above the top.
    QTest::mousePress(sketch, Qt::LeftButton, {}, QPoint(int(w / 4), int(h / 2)));
    QMouseEvent move(QEvent::MouseMove, QPointF(w / 2, -40), sketch->mapToGlobal(QPointF(w / 2, -40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sketch, &move);
    QTest::mouseRelease(sketch, Qt::LeftButton, {}, QPoint(int(w / 2), -40));
    ASSERT_EQ(link->latest.size(), 4);
    const QPointF first = VCR::placeAt({double(int(w / 4)), double(int(h / 2))}, QSizeF(w, h), 50);
    EXPECT_EQ(link->latest[0].second, Cmd("hdmiScalingXPosition", "set", {JV(1.0), JV(first.x())}));
    EXPECT_EQ(link->latest[1].second.id, "hdmiScalingYPosition");
    EXPECT_EQ(link->latest[2].second, Cmd("hdmiScalingXPosition", "set", {JV(1.0), JV(0.0)}));
    EXPECT_EQ(link->latest[3].second, Cmd("hdmiScalingYPosition", "set", {JV(1.0), JV(9.0)}));
    EXPECT_TRUE(link->sentCmds().isEmpty());  // nothing ordered, nothing on release
    // The crop follows at once (the write is stored).
    EXPECT_EQ(sketch->crop().y, 9);
    EXPECT_EQ(sketch->cropRect().top(), 0);
}

TEST_F(VirtualCameras, SlidersSnapSendLiveAndShowTheValue) {
    VirtualCameraCard card(*mixer, {1, 2, 3});
    CropEditor* ed = card.editor();
    const auto& rows = ed->sliders();
    EXPECT_EQ(rows[0]->valueLabel()->text(), "100 %");
    EXPECT_EQ(rows[1]->valueLabel()->text(), "0.0");
    EXPECT_EQ(rows[2]->valueLabel()->text(), "0.0");
    // A value beyond the range puts the slider at its end; the text shows it.
    link->deliver({pus("hdmiScalingXPosition", {JV(0), JV(40)}), pus("hdmiScalingSize", {JV(0), JV("big")})});
    EXPECT_EQ(rows[1]->slider()->value(), rows[1]->slider()->maximum());
    EXPECT_EQ(rows[1]->valueLabel()->text(), "40.0");
    EXPECT_EQ(rows[0]->valueLabel()->text(), "100 %");  // not a number: the default
    struct Case {
        int row;
        double at;
        double sent;
        QString text;
    };
    const Case cases[] = {
        {0, 73.6, 74, "74 %"}, {2, 0.26, 0.3, "0.3"}, {1, -2.3, -2.5, "-2.5"}, {2, -0.25, -0.3, "-0.3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        link->latest.clear();
        rows[size_t(c.row)]->operatorValue(c.at);
        ASSERT_EQ(link->latest.size(), 1);
        EXPECT_EQ(link->latest[0].second, Cmd(VCR::sliders()[size_t(c.row)].id, "set", {JV(0.0), JV(c.sent)}));
        EXPECT_EQ(rows[size_t(c.row)]->valueLabel()->text(), c.text);
    }
    // A real drag of the slider: live values while held, nothing on release.
    QSlider* size = rows[0]->slider();
    link->latest.clear();
    link->sends.clear();
    size->setSliderDown(true);
    size->setSliderPosition(size->maximum() / 2);  // 75 %
    size->setSliderDown(false);
    ASSERT_EQ(link->latest.size(), 1);
    EXPECT_EQ(link->latest[0].second, Cmd("hdmiScalingSize", "set", {JV(0.0), JV(75.0)}));
    EXPECT_TRUE(link->sentCmds().isEmpty());
}

TEST_F(VirtualCameras, ResetLeavesTheEditSwitchAndTheEditSwitchSendsOnce) {
    link->deliver({pus("hdmiScalingEdit", {JV(2), JV(1)}), pus("hdmiScalingSize", {JV(2), JV(60)})});
    VirtualCameraCard card(*mixer, {1, 2, 3});
    card.setSelected(2);
    CropEditor* ed = card.editor();
    EXPECT_TRUE(ed->editSwitch()->isChecked());
    link->sends.clear();
    ed->resetButton()->click();
    EXPECT_EQ(link->sentCmds(), (QList<Cmd>{Cmd("hdmiScalingSize", "set", {JV(2.0), JV(100.0)}),
                                            Cmd("hdmiScalingXPosition", "set", {JV(2.0), JV(0.0)}),
                                            Cmd("hdmiScalingYPosition", "set", {JV(2.0), JV(0.0)})}));
    EXPECT_TRUE(ed->editSwitch()->isChecked());
    EXPECT_EQ(ed->sliders()[0]->valueLabel()->text(), "100 %");
    link->sends.clear();
    ed->editSwitch()->click();
    EXPECT_EQ(link->sentCmds(), (QList<Cmd>{Cmd("hdmiScalingEdit", "set", {JV(2.0), JV(0.0)})}));
    EXPECT_TRUE(link->latest.isEmpty());
    EXPECT_FALSE(ed->editSwitch()->isChecked());
}

TEST_F(VirtualCameras, CropKeysChooseTheEditorAndOfflineEverythingStaysVisible) {
    link->deliver({pus("hdmiScalingSize", {JV(0), JV(80)}), pus("hdmiScalingSize", {JV(1), JV(55)})});
    VirtualCameraCard card(*mixer, {1, 2, 3});
    EXPECT_EQ(card.cropKeys()[0]->title(), L10n::trFormat("Virtuelle Kamera {0}", 1));
    EXPECT_EQ(card.cropKeys()[2]->hint(), std::optional<QString>("= IN 3"));
    EXPECT_EQ(card.cropKeys()[0]->color(), RoleColor::blue);
    EXPECT_TRUE(card.cropKeys()[0]->on());
    EXPECT_EQ(card.editor()->sketch()->crop().size, 80);
    card.cropKeys()[1]->click();
    EXPECT_FALSE(card.cropKeys()[0]->on());
    EXPECT_TRUE(card.cropKeys()[1]->on());
    EXPECT_EQ(card.editor()->index(), 1);
    EXPECT_EQ(card.editor()->sketch()->crop().size, 55);
    // Crop 0 changing elsewhere leaves the editor of crop 1 alone; its own key refreshes it.
    link->deliver({pus("hdmiScalingSize", {JV(0), JV(90)})});
    EXPECT_EQ(card.editor()->sliders()[0]->valueLabel()->text(), "55 %");
    link->deliver({pus("hdmiScalingSize", {JV(1), JV(66)})});
    EXPECT_EQ(card.editor()->sliders()[0]->valueLabel()->text(), "66 %");

    // Connected and off: hidden; link down: shown, the switch disabled, nothing sent.
    EXPECT_TRUE(card.cropBlock()->isHidden());
    EXPECT_TRUE(card.featureSwitch()->isEnabled());
    link->report(LinkState::retrying("sw", "weg"));
    EXPECT_FALSE(card.cropBlock()->isHidden());
    EXPECT_FALSE(card.featureSwitch()->isEnabled());
    link->sends.clear();
    link->latest.clear();
    card.editor()->resetButton()->click();
    card.editor()->sliders()[1]->operatorValue(3);
    card.editor()->editSwitch()->click();
    EXPECT_TRUE(link->sentCmds().isEmpty());
    EXPECT_TRUE(link->latest.isEmpty());
    EXPECT_FALSE(card.editor()->editSwitch()->isChecked());  // shows the state again
}

}  // namespace
