#pragma once
// The Master page: the main operating panel. It reads the Mixer and the
// PTZStore; its arrangement lives in its own settings.
//
// Stand-in: the page frame with the cards "Program" and "Preview", each
// holding its bus grid; the panel's other sections, its layout engine and the
// AUTO light arrive with the panel frame (the grids get fade 0 until then).

#include "base/AppStores.h"
#include "widgets/Page.h"

class BusGrid;

class SwitcherView : public Page {
    Q_OBJECT
public:
    explicit SwitcherView(const AppStores& stores, QWidget* parent = nullptr);

    BusGrid* programGrid() const { return program_; }
    BusGrid* previewGrid() const { return preview_; }

private:
    BusGrid* program_ = nullptr;
    BusGrid* preview_ = nullptr;
};
