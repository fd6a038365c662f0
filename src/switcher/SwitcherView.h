#pragma once
// The Master page: the main operating panel. It reads the Mixer and the
// PTZStore; its arrangement lives in its own settings.
//
// Stand-in: the page frame with its titled card; the panel's sections arrive
// with the switcher panel.

#include "base/AppStores.h"
#include "widgets/Page.h"

class SwitcherView : public Page {
    Q_OBJECT
public:
    explicit SwitcherView(const AppStores& stores, QWidget* parent = nullptr);
};
