// The phone's control page in a real browser: headless Chromium, driven
// through chromedriver, against the web remote and a Mixer on the simulator.
// Everything runs inside a network namespace the test makes itself (loopback
// and a veth pair in 198.18.0.0/24, nothing beyond), so no browser traffic can
// leave it; root only, skipped with the reason otherwise. Also checks the QR
// code of the link with zbarimg and opens the decoded link, which carries the
// namespace's own address. Screenshots of a phone-sized page:
// <build>/screenshots/webremote-page-<dark|light>.png
//
// The page itself (no browser): one constant document without outside resources.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "support/MemorySecretStore.h"
#include "support/MixerFixture.h"
#include "support/NetnsHarness.h"
#include "support/WebDriver.h"
#include "webremote/ControlPage.h"
#include "webremote/WebRemote.h"
#include "webremote/WebRemoteCard.h"

using testsupport::NetnsHarness;
using testsupport::waitUntil;
using testsupport::WebDriver;

TEST(ControlPageDocument, SelfContainedWithItsIdentifiers) {
    const QString page = QString::fromUtf8(ControlPage::html());
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>"));
    for (const char* id : {"dot", "hP", "pgm", "hV", "pvw", "cut", "auto", "msg"})
        EXPECT_TRUE(page.contains(QStringLiteral("id=\"%1\"").arg(id))) << id;
    EXPECT_TRUE(page.contains("<title>Tavinor 12</title>"));
    // Nothing is loaded from elsewhere.
    static const QRegularExpression outside(R"(<[^>]*\s(src|href)\s*=|@import|url\(|https?://)");
    EXPECT_FALSE(page.contains(outside)) << outside.match(page).captured().toStdString();
    // Switcher texts are set as text only.
    EXPECT_FALSE(page.contains("innerHTML"));
    EXPECT_FALSE(page.contains("insertAdjacentHTML"));
    // The texts name the computer, not another platform's.
    EXPECT_FALSE(page.contains("Mac "));
    EXPECT_FALSE(page.contains("Mac."));
    for (const char* colour : {"#34c759", "#ff9f0a", "#888", "#e5372c", "#2fb84a", "#e8890c", "#1b1b1d", "#ececee"})
        EXPECT_TRUE(page.contains(colour)) << colour;
    EXPECT_TRUE(page.contains("min-width:760px"));
    EXPECT_TRUE(page.contains("(orientation:landscape) and (max-height:480px)"));
}

