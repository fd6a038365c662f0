#pragma once
// The parameter pages of the page list. Each reads and writes the switcher
// through the Mixer it is given.
//
// The transition, key, DSK, audio, MultiSource, console, record-and-stream and
// inputs-and-outputs pages have their own headers, included here for the page
// registry. Stand-ins: the page frame
// with the page's titled card, for the pages still to come.

#include "base/AppStores.h"
#include "pages/AudioPage.h"
#include "pages/ComposePage.h"
#include "pages/ConsolePage.h"
#include "pages/IOPage.h"
#include "pages/OutputPage.h"
#include "pages/TransitionPages.h"
#include "widgets/Page.h"

// "Ebenen"
class LayersPage : public Page {
    Q_OBJECT
public:
    explicit LayersPage(const AppStores& stores, QWidget* parent = nullptr);
};
