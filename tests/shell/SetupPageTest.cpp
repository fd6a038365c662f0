// The setup page: its cards in order (and without the first three under
// TAVINOR_SHOT), the language and appearance choices applied live, the
// language list of TAVINOR_LANGLIST, the page frame's geometry, the connection
// card driving a Mixer against the simulator on a free loopback port, and
// screenshots of the page in both appearances and two languages:
// <build>/screenshots/setup-<dark|light>-<de|en>[-langlist].png

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/DeviceFinder.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "shell/ConnectCard.h"
#include "shell/DebugReportCard.h"
#include "shell/SetupPage.h"
#include "support/FinderAccess.h"
#include "support/LayoutCheck.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"
#include "widgets/Page.h"
#include "widgets/Theme.h"

using testsupport::MixerFixture;
using testsupport::waitUntil;

namespace {

// Fakes what a network search would hand to the finder. The port decides who answers: the
// screenshot test passes that of a bare listener for one entry and the fixture's own port for the
// other.
DeviceFinder::Service setupService(const QString& name, quint16 port) {
    return DeviceFinderTestAccess::loopbackService(name, port);
}

// The desktop of the report card: nothing is ever handed on.
class NoDesktop : public ReportDesktop {
public:
    // Answers inside the call itself, so the report card gets its failure before compose returns
    // and must cope with the callback running that early.
    void compose(const Mail&, std::function<void(bool)> result) override { result(false); }
    bool reveal(const QString&) override { return false; }
    void open(const QUrl&) override {}
};

class SetupPageTest : public MixerFixture {
protected:
    // The base fixture comes up first, then the theme and the language. German is set because the
    // tests compare against German texts; a test that wants another language sets it before it
    // makes its page, since titles are translated only at that moment.
    void SetUp() override {
        MixerFixture::SetUp();
        Theme::install();
        L10n::set(Lang::de);
    }
    // The order matters: the pages hold plain pointers to the mixer and the hub, so they go before
    // the base fixture is torn down. Language and theme belong to the whole process, which is why
    // they are put back here instead of being left to the next test.
    void TearDown() override {
        pages.clear();
        L10n::set(Lang::en);
        MixerFixture::TearDown();
        ThemeController::shared().apply();
    }

    // Makes a page, shows it and keeps it in the pages list. A page stays alive and visible until
    // TearDown, so a test that calls this several times has several pages reacting to the same
    // settings at once.
    SetupPage& makePage(MixerFace& m, bool langList = false, bool shot = false) {
        SetupPage::Options o;
        o.langList = langList;
        o.shot = shot;
        // With the search on, devices on the network of the machine running the tests could change
        // what the page shows.
        o.search = false;
        o.desktop = std::make_shared<NoDesktop>();
        AppStores stores;
        stores.mixer = &m;
        stores.timers = &hub;
        pages.push_back(std::make_unique<SetupPage>(stores, o));
        // The reference stays valid when later calls make the vector grow: growing moves the
        // unique_ptrs, not the pages they own.
        SetupPage& page = *pages.back();
        page.resize(1200, 900);
        page.show();
        return page;
    }

    // The German keys of the cards, and the title label's text, top to bottom.
    static QStringList outline(const SetupPage& page) {
        // Uses the card's key, not the label it shows, so the result for the cards does not depend
        // on the language. Elements that are neither card nor label are skipped.
        QStringList out;
        for (QWidget* w : page.elements()) {
            if (auto* card = qobject_cast<Card*>(w))
                out << card->title();
            else if (auto* label = qobject_cast<QLabel*>(w))
                out << "title:" + label->text();
        }
        return out;
    }

