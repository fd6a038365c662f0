#pragma once
// The window's pages as rows, made from the page table (shell/PageTable.h):
// per page its id, its German title, its symbol, whether it takes input while
// the switcher is not connected, and how it is made.

#include <QList>
#include <QString>
#include <optional>
#include <span>

#include "shell/Pane.h"
#include "shell/SetupPage.h"
#include "widgets/AppStores.h"

class QWidget;

// What a page is made from.
struct PageMake {
    const AppStores& stores;
    const SetupPage::Options& setup;
};

struct PageRow {
    Pane id;
    const char* title;  // UTF-8
    const char* icon;   // symbol name
    bool usableWhileNotConnected;
    QWidget* (*make)(const PageMake&);
};

namespace PageRegistry {
// Every row, in the order of the page list.
std::span<const PageRow> rows();
const PageRow& row(Pane pane);
// A new page widget, without parent.
QWidget* make(Pane pane, const PageMake& from);
}  // namespace PageRegistry

namespace PaneInfo {
const QList<Pane>& allCases();                    // the fifteen, in order
QString rawValue(Pane pane);                      // the German title
QString icon(Pane pane);                          // the symbol name
std::optional<Pane> fromRaw(const QString& raw);  // exact match only
// The pages of the list itself: every page but Setup, which has its own button.
QList<Pane> listed();
}  // namespace PaneInfo
