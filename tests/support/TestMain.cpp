// Test main: every test process gets its own temporary home for settings,
// data and temporary files (never the user's), and a Qt application on the
// offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

#include "media/WebEngineSetup.h"
#include "support/ScanGuard.h"

namespace {

// The fonts a test sees are the ones the build machine is set up with
// (DejaVu, Noto CJK): a fontconfig configuration of its own offers only those
// and ignores every other font file, the user's and the machine's additions
// too. It keeps the system's matching rules (aliases, hinting), so a text
// looks as it does in the application with just these fonts installed.
// Set before the application (and so the font database) exists; child
// processes a test starts inherit it. The rules come from the machine's
// conf.d, or from the folder TAVINOR_TEST_FONT_RULES names (scripts/stress-test
// hands the tests the rules of a machine with more or fewer font packages).
void pinTestFonts(const QString& home) {
    const QString dir = home + "/fontconfig";
    QDir().mkpath(dir + "/cache");
    QString rules;
    const QString rulesDir = qEnvironmentVariable("TAVINOR_TEST_FONT_RULES", QStringLiteral("/etc/fonts/conf.d"));
    const QDir system(rulesDir);
    for (const QFileInfo& f : system.entryInfoList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name)) {
        // The user's and the machine's own additions stay out.
        if (f.fileName() == u"50-user.conf" || f.fileName() == u"51-local.conf") continue;
        rules += QStringLiteral("  <include ignore_missing=\"yes\">%1</include>\n").arg(f.absoluteFilePath());
    }
    const QString conf =
        QStringLiteral(
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            "<fontconfig>\n"
            "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
            "  <dir>/usr/share/fonts/opentype/noto</dir>\n"
            "  <selectfont>\n"
            "    <rejectfont><glob>*</glob></rejectfont>\n"
            "    <acceptfont>\n"
            "      <glob>/usr/share/fonts/truetype/dejavu/DejaVu*</glob>\n"
            "      <glob>/usr/share/fonts/opentype/noto/Noto*CJK*</glob>\n"
            "    </acceptfont>\n"
            "  </selectfont>\n"
            "  <match target=\"pattern\"><test qual=\"any\" name=\"family\"><string>mono</string></test>"
            "<edit name=\"family\" mode=\"assign\" binding=\"same\"><string>monospace</string></edit></match>\n"
            "  <match target=\"pattern\"><test qual=\"any\" name=\"family\"><string>sans</string></test>"
            "<edit name=\"family\" mode=\"assign\" binding=\"same\"><string>sans-serif</string></edit></match>\n"
            "%1"
            "  <cachedir>%2/cache</cachedir>\n"
            "  <cachedir>/var/cache/fontconfig</cachedir>\n"
            "</fontconfig>\n")
            .arg(rules, dir);
    QFile file(dir + "/fonts.conf");
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(conf.toUtf8());
    qputenv("FONTCONFIG_FILE", QFile::encodeName(file.fileName()));
    qunsetenv("FONTCONFIG_PATH");
    qunsetenv("FONTCONFIG_SYSROOT");
}

}  // namespace

int main(int argc, char** argv) {
    static QTemporaryDir home(QDir::tempPath() + "/tavinor-test-XXXXXX");
    // A child process a test starts of this binary may be told to share a
    // home with its siblings (TAVINOR_TEST_SHARED_HOME), so that what one
    // child stored the next one reads.
    const QByteArray shared = qgetenv("TAVINOR_TEST_SHARED_HOME");
    const QByteArray root = shared.isEmpty() ? home.path().toUtf8() : shared;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QByteArray dir = root + "/" + QByteArray(var).toLower();
        QDir().mkpath(QString::fromUtf8(dir));
        qputenv(var, dir);
    }
    qputenv("TAVINOR_TEST_HOME", root);
    // A temporary folder of its own: files named by the second (debug reports)
    // must not collide with those of test processes running side by side.
    const QByteArray tmp = root + "/tmp";
    QDir().mkpath(QString::fromUtf8(tmp));
    qputenv("TMPDIR", tmp);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray runtime = root + "/runtime";
        QDir().mkpath(QString::fromUtf8(runtime));
        QFile::setPermissions(QString::fromUtf8(runtime),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
    // No test may browse for services on the machine's own network: unless a
    // test names a private bus (a daemon in a namespace of its own), the system
    // bus points nowhere.
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tavinor-test-no-bus");
    // Nor may a test reach the user's session (the keyring behind the secret
    // store): the session bus is the private one a test names in
    // TAVINOR_TEST_SESSION_BUS, else nowhere.
    const QByteArray session = qgetenv("TAVINOR_TEST_SESSION_BUS");
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            session.isEmpty() ? QByteArray("unix:path=/nonexistent/tavinor-test-no-session-bus") : session);

    // No network search (cameras, Ontime) may probe the machine's own network: a search started
    // in the machine's network namespace ends at once, sends nothing and
    // fails the test. Tests search only in namespaces they made themselves,
    // in a child process of the test binary inside them.
    ScanGuard::install([] { ADD_FAILURE() << "a network search was started in the machine's own network namespace"; });

    pinTestFonts(home.path());

    // The return channel's web view needs this before the application exists.
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavinor");
    QApplication::setApplicationName("Tavinor");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
