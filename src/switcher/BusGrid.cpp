/*
 * Keeps one bus's row of key widgets in step with a model rebuilt from the mixer, the preset store
 * and the shared settings. A signal from one of these runs `refresh`, which matches the model's
 * cells against the widgets held by key string and keeps the cells for `press` and `keyForDigit`.
 * Menus and drops change no widget themselves: they ask a fresh model for the new setting text and
 * store it, and the settings' change signal leads back to `refresh`.
 */
#include "switcher/BusGrid.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <algorithm>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MeterHub.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "multisource/MSEditBuffer.h"
#include "multisource/MSPresetStore.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/DragAccept.h"
#include "widgets/LayoutThumb.h"
#include "widgets/PanelButton.h"
#include "widgets/PlainText.h"

namespace {

// Longer than any key a grid can have ("p" and a UUID text); a payload beyond
// this is refused before it is looked at.
constexpr qsizetype kLongestPayload = 64;

}  // namespace

BusGrid::BusGrid(MixerFace* m, MSPresetStore* presets, Row row, QWidget* parent)
    : QWidget(parent), m_(m), presets_(presets), row_(std::move(row)) {
    layout_ = new AdaptiveGridLayout(gridSpec(), this);
    // An empty grid keeps one row of room, so its background stays reachable.
    layout_->setMinimumRows(1, int(keyHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bind();
    // Needs `layout_`, since `makeKey` adds each new key to it. The `refreshed` signal of this
    // first run comes before a host can connect, so a host reads `shownKeys` itself after
    // construction.
    refresh();
}

void BusGrid::bind() {
    auto again = [this] { refresh(); };
    if (m_) {
        connect(m_, &MixerFace::stateChanged, this, again);
        connect(m_, &MixerFace::namesChanged, this, again);
        connect(m_, &MixerFace::linkChanged, this, again);
        connect(m_, &MixerFace::draftChanged, this, again);
        connect(m_, &MixerFace::buttonMapChanged, this, again);
    }
    if (presets_) {
        connect(presets_, &MSPresetStore::presetsChanged, this, again);
        connect(presets_, &MSPresetStore::programIDChanged, this, again);
        connect(presets_, &MSPresetStore::previewIDChanged, this, again);
        connect(presets_, &MSPresetStore::selectedIDChanged, this, again);
    }
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == BusKeyModel::orderSetting || key == BusKeyModel::hiddenSetting)
            refresh();
        else if (key == LayoutThumb::yDown)
            refreshThumbs();
    });
}

void BusGrid::setFade(double fade) {
    if (fade_ == fade) return;
    fade_ = fade;
    refresh();
}

// Without a mixer there are no input keys, without a preset store no preset keys. A row function
// that is not set counts as "no source on that bus", which matches no key.
BusKeyModel BusGrid::model() const {
    BusKeyModel::Input in;
    Settings& settings = Settings::shared();
    in.orderRaw = settings.get(BusKeyModel::orderSetting);
    in.hiddenRaw = settings.get(BusKeyModel::hiddenSetting);
    in.active = row_.active ? row_.active() : std::nullopt;
    in.incoming = row_.incoming ? row_.incoming() : std::nullopt;
    in.fade = fade_;
    in.hints = row_.hints;
    in.programRow = row_.program;
    if (m_) {
        in.inputs = m_->inputs();
        const QList<JV> pgm = m_->val(Id::pgmIndex);
        if (!pgm.isEmpty()) in.program = pgm.first().asInt32();
        if (const MSEditBuffer* buffer = MSEditBuffer::find(*m_)) in.draft = buffer->draft();
    }
    if (presets_) {
        in.presets = presets_->presets();
        in.programID = presets_->programID();
        in.previewID = presets_->previewID();
        in.selectedID = presets_->selectedID();
    }
    return BusKeyModel(std::move(in));
}

