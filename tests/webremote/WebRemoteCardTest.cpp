// The web remote card: its three arrangements, the switch (also with every
// port taken), the QR code (decoded by zbarimg to exactly the link), copying
// twice within the copy time, the refresh that changes only the address, the
// key note, and screenshots for a look by eye:
// <build>/screenshots/webremote-card-<dark|light>-<de|zh>.png

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "support/LayoutCheck.h"
#include "support/MemorySecretStore.h"
#include "support/StateContrast.h"
#include "support/TestSupport.h"
#include "webremote/QrCode.h"
#include "webremote/WebRemote.h"
#include "webremote/WebRemoteCard.h"
#include "widgets/Page.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

class WebCard : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        Theme::install();
        L10n::set(Lang::de);
    }
    void TearDown() override {
        cards.clear();
        webs.clear();
        L10n::set(Lang::en);
        Settings::shared().clear();
        ThemeController::shared().apply();
    }

    WebRemote& makeWeb(QList<quint16> ports = {0}) {
        WebRemote::Options o;
        o.ports = ports;
        o.listenAddress = QHostAddress::LocalHost;
        o.secrets = &secrets;
        o.localAddress = [this] { return found; };
        webs.push_back(std::make_unique<WebRemote>(o));
        WebRemote& w = *webs.back();
        EXPECT_TRUE(waitUntil([&] { return !w.key().isEmpty(); }));
        return w;
    }
    WebRemoteCard& makeCard(WebRemote& w, WebRemoteCard::Options o = {}) {
        if (!o.open) o.open = [this](const QUrl& u) { opened << u; };
        cards.push_back(std::make_unique<WebRemoteCard>(&w, o));
        WebRemoteCard& c = *cards.back();
        c.resize(640, 200);
        c.show();
        return c;
    }
    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    testsupport::MemorySecretStore secrets;
    std::optional<QString> found = QStringLiteral("192.0.2.10");
    QList<QUrl> opened;
    std::vector<std::unique_ptr<WebRemote>> webs;
    std::vector<std::unique_ptr<WebRemoteCard>> cards;
};

// zbarimg's reading of a picture, or none when the tool is missing.
std::optional<QString> decode(const QImage& image) {
    const QString zbar = QStandardPaths::findExecutable("zbarimg");
    if (zbar.isEmpty()) return std::nullopt;
    QTemporaryDir dir;
    const QString file = dir.path() + "/qr.png";
    if (!image.save(file)) return QString();
    QProcess p;
    // Binary: the bytes as encoded, not a character set guessed from them.
    p.start(zbar, {"--quiet", "--raw", "-Sbinary", file});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST_F(WebCard, ArrangementsFollowTheService) {
    WebRemote& w = makeWeb();
    WebRemoteCard& c = makeCard(w);
    // Off: the switch and the explanation.
    EXPECT_FALSE(c.enableSwitch()->isOn());
    EXPECT_TRUE(c.helpOff()->isVisible());
    EXPECT_FALSE(c.qrPlate()->isVisible());
    EXPECT_FALSE(c.linkLabel()->isVisible());
    EXPECT_FALSE(c.copyButton()->isVisible());
    EXPECT_FALSE(c.problemLine()->isVisible());
    EXPECT_EQ(c.enableSwitch()->text(), "Web-Control einschalten");

    // On: QR code, help, link and buttons; the setting is stored.
    click(c.enableSwitch());
    EXPECT_TRUE(Settings::shared().flag("webEnabled"));
    ASSERT_TRUE(waitUntil([&] { return c.enableSwitch()->isOn(); }));
    EXPECT_TRUE(c.qrPlate()->isVisible());
    EXPECT_TRUE(c.helpRunning()->isVisible());
    EXPECT_FALSE(c.helpOff()->isVisible());
    EXPECT_EQ(c.linkLabel()->text(), w.url());
    EXPECT_EQ(c.linkLabel()->text(), "http://192.0.2.10:" + QString::number(w.port()) + "/?k=" + w.key());
    EXPECT_TRUE(c.linkLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(c.renewButton()->isVisible());
    EXPECT_EQ(c.renewButton()->toolTip(), "Macht bisherige Links und QR-Codes ungültig");
    EXPECT_EQ(c.refreshButton()->toolTip(), "Netzwerkadresse neu ermitteln");

    // Open hands the link to the browser.
    click(c.openButton());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(w.url())});

    // A new key: the link and the QR code change at once.
    const QImage before = c.qrPlate()->image();
    click(c.renewButton());
    EXPECT_EQ(c.linkLabel()->text(), w.url());
    EXPECT_NE(c.qrPlate()->image(), before);

    // Off again: the explanation, no link.
    click(c.enableSwitch());
    EXPECT_FALSE(c.enableSwitch()->isOn());
    EXPECT_FALSE(w.running());
    EXPECT_TRUE(c.helpOff()->isVisible());
    EXPECT_FALSE(c.qrPlate()->isVisible());
    EXPECT_FALSE(c.linkLabel()->isVisible());
}

