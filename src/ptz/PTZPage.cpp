#include "ptz/PTZPage.h"

#include "shell/Pane.h"

PTZPage::PTZPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(new Card(PaneInfo::rawValue(Pane::ptz))); }
