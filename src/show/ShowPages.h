#pragma once
// The two pages of the show: "Show" (the live tile grid) and "Szenen bauen"
// (the scene editor), both on the ShowStore.
//
// Stand-ins: the page frame with the page's titled card; the scenes arrive with
// the show subsystem.

#include "base/AppStores.h"
#include "widgets/Page.h"

class ShowPage : public Page {
    Q_OBJECT
public:
    explicit ShowPage(const AppStores& stores, QWidget* parent = nullptr);
};

class ScenesPage : public Page {
    Q_OBJECT
public:
    explicit ScenesPage(const AppStores& stores, QWidget* parent = nullptr);
};
