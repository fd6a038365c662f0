/*
 * Lays text out one character at a time, giving digits a shared cell width and other characters
 * their own advance. Measuring and drawing take their widths from the same cell rule, so the size
 * the label asks for matches what it later paints. The label's paint step settles the vertical
 * place and passes only a horizontal alignment on.
 */
#include "widgets/TabularText.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace TabularText {

qreal widestDigit(const QFontMetricsF& fm) {
    qreal digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, fm.horizontalAdvance(QChar(c)));
    return digit;
}

namespace {
qreal cell(const QFontMetricsF& fm, qreal digit, QChar c) { return c.isDigit() ? digit : fm.horizontalAdvance(c); }
}  // namespace

qreal width(const QFontMetricsF& fm, const QString& text) {
    const qreal digit = widestDigit(fm);
    qreal total = 0;
    for (QChar c : text) total += cell(fm, digit, c);
    return total;
}

void draw(QPainter& p, const QFontMetricsF& fm, const QRectF& rect, const QString& text, Qt::Alignment align) {
    const qreal digit = widestDigit(fm);
    const qreal total = width(fm, text);
    // Centred is the starting case; text wider than the rect then spills equally on both sides.
    qreal x = rect.left() + (rect.width() - total) / 2.0;
    if (align & Qt::AlignLeft) x = rect.left();
    if (align & Qt::AlignRight) x = rect.right() - total;
    const qreal baseline = rect.top() + fm.ascent();
    for (QChar c : text) {
        const qreal w = cell(fm, digit, c);
        // In a cell 8 wide, a "1" with advance 5 starts 1.5 in; for non-digits the offset is 0.
        p.drawText(QPointF(x + (w - fm.horizontalAdvance(c)) / 2.0, baseline), QString(c));
        x += w;
    }
}

}  // namespace TabularText

// ---------------------------------------------------------------- TabularLabel

TabularLabel::TabularLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

QSize TabularLabel::sizeHint() const {
    const QFontMetricsF fm(font());
    const QMargins m = contentsMargins();
    // Rounded up, so a width of 41.2 asks for 42 and the last character keeps its room.
    return QSize(int(std::ceil(TabularText::width(fm, text()))) + m.left() + m.right(),
                 int(std::ceil(fm.height())) + m.top() + m.bottom());
}

QSize TabularLabel::minimumSizeHint() const { return sizeHint(); }

void TabularLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QFontMetricsF fm(font());
    const QRectF box = QRectF(contentsRect());
    // Vertically as the label would place it; horizontally by its alignment.
    qreal top = box.top() + (box.height() - fm.height()) / 2.0;
    if (alignment() & Qt::AlignTop) top = box.top();
    if (alignment() & Qt::AlignBottom) top = box.bottom() - fm.height();
    // Left is the fallback for other horizontal flags, such as justify.
    Qt::Alignment h = Qt::AlignLeft;
    if (alignment() & Qt::AlignRight) h = Qt::AlignRight;
    if (alignment() & Qt::AlignHCenter) h = Qt::AlignHCenter;
    TabularText::draw(p, fm, QRectF(box.left(), std::floor(top), box.width(), fm.height()), text(), h);
}