// The action captures the key string, not the cell, so a click acts on what the key stands for at
// that moment. The event filter brings drags and right clicks on the key to this grid.
PanelButton* BusGrid::makeKey(const QString& key) {
    auto* b = new PanelButton(m_ ? &m_->meters() : nullptr, this);
    b->setKeyHeight(keyHeight);
    b->setColor(row_.color);
    b->setAction([this, key] { press(key); });
    b->installEventFilter(this);
    layout_->addWidget(b);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    b->show();
    return b;
}

void BusGrid::refresh() {
    const BusKeyModel mdl = model();
    const std::vector<BusKeyModel::Cell> cells = mdl.cells();

    QHash<QString, BusKeyModel::Cell> next;
    QStringList order;
    QList<QWidget*> widgets;
    next.reserve(qsizetype(cells.size()));
    order.reserve(qsizetype(cells.size()));
    widgets.reserve(qsizetype(cells.size()));
    for (const BusKeyModel::Cell& c : cells) {
        PanelButton* b = keys_.value(c.key);
        if (!b) {
            b = makeKey(c.key);
            keys_.insert(c.key, b);
        }
        b->setTitle(c.title);
        b->setHint(c.hint);
        b->setOn(c.on);
        b->setLevel(c.level);
        b->setColor(row_.color);
        b->setMeter(c.meter);
        b->setThumb(c.thumb);
        b->setDragText(c.movable ? std::optional<QString>(BusKeyModel::dragPrefix() + c.key) : std::nullopt);
        b->setAcceptDrops(c.movable);
        next.insert(c.key, c);
        order.append(c.key);
        widgets.append(b);
    }
    // Drops the widgets whose key is no longer shown. `erase` returns the next iterator, so only
    // the branch that keeps a key advances by itself.
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (next.contains(it.key())) {
            ++it;
            continue;
        }
        layout_->removeWidget(it.value());
        // Deletion waits for the event loop because a click can lead here: `press` picks a source,
        // the mixer reports a change, and the clicked key may vanish while its own handler still
        // runs. Hiding takes it off the screen at once.
        it.value()->deleteLater();
        it.value()->hide();
        it = keys_.erase(it);
    }
    cells_ = std::move(next);
    // A change of title or light leaves the key strings alone and so causes no new arrangement; an
    // added, removed or moved key changes the list.
    if (order != shown_) {
        shown_ = order;
        layout_->setWidgetOrder(widgets);
    }
    emit refreshed();
}

// Searches the cells of the last refresh, so the answer agrees with the hints on screen. Positions
// count preset keys too, but these show no digit: with a preset in third place, "3" finds nothing
// and the input after it answers to "4".
std::optional<QString> BusGrid::keyForDigit(const QString& digit) const {
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it)
        if (it->kind == BusKeyModel::Cell::Kind::input && it->hint == digit) return it.key();
    return std::nullopt;
}

void BusGrid::refreshThumbs() {
    for (PanelButton* b : std::as_const(keys_))
        if (b->thumb()) b->update();
}

// --- Actions --------------------------------------------------------------------

void BusGrid::press(const QString& key) {
    const auto it = cells_.constFind(key);
    if (it == cells_.cend()) return;
    const BusKeyModel::Cell c = *it;  // the pick may refresh the grid
    if (c.kind == BusKeyModel::Cell::Kind::preset) {
        if (!presets_ || !m_ || !c.preset) return;
        const QList<MSPreset>& list = presets_->presets();
        const auto p = std::find_if(list.cbegin(), list.cend(), [&](const MSPreset& x) { return x.id == *c.preset; });
        // The preset may have gone since the last refresh; then neither the preset nor source 5001
        // is chosen.
        if (p == list.cend()) return;
        // A copy, so the preset stays valid even if pressing it changes the store's list.
        const MSPreset preset = *p;
        presets_->press(preset, *m_, row_.program);
    }
    if (row_.pick) row_.pick(c.source);
}

// --- Menus ----------------------------------------------------------------------

