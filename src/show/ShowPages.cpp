/*
 * Each page constructor fills its Page frame with one titled Card.
 */
#include "show/ShowPages.h"

ShowPage::ShowPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(new Card(QStringLiteral("Show"))); }

ScenesPage::ScenesPage(const AppStores&, QWidget* parent) : Page(parent) {
    addWidget(new Card(QStringLiteral("Szenen bauen")));
}
