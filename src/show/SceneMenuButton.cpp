/*
 * Draws a button with one of three faces, a symbol, a colour dot or a text plate with a chevron,
 * and opens a menu below it when clicked. The show methods store the face and its values, then ask
 * for new geometry and a repaint; sizeHint and paintEvent both switch on that face. For the text
 * plate the two share the same paddings and font, so a change to one must be matched in the other
 * or the text is cut short. The menu is built anew by the builder on each opening, so it can
 * reflect the state at that moment.
 */
#include "show/SceneMenuButton.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "show/ScenePaint.h"
#include "widgets/Buttons.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {
constexpr int kPlatePadX = 8, kPlatePadY = 4, kChevron = 9, kChevronGap = 4;
}

SceneMenuButton::SceneMenuButton(QWidget* parent) : KitButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &SceneMenuButton::openMenu);
}

QFont SceneMenuButton::sourceFont(bool chosen) {
    QFont f;
    f.setPixelSize(15);
    f.setWeight(chosen ? QFont::Bold : QFont::Normal);
    return f;
}

void SceneMenuButton::showSymbol(const QString& symbol, int side, int frameWidth) {
    // Repeated calls with the same values end here, so a host can refresh often without causing
    // layout passes or repaints. The face is compared too, because side_ is shared with the dot.
    if (face_ == Face::symbol && symbol_ == symbol && side_ == side && frameWidth_ == frameWidth) return;
    face_ = Face::symbol;
    symbol_ = symbol;
    side_ = side;
    frameWidth_ = frameWidth;
    setAccessibleName(symbol);
    updateGeometry();
    update();
}

void SceneMenuButton::showDot(const QColor& color, int side) {
    if (face_ == Face::dot && dot_ == color && side_ == side) return;
    face_ = Face::dot;
    dot_ = color;
    side_ = side;
    updateGeometry();
    update();
}

void SceneMenuButton::showSource(const QString& text, bool chosen) {
    if (face_ == Face::source && text_ == text && chosen_ == chosen) return;
    face_ = Face::source;
    text_ = text;
    chosen_ = chosen;
    setAccessibleName(text);
    // Unlike the fixed width set in the constructor, Preferred lets a layout squeeze the plate
    // down to minimumSizeHint, where the text is elided.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QSize SceneMenuButton::sizeHint() const {
    switch (face_) {
        case Face::symbol:
            return QSize(frameWidth_, std::max(side_ + 6, 24));
        case Face::dot:
            return QSize(side_ + 6, side_ + 6);
        case Face::source: {
            const QFontMetrics fm(sourceFont(chosen_));
            // Two points of slack: the advance is rounded, the drawn text is not.
            return QSize(kPlatePadX + fm.horizontalAdvance(text_) + 2 + kChevronGap + kChevron + kPlatePadX,
                         kPlatePadY + fm.height() + kPlatePadY);
        }
    }
    return {};
}

QSize SceneMenuButton::minimumSizeHint() const {
    if (face_ != Face::source) return sizeHint();
    const QSize full = sizeHint();
    // Leaves 24 points for the text and its slack, 53 in all; a shorter text keeps its full width
    // as the minimum, so it is not stretched.
    return QSize(std::min(full.width(), 2 * kPlatePadX + kChevronGap + kChevron + 24), full.height());
}

QMenu* SceneMenuButton::buildMenu() {
    // The button is the parent, so a menu that is never opened goes with the button at the latest.
    // Without a builder the menu stays empty.
    auto* menu = new QMenu(this);
    if (builder_) builder_(*menu);
    return menu;
}

void SceneMenuButton::openMenu() {
    QMenu* menu = buildMenu();
    // popup returns at once, so the menu has to outlive this function. It deletes itself on
    // closing; otherwise each click would leave another menu attached to the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height())));
}

void SceneMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const QRectF r(rect());
    switch (face_) {
        case Face::symbol: {
            paintWash(p, r, a);
            QColor ink = Theme::primaryText(a);
            if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.4f);
            ScenePaint::symbol(p, QRectF((width() - side_) / 2.0, (height() - side_) / 2.0, side_, side_), symbol_,
                               ink);
            break;
        }
        case Face::dot: {
            paintWash(p, r, a);
            p.setPen(Qt::NoPen);
            p.setBrush(dot_);
            p.drawEllipse(QRectF((width() - side_) / 2.0, (height() - side_) / 2.0, side_, side_));
            break;
        }
        case Face::source: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, int(255 * (isDown() ? 0.16 : hovered() ? 0.12 : 0.08))));
            p.drawRoundedRect(r, 6, 6);
            QColor ink = chosen_ ? Theme::primaryText(a) : Theme::secondaryText(a);
            if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.4f);
            const QFont f = sourceFont(chosen_);
            const QFontMetrics fm(f);
            // The inverse of sizeHint: a width of 91 leaves 91 - 16 - 4 - 9 = 62, which is the
            // text of 60 and its slack of 2.
            const int textRoom = width() - 2 * kPlatePadX - kChevronGap - kChevron;
            const QString shown = fm.elidedText(text_, Qt::ElideRight, std::max(0, textRoom));
            // Held to the room less the slack, so the chevron keeps inside the right padding even
            // when the elided text fills the room; max keeps the width from going negative on a
            // very narrow button.
            const int textW = std::min(fm.horizontalAdvance(shown), std::max(0, textRoom - 2));
            p.setFont(f);
            p.setPen(ink);
            p.drawText(QRect(kPlatePadX, 0, textW + 2, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       shown);
            // Follows the text rather than the right edge, so on a plate wider than its hint the
            // spare room lies to the right of the chevron.
            const QRectF chevron(kPlatePadX + textW + 2 + kChevronGap, (height() - kChevron) / 2.0, kChevron, kChevron);
            ScenePaint::symbol(p, chevron, QStringLiteral("chevron.down"), ink);
            break;
        }
    }
    paintFocus(p, r, a);
}
