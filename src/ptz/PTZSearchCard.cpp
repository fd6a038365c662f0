#include "ptz/PTZSearchCard.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/L10n.h"
#include "ptz/PTZSearchCardModel.h"
#include "ptz/PTZStore.h"
#include "widgets/PlainText.h"
#include "widgets/Spinner.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {

constexpr int kSpacing = 10;

// A label that shows its text as written (never as markup), on one line; it
// may be squeezed below its text's width rather than widen the card.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(false);
    l->setText(text);
    l->setMinimumWidth(1);
    return l;
}

// A camera's name on one line: it keeps the room its text needs (up to
// PTZSearchCard::nameRoom) before its neighbours get theirs; a longer name
// ends with "…" instead of being cut off.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override {
        const int needs = fontMetrics().horizontalAdvance(text()) + 1;
        return {std::max(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3,
                         std::min(needs, PTZSearchCard::nameRoom)),
                0};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QRect box = contentsRect();
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

}  // namespace

// --- One row ------------------------------------------------------------------------

PTZSearchRow::PTZSearchRow(PTZStore* ptz, const FoundCamera& found, QWidget* parent)
    : CamDragRow(parent), ptz_(ptz), found_(found) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(kSpacing);

    address_ = plainLabel(found.ip, this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont body = PageStyle::body();
    if (body.pixelSize() > 0)
        mono.setPixelSize(body.pixelSize());
    else
        mono.setPointSizeF(body.pointSizeF());
    address_->setFont(mono);
    address_->setFixedWidth(PTZSearchCard::addressWidth);
    address_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    address_->setCursor(Qt::IBeamCursor);

    name_ = new ElidingLabel(this);
    name_->setTextFormat(Qt::PlainText);
    name_->setText(found.name);
    name_->setProperty("elidesOnPurpose", true);  // a camera's own name: "…" when squeezed
    // The transports take the room the name leaves and wrap into it.
    protos_ = plainLabel(PTZSearchCardModel::protoLabels(found.protos), this);
    protos_->setWordWrap(true);
    protos_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    protos_->setFont(PageStyle::caption());
    PageStyle::secondary(protos_);
    badge_ = plainLabel(QString(), this);
    badge_->setFont(PageStyle::caption());
    PageStyle::roleText(badge_, RoleColor::green);

    menu_ = new QMenu(this);
    menuButton_ = new QPushButton(this);
    menuButton_->setAutoDefault(false);
    menuButton_->setFixedWidth(PTZSearchCard::menuWidth);
    menuButton_->setMenu(menu_);
    // Seven fixed items; a take-over changes the list and with it their texts,
    // so the items are renamed, never replaced, while one of them is firing.
    for (int n = 1; n <= PTZSearchCardModel::kNumbers; ++n) {
        QAction* a = menu_->addAction(QString());
        connect(a, &QAction::triggered, this, [this, n] {
            if (ptz_) PTZSearchCardModel::take(*ptz_, found_, n);
        });
    }

    h->addWidget(address_, 0, Qt::AlignVCenter);
    h->addWidget(name_, 0, Qt::AlignVCenter);
    h->addWidget(protos_, 1, Qt::AlignVCenter);
    h->addWidget(badge_, 0, Qt::AlignVCenter);
    h->addWidget(menuButton_, 0, Qt::AlignVCenter);
    refresh();
}

QString PTZSearchRow::dragText() const { return PTZSearchCardModel::dragText(found_); }

void PTZSearchRow::refresh() {
    const QList<PTZCamera> cameras = ptz_ ? ptz_->cameras() : QList<PTZCamera>{};
    const PTZSearchCardModel::RowLook look = PTZSearchCardModel::look(cameras, found_);
    badge_->setText(look.badge);
    badge_->setVisible(look.number.has_value());
    menuButton_->setText(look.menuTitle);
    const QList<QAction*> items = menu_->actions();
    for (qsizetype i = 0; i < items.size() && i < look.items.size(); ++i)
        items[i]->setText(PlainText::menuText(look.items[i]));
}

// --- The card -----------------------------------------------------------------------

PTZSearchCard::PTZSearchCard(PTZStore* ptz, PTZSearch::Factory factory, QWidget* parent)
    : Card(QStringLiteral("Kameras im Netzwerk suchen"), nullptr, parent), ptz_(ptz) {
    if (factory) search_ = factory();

    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(kSpacing);
    const QString symbol = QStringLiteral("magnifyingglass");
    button_ = new QPushButton(Symbols::icon(symbol, Theme::primaryText(Theme::current())), L10n::tr("Suchen"), content);
    button_->setAutoDefault(false);
    button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // its own width, never the card's
    connect(&ThemeController::shared(), &ThemeController::appearanceChanged, button_,
            [this, symbol](Appearance a) { button_->setIcon(Symbols::icon(symbol, Theme::primaryText(a))); });
    spinner_ = new Spinner(14, content);
    status_ = plainLabel(QString(), content);
    PageStyle::secondary(status_);
    header->addWidget(button_, 0, Qt::AlignVCenter);
    header->addWidget(spinner_, 0, Qt::AlignVCenter);
    header->addWidget(status_, 0, Qt::AlignVCenter);
    // The flexible space keeps the button at the leading edge whether or not
    // the spinner and the status show (with nothing that grows, the row would
    // centre the lone button and move it as the others come and go).
    header->addStretch(1);
    v->addLayout(header);

    rowsHost_ = new QWidget(content);
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(6);
    v->addWidget(rowsHost_);
    setContent(content);

    if (search_) {
        PTZSearch* s = search_.get();
        connect(button_, &QPushButton::clicked, s, &PTZSearch::start);
        connect(s, &PTZSearch::searchingChanged, this, &PTZSearchCard::refreshHeader);
        connect(s, &PTZSearch::statusChanged, this, &PTZSearchCard::refreshHeader);
        connect(s, &PTZSearch::foundChanged, this, &PTZSearchCard::rebuildRows);
    }
    if (ptz_) connect(ptz_, &PTZStore::camerasChanged, this, &PTZSearchCard::refreshRows);
    refreshHeader();
    rebuildRows();
}

void PTZSearchCard::refreshHeader() {
    const bool searching = search_ && search_->searching();
    button_->setEnabled(search_ && !searching);
    spinner_->setVisible(searching);
    // The search's status is already in the interface language.
    const QString status = search_ ? L10n::tr(search_->status()) : QString();
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
}

void PTZSearchCard::rebuildRows() {
    // Later, not at once: a row's menu may be open in its own event loop.
    for (PTZSearchRow* r : rows_) {
        r->hide();
        r->deleteLater();
    }
    rows_.clear();
    if (search_)
        for (const FoundCamera& f : search_->found()) {
            auto* row = new PTZSearchRow(ptz_, f, rowsHost_);
            rowsLayout_->addWidget(row);
            rows_.append(row);
        }
    rowsHost_->setVisible(!rows_.isEmpty());
}

void PTZSearchCard::refreshRows() {
    for (PTZSearchRow* r : rows_) r->refresh();
}
