/*
 * Builds and paints a sidebar of selectable page rows with a separate Setup button below them. The
 * chosen page is held in section_, and the list's selection and the button's active look are kept
 * in step with it. Choices by the operator arrive through the list's selection signal or the
 * button's click and are passed on as sectionChosen, while setSection changes the same state
 * silently. The delegate draws the rows and uses one font and one title frame both for drawing and
 * for deciding whether a tooltip is needed.
 */
#include "shell/PageList.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "shell/PageRegistry.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {
constexpr int kRowHeight = 28;
constexpr int kIconSize = 17;

// A hairline in the separator colour of the current appearance.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Theme::separator(Theme::appearanceOf(this)));
    }
};

// Shared by row painting, the tooltip's measurement and the Setup button; a different font in one
// of them would make the tooltip misjudge what was shortened.
QFont rowFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(13);
    return f;
}
}  // namespace

// ---------------------------------------------------------------- PageRowDelegate

QSize PageRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kRowHeight);
}

void PageRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const auto* view = qobject_cast<const QWidget*>(option.widget);
    const Appearance a = Theme::appearanceOf(view);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QRectF row = QRectF(option.rect).adjusted(8, 1, -8, -1);

    QColor ink = Theme::primaryText(a);
    QColor symbol = Theme::accent(a);
    if (selected || hovered) {
        // The current page: the chosen fill, the same with or without the focus.
        if (selected) {
            ButtonLook::paintChosen(*p, row, ButtonLook::radius, a);
            ink = symbol = Qt::white;
        } else {
            p->setPen(Qt::NoPen);
            p->setBrush(ButtonLook::wash(a, false));
            p->drawRoundedRect(row, ButtonLook::radius, ButtonLook::radius);
        }
    }
    // In a row 210 wide and 28 high at the origin, the inset row runs from x 8 to 202, and the
    // icon from 18 to 35, with its top at 5.5.
    const QRectF icon(row.left() + 10, row.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    Symbols::paint(*p, icon, index.data(Qt::DecorationPropertyRole).toString(), symbol);
    const QFont font = rowFont(option.font);
    p->setFont(font);
    p->setPen(ink);
    const QRectF textRect = titleRect(option.rect);
    // Shortened in the font it is drawn in, so the ellipsis is never cut off.
    const QString title =
        QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(textRect.width()));
    p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    p->restore();
}

// Takes the full item rectangle and applies the same inset as paint(), so pass option.rect, not
// the inset row. For a width of 210 the title runs from 35 + 9 = 44 to 202 - 8 = 194, which leaves
// 150 for text.
QRectF PageRowDelegate::titleRect(const QRect& rowRect) {
    const QRectF row = QRectF(rowRect).adjusted(8, 1, -8, -1);
    const qreal iconRight = row.left() + 10 + kIconSize;
    return QRectF(iconRight + 9, row.top(), row.right() - iconRight - 9 - 8, row.height());
}

