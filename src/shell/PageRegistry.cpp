/*
 * Expands the page table into a constant array and answers questions about pages from it: title,
 * symbol, order and how to build the widget. Most pages are built from the stores alone through
 * one template; the log and Setup pages take other arguments and have their own functions.
 */
#include "shell/PageRegistry.h"

#include "connection/LogBook.h"
#include "connection/MixerFace.h"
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

constexpr PageRow kRows[] = {
#define TAVINOR_PAGE_ROW(id, title, icon, usable, make) {Pane::id, title, icon, usable, make},
    TAVINOR_PAGES(TAVINOR_PAGE_ROW)
#undef TAVINOR_PAGE_ROW
};
static_assert(std::size(kRows) == size_t(paneCount), "every page has a row");
}  // namespace

namespace PageRegistry {
std::span<const PageRow> rows() { return kRows; }
// Indexes by enum value. This holds because Pane and kRows are expanded from the same table and so
// share one order.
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
    // Compares the untranslated title exactly; a translated title or different case gives nullopt.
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
