#pragma once
// A small client of chromedriver's HTTP interface (W3C WebDriver) for page
// tests: starts chromedriver on a free loopback port, opens headless Chromium
// sessions, navigates, runs scripts, clicks elements, sends DevTools commands
// and takes screenshots. Everything stays on loopback; the browser is told to
// do no background networking of its own. Synchronous: each call runs the
// event loop until chromedriver answers.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "support/HeldPort.h"
#include "support/TestSupport.h"

namespace testsupport {

class WebDriver {
public:
    WebDriver() { net_.setProxy(QNetworkProxy::NoProxy); }
    ~WebDriver() {
        closeSession();
        if (driver_.state() != QProcess::NotRunning) {
            driver_.terminate();
            if (!driver_.waitForFinished(5000)) driver_.kill();
            driver_.waitForFinished(2000);
        }
    }
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    static QString driverPath() { return QStandardPaths::findExecutable("chromedriver"); }
    static QString browserPath() {
        for (const char* p : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"})
            if (QFile::exists(p)) return QString::fromLatin1(p);
        return QStandardPaths::findExecutable("chromium");
    }
    // Why the browser tests cannot run here, or empty.
    static QString missing() {
        if (driverPath().isEmpty()) return QStringLiteral("chromedriver is not installed");
        if (browserPath().isEmpty()) return QStringLiteral("chromium is not installed");
        return {};
    }

    // Starts chromedriver on a free loopback port and waits until it is ready.
    bool start() {
        port_ = HeldPort::untilExit();  // nobody else takes it before the driver listens
        if (port_ == 0) return false;
        driver_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver_.setStandardOutputFile(QProcess::nullDevice());
        // The browser puts its sockets in the temporary folder, and a socket's
        // path has at most 107 bytes: under a deep TMPDIR (a test's own home
        // in a build folder) the browser could not start. It gets a short one.
        socketDir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tavinor-wd-XXXXXX"));
        if (!socketDir_->isValid()) return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), socketDir_->path());
        driver_.setProcessEnvironment(env);
        driver_.start(driverPath(), {"--port=" + QString::number(port_), "--allowed-ips=127.0.0.1"});
        if (!driver_.waitForStarted(10000)) return false;
        return waitUntil(
            [&] {
                const auto r = call("GET", "/status");
                return r && r->value("value").toObject().value("ready").toBool();
            },
            20000);
    }

    // A headless session: `lang` sets the browser's language ("de-AT" …).
    bool openSession(const QString& lang, QSize window = QSize(390, 844)) {
        closeSession();
        profile_ = std::make_unique<QTemporaryDir>();
        const QJsonArray args{"--headless=new",
                              "--no-sandbox",
                              "--disable-gpu",
                              "--disable-dev-shm-usage",
                              "--no-first-run",
                              "--no-default-browser-check",
                              "--disable-background-networking",
                              "--disable-component-update",
                              "--disable-default-apps",
                              "--disable-extensions",
                              "--disable-sync",
                              "--disable-domain-reliability",
                              "--disable-client-side-phishing-detection",
                              "--metrics-recording-only",
                              "--no-proxy-server",
                              "--user-data-dir=" + profile_->path(),
                              "--lang=" + lang,
                              "--accept-lang=" + lang,
                              QStringLiteral("--window-size=%1,%2").arg(window.width()).arg(window.height())};
        const QJsonObject chrome{
            {"binary", browserPath()}, {"args", args}, {"prefs", QJsonObject{{"intl.accept_languages", lang}}}};
        const QJsonObject caps{
            {"capabilities",
             QJsonObject{{"alwaysMatch", QJsonObject{{"browserName", "chrome"}, {"goog:chromeOptions", chrome}}}}}};
        const auto r = call("POST", "/session", caps, 60000);
        if (!r) return false;
        session_ = r->value("value").toObject().value("sessionId").toString();
        return !session_.isEmpty();
    }
    void closeSession() {
        if (session_.isEmpty()) return;
        call("DELETE", "/session/" + session_);
        session_.clear();
    }

    bool go(const QString& url) { return bool(sessionCall("POST", "/url", QJsonObject{{"url", url}})); }

    // Runs a script ("return …") and gives its value.
    QJsonValue run(const QString& script, const QJsonArray& args = {}) {
        const auto r = sessionCall("POST", "/execute/sync", QJsonObject{{"script", script}, {"args", args}});
        return r ? r->value("value") : QJsonValue(QJsonValue::Undefined);
    }
    // Waits until the script returns true.
    bool waitFor(const QString& script, int timeoutMs = 10000) {
        return waitUntil([&] { return run(script).toBool(); }, timeoutMs);
    }

    // A real click on the first element matching a CSS selector.
    bool click(const QString& selector) {
        const auto found = sessionCall("POST", "/element", QJsonObject{{"using", "css selector"}, {"value", selector}});
        if (!found) return false;
        const QJsonObject el = found->value("value").toObject();
        const QString id = el.value("element-6066-11e4-a52e-4f735466cecf").toString();
        if (id.isEmpty()) return false;
        return bool(sessionCall("POST", "/element/" + id + "/click", QJsonObject{}));
    }

    // A DevTools command (Emulation.* …).
    bool devtools(const QString& cmd, const QJsonObject& params) {
        return bool(sessionCall("POST", "/goog/cdp/execute", QJsonObject{{"cmd", cmd}, {"params", params}}));
    }

    bool screenshot(const QString& file) {
        const auto r = sessionCall("GET", "/screenshot");
        if (!r) return false;
        QFile f(file);
        return f.open(QIODevice::WriteOnly) &&
               f.write(QByteArray::fromBase64(r->value("value").toString().toLatin1())) > 0;
    }

    QString lastError() const { return error_; }

private:
    std::optional<QJsonObject> sessionCall(const QByteArray& verb, const QString& path, const QJsonObject& body = {},
                                           int timeoutMs = 30000) {
        if (session_.isEmpty()) return std::nullopt;
        return call(verb, "/session/" + session_ + path, body, timeoutMs);
    }

    std::optional<QJsonObject> call(const QByteArray& verb, const QString& path, const QJsonObject& body = {},
                                    int timeoutMs = 30000) {
        QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QByteArray payload = verb == "GET" || verb == "DELETE" ? QByteArray() : QJsonDocument(body).toJson();
        std::unique_ptr<QNetworkReply> reply(net_.sendCustomRequest(req, verb, payload));
        if (!waitUntil([&] { return reply->isFinished(); }, timeoutMs)) {
            error_ = "no answer to " + QString::fromLatin1(verb) + " " + path;
            reply->abort();
            return std::nullopt;
        }
        const QByteArray text = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            error_ = QString::fromLatin1(verb) + " " + path + ": " + QString::number(status) + " " +
                     QString::fromUtf8(text.left(600));
            return std::nullopt;
        }
        return QJsonDocument::fromJson(text).object();
    }

    QNetworkAccessManager net_;
    QProcess driver_;
    quint16 port_ = 0;
    QString session_;
    std::unique_ptr<QTemporaryDir> profile_;
    std::unique_ptr<QTemporaryDir> socketDir_;
    QString error_;
};

}  // namespace testsupport
