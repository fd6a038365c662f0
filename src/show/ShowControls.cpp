/*
 * Draws, measures and handles input for the small controls of the show views. For the painted
 * widgets, a setter that changes the picture stores the new state, then calls updateGeometry()
 * where the size hint may change and update() for a repaint. Each sizeHint() measures with the
 * same fonts and paddings that its paintEvent() draws with, so the two must be changed together.
 * Operator input runs the other way, from the event handlers to the signals `picked` and `edited`
 * or to a popup menu. Setting a choice or a text from code emits neither signal, so stores can
 * push their state into the controls without an echo.
 */
#include "show/ShowControls.h"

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
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {

// Starts from a copy of `base`, so the family of the widget's own font carries over and just size
// and weight are replaced. StatusChip measures and paints with the same two calls (10 bold, 13
// demi-bold); if they differed, the text would no longer fit the measured chip.
QFont pixelFont(const QFont& base, int px, QFont::Weight weight) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

}  // namespace

// ---------------------------------------------------------------- SegmentedPicker

namespace {
constexpr int kSegmentPad = 12;
constexpr int kSegmentHeight = 24;
}  // namespace

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent) : QWidget(parent), titles_(titles) {
    // Reachable with Tab, which the arrow keys in keyPressEvent() need; a mouse click chooses a
    // segment without taking the focus from another widget.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(titles.join(QStringLiteral(" / ")));
}

// An index outside the titles is pulled to the nearest segment: with two titles, 5 becomes 1 and
// -3 becomes 0. With no titles the upper bound is held at 0, since std::clamp needs a bound that
// is not below the lower one.
void SegmentedPicker::setCurrent(int index) {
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

// The common way in for mouse and arrow keys. An index outside the titles, such as the -1 from
// segmentAt(), or a disabled picker is dropped without a signal. `picked` is emitted after the
// choice is stored, so a slot that reads current() sees the new one; it is also emitted when the
// chosen segment is clicked again.
void SegmentedPicker::click(int index) {
    if (index < 0 || index >= titles_.size() || !isEnabled()) return;
    setCurrent(index);
    emit picked(index);
}

// The segments are equally wide, so the widest title sets the width for each: titles 40 and 60
// wide give 2 * (60 + 24) = 168.
QSize SegmentedPicker::sizeHint() const {
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& t : titles_) widest = std::max(widest, fm.horizontalAdvance(t));
    return QSize(int(titles_.size()) * (widest + 2 * kSegmentPad), kSegmentHeight);
}

// Narrower than the titles may need, which is fine because paintEvent() elides a title that does
// not fit its segment.
QSize SegmentedPicker::minimumSizeHint() const { return QSize(int(titles_.size()) * 24, kSegmentHeight); }

int SegmentedPicker::segmentAt(QPointF pos) const {
    if (titles_.isEmpty() || width() <= 0) return -1;
    // Scales the position to a segment number: at width 180 with two titles, x = 95 gives 95 * 2 /
    // 180 = 1.05, so segment 1. At x = 180 the result would be 2, which the clamp brings back to
    // 1.
    const int i = int(pos.x() * titles_.size() / width());
    return std::clamp(i, 0, int(titles_.size()) - 1);
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    click(segmentAt(event->position()));
    event->accept();
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    // The ends do not wrap around. At the first or last segment the key goes to the base class,
    // which leaves it to the parent widget.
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
    // Half a pixel in on each side, so the one-pixel outline falls on whole pixels instead of
    // being smeared over two by antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0, 0, 0, a == Appearance::dark ? 110 : 40), 1));
    p.setBrush(Color::dyn(0.30, 0.90).resolve(a));
    p.drawRoundedRect(r, ButtonLook::radius, ButtonLook::radius);
    const int n = int(titles_.size());
    if (n == 0) return;
    const qreal w = r.width() / n;
    for (int i = 0; i < n; ++i) {
        const QRectF seg(r.left() + i * w, r.top(), w, r.height());
        QColor ink = Theme::primaryText(a);
        if (i == current_) {
            p.setPen(Qt::NoPen);
            p.setBrush(ButtonLook::chosenFill(a));
            p.drawRoundedRect(seg.adjusted(1.5, 1.5, -1.5, -1.5), ButtonLook::radius - 1, ButtonLook::radius - 1);
            ink = Qt::white;
        } else if (i > 0 && i - 1 != current_) {
            p.setPen(QPen(Theme::separator(a), 1));
            p.drawLine(QPointF(seg.left(), seg.top() + 5), QPointF(seg.left(), seg.bottom() - 5));
        }
        // The ink is faded here, after the branch above may have turned it white, so a disabled
        // picker dims the chosen title as well.
        if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.4f);
        p.setPen(ink);
        p.setFont(font());
        const QFontMetrics fm(font());
        p.drawText(seg, Qt::AlignCenter | Qt::TextSingleLine,
                   fm.elidedText(titles_[i], Qt::ElideRight, int(seg.width()) - 6));
    }
    if (Theme::showsFocusRing(this)) ButtonLook::paintFocusRing(p, QRectF(rect()), a);
}

