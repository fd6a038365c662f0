/*
 * Breaks a text into at most maxLines_ lines and paints them itself. lines() is the one place
 * where wrapping happens: heightForWidth() and sizeHint() count its result and paintEvent() draws
 * it, so the height asked for and the text shown agree. Its answer is cached in mutable members
 * for one width and one font, and setText() drops that cache.
 */
#include "show/ClampedText.h"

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

ClampedText::ClampedText(int maxLines, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), maxLines_(std::max(1, maxLines)), alignment_(alignment) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void ClampedText::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    // The cache is keyed by width and font, not by text, so it has to be dropped here; otherwise
    // the old lines would still be served at the same width.
    cachedWidth_ = -1;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ClampedText::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
}

QStringList ClampedText::lines(int width) const {
    const QString fontKey = font().key();
    if (width == cachedWidth_ && fontKey == cachedFont_) return cachedLines_;
    QStringList out;
    cachedWidth_ = width;
    cachedFont_ = fontKey;
    cachedLines_.clear();
    // Width and font are already stored and the cache is empty, so asking again with the same
    // values gives the empty list too.
    if (text_.isEmpty() || width <= 0) return out;
    const QFontMetrics fm(font());
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // Tested after createLine(): only a valid line beyond the limit proves that text is left.
        // With a limit of 2, a text of exactly two lines ends at the break above and gets no
        // ellipsis.
        if (out.size() == maxLines_) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        out.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (more && !out.isEmpty()) {
        // The last line shows what is left, cut with an ellipsis.
        out.last() = fm.elidedText(text_.mid(lastStart).simplified(), Qt::ElideRight, width);
    }
    cachedLines_ = out;
    return out;
}

int ClampedText::heightForWidth(int width) const {
    const QFontMetrics fm(font());
    const qsizetype n = std::max<qsizetype>(1, lines(width).size());
    return int(n) * fm.lineSpacing();
}

QSize ClampedText::sizeHint() const {
    const QFontMetrics fm(font());
    // The width asked for stops at 400 pixels; a longer text gets the height of its wrapped lines
    // at 400.
    const int w = std::min(fm.horizontalAdvance(text_) + 2, 400);
    return QSize(w, heightForWidth(w));
}

QSize ClampedText::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.averageCharWidth() * 3, fm.lineSpacing());
}

void ClampedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    p.setFont(font());
    p.setPen(color_.isValid() ? color_ : Theme::primaryText(Theme::appearanceOf(this)));
    QStringList shown = lines(width());
    // Fewer lines fit than the text needs (the row has not grown yet): the
    // last line that fits ends in "…" rather than losing the rest unseen.
    const qsizetype fit = std::max<qsizetype>(1, height() / std::max(1, fm.lineSpacing()));
    if (shown.size() > fit) {
        QStringList cut = shown.mid(0, fit);
        // The "…" added here marks the cut even when the joined rest happens to fit the width.
        cut.last() =
            fm.elidedText(cut.last() + u' ' + shown.mid(fit).join(u' ') + QStringLiteral("…"), Qt::ElideRight, width());
        shown = cut;
    }
    int y = 0;
    if (alignment_ & Qt::AlignVCenter) y = std::max(0, (height() - int(shown.size()) * fm.lineSpacing()) / 2);
    const Qt::Alignment h = alignment_ & Qt::AlignHorizontal_Mask;
    for (const QString& line : shown) {
        p.drawText(QRect(0, y, width(), fm.lineSpacing()), int(h | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
}
