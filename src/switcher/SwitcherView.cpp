#include "switcher/SwitcherView.h"

#include <QPointer>

#include "connection/Mixer.h"
#include "switcher/BusGrid.h"

namespace {

std::optional<int> bus(const QPointer<Mixer>& m, const QString& id) {
    if (!m) return std::nullopt;
    const QList<JV> v = m->val(id);
    if (v.isEmpty()) return std::nullopt;
    const std::optional<qint64> n = v.first().asInt();
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

}  // namespace

SwitcherView::SwitcherView(const AppStores& stores, QWidget* parent) : Page(parent) {
    const QPointer<Mixer> m(stores.mixer);
    const QString pgm = QStringLiteral("pgmIndex");
    const QString pvw = QStringLiteral("pvwIndex");
    auto pick = [m](const QString& id) {
        return [m, id](int source) {
            if (m) m->set(id, std::nullopt, {JV(source)}, false);
        };
    };

    BusGrid::Row program;
    program.color = RoleColor::red;
    program.hints = false;
    program.program = true;
    program.active = [m, pgm] { return bus(m, pgm); };
    program.incoming = [m, pvw] { return bus(m, pvw); };
    program.pick = pick(pgm);

    BusGrid::Row preview;
    preview.color = RoleColor::green;
    preview.hints = true;
    preview.program = false;
    preview.active = [m, pvw] { return bus(m, pvw); };
    preview.incoming = [m, pgm] { return bus(m, pgm); };
    preview.pick = pick(pvw);

    program_ = new BusGrid(stores.mixer, stores.presets, std::move(program));
    preview_ = new BusGrid(stores.mixer, stores.presets, std::move(preview));
    addWidget(new Card(QStringLiteral("Program"), program_));
    addWidget(new Card(QStringLiteral("Preview"), preview_));

    // Both grids are disabled while the link is not connected.
    auto follow = [this, m] {
        const bool up = m && m->link().kind() == LinkState::Kind::connected;
        program_->setEnabled(up);
        preview_->setEnabled(up);
    };
    if (stores.mixer) connect(stores.mixer, &Mixer::linkChanged, this, follow);
    follow();
}
