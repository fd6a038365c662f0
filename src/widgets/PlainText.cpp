/*
 * Prepares text for places where Qt would read it as markup or shortcut marks, and shortens it to
 * a given room by whole graphemes. The functions keep no state: elided measures through the
 * function it is handed, while labelWidth measures with the label's own font and alignment.
 */
#include "widgets/PlainText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextBoundaryFinder>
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

QString elided(const QString& text, int room, const std::function<int(const QString&)>& width) {
    if (width(text) <= room) return text;
    // The places between characters, the shortest beginning first.
    QList<qsizetype> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder returns -1 when no boundary is left, which ends the loop. The full length is left
    // out, because the whole text has already failed to fit.
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        cuts.append(at);
    const QChar ellipsis(0x2026);
    auto cut = [&](qsizetype at) { return text.left(at).trimmed() + ellipsis; };
    // Widths grow with the beginning: the longest one that fits.
    qsizetype lo = 0, hi = cuts.size();  // cuts[0, lo) fit
    while (lo < hi) {
        const qsizetype m = (lo + hi) / 2;
        if (width(cut(cuts[m])) <= room)
            lo = m + 1;
        else
            hi = m;
    }
    // With cuts at 1, 2, 3 and 4 of which two fit, lo ends at 2 and cuts[1] is taken. At lo 0 not
    // even one character fits beside the ellipsis.
    if (lo > 0) return cut(cuts[lo - 1]);
    return width(QString(ellipsis)) <= room ? QString(ellipsis) : QString();
}

QString leastShown(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    for (int n = 0; n < count && at >= 0 && at < text.size(); ++n) at = finder.toNextBoundary();
    return text.left(at < 0 ? text.size() : at).trimmed() + QChar(0x2026);
}

int labelWidth(const QLabel& label, const QString& text) {
    return QFontMetrics(label.font())
        .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), int(label.alignment()), text)
        .width();
}

}  // namespace PlainText
