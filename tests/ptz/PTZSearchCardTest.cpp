// The camera search card on the offscreen platform, with scripted searches
// only (a search here never touches a network): the row rules against the
// camera list, the card before, during and after a search, take-over from the
// menu and by a drop on a camera tile, a card built anew, a card dropped
// mid-search, and a name shown as written. Screenshots for a look by eye go
// to <build>/screenshots/ptz-search-card-*.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/L10n.h"
#include "base/Settings.h"
#include "ptz/CamSlot.h"
#include "ptz/PTZPage.h"
#include "ptz/PTZSearch.h"
#include "ptz/PTZSearchCard.h"
#include "ptz/PTZSearchCardModel.h"
#include "ptz/PTZStore.h"
#include "support/LayoutCheck.h"
#include "support/RecordingTransport.h"
#include "support/TestSupport.h"
#include "widgets/Spinner.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;
using Proto = PTZCamera::Proto;

namespace {

const QList<FoundCamera> kFound = {
    {"10.0.0.5", "Stage", {Proto::udp, Proto::sony}},
    {"10.0.0.7", "VISCA-Kamera", {Proto::tcp}},
    {"10.0.0.12", "Side", {Proto::sony}},
};

// Searches whose scan waits until the test opens the gate, then "finds" the
// gate's list. Every search made counts.
struct Gate {
    std::atomic<bool> open{false};
    QList<FoundCamera> result = kFound;
    std::atomic<int> made{0};

    PTZSearch::Factory factory(const std::shared_ptr<Gate>& self) {
        return [self] {
            ++self->made;
            return PTZSearch::create([self](const PTZSearchConfig&, const std::atomic<bool>& abort) {
                while (!self->open && !abort) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return self->result;
            });
        };
    }
};

PTZCamera searchCardCam(const QString& ip, qint64 slot) {
    PTZCamera c;
    c.ip = ip;
    c.slot = slot;
    return c;
}

// ---- Row rules ---------------------------------------------------------------------

class SearchCardModel : public ::testing::Test {
protected:
    void SetUp() override { L10n::set(Lang::de); }
    void TearDown() override { L10n::set(Lang::en); }
};

}  // namespace

TEST_F(SearchCardModel, TheFirstListedCameraWithTheAddressDecides) {
    const FoundCamera f{"10.0.0.5", "Stage", {Proto::udp}};
    struct Case {
        const char* what;
        QList<PTZCamera> cameras;
        std::optional<qint64> number;
        QString title;
    };
    const QList<Case> cases = {
        {"not listed", {searchCardCam("10.0.0.9", 2)}, std::nullopt, "Übernehmen als …"},
        {"listed without a number", {searchCardCam("10.0.0.5", 0)}, std::nullopt, "Ändern …"},
        {"listed as CAM 3", {searchCardCam("10.0.0.5", 3)}, 3, "Ändern …"},
        {"unnumbered first", {searchCardCam("10.0.0.5", 0), searchCardCam("10.0.0.5", 4)}, std::nullopt, "Ändern …"},
        {"numbered first", {searchCardCam("10.0.0.5", 4), searchCardCam("10.0.0.5", 0)}, 4, "Ändern …"},
        {"an address that only starts alike", {searchCardCam("10.0.0.50", 1)}, std::nullopt, "Übernehmen als …"},
    };
    for (const Case& c : cases) {
        const auto look = PTZSearchCardModel::look(c.cameras, f);
        EXPECT_EQ(look.number, c.number) << c.what;
        EXPECT_EQ(look.badge, c.number ? QStringLiteral("ist CAM %1").arg(*c.number) : QString()) << c.what;
        EXPECT_EQ(look.menuTitle, c.title) << c.what;
    }
}

TEST_F(SearchCardModel, MenuItemsNameTheCameraAnItemWouldReplace) {
    const FoundCamera f{"10.0.0.5", "Stage", {Proto::udp}};
    const auto look = PTZSearchCardModel::look(
        {searchCardCam("10.0.0.5", 3), searchCardCam("10.0.0.9", 2), searchCardCam("10.0.0.8", 2)}, f);
    EXPECT_EQ(look.items,
              QStringList({"CAM 1", "CAM 2 – ersetzt 10.0.0.9", "CAM 3", "CAM 4", "CAM 5", "CAM 6", "CAM 7"}));
    L10n::set(Lang::en);
    EXPECT_EQ(PTZSearchCardModel::look({searchCardCam("10.0.0.9", 7)}, f).items.last(), "CAM 7 – replaces 10.0.0.9");
    EXPECT_EQ(PTZSearchCardModel::look({}, f).menuTitle, "Assign as …");
}

