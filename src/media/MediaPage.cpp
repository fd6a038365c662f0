#include "media/MediaPage.h"

MediaPage::MediaPage(const AppStores&, QWidget* parent) : Page(parent) {
    addWidget(new Card(QStringLiteral("Medien & Makros")));
}
