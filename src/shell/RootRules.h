#pragma once
// The rules of the root view that need no widget: which page opens first,
// which pages take input while the switcher is not connected, when the layout
// turns compact, and the debug-log lines of page and link changes.

#include <QString>
#include <optional>
#include <utility>

#include "shell/Pane.h"

namespace RootRules {

// Below this width the root view uses the compact layout (the drawer).
inline constexpr int compactBelow = 700;
inline constexpr int sidebarWidth = 210;
inline constexpr int drawerMaxWidth = 260;
inline constexpr int toggleMs = 180;  // sidebar and drawer animation

// The value of TAVINOR_PANE, or none when the variable is absent (an empty
// value counts as present).
std::optional<QString> paneFromEnvironment();

// The page the root view starts on: the page whose title equals `paneEnv`
// exactly, else the Master page.
Pane initialPane(const std::optional<QString>& paneEnv);

// What the first appearance changes: Setup when no switcher address is stored
// and TAVINOR_PANE is absent (matched or not); none otherwise.
std::optional<Pane> firstAppearance(const QString& address, bool paneEnvPresent);

// Whether a page takes input while the link is not connected. None is the
// Master page.
bool usableWhileNotConnected(std::optional<Pane> pane);
// Whether the page content takes input.
bool pageEnabled(std::optional<Pane> pane, bool connected);

bool compact(int width);
// Width of the drawer in a page area of `areaWidth`.
int drawerWidth(int areaWidth);

// Debug-log lines, as (category, message).
std::pair<QString, QString> pageLine(std::optional<Pane> pane);
std::pair<QString, QString> connectedLine(bool connected, bool simulated, const QString& address);
std::pair<QString, QString> syncedLine(bool synced);

}  // namespace RootRules