TEST_F(SearchCardModel, TransportLabelsAndDragText) {
    struct Case {
        QList<Proto> protos;
        Proto taken;
        QString labels;
    };
    const QList<Case> cases = {
        {{Proto::udp, Proto::sony}, Proto::udp, "VISCA UDP (1259) · Sony VISCA over IP (52381)"},
        {{Proto::sony, Proto::tcp}, Proto::sony, "Sony VISCA over IP (52381) · VISCA TCP (5678)"},
        {{Proto::tcp}, Proto::tcp, "VISCA TCP (5678)"},
        {{}, Proto::udp, ""},
    };
    for (const Case& c : cases) {
        const FoundCamera f{"10.0.0.5", "A|B", c.protos};
        EXPECT_EQ(PTZSearchCardModel::transport(f), c.taken) << c.labels.toStdString();
        EXPECT_EQ(PTZSearchCardModel::protoLabels(c.protos), c.labels);
        // The found name travels with the drag (a "|" in it stays in the name).
        EXPECT_EQ(PTZSearchCardModel::dragText(f),
                  QStringLiteral("ptzcam|10.0.0.5|%1|%2|A|B").arg(c.taken.rawValue()).arg(c.taken.port()));
    }
}

// ---- The card ----------------------------------------------------------------------

namespace {

class SearchCard : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        store = std::make_unique<PTZStore>(std::make_unique<RecordingTransport>());
        store->setPushToMixer(false);
    }
    void TearDown() override {
        card.reset();
        gate->open = true;
        waitUntil([] { return PTZSearch::runningCount() == 0; });
        store.reset();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    void build() {
        card = std::make_unique<PTZSearchCard>(store.get(), gate->factory(gate));
        card->resize(860, 300);
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    }
    // Runs one whole search through the button.
    void searchOnce() {
        gate->open = true;
        card->searchButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !card->search()->searching(); }));
    }
    bool shown(QWidget* w) const { return w->isVisibleTo(card.get()); }
    PTZSearchRow* row(const QString& ip) const {
        for (PTZSearchRow* r : card->rows())
            if (r->found().ip == ip) return r;
        return nullptr;
    }
    QStringList items(PTZSearchRow* r) const {
        QStringList out;
        for (QAction* a : r->menu()->actions()) out << a->text();
        return out;
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::unique_ptr<PTZStore> store;
    std::unique_ptr<PTZSearchCard> card;
};

}  // namespace

TEST_F(SearchCard, BeforeDuringAndAfterASearch) {
    build();
    EXPECT_EQ(card->title(), "Kameras im Netzwerk suchen");
    // Before the first search: only the enabled button.
    EXPECT_TRUE(card->searchButton()->isEnabled());
    EXPECT_EQ(card->searchButton()->text(), "Suchen");
    EXPECT_FALSE(shown(card->spinner()));
    EXPECT_FALSE(shown(card->statusLabel()));
    EXPECT_TRUE(card->rows().isEmpty());
    EXPECT_EQ(gate->made, 1);

    searchOnce();
    EXPECT_EQ(card->rows().size(), 3);
    EXPECT_EQ(card->statusLabel()->text(), "3 Kamera(s) gefunden.");
    EXPECT_TRUE(card->searchButton()->isEnabled());
    EXPECT_FALSE(shown(card->spinner()));

    // A second search: the old rows go at once, the button is disabled and
    // the spinner turns until the result comes in one step.
    gate->open = false;
    gate->result = {kFound[1]};
    card->searchButton()->click();
    EXPECT_TRUE(card->search()->searching());
    EXPECT_FALSE(card->searchButton()->isEnabled());
    EXPECT_TRUE(shown(card->spinner()));
    EXPECT_TRUE(card->spinner()->isTurning());
    EXPECT_EQ(card->statusLabel()->text(), "Suche läuft …");
    EXPECT_TRUE(card->rows().isEmpty());
    card->searchButton()->click();  // disabled: nothing happens
    // Nothing may happen: the key is disabled.
    spin(30);
    EXPECT_TRUE(card->rows().isEmpty());
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return !card->search()->searching(); }));
    ASSERT_EQ(card->rows().size(), 1);
    EXPECT_EQ(card->rows()[0]->found().ip, "10.0.0.7");
    EXPECT_EQ(card->statusLabel()->text(), "1 Kamera(s) gefunden.");

    gate->result = {};
    searchOnce();
    EXPECT_TRUE(card->rows().isEmpty());
    EXPECT_EQ(card->statusLabel()->text(), "Keine VISCA-Kamera gefunden.");
    EXPECT_EQ(gate->made, 1);  // one search per card
}

