#include "widgets/Page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <functional>
#include <map>

#include "base/L10n.h"
#include "widgets/Theme.h"
#include "widgets/ThemeStyle.h"

// ---------------------------------------------------------------- PageStyle

namespace {

QFont sized(int pixels) {
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    return f;
}

// Sets a few palette roles of a widget from the appearance it is drawn in and
// sets them again whenever its inherited palette changes (appearance switch).
// Only the roles it sets become the widget's own; the window colour stays
// inherited, so the appearance can still be told from it.
// Tints of one kind set the same palette: it is made once per appearance.
class PaletteTint : public QObject {
public:
    using Roles = std::function<void(QPalette&, Appearance)>;

    // `kind` tells tints apart whose roles differ.
    PaletteTint(QWidget* widget, int kind, Roles roles)
        : QObject(widget), widget_(widget), kind_(kind), roles_(std::move(roles)) {
        widget->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::PaletteChange) apply();
        return false;
    }

private:
    void apply() {
        const Appearance a = Theme::appearanceOf(widget_);
        if (applied_ && *applied_ == a) return;
        applied_ = a;
        // Only the roles set are marked: the others come from the inherited
        // palette whenever it is applied.
        static std::map<std::pair<int, int>, QPalette> made;
        const auto [own, fresh] = made.try_emplace({kind_, int(a)});
        if (fresh) {
            own->second.setResolveMask(0);
            roles_(own->second, a);
        }
        widget_->setPalette(own->second);
    }

    QWidget* widget_;
    int kind_;
    Roles roles_;
    std::optional<Appearance> applied_;
};

constexpr int kTintSecondary = 0;
constexpr int kTintDestructive = 1;
constexpr int kTintRoles = 2;  // + the role colour

void setAllGroups(QPalette& p, QPalette::ColorRole role, const QColor& c) {
    p.setColor(QPalette::Active, role, c);
    p.setColor(QPalette::Inactive, role, c);
    p.setColor(QPalette::Disabled, role, c);
}

}  // namespace

namespace PageStyle {

QFont body() { return sized(13); }
QFont callout() { return sized(12); }
QFont caption() { return sized(11); }
QFont title3() { return semibold(sized(17)); }

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

void secondary(QWidget* widget) {
    new PaletteTint(widget, kTintSecondary, [](QPalette& p, Appearance a) {
        setAllGroups(p, QPalette::WindowText, Theme::secondaryText(a));
        setAllGroups(p, QPalette::Text, Theme::secondaryText(a));
        setAllGroups(p, QPalette::ButtonText, Theme::secondaryText(a));
    });
}

void roleText(QWidget* widget, RoleColor role) {
    new PaletteTint(widget, kTintRoles + int(role), [role](QPalette& p, Appearance a) {
        const QColor text = Theme::roleText(role, a);
        setAllGroups(p, QPalette::WindowText, text);
        setAllGroups(p, QPalette::Text, text);
        setAllGroups(p, QPalette::ButtonText, text);
    });
}

void destructive(QAbstractButton* button) {
    new PaletteTint(button, kTintDestructive, [](QPalette& p, Appearance a) {
        // Red, as light as it takes to read at 4.5:1 on the brightest face of
        // a button (and so on every card) in the dark appearance.
        const QColor red = a == Appearance::dark
                               ? Theme::readableOn(QColor(255, 69, 58), ThemeStyle::pushButtonFaceTop(a))
                               : QColor(215, 0, 21);
        p.setColor(QPalette::Active, QPalette::ButtonText, red);
        p.setColor(QPalette::Inactive, QPalette::ButtonText, red);
    });
}

QLabel* wrappingLabel(const QString& text, const QFont& font, bool secondaryColour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (secondaryColour) secondary(label);
    return label;
}

}  // namespace PageStyle

// ---------------------------------------------------------------- Page

Page::Page(QWidget* parent) : Page(std::nullopt, parent) {}

Page::Page(const std::optional<QString>& space, QWidget* parent)
    : QScrollArea(parent), space_(space.value_or(QStringLiteral("page"))) {
    setObjectName(space_);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);

    // The full width; the column keeps to its leading edge.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    columnWidget_ = new QWidget(holder);
    columnWidget_->setMaximumWidth(maxWidth);
    columnWidget_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column_ = new QVBoxLayout(columnWidget_);
    column_->setContentsMargins(margin, margin, margin, margin);
    column_->setSpacing(spacing);
    column_->addStretch(1);
    row->addWidget(columnWidget_, 1);
    row->addStretch(0);  // takes what the column leaves beyond its maximum

    setWidget(holder);
    // Transparent all the way down to the window background.
    holder->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void Page::addWidget(QWidget* widget) {
    // Before the trailing stretch that keeps the content at the top.
    column_->insertWidget(column_->count() - 1, widget);
}

// ---------------------------------------------------------------- Card

Card::Card(const QString& title, QWidget* content, QWidget* parent) : QWidget(parent), title_(title) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(margin, margin, margin, margin);
    stack_->setSpacing(spacing);

    titleLabel_ = new QLabel(L10n::tr(title).toUpper(), this);
    titleLabel_->setFont(PageStyle::semibold(PageStyle::caption()));
    titleLabel_->setTextFormat(Qt::PlainText);
    PageStyle::secondary(titleLabel_);
    // The title line keeps its height even when the title is empty.
    titleLabel_->setMinimumHeight(QFontMetrics(titleLabel_->font()).height());
    stack_->addWidget(titleLabel_, 0, Qt::AlignLeft);

    if (content) setContent(content);
    watchParent();
}

void Card::setContent(QWidget* content) {
    if (content_ == content) return;
    if (content_) {
        stack_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (content_) stack_->addWidget(content_);
}

void Card::watchParent() {
    QWidget* p = parentWidget();
    if (watched_ == p) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = p;
    if (p) p->installEventFilter(this);
}

void Card::refreshBehind(const QRect& geometry) {
    if (watched_) watched_->update(geometry.marginsAdded(Theme::surfaceShadowMargins()));
}

bool Card::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            watchParent();
            break;
        case QEvent::Move:
            refreshBehind(QRect(static_cast<QMoveEvent*>(event)->oldPos(), size()));
            refreshBehind(geometry());
            break;
        case QEvent::Resize:
            refreshBehind(QRect(pos(), static_cast<QResizeEvent*>(event)->oldSize()));
            refreshBehind(geometry());
            break;
        case QEvent::Show:
        case QEvent::Hide:
            refreshBehind(geometry());
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

bool Card::eventFilter(QObject* watched, QEvent* event) {
    // The surface goes behind the card, into its parent, so that the shadow may
    // reach past the card's own rectangle.
    if (watched == watched_ && event->type() == QEvent::Paint && isVisible() && !isWindow()) {
        // A repaint elsewhere in the parent (a moving fader in another card)
        // leaves this surface alone: many cards share one parent.
        const QRegion& dirty = static_cast<QPaintEvent*>(event)->region();
        if (!dirty.intersects(geometry().marginsAdded(Theme::surfaceShadowMargins()))) return false;
        QPainter p(watched_);
        p.setClipRegion(static_cast<QPaintEvent*>(event)->region());
        Theme::paintPanelSurface(p, QRectF(geometry()), radius, Theme::appearanceOf(this));
    }
    return false;
}

void Card::paintEvent(QPaintEvent*) {
    if (!isWindow()) return;  // painted by the parent
    QPainter p(this);
    Theme::paintPanelSurface(p, QRectF(rect()), radius, Theme::appearanceOf(this));
}
