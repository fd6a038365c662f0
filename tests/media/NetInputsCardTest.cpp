// The network inputs card: what it reads when shown and on request (only
// while connected), which lines each kind of stream shows, what "Senden",
// the type picker and "Verwenden" send, the delayed re-read of the kind, and
// the NDI search against the simulator.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "base/L10n.h"
#include "media/NetInputs.h"
#include "media/NetInputsCard.h"
#include "support/FakeSwitcher.h"
#include "support/MixerFixture.h"
#include "support/Verbs.h"
#include "widgets/ParamViews.h"

namespace {

using testsupport::MixerFixture;
using testsupport::spin;
using testsupport::waitUntil;

Cmd get(const QString& id, const QList<JV>& v = {}) { return Cmd(id, QStringLiteral("get"), v); }

QStringList pickerNames(const NamePicker* p) {
    QStringList out;
    for (int i = 0; i < p->count(); ++i) out << p->itemText(i);
    return out;
}

TEST(NetInputsRulesTest, KindChoosesTheLines) {
    struct Row {
        const char* type;
        NetInputs::Kind kind;
        QStringList labels;
        QStringList placeholders;
    };
    const Row rows[] = {
        {"NDI", NetInputs::Kind::ndi, {}, {}},
        {"Full NDI|HX (RTMP fallback)", NetInputs::Kind::ndi, {}, {}},
        {"RTMP", NetInputs::Kind::rtmp, {"Pull-URL", "Stream-Key"}, {"rtmp://server/app", ""}},
        {"SRT Listener", NetInputs::Kind::listener, {"Port"}, {"9001"}},
        {"srt caller", NetInputs::Kind::caller, {"Adresse", "Port", "Stream-ID"}, {"192.168.1.20", "9002", ""}},
        {"HDMI", NetInputs::Kind::none, {}, {}},
        {"", NetInputs::Kind::none, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        const NetInputs::Kind kind = NetInputs::kindOf(QString::fromUtf8(r.type));
        EXPECT_EQ(kind, r.kind);
        QStringList labels, placeholders;
        for (const auto& f : NetInputs::fields(kind)) {
            labels << QString::fromUtf8(f.label);
            placeholders << QString::fromUtf8(f.placeholder);
            EXPECT_EQ(f.secret, QByteArray(f.label) == "Stream-Key");
        }
        EXPECT_EQ(labels, r.labels);
        EXPECT_EQ(placeholders, r.placeholders);
    }
}

// A Mixer on the fake switcher, its read-out over and quiet, so that every
// frame recorded afterwards is the card's (the link sends no probe of its own).
class NetInputsFake : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        L10n::set(Lang::de);
        MixerTiming t;
        t.secondWaveMs = 10;
        t.thirdWaveMs = 10;
        t.pollMs = 600000;
        t.meterMs = 600000;
        t.holdMs = 50;  // a push right after our own write counts
        m = &makeMixer(t, std::make_unique<DuRazizaLinkPort>(testsupport::quietLinkTiming()));
        m->connect(sw.address());
        ASSERT_TRUE(waitUntil([&] { return m->synced(); }, 30000));
        ASSERT_TRUE(sw.waitForClient());
        // The read-out's last frames leave the link paced, after the mixer
        // counts as synced: a marker sent after them arrives after them.
        const Cmd marker = get(QStringLiteral("readOutSent"));
        m->sendRaw(marker);
        ASSERT_TRUE(waitUntil([&] { return sw.cmds().contains(marker); }, 30000));
        sw.clearRecords();
    }
    void TearDown() override {
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }
    void settle() {
        qsizetype n = -1;
        while (n != sw.frames().size()) {
            n = sw.frames().size();
            spin(150);  // until the switcher sees nothing new for a while
        }
    }
    void push(const QList<Cmd>& cmds, const QString& untilKey, const QList<JV>& untilValue) {
        sw.sendCmds(cmds);
        ASSERT_TRUE(waitUntil([&] { return m->state().value(untilKey) == untilValue; }));
    }
    std::unique_ptr<NetInputsCard> card() {
        auto c = std::make_unique<NetInputsCard>(m, QList<qint64>{4003, 4004});
        NetInputs::Timing t;
        t.rereadMs = 50;
        c->setTiming(t);
        return c;
    }

    FakeSwitcher sw;
    MixerFace* m = nullptr;
};