// The button stays where it is while the spinner and the status come and go:
// before, during and after a search, with a short and a long status.
TEST_F(SearchCard, TheSearchButtonKeepsItsPlace) {
    build();
    QApplication::processEvents();
    // Across: the card here is a window of fixed height, whose content moves
    // up and down as rows come and go; on the page the card takes its height.
    auto place = [&] {
        QApplication::processEvents();
        return card->searchButton()->mapTo(card.get(), QPoint(0, 0)).x();
    };
    const int before = place();
    // At the card's leading edge, not somewhere in its middle.
    EXPECT_LT(before, card->width() / 4);
    gate->open = false;
    card->searchButton()->click();
    ASSERT_TRUE(shown(card->spinner()));
    EXPECT_EQ(place(), before) << "searching";
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return !card->search()->searching(); }));
    EXPECT_EQ(place(), before) << "found";
    gate->result = {};
    searchOnce();
    EXPECT_EQ(place(), before) << "nothing found";
}

TEST_F(SearchCard, RowsShowTheResultAgainstTheCameraList) {
    store->assign(3, "CAM 3", "10.0.0.12", Proto::sony, 52381);
    store->assign(2, "CAM 2", "10.0.0.99", Proto::udp, 1259);
    build();
    searchOnce();
    ASSERT_EQ(card->rows().size(), 3);
    QStringList ips;
    for (PTZSearchRow* r : card->rows()) ips << r->addressLabel()->text();
    EXPECT_EQ(ips, QStringList({"10.0.0.5", "10.0.0.7", "10.0.0.12"}));

    PTZSearchRow* stage = row("10.0.0.5");
    EXPECT_EQ(stage->nameLabel()->text(), "Stage");
    EXPECT_EQ(stage->protoLabel()->text(), "VISCA UDP (1259) · Sony VISCA over IP (52381)");
    EXPECT_EQ(stage->addressLabel()->width(), PTZSearchCard::addressWidth);
    EXPECT_TRUE(stage->addressLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(stage->menuButton()->width(), PTZSearchCard::menuWidth);
    EXPECT_EQ(stage->menuButton()->text(), "Übernehmen als …");
    EXPECT_FALSE(shown(stage->badge()));
    EXPECT_EQ(items(stage), QStringList({"CAM 1", "CAM 2 – ersetzt 10.0.0.99", "CAM 3 – ersetzt 10.0.0.12", "CAM 4",
                                         "CAM 5", "CAM 6", "CAM 7"}));

    PTZSearchRow* side = row("10.0.0.12");
    EXPECT_TRUE(shown(side->badge()));
    EXPECT_EQ(side->badge()->text(), "ist CAM 3");
    EXPECT_EQ(side->menuButton()->text(), "Ändern …");
    EXPECT_EQ(items(side)[2], "CAM 3");
}

TEST_F(SearchCard, TheMenuTakesACameraOverWithItsFirstTransportAndDefaultPort) {
    build();
    searchOnce();
    // udp and sony: udp on 1259, named by its number, not by the found name.
    row("10.0.0.5")->menu()->actions()[1]->trigger();
    auto two = store->camera(2);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->ip, "10.0.0.5");
    EXPECT_EQ(two->name, "CAM 2");
    EXPECT_EQ(two->proto, Proto::udp);
    EXPECT_EQ(two->port, 1259);
    // The row shows the new number at once; the other rows name what CAM 2 would replace.
    EXPECT_TRUE(shown(row("10.0.0.5")->badge()));
    EXPECT_EQ(row("10.0.0.5")->badge()->text(), "ist CAM 2");
    EXPECT_EQ(row("10.0.0.5")->menuButton()->text(), "Ändern …");
    EXPECT_EQ(items(row("10.0.0.7"))[1], "CAM 2 – ersetzt 10.0.0.5");

    // tcp only: tcp on 5678.
    row("10.0.0.7")->menu()->actions()[4]->trigger();
    auto five = store->camera(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->ip, "10.0.0.7");
    EXPECT_EQ(five->proto, Proto::tcp);
    EXPECT_EQ(five->port, 5678);

    // Moving a found camera to another number: it holds only the new one.
    row("10.0.0.5")->menu()->actions()[6]->trigger();
    EXPECT_FALSE(store->camera(2));
    ASSERT_TRUE(store->camera(7));
    EXPECT_EQ(store->camera(7)->ip, "10.0.0.5");
    EXPECT_EQ(row("10.0.0.5")->badge()->text(), "ist CAM 7");
}

