#pragma once
// LogListView: the console's list of log rows, one row per model row, all
// rows one height (setRowHeight), as wide as the list, scrolled row by row.
// The rows are painted by the item delegate; selection, the current row and
// the keys work as in any item view (Up/Down, Page Up/Down, Home/End, Shift
// and Ctrl with the mouse, Ctrl+A); the copy key copies the selected rows'
// texts, one per line.
//
// A flood of rows costs no layout: a row's place is its number times the
// row height. New rows and following the newest row (followLast) are shown
// together once per turn of the event loop, and while rows keep coming, at
// most once per pace (setPace): the scroll bar is set then, and following
// moves the painted rows up and paints only the rows that came in. Rows
// trimmed above the visible ones leave the picture as it is.
//
// The scrolling matches a list view's scrolling per item: the scroll value is
// the top row; at the end the last row sits at the bottom among the rows that
// fit whole.

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QTimer>

class LogListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit LogListView(QWidget* parent = nullptr);

    void setRowHeight(int px);
    int rowHeight() const { return rowHeight_; }

    // While rows keep coming, they are shown at most once per `ms`; a change
    // after a quiet spell shows at the end of its turn. 0: every turn.
    void setPace(int ms) { pace_ = ms; }
    int pace() const { return pace_; }
    // Whether changes wait for the pace.
    bool held() const { return settle_.isActive() && settle_.interval() > 0; }

    // Scrolls the last row to the bottom when the rows are next shown; false
    // drops a scroll not done yet.
    void followLast(bool on = true);

    // Counts the changes that renumber rows (rows removed, a reset, another
    // model): what holds a row by its number looks again.
    int rowsEpoch() const { return rowsEpoch_; }

    void setModel(QAbstractItemModel* model) override;
    void reset() override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The rows keep no hover look: a scroll repaints no row under the mouse.
    void verticalScrollbarValueChanged(int) override {}

private:
    int rows() const;
    // The row at a height of the viewport; -1 above the first row, rows()
    // below the last.
    int rowAtY(int y) const;
    // Rows that fit whole in the viewport (at least 1 when a row is there).
    int wholeRows() const;
    void rowsGone(const QModelIndex& parent, int start, int end);
    void changed();
    void settle();

    int rowHeight_ = 1;
    int pace_ = 0;
    bool follow_ = false;
    bool quietScroll_ = false;  // the scroll value moves, the picture stays
    int fresh_ = -1;            // the first row not painted since it came, or -1
    int rowsEpoch_ = 0;
    QTimer settle_;
    QElapsedTimer paced_;  // since the rows were last shown
};