QMenu* BusGrid::openRestoreMenu(const QPoint& globalPos) {
    // `popup` returns at once, so the menu must outlive this call and delete itself. The returned
    // pointer is good only until the menu closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<BusKeyModel::RestoreEntry> hidden = model().restoreEntries();
    if (hidden.isEmpty()) {
        menu->addAction(L10n::tr("Keine ausgeblendeten Tasten"))->setEnabled(false);
    } else {
        for (const BusKeyModel::RestoreEntry& e : hidden) {
            menu->addAction(PlainText::menuText(L10n::trFormat("Einblenden: {0}", e.title)), this, [this, key = e.key] {
                // The model is built again when the entry is chosen, so a key hidden or shown
                // while the menu was open is not overwritten by an old set.
                Settings::shared().set(BusKeyModel::hiddenSetting, model().showOne(key));
            });
        }
        menu->addSeparator();
        menu->addAction(L10n::tr("Alle einblenden"), this,
                        [] { Settings::shared().set(BusKeyModel::hiddenSetting, BusKeyModel::showAll()); });
    }
    menu->popup(globalPos);
    return menu;
}

// Fixed keys get this menu as well: "s1" cannot be moved, but it can be hidden.
QMenu* BusGrid::openKeyMenu(const QString& key, const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(L10n::tr("Ausblenden"), this,
                    [this, key] { Settings::shared().set(BusKeyModel::hiddenSetting, model().hide(key)); });
    menu->popup(globalPos);
    return menu;
}

void BusGrid::contextMenuEvent(QContextMenuEvent* event) {
    openRestoreMenu(event->globalPos());
    event->accept();
}

// --- Drag and drop ------------------------------------------------------------

std::optional<QString> BusGrid::payloadKey(const QMimeData* mime) const {
    if (!mime || !mime->hasText()) return std::nullopt;
    const QString text = mime->text();
    // The longest regular payload is a preset's: 4 characters of prefix, "p" and 36 of UUID text
    // make 41, well under the limit.
    if (text.size() > kLongestPayload || !text.startsWith(BusKeyModel::dragPrefix())) return std::nullopt;
    const QString key = text.mid(BusKeyModel::dragPrefix().size());
    // Only the exact spelling of an existing key passes, so "bus|s01" or a list such as
    // "bus|s9,s10" is refused. Hidden keys count as existing.
    if (!model().contains(key)) return std::nullopt;
    return key;
}

bool BusGrid::takesDrop(const QString& target, const QMimeData* mime) const {
    if (BusKeyModel::isFixed(target)) return false;
    const std::optional<QString> dragged = payloadKey(mime);
    return dragged && !BusKeyModel::isFixed(*dragged);
}

bool BusGrid::eventFilter(QObject* watched, QEvent* event) {
    auto* b = qobject_cast<PanelButton*>(watched);
    if (!b) return QWidget::eventFilter(watched, event);
    const QString key = keys_.key(b);
    // A key taken out by `refresh` can still receive events until it is deleted. It is no longer
    // in `keys_`, so it gets the default handling.
    if (key.isEmpty()) return QWidget::eventFilter(watched, event);
    const auto hovers = [this, &key](const QMimeData* mime) { return takesDrop(key, mime); };
    const auto drops = [this, &key](const QMimeData* mime) {
        const std::optional<QString> dragged = takesDrop(key, mime) ? payloadKey(mime) : std::nullopt;
        if (!dragged) return false;
        // A key dropped on itself gets no new order from `move`. The drop still counts as taken,
        // and the setting stays untouched.
        if (const std::optional<QString> order = model().move(*dragged, key))
            Settings::shared().set(BusKeyModel::orderSetting, *order);
        return true;
    };
    if (DragAccept::answer(event, hovers, drops)) return true;
    switch (event->type()) {
        case QEvent::ContextMenu:
            openKeyMenu(key, static_cast<QContextMenuEvent*>(event)->globalPos());
            // Qt passes a context menu event on to the parent unless it is both handled and
            // accepted. Without this the background's restore menu would open as well.
            event->accept();
            return true;
        default:
            return QWidget::eventFilter(watched, event);
    }
}