TEST_F(SearchCard, ARowDroppedOnATileAssignsIt) {
    build();
    searchOnce();
    CamSlot tile(store.get(), 4, std::nullopt);
    tile.show();
    PTZSearchRow* side = row("10.0.0.12");  // sony only
    std::unique_ptr<QMimeData> mime(CamSlot::dragData(side->dragText()));
    QDragEnterEvent enter(tile.rect().center(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tile, &enter);
    QDropEvent drop(QPointF(tile.rect().center()), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tile, &drop);
    const auto four = store->camera(4);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->ip, "10.0.0.12");
    EXPECT_EQ(four->proto, Proto::sony);
    EXPECT_EQ(four->port, 52381);
    EXPECT_EQ(four->name, "CAM 4");
    EXPECT_EQ(side->badge()->text(), "ist CAM 4");
}

TEST_F(SearchCard, ACardBuiltAnewStartsEmpty) {
    build();
    searchOnce();
    ASSERT_EQ(card->rows().size(), 3);
    const std::shared_ptr<PTZSearch> first = card->search()->shared_from_this();
    card.reset();
    build();
    EXPECT_EQ(gate->made, 2);
    EXPECT_NE(card->search(), first.get());
    EXPECT_EQ(first->found().size(), 3);
    EXPECT_TRUE(card->rows().isEmpty());
    EXPECT_FALSE(shown(card->statusLabel()));
    EXPECT_TRUE(card->searchButton()->isEnabled());
}

TEST_F(SearchCard, ACardDroppedMidSearchCostsNothing) {
    build();
    card->searchButton()->click();
    std::weak_ptr<PTZSearch> search = card->search()->shared_from_this();
    ASSERT_EQ(PTZSearch::runningCount(), 1);
    card.reset();
    EXPECT_FALSE(search.expired());  // the scan still holds it
    gate->open = true;
    ASSERT_TRUE(waitUntil([] { return PTZSearch::runningCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return search.expired(); }));
    EXPECT_TRUE(search.expired());
}

TEST_F(SearchCard, NamesFromTheNetworkAreShownAsWritten) {
    gate->result = {{"10.0.0.5", "<b>x</b>", {Proto::udp}}, {"10.0.0.6", "R&D", {Proto::udp}}};
    store->assign(1, "CAM 1", "10.0.0.1&2", Proto::udp, 1259);  // an address as typed by the operator
    build();
    searchOnce();
    ASSERT_EQ(card->rows().size(), 2);
    QLabel* name = card->rows()[0]->nameLabel();
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), "<b>x</b>");
    EXPECT_EQ(card->rows()[1]->nameLabel()->text(), "R&D");
    // A menu shows "&&" as one "&".
    EXPECT_EQ(items(card->rows()[0])[0], "CAM 1 – ersetzt 10.0.0.1&&2");
}

TEST_F(SearchCard, TheCameraPageHoldsTheCardWithItsFactory) {
    AppStores stores;
    stores.ptz = store.get();
    PTZPage page(stores, gate->factory(gate));
    ASSERT_TRUE(page.searchCard());
    EXPECT_EQ(gate->made, 1);
    EXPECT_EQ(page.searchCard()->parentWidget(), page.columnWidget());
}

// The page at the room of the smallest window keeps its cards' width when a
// search finds cameras with long transport lists (they widened by 3 px).
TEST_F(SearchCard, ThePageKeepsItsWidthWhenResultsAppear) {
    Theme::install();
    gate->result = {
        {"192.168.100.201", "Bühne links", {Proto::udp, Proto::tcp, Proto::sony}},
        {"192.168.100.202", "Kamera mit einem recht langen Namen", {Proto::udp, Proto::tcp, Proto::sony}},
    };
    AppStores stores;
    stores.ptz = store.get();
    for (const Lang lang : layoutcheck::languages()) {
        L10n::set(lang);
        ThemeBackground host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto* page = new PTZPage(stores, gate->factory(gate));
        column->addWidget(page);
        host.setFixedSize(layoutcheck::pageArea());
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        layoutcheck::settle();
        auto widths = [&] {
            QList<int> out;
            for (QWidget* w : page->columnWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisible()) out << w->width();
            return out;
        };
        const QList<int> before = widths();
        const int columnBefore = page->columnWidget()->width();
        gate->open = true;
        page->searchCard()->searchButton()->click();
        ASSERT_TRUE(waitUntil([&] { return page->searchCard()->rows().size() == 2; }));
        layoutcheck::settle();
        EXPECT_EQ(widths(), before) << LangInfo::code(lang).toStdString();
        EXPECT_EQ(page->columnWidget()->width(), columnBefore);
        EXPECT_LE(page->columnWidget()->width(), page->viewport()->width());
        gate->open = false;
        ASSERT_TRUE(waitUntil([] { return PTZSearch::runningCount() == 0; }));
    }
    L10n::set(Lang::de);
}