// ---------------------------------------------------------------- ClampedText

ClampedText::ClampedText(int maxLines, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), maxLines_(std::max(1, maxLines)), alignment_(alignment) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth(), without which the text would not get more height when
    // a narrow width wraps it.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void ClampedText::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    // The cache in lines() is keyed by width and font but not by text, so a new text has to
    // invalidate it here.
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

// Both the height calculation and the painting call this, often with the same width, so the last
// result is kept. The key is stored before the early return for an empty text or no width, and the
// cached list is cleared with it, so that case is remembered as no lines.
QStringList ClampedText::lines(int width) const {
    const QString fontKey = font().key();
    if (width == cachedWidth_ && fontKey == cachedFont_) return cachedLines_;
    QStringList out;
    cachedWidth_ = width;
    cachedFont_ = fontKey;
    cachedLines_.clear();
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
        // The limit is tested after a further line was created: that the line is valid proves
        // there is text left over. With a limit of 2, the third valid line sets `more` and is
        // itself never shown.
        if (out.size() == maxLines_) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        // Stays at the start of the last line kept, since the loop ends before a surplus line gets
        // here. The ellipsis step needs it to take up the text from there to the end, with line
        // breaks and runs of spaces folded to single spaces.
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
    // An empty text still counts as one line, so a row does not collapse when its text is cleared.
    const qsizetype n = std::max<qsizetype>(1, lines(width).size());
    return int(n) * fm.lineSpacing();
}