TEST_F(WebCard, QrCodeReadsBackAsExactlyTheLink) {
    WebRemote& w = makeWeb();
    WebRemoteCard& c = makeCard(w);
    w.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !w.url().isEmpty(); }));
    const QImage img = c.qrPlate()->image();
    ASSERT_FALSE(img.isNull());
    // 8 x 8 pixels per module, with a quiet zone of four modules.
    const auto m = QrCode::encode(w.url().toUtf8());
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(img.width(), (m->size + 2 * QrMatrix::quietZone) * 8);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(4 * 8, 4 * 8), QColor(Qt::black));  // the finder pattern's corner
    // The plate shows it on white, 124 points square with 6 around it.
    EXPECT_EQ(c.qrPlate()->size(), QSize(136, 136));

    const auto text = decode(img);
    if (!text) GTEST_SKIP() << "zbarimg is not installed";
    EXPECT_EQ(*text, w.url());
    // And as drawn on the card, in the dark appearance too.
    Settings::shared().setText("appearance", "dark");
    spin(50);  // the plate is drawn again
    EXPECT_EQ(decode(c.qrPlate()->grab().toImage()).value_or(""), w.url());
    // Texts that are not ASCII encode as UTF-8 bytes.
    EXPECT_EQ(decode(WebRemoteCard::qr(QString::fromUtf8("http://192.0.2.1/?k=ü"))).value_or(""),
              QString::fromUtf8("http://192.0.2.1/?k=ü"));
}

TEST_F(WebCard, SwitchStaysOffWhenEveryPortIsTaken) {
    QTcpServer a, b;
    ASSERT_TRUE(a.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(b.listen(QHostAddress::LocalHost, 0));
    WebRemote& w = makeWeb({a.serverPort(), b.serverPort()});
    WebRemoteCard& c = makeCard(w);
    click(c.enableSwitch());
    ASSERT_TRUE(waitUntil([&] { return c.problemLine()->isVisible(); }));
    EXPECT_FALSE(c.enableSwitch()->isOn());
    // Shown as the service stored it, in German, whatever the language.
    EXPECT_EQ(c.problemLabel()->text(), "Kein freier Port für das Web-Control gefunden.");
    EXPECT_TRUE(c.helpOff()->isVisible());
    EXPECT_FALSE(c.qrPlate()->isVisible());
}

TEST_F(WebCard, CopyTwiceWithinTheCopyTime) {
    WebRemote& w = makeWeb();
    WebRemoteCard::Options o;
    o.copiedMs = 1000;
    WebRemoteCard& c = makeCard(w, o);
    w.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return c.copyButton()->isVisible(); }));
    EXPECT_EQ(c.copyButton()->text(), "Link kopieren");
    click(c.copyButton());
    EXPECT_TRUE(c.copied());
    EXPECT_EQ(c.copyButton()->text(), "Kopiert");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), w.url());
    spin(200);  // a while later, still within the note's time
    ASSERT_TRUE(c.copied());
    // The first copy's time ends the mark, not the second's: a timer due
    // 100 ms before the second copy's time would end finds it ended. Timers
    // of one thread fire in the order they are due, however late the thread
    // gets its turn.
    bool checked = false, copiedThen = true;
    QTimer::singleShot(o.copiedMs - 100, Qt::PreciseTimer, [&] {
        checked = true;
        copiedThen = c.copied();
    });
    click(c.copyButton());
    EXPECT_EQ(c.copyButton()->text(), "Kopiert");
    ASSERT_TRUE(waitUntil([&] { return checked; }, 5000));
    EXPECT_FALSE(copiedThen);
    EXPECT_EQ(c.copyButton()->text(), "Link kopieren");
    // In the window's language, whenever the title changes.
    L10n::set(Lang::zh);
    click(c.copyButton());
    EXPECT_EQ(c.copyButton()->text(), QString::fromUtf8("已复制"));
}

