/*
 * Fills a scroll area with one widget per scene of the store and places them by hand, without a
 * QLayout. Store changes arrive in syncScenes, which renews the key order, drops cells without a
 * scene and refreshes the rest; scrolling, column changes and cells asking for a new layout go
 * through queueRelayout, while resizing and showing call relayout directly. relayout alone creates
 * cells, positions them and sets the content height. It reads order_ and the store's scenes by the
 * same index, so both must describe the same list.
 */
#include "show/SceneGrid.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "base/L10n.h"
#include "show/SceneCard.h"
#include "show/SceneTile.h"
#include "show/ShowLayout.h"
#include "show/ShowStore.h"
#include "widgets/Page.h"

namespace {
constexpr int kHintInset = 40;
constexpr int kCardEstimate = 320;
}  // namespace

SceneGrid::SceneGrid(MixerFace* mixer, ShowStore* store, QWidget* parent)
    : QScrollArea(parent), mixer_(mixer), store_(store) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // a visible scroll indicator
    // The content takes the viewport's width but never gets lower than its minimum height, so the
    // minimum set in relayout determines the scroll range.
    setWidgetResizable(true);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    hint_ = PageStyle::wrappingLabel(L10n::tr("Noch keine Szenen. Unter „Szenen bauen“ anlegen."), PageStyle::body(),
                                     true, content_);
    hint_->hide();

    estimate_ = SceneTile::minHeight;
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SceneGrid::queueRelayout);
    if (store_) connect(store_, &ShowStore::scenesChanged, this, &SceneGrid::syncScenes);
    syncScenes();
}

void SceneGrid::setTable(bool on) {
    if (table_ == on) return;
    table_ = on;
    // The keys stay the same across the switch, so cells left in the hash would be reused with the
    // wrong widget type.
    dropAllCells();
    estimate_ = on ? kCardEstimate : SceneTile::minHeight;
    queueRelayout();
}

void SceneGrid::setColumnLimit(int showColumns) {
    if (columnLimit_ == showColumns) return;
    columnLimit_ = showColumns;
    queueRelayout();
}

void SceneGrid::setArrange(bool on) {
    if (arrange_ == on) return;
    arrange_ = on;
    // Reaches only the cells that exist; makeCell passes arrange_ to those built later.
    for (QWidget* cell : std::as_const(cells_)) {
        if (auto* tile = qobject_cast<SceneTile*>(cell)) tile->setArrange(on);
        if (auto* card = qobject_cast<SceneCard*>(cell)) card->setArrange(on);
    }
}

QWidget* SceneGrid::cellAt(int position) const {
    if (position < 0 || position >= order_.size()) return nullptr;
    return cells_.value(order_[position]);
}

QList<QWidget*> SceneGrid::cells() const { return cells_.values(); }

QList<SceneGrid::Key> SceneGrid::keys() const {
    QList<Key> out;
    if (!store_) return out;
    // Counts repeats of an id: ids A, B, A give (A,0), (B,0), (A,1). If the first A is removed,
    // the other becomes (A,0), inherits that widget and has its contents replaced by updateCell.
    QHash<QUuid, int> seen;
    out.reserve(store_->scenes().size());
    for (const ShowScene& s : store_->scenes()) out.append({s.id, seen[s.id]++});
    return out;
}

void SceneGrid::syncScenes() {
    order_ = keys();
    // Cells whose scene is gone go; the others get their scene and number.
    QSet<Key> alive(order_.cbegin(), order_.cend());
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (!alive.contains(it.key())) {
            it.value()->hide();
            // Deletion waits for the event loop, because the store change may have been started
            // from within this very cell; hiding takes it off the screen meanwhile.
            it.value()->deleteLater();
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
    // The conditional yields a temporary list whose life the reference extends, so it stays valid
    // to the end of the function, also without a store.
    const QList<ShowScene>& scenes = store_ ? store_->scenes() : QList<ShowScene>();
    for (int i = 0; i < order_.size(); ++i)
        if (QWidget* cell = cells_.value(order_[i])) updateCell(cell, scenes[i], i + 1);
    queueRelayout();
}

void SceneGrid::dropAllCells() {
    for (QWidget* cell : std::as_const(cells_)) {
        cell->hide();
        cell->deleteLater();
    }
    cells_.clear();
}

QWidget* SceneGrid::makeCell(const ShowScene& scene, int number) {
    QWidget* cell = nullptr;
    if (table_) {
        auto* card = new SceneCard(mixer_, store_, false, content_);
        card->setArrange(arrange_);
        cell = card;
    } else {
        auto* tile = new SceneTile(mixer_, store_, content_);
        tile->setArrange(arrange_);
        cell = tile;
    }
    updateCell(cell, scene, number);
    cell->installEventFilter(this);  // a cell that changes its height re-lays the grid
    return cell;
}

void SceneGrid::updateCell(QWidget* cell, const ShowScene& scene, int number) {
    if (auto* tile = qobject_cast<SceneTile*>(cell)) {
        // An unchanged cell is left alone; the number is compared too, since moving another scene
        // can renumber this one without altering its data.
        if (tile->scene() != scene || tile->number() != number) tile->setScene(scene, number);
    } else if (auto* card = qobject_cast<SceneCard*>(cell)) {
        if (card->scene() != scene || card->number() != number) card->setScene(scene, number);
    }
}

int SceneGrid::cellHeight(QWidget* cell, int width) const {
    if (cell->hasHeightForWidth()) {
        const int h = cell->heightForWidth(width);
        if (h > 0) return h;
    }
    return cell->sizeHint().height();
}

void SceneGrid::queueRelayout() {
    if (relayoutQueued_) return;
    relayoutQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so a change that comes up during relayout can queue another
        // one. With this as context object, the pending call lapses if the grid is destroyed
        // first.
        relayoutQueued_ = false;
        relayout();
    });
}

