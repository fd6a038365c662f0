/*
 * Keeps the field's height fixed to the number of wrapped lines its text takes. Text changes,
 * resizes and font changes all end in fitHeight(), which takes its height from sizeHint(), which
 * in turn asks lineCount() for the lines in the document's layout. updating_ tells the two sources
 * of a change apart: while setText() runs, textChanged still refits the height but edited is not
 * emitted.
 */
#include "show/NameField.h"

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

// A limit of at least 1 keeps the bounds of std::clamp() in sizeHint() in order.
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
    // Transparent by its palette's base alone, not by a style sheet: a style
    // sheet keeps the text colour of the appearance it was polished in.
    QPalette clear;
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!updating_) emit edited(toPlainText());
    });
    fitHeight();
}

void NameField::setText(const QString& text) {
    if (toPlainText() == text) return;
    const int cursor = textCursor().position();
    updating_ = true;
    setPlainText(text);
    updating_ = false;
    QTextCursor c = textCursor();
    // A focused field keeps its cursor, limited to the new length: from position 9, a new text of
    // 5 characters puts it at 5. Without focus it goes to the start.
    c.setPosition(hasFocus() ? std::min(cursor, int(text.size())) : 0);
    setTextCursor(c);
}

int NameField::lineCount() const {
    int lines = 0;
    // A block not laid out yet may report 0 lines; it counts as one.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
    return std::max(1, lines);
}

QSize NameField::sizeHint() const {
    const QFontMetrics fm(font());
    const int lines = std::clamp(lineCount(), 1, maxLines_);
    return QSize(fm.averageCharWidth() * 12, lines * fm.lineSpacing() + 2 * frameWidth() + 2);
}

QSize NameField::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.averageCharWidth() * 4, sizeHint().height());
}

void NameField::fitHeight() {
    const int h = sizeHint().height();
    // setFixedHeight() resizes the field and so comes back here through resizeEvent(); the test
    // ends that round once the height fits.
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
    // A pasted "\r\n" becomes two spaces.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    insertPlainText(text);
}

void NameField::resizeEvent(QResizeEvent* event) {
    // The base class first: it wraps the text at the new width, and fitHeight() counts those
    // lines.
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void NameField::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitHeight();
}
