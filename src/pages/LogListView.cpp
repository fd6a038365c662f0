#include "pages/LogListView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <algorithm>
#include <optional>

namespace {

// A scroll bar that is painted again only when and where it would look
// different: a flood of rows at the end changes its handle by a pixel every
// few rows, the rest of the bar stays as it is.
class LogListScrollBar : public QScrollBar {
public:
    explicit LogListScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

    // While held, changes of range and value are looked at once, at the end.
    void holdLook(bool on) {
        held_ = on;
        if (!on && pending_) {
            pending_ = false;
            showLook();
        }
    }

protected:
    // Everything of the bar's look that a change of range, value or steps
    // can change.
    struct Look {
        QRect rect, handle;
        QStyle::State state;
        QStyle::SubControls active;
        bool empty = false, atStart = false, atEnd = false;
        bool operator==(const Look&) const = default;
        bool sameButHandle(const Look& o) const {
            return rect == o.rect && state == o.state && active == o.active && empty == o.empty &&
                   atStart == o.atStart && atEnd == o.atEnd;
        }
    };

    Look look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {option.rect,
                style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                option.state,
                option.activeSubControls,
                option.minimum == option.maximum,
                option.sliderPosition == option.minimum,
                option.sliderPosition == option.maximum};
    }

    void sliderChange(SliderChange) override {
        if (held_)
            pending_ = true;
        else
            showLook();
    }

    void paintEvent(QPaintEvent* event) override {
        painted_ = look();
        QScrollBar::paintEvent(event);
    }

private:
    void showLook() {
        const Look now = look();
        if (painted_ && now == *painted_) return;
        if (painted_ && now.sameButHandle(*painted_)) {
            // Only the handle moved or changed its length: the old and the
            // new handle with their edges.
            constexpr int edge = 3;
            update(QRegion(painted_->handle.adjusted(-edge, -edge, edge, edge)) |
                   now.handle.adjusted(-edge, -edge, edge, edge));
            return;
        }
        QScrollBar::sliderChange(SliderValueChange);
    }

    std::optional<Look> painted_;  // the look last painted
    bool held_ = false;
    bool pending_ = false;
};

// Holds the look of the list's own scroll bar for a scope.
struct LogListLookHold {
    explicit LogListLookHold(QScrollBar* bar) : bar_(dynamic_cast<LogListScrollBar*>(bar)) {
        if (bar_) bar_->holdLook(true);
    }
    ~LogListLookHold() {
        if (bar_) bar_->holdLook(false);
    }
    LogListLookHold(const LogListLookHold&) = delete;
    LogListLookHold& operator=(const LogListLookHold&) = delete;

private:
    LogListScrollBar* bar_;
};

// What a screen reader sees of the list: a list whose items are the rows,
// each read as its text, with its place, selection and focus.
class LogListRowAccessible : public QAccessibleInterface {
public:
    LogListRowAccessible(LogListView* view, int row) : view_(view), row_(row) {}

    bool isValid() const override {
        return view_ && view_->model() && row_ < view_->model()->rowCount(view_->rootIndex());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return QString();
        return index().data(Qt::AccessibleTextRole).toString().isEmpty()
                   ? index().data(Qt::DisplayRole).toString()
                   : index().data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return QRect();
        const QRect r = view_->visualRect(index());
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.multiSelectable = true;
        st.focusable = true;
        const QModelIndex at = index();
        if (view_->selectionModel() && view_->selectionModel()->isSelected(at)) st.selected = true;
        if (view_->currentIndex() == at && view_->hasFocus()) st.focused = true;
        if (!view_->viewport()->rect().intersects(view_->visualRect(at))) {
            st.invisible = true;
            st.offscreen = true;
        }
        return st;
    }
    int row() const { return row_; }

private:
    QModelIndex index() const { return view_->model()->index(row_, 0, view_->rootIndex()); }

    QPointer<LogListView> view_;
    int row_;
};

class LogListAccessible : public QAccessibleWidget {
public:
    explicit LogListAccessible(LogListView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~LogListAccessible() override { forget(); }

    int childCount() const override {
        const LogListView* v = view();
        return v->model() ? v->model()->rowCount(v->rootIndex()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (epoch_ != view()->rowsEpoch()) {
            forget();
            epoch_ = view()->rowsEpoch();
        }
        if (const auto it = rows_.constFind(index); it != rows_.cend()) return QAccessible::accessibleInterface(*it);
        auto* row = new LogListRowAccessible(view(), index);
        rows_.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        if (!c || c->role() != QAccessible::ListItem || c->parent() != this) return -1;
        return static_cast<const LogListRowAccessible*>(c)->row();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const LogListView* v = view();
        const QModelIndex at = v->indexAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }

private:
    LogListView* view() const { return static_cast<LogListView*>(widget()); }
    // Rows removed or the model replaced: the items' numbers are stale.
    void forget() const {
        for (QAccessible::Id id : std::as_const(rows_)) QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

    mutable QHash<int, QAccessible::Id> rows_;
    mutable int epoch_ = 0;
};

QAccessibleInterface* logListAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("LogListView"))
        if (auto* view = qobject_cast<LogListView*>(object)) return new LogListAccessible(view);
    return nullptr;
}

}  // namespace