bool PageRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip) return false;
    const QString title = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(rowFont(option.font));
    // Only a title wider than its frame gets a tooltip. For one that fits, a tooltip left over
    // from another row is hidden. Both cases return true, as the event has been dealt with here.
    if (metrics.horizontalAdvance(title) > titleRect(option.rect).width()) {
        QToolTip::showText(event->globalPos(), title, view);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

// ---------------------------------------------------------------- PageList

PageList::PageList(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    list_ = new QListWidget(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setAttribute(Qt::WA_MacShowFocusRect, false);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    QPalette transparentBase = list_->palette();
    // A transparent base, with background filling off, lets the shade painted by PageList show
    // through the list.
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    list_->setPalette(transparentBase);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A slim scroller, only when the window is short; its thumb follows the appearance.
    styleScroller();
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(true);
    list_->setItemDelegate(new PageRowDelegate(list_));
    list_->setSpacing(0);
    for (Pane pane : PaneInfo::listed()) {
        auto* item = new QListWidgetItem(L10n::tr(PaneInfo::rawValue(pane)), list_);
        // The page id travels with the item, so selection and lookup do not depend on row numbers
        // or on the translated title.
        item->setData(paneRole, static_cast<int>(pane));
        item->setData(Qt::DecorationPropertyRole, PaneInfo::icon(pane));
        item->setData(Qt::AccessibleTextRole, item->text());
        item->setToolTip(QString());
    }
    column->addWidget(list_, 1);

    column->addWidget(new Divider(this));

    setup_ = new RowButton(QStringLiteral("gearshape"), L10n::tr("Setup"), this);
    setup_->setFont(rowFont(setup_->font()));
    auto* setupRow = new QVBoxLayout;
    setupRow->setContentsMargins(8, 8, 8, 8);  // outer margin on every side
    setupRow->addWidget(setup_);
    column->addLayout(setupRow);

    connect(list_, &QListWidget::itemSelectionChanged, this, &PageList::onListSelection);
    connect(setup_, &QAbstractButton::clicked, this, [this] {
        // A click while Setup is already shown must not announce the page a second time.
        if (section_ == Pane::setup) return;
        setSection(Pane::setup);
        emit sectionChosen(Pane::setup);
    });

    // The signals are already connected here, but setSection emits nothing, so the first page is
    // marked without a sectionChosen.
    setSection(Pane::panel);
}

void PageList::setSection(std::optional<Pane> pane) {
    section_ = pane;
    // Clearing and selecting below fire itemSelectionChanged; the flag makes onListSelection
    // ignore them. Without it, section_ would be overwritten and sectionChosen emitted for a
    // change made by the program.
    syncing_ = true;
    list_->clearSelection();
    if (pane && *pane != Pane::setup) {
        for (int i = 0; i < list_->count(); ++i) {
            if (list_->item(i)->data(paneRole).toInt() == static_cast<int>(*pane)) {
                list_->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
                break;
            }
        }
    }
    syncing_ = false;
    // With no page given the comparison is false, so neither a row nor the button is marked.
    setup_->setActive(pane == Pane::setup);
}

void PageList::onListSelection() {
    if (syncing_) return;
    const auto selected = list_->selectedItems();
    std::optional<Pane> chosen;
    if (!selected.isEmpty()) chosen = static_cast<Pane>(selected.first()->data(paneRole).toInt());
    // Compares against the stored page, so a selection change that ends on the same page is not
    // announced.
    if (chosen == section_) return;
    section_ = chosen;
    // Leaving Setup through the list has to clear the button here, since this path does not go
    // through setSection.
    setup_->setActive(false);
    emit sectionChosen(chosen);
}

QColor PageList::scrollerThumb(Appearance a) {
    // The control border, moved until it reads at 3:1 on the sidebar at
    // either end of the window's gradient.
    QColor thumb = Theme::controlBorder(a);
    const QList<QColor> window = Theme::surfaces(a);
    // Adjusting the thumb for one end of the gradient can change its contrast at the other, so
    // both ends are visited twice, each time starting from the last result.
    for (int round = 0; round < 2; ++round)
        for (const QColor& under : {window.value(0), window.value(1)})
            thumb = Theme::readableOn(thumb, Theme::over(sidebarShade(), under), Theme::boundaryContrast + 0.1);
    return thumb;
}

void PageList::styleScroller() {
    const Appearance a = Theme::appearanceOf(this);
    // Skips rebuilding the style sheet when the palette changes but the appearance does not. The
    // first call always goes through, because scrollerStyled_ is still empty.
    if (scrollerStyled_ && *scrollerStyled_ == a) return;
    scrollerStyled_ = a;
    list_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 9px; background: transparent; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
                       " min-height: 28px; margin: 2px 2px 2px 1px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(scrollerThumb(a).name()));
}

void PageList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && list_) styleScroller();
}

void PageList::paintEvent(QPaintEvent*) {
    // The sidebar lies on black at 12 % over the window background.
    QPainter p(this);
    // The shade is translucent, int(255 * 0.12) = 30 of 255, so the window's own background stays
    // visible beneath it.
    p.fillRect(rect(), sidebarShade());
}
