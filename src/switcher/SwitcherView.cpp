#include "switcher/SwitcherView.h"

#include "shell/Pane.h"

SwitcherView::SwitcherView(const AppStores&, QWidget* parent) : Page(parent) {
    addWidget(new Card(PaneInfo::rawValue(Pane::panel)));
}
