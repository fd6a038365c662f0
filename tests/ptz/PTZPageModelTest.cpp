// The camera page's rules: the switcher's PTZ menu as listed, the transport of
// an entry, the message line, the enable rules and the list edits.

#include <gtest/gtest.h>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "ptz/PTZPageModel.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"

using namespace PTZPageModel;
using testsupport::RecordingLink;
using Proto = PTZCamera::Proto;

namespace {

// Checks the plain functions of PTZPageModel by calling them with small hand-made lists and
// comparing the results. Only StoredTest needs a mixer: info() builds a ptzInfo message with the
// entry's index put before its values, the recording link delivers it, and stored() then reads the
// entries back out of the mixer. The remaining tests touch no link, and the list edits come back
// as new lists or as nullopt.
Cmd info(int index, const QList<JV>& values) {
    QList<JV> all{JV(index)};
    all.append(values);
    return Cmd(QStringLiteral("ptzInfo"), QStringLiteral("pus"), all);
}

// The id is left as the constructor sets it; the edit tests need it to differ from camera to
// camera. Slot 0 stands for a camera without a number.
PTZCamera pageModelCam(qint64 slot, const QString& ip = {}) {
    PTZCamera c;
    c.slot = slot;
    c.ip = ip;
    return c;
}

// Settings are shared by the whole process, so they are cleared on both sides of a test. The mixer
// goes first, before the second clearing.
class StoredTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        MixerDeps deps;
        // An hour between polls, so none falls due while a test runs.
        deps.timing.pollMs = 3600000;
        mixer = testsupport::mixerOnRecordingLink(link, std::move(deps));
    }
    void TearDown() override {
        mixer.reset();
        Settings::shared().clear();
    }
    RecordingLink* link = nullptr;
    std::unique_ptr<MixerFace> mixer;
};

}  // namespace

TEST_F(StoredTest, EntriesTable) {
    const QString udp = "PTZ Optics Visca UDP";
    link->deliver({
        info(0, {JV(udp), JV(QString("192.168.1.90"))}),       // two values
        info(1, {JV(udp), JV(QString("0.0.0.0")), JV(1259)}),  // no camera
        info(2, {JV(udp), JV(QString("192.168.1.91")), JV(1259), JV(QString()), JV(QString())}),
        info(3, {JV(QString("Sony VISCA over IP")), JV(QString("10.0.0.5")), JV(QString(" 52381 "))}),  // text port
        info(4, {JV(udp), JV(QString("")), JV(1259)}),                                                  // empty address
        info(5, {JV(udp), JV(QString("h")), JV(QString("x"))}),           // port not a number
        info(6, {JV(udp), JV(QString("10.0.0.7")), JV(65536.0 + 1259)}),  // beyond 16 bits
    });
    // Entries keep the index they were sent with and are not renumbered after the dropped ones.
    // The text port " 52381 " is trimmed and read as a number.
    const QList<StoredEntry> expect{
        {2, udp, "192.168.1.91", 1259},
        {3, "Sony VISCA over IP", "10.0.0.5", 52381},
        {6, udp, "10.0.0.7", 65536 + 1259},  // kept whole, never narrowed to 1259
    };
    EXPECT_EQ(stored(*mixer), expect);
}

TEST(PTZPageModel, TransportByPort) {
    EXPECT_EQ(protoForPort(52381), Proto::sony);
    EXPECT_EQ(protoForPort(5678), Proto::tcp);
    EXPECT_EQ(protoForPort(1259), Proto::udp);
    EXPECT_EQ(protoForPort(5000), Proto::udp);
    // The sum is 117917, whose low 16 bits are 52381: a port narrowed on the way would wrongly
    // come out as sony.
    EXPECT_EQ(protoForPort(65536 + 52381), Proto::udp);
}

