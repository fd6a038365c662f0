/*
 * Keeps a constant table of page ids, titles and symbols and looks pages up in it, by id or by
 * title. Lookup by id uses the enum value as an index, while lookup by title walks the table.
 */
#include "shell/Pane.h"

namespace {
struct Entry {
    Pane pane;
    const char* raw;
    const char* icon;
};

// Order matters: it is the order of the page list.
constexpr Entry kPanes[] = {
    {Pane::panel, "Master", "square.grid.3x2.fill"},
    {Pane::show, "Show", "play.square.stack"},
    {Pane::scenes, "Szenen bauen", "rectangle.stack.badge.plus"},
    {Pane::compose, "MultiSource & Farben", "rectangle.split.2x2"},
    {Pane::transition, "Übergänge", "arrow.left.arrow.right"},
    {Pane::layers, "Ebenen", "square.3.layers.3d"},
    {Pane::key, "Keyer", "square.on.square"},
    {Pane::dsk, "DSK", "square.3.layers.3d.down.right"},
    {Pane::audio, "Audio", "slider.vertical.3"},
    {Pane::ptz, "PTZ-Kameras", "video.fill"},
    {Pane::media, "Medien & Makros", "play.rectangle"},
    {Pane::output, "Aufnahme & Stream", "record.circle"},
    {Pane::io, "Ein-/Ausgänge", "cable.connector"},
    {Pane::console, "Protokoll", "terminal"},
    {Pane::setup, "Setup", "gearshape"},
};

// The position of each entry must equal its enum value: Pane::transition is 4 and finds the fifth
// entry. Swapping two entries would give both pages the wrong title and symbol.
const Entry& entry(Pane pane) { return kPanes[static_cast<int>(pane)]; }
}  // namespace

namespace PaneInfo {

const QList<Pane>& allCases() {
    static const QList<Pane> all = [] {
        QList<Pane> l;
        for (const Entry& e : kPanes) l.append(e.pane);
        return l;
    }();
    return all;
}

QString rawValue(Pane pane) { return QString::fromUtf8(entry(pane).raw); }

QString icon(Pane pane) { return QString::fromLatin1(entry(pane).icon); }

std::optional<Pane> fromRaw(const QString& raw) {
    for (const Entry& e : kPanes)
        if (raw == QString::fromUtf8(e.raw)) return e.pane;
    return std::nullopt;
}

QList<Pane> listed() {
    // Works on a copy, so removing Setup leaves the shared list from allCases() whole; fourteen of
    // the fifteen pages remain.
    QList<Pane> l = allCases();
    l.removeAll(Pane::setup);
    return l;
}

}  // namespace PaneInfo