namespace {

const char* const kPayload = "<img src=x onerror=document.title='x'>";

QString js(const QString& s) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

class ControlPageBrowser : public testsupport::MixerFixture {
protected:
    // Inside the namespace: the whole scenario. Prints "BROWSER DONE" at its end.
    void child() {
        MixerFace& m = makeMixer();
        m.connect(address());
        ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
        const QList<int> inputs = m.inputs();
        ASSERT_TRUE(inputs.contains(3) && inputs.contains(4));
        // A name as the switcher or the operator might send it.
        NameBook::replace({{4, QString::fromUtf8(kPayload)}});

        testsupport::MemorySecretStore secrets;
        WebRemote::Options o;  // the real ports on all interfaces of this namespace
        o.secrets = &secrets;
        WebRemote w(o);
        w.setMixer(&m);
        w.setEnabled(true);
        ASSERT_TRUE(waitUntil([&] { return !w.url().isEmpty(); }));
        ASSERT_EQ(w.url(), "http://198.18.0.1:" + QString::number(w.port()) + "/?k=" + w.key());

        // The QR code reads back as the link.
        QString decoded = w.url();
        const QString zbar = QStandardPaths::findExecutable("zbarimg");
        if (!zbar.isEmpty()) {
            QTemporaryDir dir;
            const QString png = dir.path() + "/qr.png";
            ASSERT_TRUE(WebRemoteCard::qr(w.url()).save(png));
            QProcess p;
            p.start(zbar, {"--quiet", "--raw", "-Sbinary", png});
            ASSERT_TRUE(p.waitForFinished(20000));
            decoded = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
            EXPECT_EQ(decoded, w.url());
        }

        WebDriver d;
        ASSERT_TRUE(d.start()) << d.lastError().toStdString();
        ASSERT_TRUE(d.openSession("en-US")) << d.lastError().toStdString();
        ASSERT_EQ(d.run("return navigator.language").toString(), "en-US");
        const QString loopback = QStringLiteral("http://127.0.0.1:%1/?k=%2").arg(w.port()).arg(w.key());
        ASSERT_TRUE(d.go(loopback)) << d.lastError().toStdString();
        const QString n = QString::number(inputs.size());
        ASSERT_TRUE(d.waitFor("return document.querySelectorAll('#pgm button').length === " + n +
                              " && document.querySelectorAll('#pvw button').length === " + n));
        EXPECT_EQ(d.run("return document.documentElement.lang").toString(), "en");
        EXPECT_EQ(d.run("return document.getElementById('hP').textContent").toString(), "PROGRAM");
        auto lit = [&](const char* grid, int id) {
            return d.waitFor(QStringLiteral("var b = document.querySelector('#%1 button.on');"
                                            "return document.querySelectorAll('#%1 button.on').length === 1 && "
                                            "b.dataset.id === '%2'")
                                 .arg(grid)
                                 .arg(id));
        };
        EXPECT_TRUE(lit("pgm", 1));
        EXPECT_TRUE(lit("pvw", 2));
        EXPECT_TRUE(
            d.waitFor("return getComputedStyle(document.getElementById('dot')).backgroundColor === "
                      "'rgb(52, 199, 89)'"));

        // A preview click switches the simulator; the key lights at the next poll.
        ASSERT_TRUE(d.click("#pvw button[data-id='3']")) << d.lastError().toStdString();
        auto client = connectClient();
        EXPECT_TRUE(waitUntil([&] {
            const auto a = client->ask("pvwIndex");
            return a && !a->value.isEmpty() && a->value.first().asInt() == 3;
        }));
        EXPECT_TRUE(lit("pvw", 3));
        // CUT swaps the buses.
        ASSERT_TRUE(d.click("#cut"));
        EXPECT_TRUE(lit("pgm", 3));
        EXPECT_TRUE(lit("pvw", 1));

        // The input name shows as text; no markup ran.
        EXPECT_EQ(d.run("return document.querySelector('#pgm button[data-id=\"4\"]').textContent").toString(),
                  QString::fromUtf8(kPayload));
        EXPECT_EQ(d.run("return document.querySelectorAll('img').length").toInt(), 0);
        EXPECT_EQ(d.run("return document.title").toString(), "Tavinor 12");

        // Phone-sized screenshots, dark and light.
        const QString shots = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
        QDir().mkpath(shots);
        d.devtools("Emulation.setDeviceMetricsOverride",
                   {{"width", 390}, {"height", 844}, {"deviceScaleFactor", 2}, {"mobile", true}});
        // On a phone-width key a long name steps its text down rather than end in "…".
        EXPECT_TRUE(
            d.waitFor("var b = document.querySelector('#pgm button[data-id=\"5001\"]');"
                      "return !!b && b.clientWidth < 100 && b.scrollWidth <= b.clientWidth"))
            << d.run(
                    "var b = document.querySelector('#pgm button[data-id=\"5001\"]');"
                    "return b ? b.textContent + ' ' + b.scrollWidth + '/' + b.clientWidth : 'none'")
                   .toString()
                   .toStdString();
        for (const char* scheme : {"dark", "light"}) {
            d.devtools("Emulation.setEmulatedMedia",
                       {{"features", QJsonArray{QJsonObject{{"name", "prefers-color-scheme"}, {"value", scheme}}}}});
            testsupport::spin(300);
            EXPECT_TRUE(d.screenshot(shots + QStringLiteral("/webremote-page-%1.png").arg(scheme)));
        }

        // A renewed key: grey dot and the text for an outdated link.
        w.renewKey();
        const QString bad = "This link is no longer valid \u2013 scan the QR code again.";
        EXPECT_TRUE(d.waitFor("return document.getElementById('msg').textContent === " + js(bad)))
            << d.run("return document.getElementById('msg').textContent").toString().toStdString();
        EXPECT_TRUE(
            d.waitFor("return getComputedStyle(document.getElementById('dot')).backgroundColor === "
                      "'rgb(136, 136, 136)'"));
        // Without "k" the service refuses the page itself.
        ASSERT_TRUE(d.go(QStringLiteral("http://127.0.0.1:%1/").arg(w.port())));
        EXPECT_EQ(d.run("return document.body.innerText.trim()").toString(),
                  QString::fromUtf8("Zugriff nur über den QR-Code aus Tavinor."));

        // The decoded QR link, over the namespace's own address, with the new key.
        decoded = w.url();
        ASSERT_TRUE(d.go(decoded));
        EXPECT_TRUE(d.waitFor("return document.querySelectorAll('#pgm button').length === " + n));
        EXPECT_TRUE(d.waitFor("return document.getElementById('msg').textContent === ''"));

        // The service switched off: "off"; on again: it recovers by itself.
        w.setEnabled(false);
        const QString off = "No connection to the computer running Tavinor.";
        EXPECT_TRUE(d.waitFor("return document.getElementById('msg').textContent === " + js(off)));
        w.setEnabled(true);
        ASSERT_TRUE(waitUntil([&] { return w.running(); }));
        EXPECT_TRUE(
            d.waitFor("return document.getElementById('msg').textContent === '' && "
                      "getComputedStyle(document.getElementById('dot')).backgroundColor === "
                      "'rgb(52, 199, 89)'"));
        // The switcher gone: orange dot and "nc"; the grids stay.
        m.disconnect();
        EXPECT_TRUE(d.waitFor(
            "return document.getElementById('msg').textContent === " + js("Tavinor is not connected to the switcher.") +
            " && document.querySelectorAll('#pgm button').length === " + n));

        // Languages: the browser's first, then the page's choice (the switcher
        // still gone: the "nc" text; then a new key: the "bad" text).
        struct Lang {
            const char* browser;
            const char* lc;
            const char* program;
            const char* preview;
            const char* nc;
            const char* bad;
        };
        const Lang langs[] = {
            {"de-AT", "de", "PROGRAM", "PREVIEW", "Tavinor ist nicht mit dem Mischer verbunden.",
             "Dieser Link ist nicht mehr gültig \u2013 QR-Code neu scannen."},
            {"pt-BR", "pt", "PROGRAM", "PREVIEW", "Tavinor is not connected to the switcher.",
             "This link is no longer valid \u2013 scan the QR code again."},
            {"zh", "zh", "节目", "预览", "Tavinor 未连接到切换台。", "此链接已失效，请重新扫描二维码。"},
        };
        // One browser, told another language for each page load (as a phone set
        // to that language would report it).
        const QString agent = d.run("return navigator.userAgent").toString();
        for (const Lang& l : langs) {
            SCOPED_TRACE(l.browser);
            ASSERT_TRUE(d.devtools("Emulation.setUserAgentOverride",
                                   {{"userAgent", agent}, {"acceptLanguage", QString::fromUtf8(l.browser)}}))
                << d.lastError().toStdString();
            ASSERT_TRUE(d.go(w.url()));
            ASSERT_EQ(d.run("return navigator.language").toString(), l.browser);
            EXPECT_TRUE(
                d.waitFor("return document.getElementById('msg').textContent === " + js(QString::fromUtf8(l.nc))));
            w.renewKey();
            EXPECT_TRUE(
                d.waitFor("return document.getElementById('msg').textContent === " + js(QString::fromUtf8(l.bad))));
            EXPECT_EQ(d.run("return document.documentElement.lang").toString(), l.lc);
            EXPECT_EQ(d.run("return document.getElementById('hP').textContent").toString(),
                      QString::fromUtf8(l.program));
            EXPECT_EQ(d.run("return document.getElementById('hV').textContent").toString(),
                      QString::fromUtf8(l.preview));
        }
        d.closeSession();
        std::printf("BROWSER DONE\n");
    }
};

}  // namespace

TEST_F(ControlPageBrowser, PhoneSwitchesTheSimulatorInHeadlessChromium) {
    if (NetnsHarness::isChild()) {
        child();
        return;
    }
    const QString missing = WebDriver::missing();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    NetnsHarness net;
    if (!net.up()) GTEST_SKIP() << net.skipReason().toStdString();
    const QString out = net.runChild("ControlPageBrowser.PhoneSwitchesTheSimulatorInHeadlessChromium", {}, 240000);
    EXPECT_EQ(net.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("BROWSER DONE")) << out.toStdString();
}
