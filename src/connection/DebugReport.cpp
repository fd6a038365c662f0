/*
 * Composes the texts and the link of a support mail from the arguments given; nothing is kept
 * between calls, so the functions can be called in any order.
 */
#include "connection/DebugReport.h"

#include <QCoreApplication>

namespace DebugReport {

QString supportAddress() { return QStringLiteral(TAVINOR_SUPPORT_ADDRESS); }

QString version() {
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral("?") : v;
}

QString facts(const QString& version, const QString& mixerAddress, bool connected, bool simulated) {
    auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // An empty mixer address is written as "-": version "1.2", no address, not connected and
    // simulated gives "Version 1.2, mixer: -, connected: false, simulator: true".
    return QStringLiteral("Version ") + version + QStringLiteral(", mixer: ") +
           (mixerAddress.isEmpty() ? QStringLiteral("-") : mixerAddress) + QStringLiteral(", connected: ") +
           flag(connected) + QStringLiteral(", simulator: ") + flag(simulated);
}

QString subject(const QString& version) {
    return QStringLiteral("Tavinor ") + version + QStringLiteral(" – debug report");
}

QString mailText() {
    return QStringLiteral(
        "Hello,\n\nthe debug report of Tavinor is attached. What happened (please describe in a few words):\n\n\n");
}

QString fallbackMailText() {
    // mailText() ends in three line feeds, so this request starts a line of its own below the
    // space left for the description.
    return mailText() + QStringLiteral("(Please attach the report file whose path Tavinor shows.)");
}

// Each part is escaped before joining, so an "&" in the subject becomes "%26" and cannot start
// another field; a line feed becomes "%0A".
std::optional<QUrl> mailtoUrl(const QString& recipient, const QString& subject, const QString& body) {
    // The recipient keeps its "@"; everything else outside the unreserved set is escaped.
    const QByteArray encoded = QByteArrayLiteral("mailto:") + QUrl::toPercentEncoding(recipient, "@") +
                               QByteArrayLiteral("?subject=") + QUrl::toPercentEncoding(subject) +
                               QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(body);
    // Strict mode reports malformed input as invalid instead of repairing it.
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

}  // namespace DebugReport
