#include "switcher/SwitcherView.h"

SwitcherView::SwitcherView(const AppStores&, QWidget* parent) : Page(parent) {
    addWidget(new Card(QStringLiteral("Master")));
}