    // Declared before the pages, so that even without the explicit clear in TearDown the members'
    // reverse destruction would remove the pages before the hub they point to.
    TimerHub hub;
    std::vector<std::unique_ptr<SetupPage>> pages;
};

TEST_F(SetupPageTest, CardsInOrderAndWithoutTheFirstThreeForScreenshots) {
    MixerFace& m = makeMixer();
    const QStringList all{"title:Setup",
                          "Sprache",
                          "Darstellung",
                          "Fehlerbericht",
                          "Verbindung zum Mischer",
                          "Verbindung zu Ontime / Stagetimer",
                          "NORVALE Reelmark",
                          "Fernsteuerung per QR-Code"};
    EXPECT_EQ(outline(makePage(m)), all);
    const QStringList shot{"title:Setup", "Verbindung zum Mischer", "Verbindung zu Ontime / Stagetimer",
                           "NORVALE Reelmark", "Fernsteuerung per QR-Code"};
    SetupPage& page = makePage(m, false, true);
    EXPECT_EQ(outline(page), shot);
    // The accessors return null for a card that was left out, so code using them has to check
    // before it dereferences.
    EXPECT_EQ(page.languageMenu(), nullptr);
    EXPECT_EQ(page.reportCard(), nullptr);

    // Titles are translated and upper-cased when the page is made.
    L10n::set(Lang::en);
    SetupPage& english = makePage(m);
    const QList<QWidget*> elements = english.elements();
    EXPECT_EQ(qobject_cast<QLabel*>(elements[0])->text(), "Setup");
    EXPECT_EQ(qobject_cast<Card*>(elements[1])->titleLabel()->text(), L10n::tr("Sprache").toUpper());
    // Index 0 is the title label and 1 to 3 are the cards the screenshot mode drops, which makes 4
    // the connection card. Inserting a card above it shifts this index.
    EXPECT_EQ(qobject_cast<Card*>(elements[4])->titleLabel()->text(),
              L10n::tr(Lang::en, "Verbindung zum Mischer").toUpper());
    // Guards the comparison above: if the English text were the same as the German key, an
    // untranslated title would pass it too.
    EXPECT_NE(L10n::tr(Lang::en, "Verbindung zum Mischer"), "Verbindung zum Mischer");
}

TEST_F(SetupPageTest, ChoosingALanguageSetsItAndStoresItsCode) {
    SetupPage& page = makePage(makeMixer());
    QComboBox* menu = page.languageMenu();
    ASSERT_NE(menu, nullptr);
    QStringList names, codes;
    for (int i = 0; i < menu->count(); ++i) {
        names << menu->itemText(i);
        // Each entry carries two values: the language's own name to read, and in its item data the
        // code that ends up in the settings.
        codes << menu->itemData(i).toString();
    }
    EXPECT_EQ(names, (QStringList{"English", "Deutsch", "Français", "Español", "Русский", "中文"}));
    EXPECT_EQ(codes, (QStringList{"en", "de", "fr", "es", "ru", "zh"}));
    EXPECT_EQ(menu->currentText(), "Deutsch");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(page.langCapsules().isEmpty());

    // Collects the value at each change notice, so a wrong code stored for a moment is caught as
    // well as a wrong final one. The page is the connection's context: TearDown destroys it before
    // setting the language again, so the lambda cannot then write to this list, which is gone by
    // that time.
    QStringList written;
    QObject::connect(&Settings::shared(), &Settings::changed, &page, [&](const QString& key) {
        if (key == "lang") written << Settings::shared().text("lang");
    });
    // Setting the index from code does not emit activated, which Qt keeps for choices by the user.
    // Both steps are therefore needed to imitate one; index 2 is French.
    menu->setCurrentIndex(2);
    emit menu->activated(2);  // what a choice in the popup sends
    ASSERT_TRUE(waitUntil([&] { return L10n::current() == Lang::fr; }, 5000));
    EXPECT_EQ(Settings::shared().text("lang"), "fr");
    EXPECT_FALSE(written.isEmpty());
    // Several notices are allowed, as long as each of them finds the new code.
    for (const QString& code : written) EXPECT_EQ(code, "fr");
    EXPECT_EQ(menu->currentText(), "Français");
}

TEST_F(SetupPageTest, TheLanguageListShowsAllSixWithTheCurrentOneMarked) {
    MixerFace& m = makeMixer();
    L10n::set(Lang::ru);
    SetupPage& page = makePage(m, true);
    const QList<LangCapsule*> capsules = page.langCapsules();
    ASSERT_EQ(capsules.size(), 6);
    QStringList names;
    for (LangCapsule* c : capsules) {
        names << c->accessibleName();
        // Checked for each capsule in both directions: the Russian one has to be marked and the
        // other five must not be.
        EXPECT_EQ(c->current(), c->lang() == Lang::ru);
        EXPECT_TRUE(c->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(c->isVisible());
    }
    EXPECT_EQ(names, (QStringList{"English", "Deutsch", "Français", "Español", "Русский", "中文"}));
    // The menu keeps its place but cannot be seen or used.
    QComboBox* menu = page.languageMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->height(), 0);
    EXPECT_EQ(menu->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(menu->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The first capsule is English while Russian is set, so a click that took effect would show as
    // a change of language.
    QTest::mouseClick(capsules[0], Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return L10n::current() == Lang::ru; }));
    EXPECT_EQ(L10n::current(), Lang::ru);
}

TEST_F(SetupPageTest, AppearanceChoicesApplyAtOnce) {
    MixerFace& m = makeMixer();
    SetupPage& page = makePage(m);
    QComboBox* menu = page.appearanceMenu();
    ASSERT_NE(menu, nullptr);
    QStringList entries, values;
    for (int i = 0; i < menu->count(); ++i) {
        entries << menu->itemText(i);
        values << menu->itemData(i).toString();
    }
    EXPECT_EQ(entries, (QStringList{"Dunkel", "Hell", "System"}));
    EXPECT_EQ(values, (QStringList{"dark", "light", "system"}));
    EXPECT_EQ(menu->currentIndex(), 0);  // nothing stored: dark
    EXPECT_EQ(Theme::appearanceOf(&page), Appearance::dark);

    // Only the signal is sent here, without moving the index. The check for index 1 below thus
    // shows that the menu follows the stored choice by itself.
    emit menu->activated(1);
    EXPECT_EQ(Settings::shared().text("appearance"), "light");
    EXPECT_EQ(ThemeController::shared().appearance(), Appearance::light);
    // The setting and the controller are expected to have changed as soon as the signal returns;
    // the page's own appearance is given time to follow.
    EXPECT_TRUE(waitUntil([&] { return Theme::appearanceOf(&page) == Appearance::light; }, 2000));
    EXPECT_EQ(menu->currentIndex(), 1);

    emit menu->activated(2);
    EXPECT_EQ(Settings::shared().text("appearance"), "system");
    // Whether the platform is dark or light depends on the machine, so the expected value is asked
    // for instead of written down.
    EXPECT_EQ(ThemeController::shared().appearance(), ThemeController::shared().platformAppearance());

    emit menu->activated(0);
    EXPECT_EQ(Settings::shared().text("appearance"), "dark");
    EXPECT_TRUE(waitUntil([&] { return Theme::appearanceOf(&page) == Appearance::dark; }, 2000));

    // A stored value that is none of the three keeps the window dark, and the
    // menu shows that choice in force; the stored value stays until one is chosen.
    for (const char* stored : {"sepia", "Light", "SYSTEM", ""}) {
        // Goes to light first in each round. Otherwise the page would still be dark from the round
        // before, and falling back to dark could not be told from doing nothing.
        emit menu->activated(1);
        Settings::shared().setText("appearance", stored);
        EXPECT_EQ(menu->currentText(), "Dunkel") << stored;
        EXPECT_EQ(ThemeController::shared().appearance(), Appearance::dark) << stored;
        // The page already open had to react to the change; a page made afterwards has to reach
        // the same choice from the stored value alone.
        EXPECT_EQ(makePage(m).appearanceMenu()->currentText(), "Dunkel") << stored;
        EXPECT_EQ(Settings::shared().text("appearance"), stored);
    }
}

TEST_F(SetupPageTest, FrameKeepsTheColumnAtTheLeadingEdgeWithItsSpacing) {
    MixerFace& m = makeMixer();
    SetupPage& page = makePage(m);
    // Wider than the column may become, so the checks can tell a column held at its maximum on the
    // left from one that is stretched or centred.
    page.resize(1400, 3000);
    testsupport::spin(20);  // the layouts settle
    EXPECT_EQ(page.space(), "page");
    EXPECT_EQ(page.columnWidget()->x(), 0);
    EXPECT_EQ(page.columnWidget()->width(), Page::maxWidth);

    const QList<QWidget*> elements = page.elements();
    ASSERT_GE(elements.size(), 3);
    EXPECT_EQ(elements[0]->geometry().topLeft(), QPoint(Page::margin, Page::margin));
    for (int i = 1; i < elements.size(); ++i) {
        // QRect::bottom() is the last row inside the rectangle, y + height - 1, hence the extra 1.
        // For example, an element at y 20 with height 100 has bottom 119; if the next starts at
        // 136, the gap is 136 - 119 - 1 = 16.
        EXPECT_EQ(elements[i]->y() - elements[i - 1]->geometry().bottom() - 1, Page::spacing) << i;
        EXPECT_EQ(elements[i]->x(), Page::margin);
        EXPECT_EQ(elements[i]->width(), Page::maxWidth - 2 * Page::margin);
    }
    auto* card = qobject_cast<Card*>(elements[1]);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleLabel()->geometry().topLeft(), QPoint(Card::margin, Card::margin));
    EXPECT_EQ(card->content()->y() - card->titleLabel()->geometry().bottom() - 1, Card::spacing);
    EXPECT_EQ(card->content()->x(), Card::margin);
    EXPECT_TRUE(card->titleLabel()->font().weight() >= QFont::DemiBold);

