#include "pages/Pages.h"

#include "shell/Pane.h"

namespace {
Card* titleCard(Pane pane) { return new Card(PaneInfo::rawValue(pane)); }
}  // namespace

ComposePage::ComposePage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard(Pane::compose)); }

TransitionPage::TransitionPage(const AppStores&, QWidget* parent) : Page(parent) {
    addWidget(titleCard(Pane::transition));
}

LayersPage::LayersPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard(Pane::layers)); }

KeyPage::KeyPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard(Pane::key)); }

DSKPage::DSKPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard(Pane::dsk)); }

AudioPage::AudioPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard(Pane::audio)); }

OutputPage::OutputPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard(Pane::output)); }

IOPage::IOPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(titleCard(Pane::io)); }

ConsolePage::ConsolePage(Mixer*, LogBook*, QWidget* parent) : Page(parent) { addWidget(titleCard(Pane::console)); }
