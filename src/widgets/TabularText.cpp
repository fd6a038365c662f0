#include "widgets/TabularText.h"

#include <QPainter>
#include <algorithm>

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
    qreal x = rect.left() + (rect.width() - total) / 2.0;
    if (align & Qt::AlignLeft) x = rect.left();
    if (align & Qt::AlignRight) x = rect.right() - total;
    const qreal baseline = rect.top() + fm.ascent();
    for (QChar c : text) {
        const qreal w = cell(fm, digit, c);
        p.drawText(QPointF(x + (w - fm.horizontalAdvance(c)) / 2.0, baseline), QString(c));
        x += w;
    }
}

}  // namespace TabularText