TEST(PTZPageModel, MessageLineAndEnableRules) {
    // A missing connection wins over an empty list, so the second argument makes no difference
    // here.
    EXPECT_EQ(storedMessage(false, true), "Nicht mit dem Mischer verbunden.");
    EXPECT_EQ(storedMessage(false, false), "Nicht mit dem Mischer verbunden.");
    EXPECT_EQ(storedMessage(true, true), "Im PTZ-Menü des Mischers ist keine Kamera zugewiesen.");
    EXPECT_EQ(storedMessage(true, false), std::nullopt);

    EXPECT_FALSE(canSendAll(true, {}));
    // Cameras are listed, but none has a number to send them under. One numbered camera is enough,
    // as the last case shows.
    EXPECT_FALSE(canSendAll(true, {pageModelCam(0), pageModelCam(0)}));
    EXPECT_FALSE(canSendAll(false, {pageModelCam(2)}));
    EXPECT_TRUE(canSendAll(true, {pageModelCam(0), pageModelCam(2)}));

    QList<PTZCamera> list;
    // Fifteen cameras leave room for one more; the sixteenth fills the list, numbered or not.
    for (int i = 0; i < 15; ++i) list.append(pageModelCam(0));
    EXPECT_TRUE(canAdd(list));
    list.append(pageModelCam(0));
    EXPECT_FALSE(canAdd(list));
}

TEST(PTZPageModel, AddNumbering) {
    L10n::set(Lang::de);
    // The lowest free number is taken, not the one after the highest: 1, 2 and 4 give 3.
    const PTZCamera third = newCamera({pageModelCam(1), pageModelCam(2), pageModelCam(4)});
    EXPECT_EQ(third.slot, 3);
    EXPECT_EQ(third.name, "CAM 3");
    EXPECT_EQ(third.ip, "");
    EXPECT_EQ(third.proto, Proto::udp);
    EXPECT_EQ(third.port, 1259);

    QList<PTZCamera> nine;
    // With 1 to 7 taken the new camera gets no number, and its name counts the list instead: nine
    // cameras make it 10.
    for (int n = 1; n <= 7; ++n) nine.append(pageModelCam(n));
    nine.append(pageModelCam(0));
    nine.append(pageModelCam(0));
    const PTZCamera tenth = newCamera(nine);
    EXPECT_EQ(tenth.slot, 0);
    EXPECT_EQ(tenth.name, "Kamera 10");
    EXPECT_EQ(newCamera({}).name, "CAM 1");
    EXPECT_NE(newCamera({}).id, newCamera({}).id);
    L10n::set(Lang::en);
    EXPECT_EQ(newCamera({}).name, L10n::trFormat("CAM {0}", 1));
}

TEST(PTZPageModel, EditsFindTheirCameraById) {
    const QList<PTZCamera> list{pageModelCam(1, "a"), pageModelCam(2, "b"), pageModelCam(0, "c")};
    // The list passed in stays as it is; the edit is made on the copy that comes back.
    const auto changed = edited(list, list[1].id, [](PTZCamera& c) { c.ip = "x"; });
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)[1].ip, "x");
    EXPECT_EQ((*changed)[0], list[0]);
    EXPECT_EQ((*changed)[2], list[2]);

    // The camera went away between drawing and editing: nothing changes.
    EXPECT_EQ(edited({list[0], list[2]}, list[1].id, [](PTZCamera& c) { c.ip = "x"; }), std::nullopt);

    const auto without = removed(list, list[0].id);
    ASSERT_TRUE(without);
    EXPECT_EQ(*without, (QList<PTZCamera>{list[1], list[2]}));
    EXPECT_EQ(removed(*without, list[0].id), std::nullopt);
}

TEST(PTZPageModel, PortTextFollowsTheLocaleWithoutGrouping) {
    const QLocale de(QLocale::German);
    const QLocale en(QLocale::English);
    EXPECT_EQ(portText(52381, de), "52381");
    EXPECT_EQ(portText(52381, en), "52381");
    EXPECT_EQ(readPort("52381", de), 52381);
    // Reading only parses: a negative number passes through, with no check of the port range.
    EXPECT_EQ(readPort("-3", en), -3);
    EXPECT_EQ(readPort("52.381", de), std::nullopt);  // a group separator
    EXPECT_EQ(readPort("52,381", en), std::nullopt);
    EXPECT_EQ(readPort("12.5", en), std::nullopt);
    EXPECT_EQ(readPort("", en), std::nullopt);
    EXPECT_EQ(readPort("abc", en), std::nullopt);
}
