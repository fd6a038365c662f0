#pragma once
// The ids of the window's pages, in the order of the page list, made from the
// page table. The shell names a page by its id (to open it, to ask whether it
// is shown); what each page is called, its symbol and how it is made live in
// the page table and the page registry.

#include <QMetaType>
#include <optional>

#include "shell/PageTable.h"

enum class Pane {
#define TAVINOR_PANE_ID(id, ...) id,
    TAVINOR_PAGES(TAVINOR_PANE_ID)
#undef TAVINOR_PANE_ID
};

// The number of pages.
#define TAVINOR_PANE_ONE(...) +1
inline constexpr int paneCount = 0 TAVINOR_PAGES(TAVINOR_PANE_ONE);
#undef TAVINOR_PANE_ONE

// Signals carry a chosen page or none.
Q_DECLARE_METATYPE(std::optional<Pane>)