void SceneGrid::relayout() {
    // Setting geometries and the content height can lead back here through resize events. Any new
    // early return below must reset laying_, or no later pass would run.
    if (laying_) return;
    laying_ = true;
    const QList<ShowScene>& scenes = store_ ? store_->scenes() : QList<ShowScene>();
    if (order_.size() != scenes.size()) order_ = keys();
    const int areaWidth = width();
    const int vw = viewport()->width(), vh = std::max(1, viewport()->height());

    // The column rule counts on the whole area's width; the cells share the
    // room beside the scroll bar.
    columns_ = ShowLayout::columns(areaWidth, table_, columnLimit_);
    const QList<ShowLayout::Column> spans = ShowLayout::columnSpans(vw, columns_);

    int y = 0;
    if (scenes.isEmpty()) {
        const int w = std::max(10, vw - 2 * kHintInset);
        const int h = hint_->heightForWidth(w);
        hint_->setGeometry(kHintInset, kHintInset, w, h);
        hint_->show();
        y = kHintInset + h + kHintInset;
    } else {
        hint_->hide();
    }

    // Rows in and near the visible part (one screen above and below) are made
    // and shown; the others are hidden.
    const int top = verticalScrollBar()->value();
    // With a viewport 600 high scrolled to 1000, the band runs from 400 to 2200; a row from 300 to
    // 450 still touches it and is built.
    const int bandTop = top - vh, bandBottom = top + 2 * vh;
    const int n = int(scenes.size());
    for (int start = 0; start < n; start += columns_) {
        const int end = std::min(n, start + columns_);
        int rowH = 0;
        for (int i = start; i < end; ++i) {
            QWidget* cell = cells_.value(order_[i]);
            // Hidden cells still count with their real height; only cells never made use the
            // estimate, so the scroll range can shift as rows get built.
            rowH = std::max(rowH, cell ? cellHeight(cell, spans[i - start].width) : estimate_);
        }
        const bool inBand = y < bandBottom && y + rowH > bandTop;
        if (inBand) {
            // Measured afresh, as the first value may rest on the estimate; a row can turn out
            // lower than estimated.
            rowH = 0;
            for (int i = start; i < end; ++i) {
                // A reference into the hash, so makeCell must not insert into cells_: a rehash
                // would leave it dangling.
                QWidget*& cell = cells_[order_[i]];
                if (!cell) cell = makeCell(scenes[i], i + 1);
                const int h = cellHeight(cell, spans[i - start].width);
                rowH = std::max(rowH, h);
                estimate_ = h;
            }
        }
        for (int i = start; i < end; ++i) {
            QWidget* cell = cells_.value(order_[i]);
            if (!cell) continue;
            const ShowLayout::Column& col = spans[i - start];
            const QRect place(col.x, y, col.width, cellHeight(cell, col.width));  // aligned to the row's top
            if (cell->geometry() != place) cell->setGeometry(place);
            // Visibility is asked relative to the content, so the answer also holds while the grid
            // itself is not on screen.
            if (cell->isVisibleTo(content_) != inBand) cell->setVisible(inBand);
        }
        y += rowH + ShowLayout::gap;
    }
    // The last row already added a gap below itself; this swaps it for the bottom inset. With gap
    // 14 and inset 12, a last row ending at 300 gives 314, then 312.
    if (n > 0) y += ShowLayout::inset - ShowLayout::gap;
    if (content_->minimumHeight() != y) content_->setMinimumHeight(y);
    laying_ = false;
}

bool SceneGrid::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the cell handles the request itself, so measuring is left to the
    // queued pass. The event is passed on, not consumed.
    if (event->type() == QEvent::LayoutRequest && watched->parent() == content_) queueRelayout();
    return QScrollArea::eventFilter(watched, event);
}

void SceneGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

void SceneGrid::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    relayout();
}
