#include "pages/Pages.h"

namespace {
// Stand-in content: the page's titled card.
Card* titleCard(const char* title) { return new Card(QString::fromUtf8(title)); }
}  // namespace

OutputPage::OutputPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard("Aufnahme & Stream")); }

IOPage::IOPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard("Ein-/Ausgänge")); }
