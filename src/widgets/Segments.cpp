/*
 * Draws a strip of buttons of equal stretch and keeps one row number that decides which of them is
 * checked. A click first lets the button toggle itself, is then set back to the stored row and
 * reported through the signal; the highlight moves when setChosen is called with the new row.
 * Replacing the items builds new buttons and carries the stored row over where it still exists.
 */
#include "widgets/Segments.h"

#include <QHBoxLayout>
#include <QPainter>

#include "widgets/Page.h"
#include "widgets/Theme.h"

namespace {
constexpr int kHeight = 24;
constexpr int kPadding = 10;
constexpr qreal kRadius = 6;
}  // namespace

// ---------------------------------------------------------------- SegmentButton

SegmentButton::SegmentButton(const QString& text, QWidget* parent) : KitButton(parent) {
    setText(text);
    setCheckable(true);
    setFont(PageStyle::callout());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SegmentButton::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 2 * kPadding, kHeight}; }

// The painted text may use the width less 6, so these 8 leave it uncut even when the segment is
// squeezed to its minimum.
QSize SegmentButton::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 8, kHeight}; }

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (isChecked()) {
        ButtonLook::paintChosen(p, r, kRadius - 1, a);
    } else {
        paintWash(p, r, a);
    }
    QColor ink = isChecked() ? QColor(Qt::white) : Theme::primaryText(a);
    if (!isEnabled()) ink.setAlphaF(0.45f);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 6));
    paintFocus(p, r, a);
}

// ---------------------------------------------------------------- Segments

Segments::Segments(QWidget* parent) : QWidget(parent) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(1, 1, 1, 1);
    row_->setSpacing(2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A button's 24 plus the layout's margin of 1 above and below, 26 in all.
    setMinimumHeight(kHeight + 2);
}

void Segments::setItems(const QStringList& texts) {
    if (texts == texts_) return;
    texts_ = texts;
    // A deleted widget drops out of its layout by itself, so row_ needs no clearing of its own.
    qDeleteAll(buttons_);
    buttons_.clear();
    for (int k = 0; k < texts.size(); ++k) {
        auto* b = new SegmentButton(texts[k], this);
        // Checked state is ours: a click reports the row, the owner decides.
        connect(b, &QAbstractButton::clicked, this, [this, k] {
            setChosen(chosen_);  // undo the button's own toggle until the owner answers
            emit chosen(k);
        });
        row_->addWidget(b, 1);
        buttons_.append(b);
    }
    const int keep = chosen_;
    chosen_ = -2;
    setChosen(keep);
}

void Segments::setChosen(int row) {
    // The row is stored as -1, not as given: with three buttons, row 3 is forgotten, and a longer
    // list set later does not bring it back.
    if (row < 0 || row >= buttons_.size()) row = -1;
    chosen_ = row;
    for (int k = 0; k < buttons_.size(); ++k) {
        if (buttons_[k]->isChecked() != (k == row)) buttons_[k]->setChecked(k == row);
    }
}

void Segments::paintEvent(QPaintEvent*) {
    // Without segments not even the outline is drawn.
    if (buttons_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    // The outline of a control: 3:1 over the card, as Fusion's controls have.
    p.setPen(QPen(Theme::controlBorder(a), 1));
    p.setBrush(Color::dyn(0.22, 0.90).resolve(a));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}
