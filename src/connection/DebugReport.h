#pragma once
// What the debug report card sends besides the report file itself: the facts
// line that heads the report, the subject and mail texts (English, never
// translated), and the "mailto" address of the fallback mail. Pure functions.

#include <QString>
#include <QUrl>
#include <optional>

namespace DebugReport {

// The support mailbox the report goes to (fixed when the program is built).
QString supportAddress();

// The program's version: the application version, "?" when it has none.
QString version();

// "Version <v>, mixer: <address or ->, connected: <true|false>, simulator: <true|false>"
QString facts(const QString& version, const QString& mixerAddress, bool connected, bool simulated);

// "Tavinor <v> – debug report"
QString subject(const QString& version);

// The mail text, and the text of the fallback mail that asks for the file.
QString mailText();
QString fallbackMailText();

// "mailto:<recipient>?subject=…&body=…", every part percent-encoded; none when
// no valid address comes out of it.
std::optional<QUrl> mailtoUrl(const QString& recipient, const QString& subject, const QString& body);

}  // namespace DebugReport
