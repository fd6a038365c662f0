#include "widgets/PlainText.h"

#include <QTextDocument>

namespace PlainText {

QString toolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString menuText(const QString& text) {
    QString out = text;
    return out.replace(u'&', QStringLiteral("&&"));
}

}  // namespace PlainText