QSize ClampedText::sizeHint() const {
    const QFontMetrics fm(font());
    // A long text asks for 400 at most and gets its further height from wrapping at that width,
    // instead of asking for one endless line.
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
        // The hidden lines are joined to the last visible one before eliding. If the joined text
        // is too wide, elidedText() cuts it with its own ellipsis; if it happens to fit, the
        // appended "…" still ends the line.
        cut.last() = fm.elidedText(cut.last() + u' ' + shown.mid(fit).join(u' ') + QStringLiteral("…"),
                                   Qt::ElideRight, width());
        shown = cut;
    }
    int y = 0;
    // When the lines are taller than the widget the offset would be negative; it is held at 0, so
    // the first line stays visible and the overflow is at the bottom.
    if (alignment_ & Qt::AlignVCenter) y = std::max(0, (height() - int(shown.size()) * fm.lineSpacing()) / 2);
    const Qt::Alignment h = alignment_ & Qt::AlignHorizontal_Mask;
    for (const QString& line : shown) {
        p.drawText(QRect(0, y, width(), fm.lineSpacing()), int(h | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
}

// ---------------------------------------------------------------- StatusChip

namespace {
constexpr int kChipPadX = 10, kChipPadY = 5, kChipGap = 1, kChipMinWidth = 90;
}

StatusChip::StatusChip(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

void StatusChip::set(const QString& title, const QString& value, const QColor& tone) {
    if (title_ == title && value_ == value && tone_ == tone) return;
    // A new tone alone needs a repaint but no new layout, as the size depends on the two texts.
    // This has to be worked out before the members are overwritten.
    const bool resized = title_ != title || value_ != value;
    title_ = title;
    value_ = value;
    tone_ = tone;
    setAccessibleName(title + u' ' + value);
    if (resized) updateGeometry();
    update();
}

// The wider of title and value sets the width, with 90 as the floor: texts 50 and 64 wide give 64
// + 20 = 84, so the chip is 90 wide.
QSize StatusChip::sizeHint() const {
    const QFontMetrics ft(pixelFont(font(), 10, QFont::Bold));
    const QFontMetrics fv(pixelFont(font(), 13, QFont::DemiBold));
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
    const QFont ft = pixelFont(font(), 10, QFont::Bold), fv = pixelFont(font(), 13, QFont::DemiBold);
    const QFontMetrics mt(ft), mv(fv);
    const int w = width() - 2 * kChipPadX;
    p.setFont(ft);
    // The title in the chip's colour, as dark or light as it takes to read on
    // the chip (its tint over the bar's shade over the window's lower edge).
    const Appearance a = Theme::appearanceOf(this);
    const QColor ground = Theme::over(QColor(0, 0, 0, int(255 * 0.20)), Theme::surfaces(a).at(1));
    // `fill` is translucent, so the contrast is judged against the colour that results when it
    // lies on `ground`, not against the bare tone.
    p.setPen(Theme::readableOn(tone_, Theme::over(fill, ground)));
    p.drawText(QRect(kChipPadX, kChipPadY, w, mt.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               title_);
    p.setFont(fv);
    p.setPen(Theme::primaryText(Theme::appearanceOf(this)));
    p.drawText(QRect(kChipPadX, kChipPadY + mt.height() + kChipGap, w, mv.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, value_);
}

// ---------------------------------------------------------------- NameField

NameField::NameField(int maxLines, QWidget* parent) : QPlainTextEdit(parent), maxLines_(std::max(1, maxLines)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    document()->setDocumentMargin(0);
    // The height is fitted before `edited` goes out, so a slot already finds the field at its new
    // size. Changes made by setText() still fit the height, but the flag keeps them from being
    // reported as the operator's.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!updating_) emit edited(toPlainText());
    });
    fitHeight();
}

// setPlainText() emits textChanged before it returns, so the flag has to be up around that one
// call. It also puts the cursor at the start; with focus the old position is restored, cut to the
// new length: a cursor at 9 in a new text of 5 characters lands at 5. Without focus it stays at 0,
// so a long name shows its beginning.
void NameField::setText(const QString& text) {
    if (toPlainText() == text) return;
    const int cursor = textCursor().position();
    updating_ = true;
    setPlainText(text);
    updating_ = false;
    QTextCursor c = textCursor();
    c.setPosition(hasFocus() ? std::min(cursor, int(text.size())) : 0);
    setTextCursor(c);
}

int NameField::lineCount() const {
    int lines = 0;
    // Sums the wrapped lines over the text blocks. A block that has not been laid out yet reports
    // 0 lines and is counted as 1.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
    return std::max(1, lines);
}

QSize NameField::sizeHint() const {
    const QFontMetrics fm(font());
    // Beyond the limit the field stops growing: with a limit of 2, a text of three lines gets the
    // height of two and the view scrolls with the cursor.
    const int lines = std::clamp(lineCount(), 1, maxLines_);
    return QSize(fm.averageCharWidth() * 12, lines * fm.lineSpacing() + 2 * frameWidth() + 2);
}

QSize NameField::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.averageCharWidth() * 4, sizeHint().height());
}

void NameField::fitHeight() {
    const int h = sizeHint().height();
    // setFixedHeight() can cause a resize, and resizeEvent() calls this again; the comparison ends
    // that loop. The minimum height is tested too, because a height that matches by chance is not
    // yet a fixed one.
    if (height() != h || minimumHeight() != h) setFixedHeight(h);
}

void NameField::keyPressEvent(QKeyEvent* event) {
    // A name has no line breaks: Return belongs to whatever surrounds the field.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NameField::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    QString text = source->text();
    // Pasted and dropped text does not pass through keyPressEvent(), so line breaks are taken out
    // here as well. Each character is replaced by itself, so "a\r\nb" arrives with two spaces
    // between the letters.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    insertPlainText(text);
}

void NameField::resizeEvent(QResizeEvent* event) {
    // The base class goes first: it rewraps the text to the new width, and fitHeight() then counts
    // the new lines.
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void NameField::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitHeight();
}

// ---------------------------------------------------------------- SceneMenuButton

namespace {
constexpr int kPlatePadX = 8, kPlatePadY = 4, kChevron = 9, kChevronGap = 4;
}

SceneMenuButton::SceneMenuButton(QWidget* parent) : KitButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &SceneMenuButton::openMenu);
}

