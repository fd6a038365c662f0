/*
 * Implements the draggable camera row and the row for one mixer entry. show() stores the entry and
 * derives the labels, the warning and the button state from it; the button and the drag later read
 * that stored entry, so a row can be reused for another one. The base class recognises the drag
 * gesture and asks dragText() for the content when the drag starts.
 */
#include "ptz/PTZPageParts.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "base/L10n.h"
#include "ptz/CamDrag.h"
#include "ptz/CamSlot.h"
#include "ptz/PTZStore.h"
#include "widgets/Page.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

StoredRow::StoredRow(PTZStore* ptz, QWidget* parent) : CamDragRow(parent), ptz_(ptz) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    number_ = new QLabel(this);
    number_->setFont(PageStyle::semibold(PageStyle::callout()));
    number_->setFixedWidth(60);
    address_ = new QLabel(this);
    address_->setTextFormat(Qt::PlainText);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    type_ = new QLabel(this);
    type_->setTextFormat(Qt::PlainText);
    PageStyle::secondary(type_);
    warning_ = new SymbolNote(QStringLiteral("exclamationmark.triangle.fill"), RoleColor::orange, this);
    warning_->label()->setWordWrap(false);
    takeOver_ = new QPushButton(this);
    takeOver_->setAutoDefault(false);
    h->addWidget(number_);
    h->addWidget(address_);
    h->addWidget(type_);
    h->addWidget(warning_);
    h->addStretch(1);
    h->addWidget(takeOver_);
    connect(takeOver_, &QPushButton::clicked, this, [this] {
        if (!ptz_) return;
        // Read at the click, so the button acts on the entry shown last. The transport follows
        // from the port, as it does in dragText().
        const int n = entry_.slot + 1;
        ptz_->assign(n, L10n::trFormat("CAM {0}", n), entry_.ip, PTZPageModel::protoForPort(entry_.port), entry_.port);
    });
}

void StoredRow::show(const PTZPageModel::StoredEntry& entry, const std::optional<PTZCamera>& app) {
    entry_ = entry;
    const int n = entry.slot + 1;
    const QString number = L10n::trFormat("CAM {0}", n);
    if (number_->text() != number) number_->setText(number);
    const QString address = entry.ip + QStringLiteral(" : ") + QString::number(entry.port);
    if (address_->text() != address) address_->setText(address);
    if (type_->text() != entry.type) type_->setText(entry.type);
    // Only the addresses are compared, not the ports. No app camera on this number means no
    // warning and an enabled button; another address means a warning and an enabled button; the
    // same address disables the button.
    const bool differs = app && app->ip != entry.ip;
    warning_->setVisible(differs);
    if (differs) {
        warning_->setText(L10n::trFormat("App: {0}", app->ip));
        warning_->setToolTip(
            L10n::trFormat("In der App ist CAM {0} eine andere Kamera als im Mischer. „Alle jetzt an den Mischer "
                           "senden“ gleicht das an.",
                           n));
    }
    const bool taken = app && app->ip == entry.ip;
    takeOver_->setText(taken ? L10n::tr("Übernommen") : L10n::trFormat("Übernehmen als CAM {0}", n));
    takeOver_->setEnabled(!taken);
}

QString StoredRow::dragText() const {
    const int n = entry_.slot + 1;
    return CamDrag::payload(entry_.ip, PTZPageModel::protoForPort(entry_.port), entry_.port,
                            L10n::trFormat("CAM {0}", n));
}

void CamDragRow::mousePressEvent(QMouseEvent* event) {
    // Other buttons take the default path of QWidget.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    tracking_ = true;
    pressPos_ = event->position().toPoint();
    event->accept();
}

void CamDragRow::mouseMoveEvent(QMouseEvent* event) {
    // There is no release handler: after a click without a drag tracking_ stays set, and the
    // button test is what ignores later moves.
    if (!tracking_ || !(event->buttons() & Qt::LeftButton)) return;
    // Horizontal and vertical distance are added: 6 across and 5 down count as 11.
    if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before exec(), which blocks until the drop, so another drag needs a new press.
    tracking_ = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(CamSlot::dragData(dragText()));
    drag->setPixmap(grab());
    // The picture shows the whole row, so the press position keeps the grabbed point under the
    // pointer.
    drag->setHotSpot(pressPos_);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}