TEST_F(NetInputsFake, ShowingTheCardReadsTypesKindsAndSlotsInOrder) {
    auto c = card();
    c->show();
    ASSERT_TRUE(waitUntil([&] { return sw.cmds().size() >= 7; }));
    settle();
    const QList<Cmd> want{get("auxTypeRange"),       get("auxType", {JV(4003)}), get("auxType", {JV(4004)}),
                          get("ndiSource", {JV(0)}), get("ndiSource", {JV(1)}),  get("ndiSource", {JV(2)}),
                          get("ndiSource", {JV(3)})};
    EXPECT_EQ(sw.cmds(), want);

    // "Neu einlesen" reads the same again.
    sw.clearRecords();
    c->rereadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sw.cmds().size() >= 7; }));
    settle();
    EXPECT_EQ(sw.cmds(), want);

    // Not connected: neither showing the card, nor "Neu einlesen", nor a search sends anything.
    c->hide();
    m->disconnect();
    ASSERT_TRUE(waitUntil([&] { return sw.openCount() == 0; }));
    sw.clearRecords();
    auto other = card();
    other->show();
    other->rereadButton()->click();
    other->searchButton()->click();
    spin(300);  // nothing may go out
    EXPECT_TRUE(sw.cmds().isEmpty());
}

TEST_F(NetInputsFake, TypeListAndLinesFollowTheSwitcher) {
    auto c = card();
    c->show();
    AuxInputRow* aux3 = c->rows().at(0);
    AuxInputRow* aux4 = c->rows().at(1);
    EXPECT_EQ(aux3->nameLabel()->text(), "AUX 3");
    // Nothing reported: the default kinds, the empty entry first, no lines.
    EXPECT_EQ(pickerNames(aux3->picker()), (QStringList{"–", "NDI", "RTMP", "SRT Listener", "SRT Caller"}));
    EXPECT_TRUE(aux3->visibleLines().isEmpty());
    EXPECT_TRUE(aux3->ndiBox()->isHidden());

    // One comma-joined text; a kind of 4004 that is not in the list is added.
    push({pus("auxTypeRange", {JV("NDI, RTMP,SRT Listener,SRT Caller")}), pus("auxType", {JV(4003), JV("SRT Caller")}),
          pus("auxType", {JV(4004), JV("HDMI Loop")})},
         "auxType#4004", {JV("HDMI Loop")});
    EXPECT_EQ(pickerNames(aux3->picker()), (QStringList{"NDI", "RTMP", "SRT Listener", "SRT Caller"}));
    EXPECT_EQ(aux3->picker()->currentText(), "SRT Caller");
    EXPECT_EQ(pickerNames(aux4->picker()), (QStringList{"NDI", "RTMP", "SRT Listener", "SRT Caller", "HDMI Loop"}));
    EXPECT_TRUE(aux4->visibleLines().isEmpty());
    const auto lines = aux3->visibleLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].edit->placeholderText(), "192.168.1.20");
    EXPECT_EQ(lines[1].edit->placeholderText(), "9002");
    EXPECT_EQ(lines[2].edit->placeholderText(), "");
    EXPECT_EQ(lines[2].edit->echoMode(), QLineEdit::Normal);

    // NDI: the found slots, empty ones skipped, a single text an empty url,
    // one comma-joined text name and address.
    push({pus("auxType", {JV(4003), JV("NDI")}), pus("ndiSource", {JV(0), JV(""), JV("")}),
          pus("ndiSource", {JV(1), JV("SOLO")}), pus("ndiSource", {JV(2), JV("CAM-PC (Studio), 10.0.0.5:5961")})},
         "ndiSource#2", {JV("CAM-PC (Studio), 10.0.0.5:5961")});
    EXPECT_FALSE(aux3->ndiBox()->isHidden());
    EXPECT_TRUE(aux3->noSourceHint()->isHidden());
    ASSERT_EQ(aux3->useButtons().size(), 2);
    sw.clearRecords();
    aux3->useButtons()[0]->click();
    aux3->useButtons()[1]->click();
    ASSERT_TRUE(waitUntil([&] { return sw.cmds().size() >= 4; }));
    settle();
    const QList<Cmd> sent = sw.cmds();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0], Cmd("ndiSource", "set", {JV(4003), JV("SOLO"), JV("")}));
    EXPECT_EQ(sent[1], Cmd("ndiSource", "set", {JV(4003), JV("CAM-PC (Studio)"), JV("10.0.0.5:5961")}));
    EXPECT_EQ(sent[2], get("auxType", {JV(4003)}));
    EXPECT_EQ(sent[3], get("auxType", {JV(4003)}));

    // All slots empty: the hint and no line.
    push({pus("ndiSource", {JV(1), JV("")}), pus("ndiSource", {JV(2), JV("")})}, "ndiSource#2", {JV("")});
    EXPECT_FALSE(aux3->noSourceHint()->isHidden());
    EXPECT_TRUE(aux3->useButtons().isEmpty());
}