TEST_F(WebCard, RefreshChangesOnlyTheAddress) {
    found.reset();
    WebRemote& w = makeWeb();
    WebRemoteCard& c = makeCard(w);
    click(c.enableSwitch());
    ASSERT_TRUE(waitUntil([&] { return w.running(); }));
    // Running without an address: the switch, the problem, nothing else.
    EXPECT_TRUE(c.enableSwitch()->isOn());
    EXPECT_FALSE(c.qrPlate()->isVisible());
    EXPECT_FALSE(c.helpRunning()->isVisible());
    EXPECT_FALSE(c.helpOff()->isVisible());
    EXPECT_FALSE(c.copyButton()->isVisible());
    EXPECT_EQ(c.problemLabel()->text(), "Keine Netzwerkadresse gefunden (WLAN/LAN aus?).");

    // The address comes back; the refresh (here through the store, the
    // button being hidden) shows the link and keeps the problem.
    found = "192.0.2.20";
    w.refreshAddress();
    EXPECT_TRUE(c.qrPlate()->isVisible());
    EXPECT_EQ(c.linkLabel()->text(), w.url());
    EXPECT_TRUE(c.problemLine()->isVisible());
    // The button does the same: gone again, the link goes, no new problem.
    found.reset();
    click(c.refreshButton());
    EXPECT_EQ(w.address(), "");
    EXPECT_FALSE(c.qrPlate()->isVisible());
    EXPECT_FALSE(c.linkLabel()->isVisible());
    EXPECT_EQ(c.problemLabel()->text(), "Keine Netzwerkadresse gefunden (WLAN/LAN aus?).");
    // Switching off leaves the problem visible below the explanation.
    click(c.enableSwitch());
    EXPECT_TRUE(c.helpOff()->isVisible());
    EXPECT_TRUE(c.problemLine()->isVisible());
}

// The service keeps its problem in German; the card shows it in the window's
// language, in an orange that reads at 4.5:1 on the card in both appearances
// (read from the screen).
TEST_F(WebCard, ProblemShowsTranslatedAndReadsInBothAppearances) {
    found.reset();
    WebRemote& w = makeWeb();
    w.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return w.problem().has_value(); }));
    const QString german = QStringLiteral("Keine Netzwerkadresse gefunden (WLAN/LAN aus?).");
    ASSERT_EQ(w.problem(), german);
    for (const Lang lang : {Lang::en, Lang::ru, Lang::zh}) {
        L10n::set(lang);
        WebRemoteCard c(&w);
        c.show();
        EXPECT_EQ(c.problemLabel()->text(), L10n::tr(lang, german));
        EXPECT_NE(c.problemLabel()->text(), german);
    }
    L10n::set(Lang::de);
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText("appearance", appearance);
        auto* card = new WebRemoteCard(&w);
        std::unique_ptr<PanelSurface> surface(PanelSurface::wrap(card));
        surface->resize(420, surface->sizeHint().height());
        surface->show();
        QApplication::processEvents();
        const QImage shot = surface->grab().toImage();
        QLabel* label = card->problemLabel();
        const QRect r(label->mapTo(surface.get(), QPoint(0, 0)), label->size());
        // The card under the text: the colour most of the label's pixels have.
        QHash<QRgb, int> count;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) ++count[shot.pixel(x, y)];
        QRgb most = 0;
        for (auto it = count.cbegin(); it != count.cend(); ++it)
            if (it.value() > count.value(most)) most = it.key();
        const QColor ground = QColor::fromRgb(most);
        double best = 1;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                best = std::max(best, Theme::contrast(shot.pixelColor(x, y), ground));
        EXPECT_GE(best, Theme::textContrast) << appearance << " on " << ground.name().toStdString();
    }
}

TEST_F(WebCard, NoteWhenTheKeyIsNotInTheSecretStore) {
    secrets.available = false;
    WebRemote& w = makeWeb();
    WebRemoteCard& c = makeCard(w);
    ASSERT_TRUE(waitUntil([&] { return c.noteLabel()->isVisible(); }));
    EXPECT_EQ(c.noteLabel()->text(),
              L10n::tr("Kein Schlüsselbund erreichbar: der Zugangsschlüssel gilt nur bis zum Beenden."));
    EXPECT_FALSE(c.noteLabel()->text().contains(w.key()));
}

TEST_F(WebCard, WithoutAStoreTheSwitchIsDisabled) {
    WebRemoteCard c(nullptr);
    c.show();
    EXPECT_FALSE(c.enableSwitch()->isEnabled());
    EXPECT_TRUE(c.helpOff()->isVisible());
}

// ---- Screenshots --------------------------------------------------------------------------