// Used for measuring and for painting the source face. It is built from the application's default
// font, so a font set on the button does not reach it.
QFont SceneMenuButton::sourceFont(bool chosen) {
    QFont f;
    f.setPixelSize(15);
    f.setWeight(chosen ? QFont::Bold : QFont::Normal);
    return f;
}

void SceneMenuButton::showSymbol(const QString& symbol, int side, int frameWidth) {
    // The face is part of the comparison: after a dot was shown, the same symbol with the same
    // sizes must still switch the face back.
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
    // Unlike the fixed width set in the constructor, Preferred lets a layout squeeze a long source
    // name down to minimumSizeHint(); the paint code then elides it.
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
    // The least width is 2 * 8 + 4 + 9 + 24 = 53: the paddings, the gap, the chevron and 24 for
    // some text. A source whose full plate is narrower keeps its full width.
    return QSize(std::min(full.width(), 2 * kPlatePadX + kChevronGap + kChevron + 24), full.height());
}

QMenu* SceneMenuButton::buildMenu() {
    // The button is the menu's parent, so a menu that is built but never opened is freed with the
    // button at the latest. Without a builder the menu is empty.
    auto* menu = new QMenu(this);
    if (builder_) builder_(*menu);
    return menu;
}

void SceneMenuButton::openMenu() {
    QMenu* menu = buildMenu();
    // popup() returns at once while the menu is still open, so the menu has to live on the heap
    // and delete itself on closing. Without this attribute each click would leave another menu
    // behind as a child of the button.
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
            // Pressed outranks hovered, so the plate is at its brightest while the mouse button is
            // down.
            p.setBrush(QColor(255, 255, 255, int(255 * (isDown() ? 0.16 : hovered() ? 0.12 : 0.08))));
            p.drawRoundedRect(r, 6, 6);
            QColor ink = chosen_ ? Theme::primaryText(a) : Theme::secondaryText(a);
            if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.4f);
            const QFont f = sourceFont(chosen_);
            const QFontMetrics fm(f);
            // At the hinted width this comes out as the text's advance plus the 2 of slack, so
            // nothing is elided. A narrower button takes the loss from the text, while the chevron
            // keeps its size.
            const int textRoom = width() - 2 * kPlatePadX - kChevronGap - kChevron;
            const QString shown = fm.elidedText(text_, Qt::ElideRight, std::max(0, textRoom));
            // Holding back the 2 of slack keeps the chevron inside the right padding. At width 100
            // the room is 71; a text filling it gets textW = 69, and the chevron runs from 8 + 69
            // + 2 + 4 = 83 to 92, which leaves the padding of 8.
            const int textW = std::min(fm.horizontalAdvance(shown), std::max(0, textRoom - 2));
            p.setFont(f);
            p.setPen(ink);
            p.drawText(QRect(kPlatePadX, 0, textW + 2, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       shown);
            const QRectF chevron(kPlatePadX + textW + 2 + kChevronGap, (height() - kChevron) / 2.0, kChevron, kChevron);
            ScenePaint::symbol(p, chevron, QStringLiteral("chevron.down"), ink);
            break;
        }
    }
    paintFocus(p, r, a);
}
