/*
 * Paints the fill, border, badge and symbol of one scene button directly, while the edit button,
 * live capsule and name are child widgets positioned by place(). setScene() brings in the data,
 * refreshLive() matches the store's active id against the held scene, and a left press released
 * inside the tile goes through click() to the store's fire(). The painted symbol takes its
 * position from the name widget, so place() has to run again whenever the size or the name
 * changes.
 */
#include "show/SceneTile.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "show/ClampedText.h"
#include "show/ScenePaint.h"
#include "show/ShowStore.h"
#include "show/TileDrag.h"
#include "widgets/Buttons.h"
#include "widgets/Capsule.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

// With a null store the tile is never live and its edit actions do nothing; a click needs both the
// store and the mixer.
SceneTile::SceneTile(MixerFace* mixer, ShowStore* store, QWidget* parent) : QWidget(parent), mixer_(mixer), store_(store) {
    setAttribute(Qt::WA_Hover);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);

    edit_ = new SymbolButton(QStringLiteral("pencil.circle"), SymbolButton::Look::plain, this);
    edit_->setAccessibleName(L10n::tr("Name, Farbe, Symbol …"));
    edit_->setToolTip(L10n::tr("Name, Farbe, Symbol …"));
    connect(edit_, &QAbstractButton::clicked, this, [this] {
        if (store_) store_->setEditing(scene_.id);
    });

    live_ = ScenePaint::liveCapsule(this);
    live_->hide();

    name_ = new ClampedText(3, Qt::AlignHCenter | Qt::AlignTop, this);
    QFont f = name_->font();
    f.setPixelSize(20);
    f.setBold(true);
    name_->setFont(f);

    blink_ = new LiveBlink(this);
    blink_->setBand(10);  // the 4-point live border round its corners
    drag_ = new TileDrag(this, store);

    if (store_) connect(store_, &ShowStore::activeIDChanged, this, &SceneTile::refreshLive);
}

void SceneTile::setScene(const ShowScene& scene, int number) {
    // Compared before scene_ is overwritten, and limited to what the tile shows. Any other change
    // to the scene is still stored, because click() fires scene_, but it costs no new layout here.
    const bool sameLook = scene.name == scene_.name && scene.symbol == scene_.symbol && scene.color == scene_.color &&
                          scene.id == scene_.id && number == number_;
    scene_ = scene;
    number_ = number;
    drag_->setScene(scene.id);
    name_->setText(scene.name);
    setAccessibleName(QString::number(number) + u' ' + scene.name);
    // Has to follow the assignment: isLive() reads scene_.id, and a tile handed another scene may
    // become live or stop being so.
    refreshLive();
    if (!sameLook) {
        updateGeometry();
        place();
        update();
    }
}

void SceneTile::setArrange(bool on) {
    if (arrange_ == on) return;
    arrange_ = on;
    // Forgets a press begun before the switch, so that its release cannot fire the scene.
    pressed_ = false;
    drag_->setArrange(on);
    setCursor(on ? Qt::OpenHandCursor : Qt::ArrowCursor);
    update();
}

bool SceneTile::isLive() const { return store_ && store_->activeID() && *store_->activeID() == scene_.id; }

void SceneTile::refreshLive() {
    const bool live = isLive();
    // isVisibleTo() tells whether the capsule would show if the tile did; isVisible() is false on
    // a hidden page and would spoil the comparison.
    if (live_->isVisibleTo(this) != live) {
        live_->setVisible(live);
        place();
    }
    if (blink_->live() != live) {
        blink_->setLive(live);
        update();
    }
}

void SceneTile::click() {
    if (arrange_ || !store_ || !mixer_) return;
    store_->fire(scene_, *mixer_);
}

QMenu* SceneTile::buildContextMenu() {
    // Parented to the tile, so a menu that still exists when the tile is destroyed goes with it.
    auto* menu = new QMenu(this);
    menu->addAction(L10n::tr("Name, Farbe, Symbol …"), this, [this] {
        if (store_) store_->setEditing(scene_.id);
    });
    return menu;
}

// The fixed parts add up to 14 + 30 + 10 + 54 + 10 + 14 = 132, so a name up to 88 high stays
// within the minimum of 220, and one 100 high gives 232.
int SceneTile::heightForWidth(int width) const {
    const int nameWidth = std::max(10, width - 2 * inset);
    const int content = inset + badgeSide + spacing + symbolSide + spacing + name_->heightForWidth(nameWidth) + inset;
    return std::max(minHeight, content);
}

QSize SceneTile::sizeHint() const { return QSize(220, heightForWidth(220)); }

void SceneTile::place() {
    const QSize e = edit_->sizeHint();
    const int rowMid = inset + badgeSide / 2;
    edit_->setGeometry(width() - inset - e.width(), rowMid - e.height() / 2, e.width(), e.height());
    const QSize l = live_->sizeHint();
    live_->setGeometry(edit_->x() - spacing - l.width(), rowMid - l.height() / 2, l.width(), l.height());

    // The symbol and the name, centred in the room below the top row.
    const int nameWidth = std::max(10, width() - 2 * inset);
    const int nameHeight = name_->heightForWidth(nameWidth);
    const int top = inset + badgeSide + spacing, bottom = height() - inset;
    const int block = symbolSide + spacing + nameHeight;
    // For a tile 220 high and a name 24 high, the room runs from 54 to 206 and the block is 88, so
    // y is 54 + 32 = 86 and the name starts at 150. A block too tall for the room starts at its
    // top instead of sliding under the badge row.
    const int y = top + std::max(0, (bottom - top - block) / 2);
    name_->setGeometry(inset, y + symbolSide + spacing, nameWidth, nameHeight);
}

QColor SceneTile::symbolInk() const {
    // White at 80 % on the dark window; on the light one the scene's own colour
    // carries the symbol, white would vanish on the pale fill.
    if (Theme::appearanceOf(this) == Appearance::dark) return QColor(255, 255, 255, int(255 * 0.8));
    return ScenePaint::base(scene_.color, 0.85);
}

void SceneTile::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    ScenePaint::paintFill(p, r, scene_.color, fillAlpha);
    ScenePaint::paintBorder(p, r, SceneLook::border(isLive(), SceneLook::baseColor(scene_.color), arrange_),
                            blink_->opacity());
    // A blink step redraws only the border's band: the rest stays as it is.
    const QRect badge(inset, inset, badgeSide, badgeSide);
    if (event->region().intersects(badge))
        ScenePaint::paintBadge(p, badge, number_, 16, Theme::primaryText(Theme::appearanceOf(this)));
    // Undoes the offset place() gave the name, which puts the symbol back at the top of the
    // centred block.
    const QRect symbol((width() - symbolSide) / 2, name_->y() - spacing - symbolSide, symbolSide, symbolSide);
    if (event->region().intersects(symbol)) ScenePaint::symbol(p, symbol, scene_.symbol, symbolInk());
}

void SceneTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SceneTile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours are looked up while painting, so a palette change needs a repaint and no stored
    // colour has to be renewed.
    if (event->type() == QEvent::PaletteChange) update();
}

void SceneTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    event->accept();
}

void SceneTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    event->accept();
    // Releasing outside the tile cancels the click; pressed_ is already cleared either way.
    if (rect().contains(event->position().toPoint())) click();
}

void SceneTile::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}