TEST_F(WebCard, CardsFitInFourLanguagesAndBothAppearances) {
    const QString dir = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    secrets.available = false;  // shows the note too
    for (const char* appearance : {"dark", "light"}) {
        for (Lang lang : layoutcheck::languages()) {
            Settings::shared().setText("appearance", appearance);
            L10n::set(lang);
            WebRemote& w = makeWeb();
            w.setEnabled(true);
            ASSERT_TRUE(waitUntil([&] { return !w.url().isEmpty(); }));
            auto frame = std::make_unique<ThemeBackground>();
            auto* layout = new QVBoxLayout(frame.get());
            layout->setContentsMargins(0, 0, 0, 0);
            auto* page = new Page;
            auto* running = new WebRemoteCard(&w);
            page->addWidget(new Card(QStringLiteral("Fernsteuerung per QR-Code"), running));
            // The off arrangement with a problem, below.
            QTcpServer taken;
            ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
            WebRemote& off = makeWeb({taken.serverPort()});
            off.setEnabled(true);
            ASSERT_TRUE(waitUntil([&] { return off.problem().has_value(); }));
            page->addWidget(new Card(QStringLiteral("Fernsteuerung per QR-Code"), new WebRemoteCard(&off)));
            layout->addWidget(page);
            frame->resize(layoutcheck::pageArea().width(), 520);
            frame->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
            layoutcheck::settle();
            EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(frame.get())))
                << appearance << ' ' << LangInfo::code(lang).toStdString();
            // The copy button's other title, as it shows after a copy.
            running->copyButton()->click();
            layoutcheck::settle();
            ASSERT_TRUE(running->copied());
            EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(frame.get())))
                << appearance << ' ' << LangInfo::code(lang).toStdString() << " copied";
            const QString file =
                dir + QStringLiteral("/webremote-card-%1-%2.png").arg(appearance, LangInfo::code(lang));
            EXPECT_TRUE(frame->grab().save(file)) << file.toStdString();
            frame.reset();
            webs.clear();
        }
    }
}

namespace {

// The switch, read from the screen on a card in both appearances: on, its
// track against the same place off, against the off track and against the
// card at 3:1; off, its edge and its fill against the card and its knob on
// the track at 3:1 (the pale track of before read 1.4:1 and the knob on it
// 1.8:1 in light; the accent on the grey track 1.02:1 in light).
TEST(WebRemoteSwitchLook, OnAndOffStandOutInBothAppearances) {
    Theme::install();
    for (const char* appearance : {"dark", "light"}) {
        SCOPED_TRACE(appearance);
        Settings::shared().setText("appearance", QString::fromLatin1(appearance));
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(12, 12, 12, 12);
        auto* toggle = new WebRemoteSwitch(QStringLiteral("Web-Control einschalten"));
        column->addWidget(toggle, 0, Qt::AlignLeft);
        std::unique_ptr<PanelSurface> card(PanelSurface::wrap(content));
        card->resize(320, card->sizeHint().height());
        card->show();
        QApplication::processEvents();
        const QImage off = card->grab().toImage();
        toggle->setOn(true);
        QApplication::processEvents();
        const QImage on = card->grab().toImage();
        const QRect track = toggle->trackRect().translated(toggle->mapTo(card.get(), QPoint(0, 0))).toRect();
        const StateContrast::Figures f = StateContrast::measure(on, off, track);
        EXPECT_GE(f.againstOther, Theme::boundaryContrast);
        EXPECT_GE(f.againstSurround, Theme::boundaryContrast) << "on " << f.ground.name().toStdString();
        const QColor card0 = off.pixelColor(track.left() - 3, track.center().y());
        const QColor offTrack = off.pixelColor(track.right() - 5, track.center().y());
        const QColor knob = off.pixelColor(track.left() + 7, track.center().y());
        // Its edge and its fill in both appearances (as the kit's switch).
        double edge = 1;
        for (int x = track.left(); x <= track.left() + 1; ++x)
            edge = std::max(edge, Theme::contrast(off.pixelColor(x, track.center().y()), card0));
        EXPECT_GE(edge, Theme::boundaryContrast) << "off edge on " << card0.name().toStdString();
        EXPECT_GE(Theme::contrast(offTrack, card0), Theme::boundaryContrast)
            << offTrack.name().toStdString() << " on " << card0.name().toStdString();
        // The tracks tell on from off themselves, not only the knob's place:
        // on, left of the knob; off, right of it.
        const QColor onTrack = on.pixelColor(track.left() + 4, track.center().y());
        EXPECT_GE(Theme::contrast(onTrack, offTrack), Theme::boundaryContrast)
            << onTrack.name().toStdString() << " against " << offTrack.name().toStdString();
        const QColor onKnob = on.pixelColor(track.right() - 7, track.center().y());
        EXPECT_GE(Theme::contrast(onKnob, onTrack), Theme::boundaryContrast)
            << onKnob.name().toStdString() << " on " << onTrack.name().toStdString();
        EXPECT_GE(Theme::contrast(knob, offTrack), Theme::boundaryContrast)
            << knob.name().toStdString() << " on " << offTrack.name().toStdString();
    }
    Settings::shared().clear();
}

}  // namespace