    // Narrower than the column: the column follows the width.
    page.resize(600, 800);
    // Compared with the viewport, not with 600, because a vertical scroll bar can take part of the
    // page's width. The result of the wait is not used: the check below fails with both numbers.
    testsupport::waitUntil([&] { return page.columnWidget()->width() == page.viewport()->width(); });
    EXPECT_EQ(page.columnWidget()->width(), page.viewport()->width());
}

TEST_F(SetupPageTest, TheConnectionCardDrivesTheMixer) {
    MixerFace& m = makeMixer();
    SetupPage& page = makePage(m);
    ConnectCard* card = page.connectCard();
    ASSERT_NE(card, nullptr);
    card->simulatorButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::connected; }, 10000));
    EXPECT_TRUE(m.simulated());
    EXPECT_EQ(card->statusLabel()->text(), "Verbunden");
    card->disconnectButton()->click();
    // Compares the whole link state, not just its kind as above, so nothing of the former
    // connection may remain in it.
    ASSERT_TRUE(waitUntil([&] { return m.link() == LinkState::off(); }, 5000));
    EXPECT_FALSE(m.simulated());
    EXPECT_EQ(card->statusLabel()->text(), "Nicht verbunden");
}

// ---- Screenshots --------------------------------------------------------------

QString screenshotDir() {
    const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
    // Creates missing parent folders and succeeds if the folder is already there. Its result is
    // not looked at; a folder that could not be made shows up when saving the image fails.
    QDir().mkpath(d);
    return d;
}