LogListView::LogListView(QWidget* parent) : QAbstractItemView(parent) {
    static const bool accessible = [] {
        QAccessible::installFactory(logListAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setVerticalScrollBar(new LogListScrollBar(this));
    setViewportMargins(8, 8, 8, 8);
    // The ground is filled in paintEvent, in bands.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &LogListView::settle);
}

void LogListView::setRowHeight(int px) {
    rowHeight_ = std::max(1, px);
    updateGeometries();
    viewport()->update();
}

void LogListView::followLast(bool on) {
    follow_ = on;
    if (on) changed();
}

void LogListView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* old = this->model()) disconnect(old, &QAbstractItemModel::rowsRemoved, this, nullptr);
    ++rowsEpoch_;
    QAbstractItemView::setModel(model);
    if (model) connect(model, &QAbstractItemModel::rowsRemoved, this, &LogListView::rowsGone);
}

int LogListView::rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int LogListView::verticalOffset() const { return verticalScrollBar()->value() * rowHeight_; }

int LogListView::rowAtY(int y) const {
    const int at = y + verticalOffset();
    if (at < 0) return -1;
    return std::min(at / rowHeight_, rows());
}

int LogListView::wholeRows() const { return std::max(1, viewport()->height() / rowHeight_); }

QRect LogListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0 || index.row() >= rows()) return {};
    return {0, index.row() * rowHeight_ - verticalOffset(), viewport()->width(), rowHeight_};
}

QModelIndex LogListView::indexAt(const QPoint& point) const {
    const int row = rowAtY(point.y());
    if (row < 0 || row >= rows() || point.x() < 0 || point.x() >= viewport()->width()) return {};
    return model()->index(row, 0, rootIndex());
}

void LogListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QRect rect = visualRect(index);
    if (!rect.isValid()) return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible) {
        if (area.contains(rect)) {
            viewport()->update(rect);
            return;
        }
        hint = rect.top() < area.top() ? PositionAtTop : PositionAtBottom;
    }
    // Rows up to this one that fit whole below the top.
    const int row = index.row();
    const int fit = std::min(row + 1, wholeRows());
    int value = row;
    if (hint == PositionAtBottom)
        value = row - fit + 1;
    else if (hint == PositionAtCenter)
        value = row - (fit - 1) / 2;
    verticalScrollBar()->setValue(value);
}

QModelIndex LogListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int n = rows();
    if (n == 0) return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return model()->index(0, 0, rootIndex());
    const int row = current.row();
    const int h = rowHeight_;
    const int height = viewport()->height();
    int to = row;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            to = row - 1;
            break;
        case MoveDown:
        case MoveNext:
            to = row + 1;
            break;
        case MovePageUp:
            // The highest row whose top is less than a viewport above this row's bottom.
            if (h >= height) {
                to = row - 1;
            } else {
                const int top = row * h + h - 1 - height;
                to = std::max(0, (top >= 0 ? top / h : -((-top + h - 1) / h)) + 1);
            }
            break;
        case MovePageDown:
            // The lowest row whose bottom is less than a viewport below this row's top.
            to = h >= height ? row + 1 : std::min(n - 1, row + (height - h) / h);
            break;
        case MoveHome:
            return model()->index(0, 0, rootIndex());
        case MoveEnd:
            return model()->index(n - 1, 0, rootIndex());
        default:
            break;
    }
    if (to < 0 || to >= n) return current;
    return model()->index(to, 0, rootIndex());
}

void LogListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel() || !model()) return;
    const int n = rows();
    QItemSelection selection;
    auto pick = [&](int first, int last) {
        if (first <= last)
            selection.select(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    };
    const int top = rowAtY(rect.top());
    const int bottom = rowAtY(rect.bottom());
    if (rect.width() == 1 && rect.height() == 1) {
        if (top >= 0 && top < n) pick(top, top);
    } else if (state() == DragSelectingState) {
        // Every row the band touches.
        pick(std::max(0, std::min(top, bottom)), std::min(n - 1, std::max(top, bottom)));
    } else if (top >= 0 && top < n && bottom >= 0 && bottom < n) {
        // From the row of one corner to the row of the other.
        pick(std::min(top, bottom), std::max(top, bottom));
    }
    selectionModel()->select(selection, command);
}

QRegion LogListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex()) continue;
        const QRect rows(0, range.top() * rowHeight_ - verticalOffset(), area.width(),
                         (range.bottom() - range.top() + 1) * rowHeight_);
        region += rows & area;
    }
    return region;
}

