#include "ptz/PTZPage.h"

PTZPage::PTZPage(const AppStores&, QWidget* parent) : Page(parent) { addWidget(new Card(QStringLiteral("PTZ-Kameras"))); }
