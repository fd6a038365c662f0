#pragma once
// The sidebar: the page list (every page but Setup, in page order), a divider
// and the Setup button. The same widget serves the fixed sidebar and the drawer.
// The current page's row always shows the chosen look (the accent fill with
// white text), whether or not the list has the focus, as the Setup button does
// while Setup is shown.

#include <QListWidget>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

#include "shell/Pane.h"
#include "widgets/Appearance.h"
#include "widgets/Buttons.h"

class PageRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Shows the whole title as a tooltip where the row had to shorten it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the title is drawn in a row.
    static QRectF titleRect(const QRect& rowRect);
};

class PageList : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 210;
    static constexpr int paneRole = Qt::UserRole + 1;

    explicit PageList(QWidget* parent = nullptr);

    std::optional<Pane> section() const { return section_; }
    // Shows `pane` as chosen (a list row, or the Setup button); emits nothing.
    void setSection(std::optional<Pane> pane);

    QListWidget* list() const { return list_; }
    // The Setup button: symbol and title, no chrome; active while Setup is shown.
    RowButton* setupButton() const { return setup_; }

    // The sidebar's shade over the window, and the thumb of its scroller:
    // 3:1 on that shade in either appearance.
    static QColor sidebarShade() { return QColor(0, 0, 0, int(255 * 0.12)); }
    static QColor scrollerThumb(Appearance a);

signals:
    // The operator chose a page (none: the list selection was cleared).
    void sectionChosen(std::optional<Pane> pane);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onListSelection();
    void styleScroller();

    QListWidget* list_;
    RowButton* setup_;
    std::optional<Pane> section_ = Pane::panel;
    bool syncing_ = false;
    std::optional<Appearance> scrollerStyled_;
};
