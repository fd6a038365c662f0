#include "media/MediaPage.h"

#include "shell/Pane.h"

MediaPage::MediaPage(const AppStores&, QWidget* parent) : Page(parent) {
    addWidget(new Card(PaneInfo::rawValue(Pane::media)));
}
