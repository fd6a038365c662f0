#include "shell/PageRegistry.h"

#include "connection/LogBook.h"
#include "connection/Mixer.h"
#include "media/MediaPage.h"
#include "pages/Pages.h"
#include "ptz/PTZPage.h"
#include "show/ScenesPage.h"
#include "show/ShowPage.h"
#include "switcher/SwitcherView.h"

namespace {
template <class P>
QWidget* plain(const PageMake& m) {
    return new P(m.stores);
}
QWidget* console(const PageMake& m) { return new ConsolePage(m.stores.mixer, &m.stores.mixer->log()); }
QWidget* setup(const PageMake& m) { return new SetupPage(m.stores, m.setup); }

// Order matters: it is the order of the page list, and a row's place is its id.
constexpr PageRow kRows[] = {
    {Pane::panel, "Master", "square.grid.3x2.fill", true, plain<SwitcherView>},
    {Pane::show, "Show", "play.square.stack", true, plain<ShowPage>},
    {Pane::scenes, "Szenen bauen", "rectangle.stack.badge.plus", true, plain<ScenesPage>},
    {Pane::compose, "MultiSource & Farben", "rectangle.split.2x2", false, plain<ComposePage>},
    {Pane::transition, "Übergänge", "arrow.left.arrow.right", false, plain<TransitionPage>},
    {Pane::layers, "Ebenen", "square.3.layers.3d", false, plain<LayersPage>},
    {Pane::key, "Keyer", "square.on.square", false, plain<KeyPage>},
    {Pane::dsk, "DSK", "square.3.layers.3d.down.right", false, plain<DSKPage>},
    {Pane::audio, "Audio", "slider.vertical.3", false, plain<AudioPage>},
    {Pane::ptz, "PTZ-Kameras", "video.fill", true, plain<PTZPage>},
    {Pane::media, "Medien & Makros", "play.rectangle", false, plain<MediaPage>},
    {Pane::output, "Aufnahme & Stream", "record.circle", false, plain<OutputPage>},
    {Pane::io, "Ein-/Ausgänge", "cable.connector", true, plain<IOPage>},
    {Pane::console, "Protokoll", "terminal", true, console},
    {Pane::setup, "Setup", "gearshape", true, setup},
};

constexpr bool inIdOrder() {
    for (int i = 0; i < int(std::size(kRows)); ++i)
        if (int(kRows[i].id) != i) return false;
    return true;
}
static_assert(inIdOrder(), "one row per page, in the order of the ids");
static_assert(std::size(kRows) == size_t(Pane::setup) + 1, "every page has a row");
}  // namespace

namespace PageRegistry {
std::span<const PageRow> rows() { return kRows; }
const PageRow& row(Pane pane) { return kRows[static_cast<int>(pane)]; }
QWidget* make(Pane pane, const PageMake& from) { return row(pane).make(from); }
}  // namespace PageRegistry

namespace PaneInfo {

const QList<Pane>& allCases() {
    static const QList<Pane> all = [] {
        QList<Pane> l;
        for (const PageRow& r : kRows) l.append(r.id);
        return l;
    }();
    return all;
}

QString rawValue(Pane pane) { return QString::fromUtf8(PageRegistry::row(pane).title); }

QString icon(Pane pane) { return QString::fromLatin1(PageRegistry::row(pane).icon); }

std::optional<Pane> fromRaw(const QString& raw) {
    for (const PageRow& r : kRows)
        if (raw == QString::fromUtf8(r.title)) return r.id;
    return std::nullopt;
}

QList<Pane> listed() {
    QList<Pane> l = allCases();
    l.removeAll(Pane::setup);
    return l;
}

}  // namespace PaneInfo