TEST_F(NetInputsFake, SendWritesTheTypedTextThenRereadsTheKind) {
    auto c = card();
    c->show();
    push({pus("auxType", {JV(4003), JV("RTMP")})}, "auxType#4003", {JV("RTMP")});
    AuxInputRow* row = c->rows().at(0);
    auto lines = row->visibleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].edit->echoMode(), QLineEdit::Password);

    // Typed as RTMP pull address, it is the SRT caller's address after a change of kind.
    lines[0].edit->setFocus();
    QTest::keyClicks(lines[0].edit, " rtmp://10.0.0.9/app ");
    settle();
    sw.clearRecords();
    row->picker()->choose(row->picker()->findText("SRT Caller"));
    lines = row->visibleLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].edit->text(), " rtmp://10.0.0.9/app ");
    // Sent without the blanks at its ends, by Return as by "Senden"; an empty
    // field sends the empty text.
    QTest::keyClick(lines[0].edit, Qt::Key_Return);
    lines[2].send->click();
    ASSERT_TRUE(waitUntil([&] { return sw.cmds().size() >= 6; }));
    settle();
    const QList<Cmd> want{
        Cmd("auxType", "set", {JV(4003), JV("SRT Caller")}),
        Cmd("srtCallerInputIpAddress", "set", {JV(4003), JV("rtmp://10.0.0.9/app")}),
        Cmd("srtCallerInputStreamId", "set", {JV(4003), JV("")}),
        get("auxType", {JV(4003)}),
        get("auxType", {JV(4003)}),
        get("auxType", {JV(4003)}),
    };
    EXPECT_EQ(sw.cmds(), want);

    // The listener's port: the set, then the kind's re-read after the delay.
    push({pus("auxType", {JV(4003), JV("SRT Listener")})}, "auxType#4003", {JV("SRT Listener")});
    sw.clearRecords();
    lines = row->visibleLines();
    ASSERT_EQ(lines.size(), 1);
    lines[0].edit->clear();
    QTest::keyClicks(lines[0].edit, "9001");
    // The re-read is due 50 ms after the click (a coarse timer may fire 5 %
    // early): measured from the click, not from the set's arrival, which a
    // loaded machine can delay.
    const qint64 clickedNs = FakeSwitcher::nowNs();
    lines[0].send->click();
    ASSERT_TRUE(waitUntil([&] { return sw.frames().size() >= 2; }));
    settle();
    const auto frames = sw.frames();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].cmd, Cmd("srtListenerInputPort", "set", {JV(4003), JV("9001")}));
    EXPECT_EQ(frames[1].cmd, get("auxType", {JV(4003)}));
    EXPECT_GE(frames[1].atNs - clickedNs, qint64(47) * 1000000);
}

TEST_F(MixerFixture, NetInputsSearchListsTheSimulatorsSourcesAndUsesOne) {
    L10n::set(Lang::de);
    MixerFace& mx = makeMixer();
    mx.connect(address());
    ASSERT_TRUE(waitUntil([&] { return mx.synced(); }, 10000));
    auto watcher = connectClient();
    NetInputsCard c(&mx, {4003, 4004});
    c.show();
    AuxInputRow* row = c.rows().at(1);
    ASSERT_TRUE(waitUntil([&] { return !row->ndiBox()->isHidden(); }));
    EXPECT_TRUE(row->useButtons().isEmpty());
    c.searchButton()->click();
    ASSERT_TRUE(waitUntil([&] { return row->useButtons().size() == 2; }));
    watcher->forget();
    row->useButtons()[1]->click();
    const auto got = watcher->waitFor([](const Cmd& c) { return c.id == "ndiSource" && c.value.value(0) == JV(4004); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->value, (QList<JV>{JV(4004), JV("KAMERA-PC (vMix)"), JV("192.168.178.51:5961")}));
    L10n::set(Lang::en);
}

}  // namespace
