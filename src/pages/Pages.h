#pragma once
// The parameter pages of the page list. Each reads and writes the switcher
// through the Mixer it is given.
//
// The transition, key, DSK, audio, MultiSource, console and layers pages have their own
// headers, included here for the page registry. Stand-ins: the page frame
// with the page's titled card, for the pages still to come.

#include "base/AppStores.h"
#include "pages/AudioPage.h"
#include "pages/ComposePage.h"
#include "pages/ConsolePage.h"
#include "pages/Layers.h"
#include "pages/TransitionPages.h"
#include "widgets/Page.h"

// "Aufnahme & Stream"
class OutputPage : public Page {
    Q_OBJECT
public:
    explicit OutputPage(const AppStores& stores, QWidget* parent = nullptr);
};

// "Ein-/Ausgänge"
class IOPage : public Page {
    Q_OBJECT
public:
    explicit IOPage(const AppStores& stores, QWidget* parent = nullptr);
};
