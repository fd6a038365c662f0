#include "pages/Pages.h"

namespace {
// Stand-in content: the page's titled card.
Card* titleCard(const char* title) { return new Card(QString::fromUtf8(title)); }
}  // namespace

ComposePage::ComposePage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard("MultiSource & Farben")); }

TransitionPage::TransitionPage(const AppStores&, QWidget* parent) : Page(parent) {
    addWidget(titleCard("Übergänge"));
}

LayersPage::LayersPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard("Ebenen")); }

KeyPage::KeyPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard("Keyer")); }

DSKPage::DSKPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard("DSK")); }

AudioPage::AudioPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard("Audio")); }

OutputPage::OutputPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard("Aufnahme & Stream")); }

IOPage::IOPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard("Ein-/Ausgänge")); }

ConsolePage::ConsolePage(Mixer*, LogBook*, QWidget* parent) : Page(parent) { addWidget(titleCard("Protokoll")); }
