/*
 * Turns plain values such as a width, a link flag or a stored address into the decisions and log
 * lines the root view acts on. Nothing is kept between calls, and apart from the environment
 * lookup and the page registry the results depend on the arguments alone.
 */
#include "shell/RootRules.h"

#include <QtGlobal>
#include <algorithm>

#include "shell/PageRegistry.h"

namespace {
QString boolText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

namespace RootRules {

std::optional<QString> paneFromEnvironment() {
    if (!qEnvironmentVariableIsSet("TAVINOR_PANE")) return std::nullopt;
    return qEnvironmentVariable("TAVINOR_PANE");
}

Pane initialPane(const std::optional<QString>& paneEnv) {
    if (!paneEnv) return Pane::panel;
    return PaneInfo::fromRaw(*paneEnv).value_or(Pane::panel);
}

std::optional<Pane> firstAppearance(const QString& address, bool paneEnvPresent) {
    if (address.isEmpty() && !paneEnvPresent) return Pane::setup;
    return std::nullopt;
}

bool usableWhileNotConnected(std::optional<Pane> pane) {
    // No page short-circuits to true, so the optional is not dereferenced while empty.
    return !pane || PageRegistry::row(*pane).usableWhileNotConnected;
}

bool pageEnabled(std::optional<Pane> pane, bool connected) { return connected || usableWhileNotConnected(pane); }

bool compact(int width) { return width < compactBelow; }

// The product is cut to whole pixels before the cap applies: 300 gives 240, 400 would give 320 and
// is held at 260.
int drawerWidth(int areaWidth) { return std::min(int(0.8 * areaWidth), drawerMaxWidth); }

std::pair<QString, QString> pageLine(std::optional<Pane> pane) {
    return {QStringLiteral("ui"), QStringLiteral("page: ") + (pane ? PaneInfo::rawValue(*pane) : QStringLiteral("-"))};
}

std::pair<QString, QString> connectedLine(bool connected, bool simulated, const QString& address) {
    return {QStringLiteral("mixer"), QStringLiteral("connected = ") + boolText(connected) +
                                         QStringLiteral(", simulator = ") + boolText(simulated) +
                                         QStringLiteral(", address ") + address};
}

std::pair<QString, QString> syncedLine(bool synced) {
    // Gaining sync has a category of its own; losing it is logged under the one connectedLine
    // uses.
    return {synced ? QStringLiteral("synced") : QStringLiteral("mixer"),
            QStringLiteral("synced = ") + boolText(synced)};
}

}  // namespace RootRules
