#include "pages/Pages.h"

namespace {
// Stand-in content: the page's titled card.
Card* titleCard(const char* title) { return new Card(QString::fromUtf8(title)); }
}  // namespace

LayersPage::LayersPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard("Ebenen")); }