TEST_F(SetupPageTest, PageFitsTheSmallestWindowsWidthInFourLanguagesAndBothAppearances) {
    MixerFace& m = makeMixer();
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::connected; }, 10000));
    // Stands in for a second device: a listener on a port chosen by the system, which gives the
    // first found entry something to reach. It lives outside the loop and so serves each of the
    // shots.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));

    struct Shot {
        const char* appearance;
        Lang lang;
        bool langList;
    };
    // Four languages in two appearances make eight shots; the last two repeat a combination with
    // the language list open.
    const Shot shots[] = {{"dark", Lang::de, false},  {"light", Lang::de, false}, {"dark", Lang::en, false},
                          {"light", Lang::en, false}, {"dark", Lang::ru, false},  {"light", Lang::ru, false},
                          {"dark", Lang::zh, false},  {"light", Lang::zh, false}, {"dark", Lang::de, true},
                          {"light", Lang::en, true}};
    for (const Shot& s : shots) {
        // Appearance and language are set before the page is built, as its titles are not
        // translated again later.
        Settings::shared().setText("appearance", s.appearance);
        L10n::set(s.lang);
        auto frame = std::make_unique<ThemeBackground>();
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        SetupPage::Options o;
        o.langList = s.langList;
        o.search = false;
        o.desktop = std::make_shared<NoDesktop>();
        AppStores stores;
        stores.mixer = &m;
        stores.timers = &hub;
        // Adding the page to the layout makes the frame its parent, so the frame's unique_ptr
        // deletes both at the end of each round, while mixer and hub still exist.
        auto* page = new SetupPage(stores, o);
        layout->addWidget(page);
        frame->resize(layoutcheck::pageArea().width(), 1500);
        frame->show();

        // Two switchers on the network, found one after the other.
        DeviceFinder& f = *page->connectCard()->finder();
        DeviceFinderTestAccess::resolve(f, {setupService("DuRaziza Studio", other.serverPort())});
        ASSERT_TRUE(waitUntil([&] { return f.found().size() == 1; }, 5000));
        DeviceFinderTestAccess::resolve(
            f, {setupService("DuRaziza Studio", other.serverPort()), setupService("DuRaziza Bühne", port())});
        // The second call names the first service again, yet two entries are expected, not three:
        // a service already found is not listed twice.
        ASSERT_TRUE(waitUntil([&] { return f.found().size() == 2; }, 5000));
        testsupport::spin(50);  // the rows of the found switchers are laid out

        // Tall enough for the whole page, so nothing scrolls away.
        const int needed = page->columnWidget()->heightForWidth(layoutcheck::pageArea().width());
        // Never below 600: a needed height of 480 gives 600, one of 1730 gives 1730. It is
        // measured only now because the found devices add rows to the card.
        frame->resize(layoutcheck::pageArea().width(), std::max(600, needed));
        testsupport::waitUntil([&] { return !page->verticalScrollBar()->isVisible(); });
        EXPECT_FALSE(page->verticalScrollBar()->isVisible());
        // As wide as the smallest window gives a page: nothing cut, outside its card or on another control.
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(frame.get())))
            << s.appearance << ' ' << LangInfo::code(s.lang).toStdString() << (s.langList ? " langlist" : "");

        // Gives names such as setup-light-en-langlist.png. Without the suffix the last two shots
        // would overwrite the plain ones of the same appearance and language.
        const QString file = screenshotDir() + QStringLiteral("/setup-%1-%2%3.png")
                                                   .arg(s.appearance, LangInfo::code(s.lang),
                                                        s.langList ? QStringLiteral("-langlist") : QString());
        EXPECT_TRUE(frame->grab().save(file)) << file.toStdString();
    }
}

