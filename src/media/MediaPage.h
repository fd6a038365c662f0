#pragma once
// The page "Medien & Makros": players, stills and macros of the switcher.
//
// Stand-in: the page frame with its titled card; the media controls arrive
// with the media subsystem.

#include "base/AppStores.h"
#include "widgets/Page.h"

class MediaPage : public Page {
    Q_OBJECT
public:
    explicit MediaPage(const AppStores& stores, QWidget* parent = nullptr);
};
