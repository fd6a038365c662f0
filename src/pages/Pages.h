#pragma once
// The parameter pages of the page list. Each reads and writes the switcher
// through the Mixer it is given; each has its own header, included here for
// the page registry.

#include "pages/AudioPage.h"
#include "pages/ComposePage.h"
#include "pages/ConsolePage.h"
#include "pages/IOPage.h"
#include "pages/Layers.h"
#include "pages/OutputPage.h"
#include "pages/TransitionPages.h"
#include "widgets/AppStores.h"
#include "widgets/Page.h"
