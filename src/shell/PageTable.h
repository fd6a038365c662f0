#pragma once
// The one list of the window's pages, a row per page in the order of the page
// list: its id, its German title (its translation key, its name in
// TAVINOR_PANE and in the debug log), its symbol, whether it takes input while
// the switcher is not connected, and how it is made (expanded in the page
// registry, where the pages are known). Adding a page is one row here.

#define TAVINOR_PAGES(ROW)                                                                 \
    ROW(panel, "Master", "square.grid.3x2.fill", true, plain<SwitcherView>)                \
    ROW(show, "Show", "play.square.stack", true, plain<ShowPage>)                          \
    ROW(scenes, "Szenen bauen", "rectangle.stack.badge.plus", true, plain<ScenesPage>)     \
    ROW(compose, "MultiSource & Farben", "rectangle.split.2x2", false, plain<ComposePage>) \
    ROW(transition, "Übergänge", "arrow.left.arrow.right", false, plain<TransitionPage>)   \
    ROW(layers, "Ebenen", "square.3.layers.3d", false, plain<LayersPage>)                  \
    ROW(key, "Keyer", "square.on.square", false, plain<KeyPage>)                           \
    ROW(dsk, "DSK", "square.3.layers.3d.down.right", false, plain<DSKPage>)                \
    ROW(audio, "Audio", "slider.vertical.3", false, plain<AudioPage>)                      \
    ROW(ptz, "PTZ-Kameras", "video.fill", true, plain<PTZPage>)                            \
    ROW(media, "Medien & Makros", "play.rectangle", false, plain<MediaPage>)               \
    ROW(output, "Aufnahme & Stream", "record.circle", false, plain<OutputPage>)            \
    ROW(io, "Ein-/Ausgänge", "cable.connector", true, plain<IOPage>)                       \
    ROW(console, "Protokoll", "terminal", true, console)                                   \
    ROW(setup, "Setup", "gearshape", true, setup)
