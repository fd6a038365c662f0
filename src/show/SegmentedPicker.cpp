/*
 * Shows a row of equally wide segments with one of them chosen. Mouse presses, mapped by
 * segmentAt(), and the left and right keys both end in click(), which moves the choice and emits
 * picked(). setCurrent() changes the choice without a signal, so an owner can set the value
 * without hearing it back.
 */
#include "show/SegmentedPicker.h"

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
constexpr int kSegmentPad = 12;
constexpr int kSegmentHeight = 24;
}  // namespace

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent) : QWidget(parent), titles_(titles) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(titles.join(QStringLiteral(" / ")));
}

void SegmentedPicker::setCurrent(int index) {
    // With three titles 7 becomes 2 and -1 becomes 0; with no titles the upper bound is held at 0,
    // as std::clamp needs bounds in order.
    index = std::clamp(index, 0, int(std::max<qsizetype>(0, titles_.size() - 1)));
    if (current_ == index) return;
    current_ = index;
    update();
}

void SegmentedPicker::setTitles(const QStringList& titles) {
    titles_ = titles;
    updateGeometry();
    update();
}

void SegmentedPicker::click(int index) {
    // Also turns away the -1 that segmentAt() returns when there is nothing to hit.
    if (index < 0 || index >= titles_.size() || !isEnabled()) return;
    setCurrent(index);
    // Emitted even when the segment was already the chosen one.
    emit picked(index);
}

QSize SegmentedPicker::sizeHint() const {
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& t : titles_) widest = std::max(widest, fm.horizontalAdvance(t));
    // All segments get the width of the widest title: three titles, the widest 50, ask for 3 * (50
    // + 24) = 222.
    return QSize(int(titles_.size()) * (widest + 2 * kSegmentPad), kSegmentHeight);
}

QSize SegmentedPicker::minimumSizeHint() const { return QSize(int(titles_.size()) * 24, kSegmentHeight); }

int SegmentedPicker::segmentAt(QPointF pos) const {
    if (titles_.isEmpty() || width() <= 0) return -1;
    const int i = int(pos.x() * titles_.size() / width());
    // At a width of 300 with three titles, x = 100 gives 1, while x = 300 gives 3 and is clamped
    // to 2.
    return std::clamp(i, 0, int(titles_.size()) - 1);
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    click(segmentAt(event->position()));
    event->accept();
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left && current_ > 0)
        click(current_ - 1);
    else if (event->key() == Qt::Key_Right && current_ + 1 < titles_.size())
        click(current_ + 1);
    else
        QWidget::keyPressEvent(event);
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    // Half a pixel inwards, so the one-pixel outline lies on whole pixels and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The outline of a control: 3:1 over the card, as Fusion's controls have.
    p.setPen(QPen(Theme::controlBorder(a), 1));
    p.setBrush(Color::dyn(0.30, 0.90).resolve(a));
    p.drawRoundedRect(r, ButtonLook::radius, ButtonLook::radius);
    const int n = int(titles_.size());
    if (n == 0) return;
    const qreal w = r.width() / n;
    for (int i = 0; i < n; ++i) {
        const QRectF seg(r.left() + i * w, r.top(), w, r.height());
        QColor ink = Theme::primaryText(a);
        if (i == current_) {
            ButtonLook::paintChosen(p, seg.adjusted(1.5, 1.5, -1.5, -1.5), ButtonLook::radius - 1, a);
            // Draws a line only between two unchosen segments. With four segments and index 1
            // chosen, just the one between 2 and 3 appears.
            ink = Qt::white;
        } else if (i > 0 && i - 1 != current_) {
            p.setPen(QPen(Theme::separator(a), 1));
            p.drawLine(QPointF(seg.left(), seg.top() + 5), QPointF(seg.left(), seg.bottom() - 5));
        }
        if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.4f);
        // Set after the separator, which leaves its own pen in the painter.
        p.setPen(ink);
        p.setFont(font());
        const QFontMetrics fm(font());
        p.drawText(seg, Qt::AlignCenter | Qt::TextSingleLine,
                   fm.elidedText(titles_[i], Qt::ElideRight, int(seg.width()) - 6));
    }
    if (Theme::showsFocusRing(this)) ButtonLook::paintFocusRing(p, QRectF(rect()), a);
}
