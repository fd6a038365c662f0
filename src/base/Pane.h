#pragma once
// The ids of the window's fifteen pages, in the order of the page list. A
// view names a page by its id (to open it, to ask whether it is shown); what
// each page is called, its symbol and how it is made live in the shell's page
// registry.

#include <QMetaType>
#include <optional>

enum class Pane {
    panel,
    show,
    scenes,
    compose,
    transition,
    layers,
    key,
    dsk,
    audio,
    ptz,
    media,
    output,
    io,
    console,
    setup,
};

// Signals carry a chosen page or none.
Q_DECLARE_METATYPE(std::optional<Pane>)