void LogListView::updateGeometries() {
    // Scrolled row by row: the value is the top row; at the end the last row
    // is the lowest of the rows that fit whole.
    QScrollBar* bar = verticalScrollBar();
    const int n = rows();
    if (n <= 0) {
        bar->setRange(0, 0);
    } else {
        const int height = viewport()->height();
        const int page = qint64(n) * rowHeight_ <= height ? n + 1 : height / rowHeight_;
        bar->setSingleStep(1);
        bar->setPageStep(page);
        bar->setRange(0, std::max(0, n - page));
    }
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void LogListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // The ground as the viewport would fill it, in bands low enough that the
    // painter fills them itself rather than handing them to its threads.
    const QBrush ground = viewport()->palette().brush(viewport()->backgroundRole());
    constexpr int bandHeight = 30;
    for (const QRect& r : event->region())
        for (int y = r.top(); y <= r.bottom(); y += bandHeight)
            painter.fillRect(QRect(r.left(), y, r.width(), std::min(bandHeight, r.bottom() + 1 - y)), ground);
    QAbstractItemDelegate* delegate = itemDelegate();
    const int n = rows();
    if (!delegate || n == 0) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect dirty = event->rect();
    const int first = std::max(0, rowAtY(dirty.top()));
    const int last = std::min(n - 1, rowAtY(dirty.bottom()));
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        option.state = state;
        if (selections && selections->isSelected(index)) option.state |= QStyle::State_Selected;
        if (enabled) {
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                option.palette.setCurrentColorGroup(QPalette::Disabled);
            } else {
                option.palette.setCurrentColorGroup(QPalette::Normal);
            }
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState) option.state |= QStyle::State_Editing;
        }
        // The row's own ground (the delegate paints the selection).
        const QStyle::State full = option.state;
        option.state &= ~QStyle::State_Selected;
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        option.state = full;
        delegate->paint(&painter, option, index);
    }
}

void LogListView::scrollContentsBy(int dx, int dy) {
    if (quietScroll_) return;
    viewport()->scroll(dx, dy * rowHeight_);
}

void LogListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex()) return;
    if (end + 1 < rows() || start < verticalScrollBar()->value()) {
        // Rows before the end move the rows below them.
        viewport()->update();
    } else if (fresh_ < 0 || start < fresh_) {
        // New rows at the end are painted when the rows are next shown,
        // after the scroll that follows them: a part of the picture waiting
        // for its paint would make the scroll paint everything.
        fresh_ = start;
    }
    changed();
}

void LogListView::reset() {
    ++rowsEpoch_;
    QAbstractItemView::reset();
}

void LogListView::rowsGone(const QModelIndex& parent, int start, int end) {
    if (parent != rootIndex()) return;
    ++rowsEpoch_;
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    if (fresh_ > end)
        fresh_ -= end - start + 1;
    else if (fresh_ >= start)
        fresh_ = start;
    if (end < value) {
        // Rows trimmed above the visible ones: the same rows stay in view,
        // and the scroll bar's handle where it is.
        // The range shrinks with the value (the rows that came since the
        // rows were last shown join it then).
        const int gone = end - start + 1;
        const LogListLookHold hold(bar);
        quietScroll_ = true;
        bar->setRange(0, std::max(0, bar->maximum() - gone));
        bar->setValue(value - gone);
        quietScroll_ = false;
        changed();
        return;
    }
    updateGeometries();
    viewport()->update();
}

void LogListView::changed() {
    if (settle_.isActive()) return;
    if (pace_ <= 0 || !isVisible() || !paced_.isValid() || paced_.elapsed() >= pace_)
        settle_.start(0);
    else
        settle_.start(int(pace_ - paced_.elapsed()));
}

void LogListView::settle() {
    paced_.start();
    // The scroll bar shows the new range and the followed row together.
    const int n = rows();
    {
        const LogListLookHold hold(verticalScrollBar());
        updateGeometries();
        if (follow_) {
            follow_ = false;
            if (n > 0) scrollTo(model()->index(n - 1, 0, rootIndex()), PositionAtBottom);
        }
    }
    if (fresh_ >= 0) {
        // The new rows that show (they may have been trimmed meanwhile).
        const QRect area = viewport()->rect();
        const int from = std::min(fresh_, n);
        const QRect shown =
            QRect(0, from * rowHeight_ - verticalOffset(), area.width(), (n - from) * rowHeight_) & area;
        if (!shown.isEmpty()) viewport()->update(shown);
        fresh_ = -1;
    }
}

void LogListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        if (!selectionModel()) return;
        QModelIndexList rows = selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        QStringList texts;
        for (const QModelIndex& i : rows) texts << i.data().toString();
        if (!texts.isEmpty()) QApplication::clipboard()->setText(texts.join(u'\n'));
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}
