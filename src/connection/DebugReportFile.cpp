// DebugLog: the debug report file. Both generations of the log under a short
// header, cut to the newest characters, written atomically to the temporary
// folder. The texts the report card sends with it are in DebugReport.cpp.
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include "connection/DebugLog.h"

namespace {

// Keeps the last `limit` user-perceived characters (grapheme clusters) of `text`.
void keepLast(QString& text, qsizetype limit) {
    // UTF-16 units are never fewer than grapheme clusters, so a short text
    // needs no count.
    if (text.size() <= limit) return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype kept = 0;
    qsizetype cut = text.size();
    while (kept < limit) {
        const qsizetype p = finder.toPreviousBoundary();
        if (p < 0) break;
        cut = p;
        ++kept;
    }
    if (kept == limit && cut > 0) text.remove(0, cut);
}

}  // namespace

QString DebugLog::makeReport(const QString& extra) {
    flush();

    QString text = QStringLiteral("Tavinor debug report – ") + stamp(QDateTime::currentDateTime()) + QLatin1Char('\n') +
                   extra + QStringLiteral("\n\n");
    for (const QString& path : {old(), file()}) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString content = decoder.decode(bytes);
        if (decoder.hasError()) continue;
        text += content;
    }
    keepLast(text, reportLimit);

    const QString path = QDir::tempPath() + QStringLiteral("/Tavinor-Debug-") +
                         QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".txt");
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(text.toUtf8());
        (void)out.commit();
    }
    return path;
}
