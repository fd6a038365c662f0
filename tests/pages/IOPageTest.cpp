// The inputs and outputs page: key slots and names work without a link and
// never fight the operator's typing, the device rows, and the output rows
// with their sound menu. A recording link plays the switcher.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/Catalog.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "media/NetInputsCard.h"
#include "pages/IOPage.h"
#include "pages/IORules.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "support/Verbs.h"
#include "widgets/AppStores.h"
#include "widgets/ParamViews.h"

using testsupport::RecordingLink;
using testsupport::spin;

namespace {

class IOPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        link->report(LinkState::off());  // no switcher until a test connects one
        stores.mixer = mixer;
    }
    void TearDown() override {
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    QList<int> shownSources(const IOPage& page) const {
        QList<int> out;
        for (SlotRow* r : page.slotRows()) out << r->source();
        return out;
    }
    testsupport::RecordingMixer rec;
    RecordingLink* link = rec.link;
    MixerFace* mixer = rec.mixer.get();
    AppStores stores;
};

TEST_F(IOPageTest, OfflineSlotsSwapAndTheNamesAreStored) {
    IOPage page(stores);
    ASSERT_EQ(page.slotRows().size(), 8);
    EXPECT_EQ(shownSources(page), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The menu lists the switcher's inputs by their default names, not the operator's.
    mixer->setName(2, "Pult");
    SourcePicker* picker = page.slotRows()[0]->picker();
    ASSERT_EQ(picker->count(), 8);
    EXPECT_EQ(picker->itemText(1), IORules::defaultName(2));
    EXPECT_EQ(picker->currentIndex(), 0);

    // INP 1 given source 3: 3 on INP 1, 1 on INP 3; stored for the next start.
    emit picker->activated(2);
    EXPECT_EQ(shownSources(page), (QList<int>{3, 2, 1, 4, 5, 6, 7, 8}));
    EXPECT_EQ(page.slotRows()[0]->picker()->currentIndex(), 2);
    EXPECT_EQ(page.slotRows()[0]->nameField()->placeholderText(), IORules::defaultName(3));
    EXPECT_EQ(page.slotRows()[1]->nameField()->text(), "Pult");
    EXPECT_EQ(Settings::shared().numbers("buttonMap").mid(0, 3), (QList<qint64>{3, 2, 1}));
    EXPECT_TRUE(link->sentCmds().isEmpty());

    // Names through the field: trimmed, at most 24 characters, empty removes.
    struct Case {
        QString typed;
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {"  Kamera links\t", "Kamera links"},
        {QString(30, u'x'), QString(24, u'x')},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    InputNameField* field = page.slotRows()[2]->nameField();  // source 1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        field->setText(c.typed);
        emit field->textEdited(c.typed);
        EXPECT_EQ(NameBook::name(1), c.stored);
        EXPECT_EQ(field->text(), c.stored.value_or(QString()));  // not focused: the stored name shows
    }
    EXPECT_EQ(field->placeholderText(), IORules::defaultName(1));

    // The reset: the switcher's order and no names, at once, without asking.
    mixer->setName(5, "Beamer");
    page.resetButton()->click();
    EXPECT_EQ(shownSources(page), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(mixer->names().isEmpty());
    for (SlotRow* r : page.slotRows()) EXPECT_TRUE(r->nameField()->text().isEmpty());
    EXPECT_FALSE(Settings::shared().contains("buttonMap"));
    EXPECT_FALSE(Settings::shared().contains("inputNames"));
}

TEST_F(IOPageTest, TheFocusedFieldKeepsTheOperatorsText) {
    QWidget host;
    auto* col = new QVBoxLayout(&host);
    auto* page = new IOPage(stores);
    col->addWidget(page);
    host.resize(900, 700);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    InputNameField* field = page->slotRows()[0]->nameField();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "Cam ");
    EXPECT_EQ(field->text(), "Cam ");  // the stored "Cam" is not written back
    EXPECT_EQ(NameBook::name(1), "Cam");
    QTest::keyClicks(field, "1");
    EXPECT_EQ(field->text(), "Cam 1");
    EXPECT_EQ(NameBook::name(1), "Cam 1");
    QTest::keyClicks(field, "  ");
    EXPECT_EQ(NameBook::name(1), "Cam 1");
    // Leaving the field shows what is stored.
    page->slotRows()[1]->nameField()->setFocus();
    EXPECT_EQ(field->text(), "Cam 1");
    // A source moved onto the focused row brings its own name along.
    mixer->setName(4, "Bühne");
    InputNameField* second = page->slotRows()[1]->nameField();
    ASSERT_TRUE(second->hasFocus());
    mixer->setSlot(1, 4);
    EXPECT_EQ(second->text(), "Bühne");
}

TEST_F(IOPageTest, DeviceRowsAreDashesUntilReadAndPlainText) {
    link->report(LinkState::connected("sw"));
    IOPage page(stores);
    ASSERT_EQ(page.infoValues().size(), 4);
    for (QLabel* v : page.infoValues()) {
        EXPECT_EQ(v->text(), "–");
        EXPECT_EQ(v->textFormat(), Qt::PlainText);
        EXPECT_TRUE(v->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    link->deliver({pus("deviceName", {JV("<b>Studio</b>")}), pus("version", {JV(2.5)}), pus("buildInfo", {JV(true)}),
                   pus("deviceId", {JV("")})});
    QStringList shown;
    for (QLabel* v : page.infoValues()) shown << v->text();
    EXPECT_EQ(shown, (QStringList{"<b>Studio</b>", "2.5", "true", "–"}));
    // The network inputs card is hosted with the two network AUX ids.
    EXPECT_EQ(page.netInputs()->ids(), (QList<qint64>{4003, 4004}));
    EXPECT_EQ(page.virtualCameras()->inputs(), (QList<int>{1, 2, 3}));
}

TEST_F(IOPageTest, OutputRowsAndTheirSoundMenu) {
    link->report(LinkState::connected("sw"));
    IOPage page(stores);
    EXPECT_FALSE(page.noOutputs()->isHidden());
    EXPECT_TRUE(page.outputRows().isEmpty());
    link->deliver({pus("outSourceList", {JV("20001,21001")}),
                   pus("outSourceRange", {JV(20001), JV(10010), JV(10011), JV(1)}),
                   pus("outSource", {JV(20001), JV(10011)}),
                   pus("outSource", {JV(21001), JV(5)})});  // not in its (missing) range
    ASSERT_EQ(page.outputRows().size(), 2);
    EXPECT_TRUE(page.noOutputs()->isHidden());
    OutputRow* sdi = page.outputRows()[0];
    OutputRow* hdmi = page.outputRows()[1];
    EXPECT_EQ(sdi->nameLabel()->text(), NameBook::displayName(20001));
    EXPECT_EQ(sdi->sourcePicker()->count(), 3);
    EXPECT_EQ(sdi->sourcePicker()->currentIndex(), 1);
    EXPECT_EQ(hdmi->sourcePicker()->count(), 1);  // the current source is still shown
    EXPECT_EQ(hdmi->sourcePicker()->currentText(), NameBook::displayName(5));
    for (OutputRow* r : page.outputRows()) {
        EXPECT_FALSE(r->hasSound());
        EXPECT_TRUE(r->soundPicker()->isHidden());
    }

    // Once the sound sources are reported every row gains its menu.
    OutputRow* before = page.outputRows()[0];
    link->deliver(
        {pus("audioMixerOutSourceRange", {JV(10010), JV(2301)}), pus("audioMixerOutSource", {JV(21001), JV(2301)})});
    EXPECT_EQ(page.outputRows()[0], before);  // refreshed in place
    for (OutputRow* r : page.outputRows()) {
        EXPECT_TRUE(r->hasSound());
        EXPECT_FALSE(r->soundPicker()->isHidden());
    }
    EXPECT_EQ(sdi->soundPicker()->currentIndex(), 0);  // "–": not reported
    EXPECT_EQ(hdmi->soundPicker()->currentText(), NameBook::displayName(2301));

    link->sends.clear();
    emit sdi->sourcePicker()->activated(2);
    emit sdi->soundPicker()->activated(0);  // "–": nothing
    emit hdmi->soundPicker()->activated(0);
    EXPECT_EQ(link->sentCmds(), (QList<Cmd>{Cmd("outSource", "set", {JV(20001.0), JV(1.0)}),
                                            Cmd("audioMixerOutSource", "set", {JV(21001.0), JV(10010.0)})}));
    // An empty range again removes the menus.
    link->deliver({pus("audioMixerOutSourceRange", {})});
    EXPECT_TRUE(sdi->soundPicker()->isHidden());
    // Operator names reach the output rows.
    mixer->setName(20001, "Monitor");
    EXPECT_EQ(sdi->nameLabel()->text(), "Monitor");
}

}  // namespace
