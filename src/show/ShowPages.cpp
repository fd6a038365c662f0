#include "show/ShowPages.h"

#include "shell/Pane.h"

ShowPage::ShowPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(new Card(PaneInfo::rawValue(Pane::show))); }

ScenesPage::ScenesPage(const AppStores&, QWidget* parent) : Page(parent) {
    addWidget(new Card(PaneInfo::rawValue(Pane::scenes)));
}