// The setup page as a first run shows it: the simulator connected after the
// page was shown, a stored appearance the menu does not list, and a debug
// report sent on a desktop without mail program or file manager.
// <build>/screenshots/setup-firstrun-<appearance>-<lang>.png
TEST_F(SetupPageTest, FirstRunFitsTheSmallestWindowsWidth) {
    for (const char* appearance : {"dark", "light"}) {
        for (Lang lang : {Lang::de, Lang::zh}) {
            Settings::shared().setText("appearance", appearance);
            L10n::set(lang);
            // Each of the four rounds gets a mixer of its own, and the previous one has been
            // waited back to off by then.
            MixerFace& m = makeMixer();
            auto frame = std::make_unique<ThemeBackground>();
            auto* layout = new QVBoxLayout(frame.get());
            layout->setContentsMargins(0, 0, 0, 0);
            SetupPage::Options o;
            o.search = false;
            o.desktop = std::make_shared<NoDesktop>();
            AppStores stores;
            stores.mixer = &m;
            stores.timers = &hub;
            auto* page = new SetupPage(stores, o);
            layout->addWidget(page);
            frame->resize(layoutcheck::pageArea().width(), 1400);
            frame->show();
            m.connectSimulator();
            ASSERT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::connected; }, 10000));
            page->reportCard()->send();
            // Done in the dark rounds only: the value falls back to dark, so the picture still
            // matches its file name, which it would not in a light round. The conversion to
            // QString makes this a comparison of text, not of pointers.
            if (QString::fromLatin1(appearance) == "dark") {
                // Stored by an older program or by hand: applies dark, and the menu says so.
                Settings::shared().setText("appearance", "Light");
            }
            // The height is measured after the report's path has appeared, since the path takes up
            // room on the page too.
            ASSERT_TRUE(waitUntil([&] { return !page->reportCard()->shownPath().isEmpty(); }));
            layoutcheck::settle();
            // The simulator was connected after the page was shown, so the field must have taken
            // over the address from the running mixer.
            EXPECT_EQ(page->connectCard()->addressField()->text(), m.address());
            const int needed = page->columnWidget()->heightForWidth(layoutcheck::pageArea().width());
            frame->resize(layoutcheck::pageArea().width(), std::max(600, needed));
            layoutcheck::settle();
            EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(frame.get())))
                << appearance << ' ' << LangInfo::code(lang).toStdString();
            const QString file =
                screenshotDir() + QStringLiteral("/setup-firstrun-%1-%2.png").arg(appearance, LangInfo::code(lang));
            EXPECT_TRUE(frame->grab().save(file)) << file.toStdString();
            m.disconnect();
            ASSERT_TRUE(waitUntil([&] { return m.link() == LinkState::off(); }, 5000));
        }
    }
}

}  // namespace

