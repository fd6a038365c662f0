#pragma once
// Text with digits of equal width, for figures that change while they are read
// (the top bar's clock, the transition duration): every digit sits centred in a
// cell as wide as the widest digit of the font, so the text never wobbles.

#include <QFontMetricsF>
#include <QLabel>
#include <QRectF>
#include <QString>

class QPainter;

namespace TabularText {
qreal widestDigit(const QFontMetricsF& fm);
// Width of `text` drawn with equal digits.
qreal width(const QFontMetricsF& fm, const QString& text);
// Draws `text` in `rect` (its top is the text's top), aligned by `align`
// (Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight).
void draw(QPainter& p, const QFontMetricsF& fm, const QRectF& rect, const QString& text,
          Qt::Alignment align = Qt::AlignHCenter);
}  // namespace TabularText

// A one-line plain-text label that draws its digits with equal widths (record
// time, free time, a number editor's value). Text, font, palette colour and
// alignment work as on any label.
class TabularLabel : public QLabel {
    Q_OBJECT
public:
    explicit TabularLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
