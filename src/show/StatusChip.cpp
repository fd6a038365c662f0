/*
 * Measures and draws a two-line chip. set() stores the texts and the colour and asks for a new
 * layout or a repaint; sizeHint() and paintEvent() then build the same two fonts through
 * chipFont() and use the same paddings. A change to a font size or padding has to reach both, or
 * the text no longer fits the measured size.
 */
#include "show/StatusChip.h"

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

QFont chipFont(const QFont& base, int px, QFont::Weight weight) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

}  // namespace

namespace {
constexpr int kChipPadX = 10, kChipPadY = 5, kChipGap = 1, kChipMinWidth = 90;
}

StatusChip::StatusChip(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

void StatusChip::set(const QString& title, const QString& value, const QColor& tone) {
    // Setting the same content again costs neither a layout pass nor a repaint.
    if (title_ == title && value_ == value && tone_ == tone) return;
    // Compared before the members are overwritten. The colour has no part in the size, so a change
    // of tone alone just repaints.
    const bool resized = title_ != title || value_ != value;
    title_ = title;
    value_ = value;
    tone_ = tone;
    setAccessibleName(title + u' ' + value);
    if (resized) updateGeometry();
    update();
}

QSize StatusChip::sizeHint() const {
    const QFontMetrics ft(chipFont(font(), 10, QFont::Bold));
    const QFontMetrics fv(chipFont(font(), 13, QFont::DemiBold));
    // The wider line decides: texts of 40 and 80 pixels give 80 + 20 = 100; with 60 as the wider
    // one the sum is 80, and the minimum of 90 applies.
    const int w = std::max(ft.horizontalAdvance(title_), fv.horizontalAdvance(value_)) + 2 * kChipPadX;
    return QSize(std::max(kChipMinWidth, w), ft.height() + kChipGap + fv.height() + 2 * kChipPadY);
}

void StatusChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = tone_;
    fill.setAlphaF(0.22f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    const QFont ft = chipFont(font(), 10, QFont::Bold), fv = chipFont(font(), 13, QFont::DemiBold);
    const QFontMetrics mt(ft), mv(fv);
    const int w = width() - 2 * kChipPadX;
    p.setFont(ft);
    // The title in the chip's colour, as dark or light as it takes to read on
    // the chip (its tint over the bar's shade over the window's lower edge).
    const Appearance a = Theme::appearanceOf(this);
    const QColor ground = Theme::over(QColor(0, 0, 0, int(255 * 0.20)), Theme::surfaces(a).at(1));
    p.setPen(Theme::readableOn(tone_, Theme::over(fill, ground)));
    p.drawText(QRect(kChipPadX, kChipPadY, w, mt.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               title_);
    p.setFont(fv);
    p.setPen(Theme::primaryText(Theme::appearanceOf(this)));
    // Starts one gap below the title, the same stacking that sizeHint() adds up.
    p.drawText(QRect(kChipPadX, kChipPadY + mt.height() + kChipGap, w, mv.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, value_);
}
