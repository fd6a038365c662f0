#pragma once
// What Qt puts on the screen for a text: a tooltip or an automatic label is
// read as rich text when Qt takes it for markup, a menu entry or button text
// reads "&" as the mark of a shortcut letter. Tests compare a text from a peer
// with what is shown of it.

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace testsupport {

// The visible text of rich text (markup gone, entities resolved).
inline QString richShown(const QString& html) {
    QTextDocument d;
    d.setHtml(html);
    return d.toPlainText();
}

inline QString shownToolTip(const QString& tip) { return Qt::mightBeRichText(tip) ? richShown(tip) : tip; }

inline QString shownLabel(const QLabel* l) {
    const bool rich = l->textFormat() == Qt::RichText || l->textFormat() == Qt::MarkdownText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    return rich ? richShown(l->text()) : l->text();
}

// "&&" shows one "&"; a single "&" marks the next letter and is not shown.
inline QString shownMenuText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

}  // namespace testsupport