// Both flags count when present with an empty value and stay as first read.
// Read only here: every other test passes its options explicitly.
TEST(SetupPageFlags, EmptyValuesCountAndTheFlagsStayFixed) {
    // Must come before the first call of either function in this process, because that call fixes
    // the answer for good.
    qputenv("TAVINOR_LANGLIST", "");
    qputenv("TAVINOR_SHOT", "");
    EXPECT_TRUE(SetupPage::langList());
    EXPECT_TRUE(SetupPage::shot());
    qunsetenv("TAVINOR_LANGLIST");
    qunsetenv("TAVINOR_SHOT");
    // The variables are gone by now, so a true here can only come from the remembered first
    // reading.
    EXPECT_TRUE(SetupPage::langList());
    EXPECT_TRUE(SetupPage::shot());

    Settings::shared().clear();
    // Declared before the page, so it is destroyed after it. The timers are left unset in the
    // stores below, so this page is also built without a hub.
    const auto made = makeMixer(MixerDeps::fromEnvironment());
    MixerFace& m = *made;
    AppStores stores;
    stores.mixer = &m;
    SetupPage page(stores);  // from the environment, as the root view makes it
    page.show();
    // The page was given no options, so the missing cards show that it took the screenshot flag
    // from the remembered environment.
    EXPECT_EQ(page.languageMenu(), nullptr);
    EXPECT_EQ(page.appearanceMenu(), nullptr);
    ASSERT_NE(page.connectCard(), nullptr);
    // Shown, the card searches (this process has no system bus, so nothing is browsed).
    EXPECT_NE(DeviceFinderTestAccess::search(*page.connectCard()->finder()), 0u);
}
