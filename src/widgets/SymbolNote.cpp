/*
 * Paints a symbol in a colour looked up again at each repaint, and sets such a mark beside a
 * wrapping label. The mark is a square as high as one line of the caption font and stays at the
 * top, level with the first line when the text wraps. A role, when given, colours both.
 */
#include "widgets/SymbolNote.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "widgets/Page.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

SymbolMark::SymbolMark(const QString& symbol, std::optional<RoleColor> role, int side, QWidget* parent)
    : QWidget(parent), symbol_(symbol), role_(role) {
    setFixedSize(side, side);
    // Lets clicks and hovering through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Appearance a = Theme::appearanceOf(this);
    Symbols::paint(p, QRectF(rect()), symbol_, role_ ? Theme::role(*role_, a) : Theme::secondaryText(a));
}

SymbolNote::SymbolNote(const QString& symbol, std::optional<RoleColor> role, QWidget* parent) : QWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(5);
    const QFont f = PageStyle::caption();
    mark_ = new SymbolMark(symbol, role, QFontMetrics(f).height(), this);
    h->addWidget(mark_, 0, Qt::AlignTop);
    label_ = PageStyle::wrappingLabel(QString(), f, !role, this);
    if (role) PageStyle::roleText(label_, *role);
    h->addWidget(label_, 1);
}

void SymbolNote::setText(const QString& text) {
    if (label_->text() != text) label_->setText(text);
}

QString SymbolNote::text() const { return label_->text(); }

int SymbolNote::textRoom(int width) const {
    const QMargins m = layout()->contentsMargins();
    // Follows the constructor's layout: with a mark 14 wide, a note of 100 leaves 100 - 14 - 5 =
    // 81.
    return width - m.left() - m.right() - mark_->width() - layout()->spacing();
}
