#pragma once
// The window's fifteen pages, in the order of the page list. A page's German
// title is its raw value: its translation key, its name in TAVINOR_PANE and in
// the debug log.

#include <QList>
#include <QMetaType>
#include <QString>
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

namespace PaneInfo {
const QList<Pane>& allCases();                      // the fifteen, in order
QString rawValue(Pane pane);                         // the German title
QString icon(Pane pane);                             // the symbol name
std::optional<Pane> fromRaw(const QString& raw);     // exact match only
// The pages of the list itself: every page but Setup, which has its own button.
QList<Pane> listed();
}  // namespace PaneInfo

// Signals carry a chosen page or none.
Q_DECLARE_METATYPE(std::optional<Pane>)