// ---- Screenshots ---------------------------------------------------------------------

TEST_F(SearchCard, FoundAndRunningFitInFourLanguagesAndBothAppearances) {
    Theme::install();
    gate->result = {
        {"192.168.1.50", "Stage", {Proto::udp, Proto::sony}},
        {"192.168.1.51", "VISCA-Kamera", {Proto::tcp}},
        {"192.168.1.60", "<b>Balcony</b> left", {Proto::sony}},
        {"192.168.1.202", "A camera with a rather long name from the network", {Proto::udp}},
        // Two that differ only by address, with every transport.
        {"192.168.100.201", "Bühne links", {Proto::udp, Proto::tcp, Proto::sony}},
        {"192.168.100.202", "Bühne links", {Proto::udp, Proto::tcp, Proto::sony}},
    };
    store->assign(3, "CAM 3", "192.168.1.60", Proto::sony, 52381);
    store->assign(1, "CAM 1", "192.168.1.90", Proto::udp, 1259);
    const QString dir = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
        for (Lang lang : layoutcheck::languages()) {
            L10n::set(lang);
            // A camera that names none of its own gets the scan's name for
            // it, in the window's language.
            gate->result[1].name = L10n::tr("VISCA-Kamera");
            ThemeBackground host;
            auto* outer = new QVBoxLayout(&host);
            outer->setContentsMargins(16, 16, 16, 16);
            auto* sheet = new QWidget;  // paints nothing: the cards' surfaces are drawn on it
            outer->addWidget(sheet);
            auto* column = new QVBoxLayout(sheet);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(Page::spacing);
            auto* view = new PTZSearchCard(store.get(), gate->factory(gate));
            column->addWidget(view);
            auto* running = new PTZSearchCard(store.get(), gate->factory(gate));
            column->addWidget(running);
            column->addStretch(1);
            host.resize(layoutcheck::pageArea().width(), 520);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            gate->open = true;
            view->searchButton()->click();
            ASSERT_TRUE(waitUntil([&] { return !view->search()->searching(); }));
            gate->open = false;
            running->searchButton()->click();
            ASSERT_TRUE(waitUntil([&] { return running->spinner()->isVisible(); }));
            layoutcheck::settle();
            EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(&host)))
                << appearance << ' ' << LangInfo::code(lang).toStdString();
            // A name gets the room it needs (up to the card's limit) before
            // the transports, which wrap; every address shows whole.
            QStringList addresses;
            for (PTZSearchRow* row : view->rows()) {
                const QLabel* n = row->nameLabel();
                const int needs = n->fontMetrics().horizontalAdvance(n->text());
                EXPECT_GE(n->contentsRect().width(), std::min(needs, PTZSearchCard::nameRoom))
                    << n->text().toStdString() << ' ' << LangInfo::code(lang).toStdString();
                const QLabel* ip = row->addressLabel();
                EXPECT_GE(ip->contentsRect().width(), ip->fontMetrics().horizontalAdvance(ip->text()))
                    << ip->text().toStdString();
                EXPECT_TRUE(ip->isVisible());
                addresses << ip->text();
            }
            EXPECT_TRUE(addresses.contains("192.168.100.201") && addresses.contains("192.168.100.202"));
            const QString name = QStringLiteral("%1/ptz-search-card-%2-%3.png")
                                     .arg(dir, QString::fromLatin1(appearance), LangInfo::code(lang));
            EXPECT_TRUE(host.grab().save(name)) << name.toStdString();
            gate->open = true;
            ASSERT_TRUE(waitUntil([] { return PTZSearch::runningCount() == 0; }));
        }
    }
    L10n::set(Lang::de);
}
