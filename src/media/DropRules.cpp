/*
 * Picks the dropped file and words the upload job from plain values, keeping no state between
 * calls.
 */
#include "media/DropRules.h"

#include <QFileInfo>

#include "base/L10n.h"

namespace DropRules {

std::optional<QUrl> pickVideo(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir()) continue;
        // suffix() is the part after the last dot, so "Show.final.MP4" is tested as "mp4".
        if (MediaUploader::videoTypes().contains(info.suffix().toLower())) return url;
    }
    return std::nullopt;
}

QString refusalHint() { return L10n::tr("Bitte eine Videodatei (mp4, mov …) hierher ziehen."); }

QString jobText(const MediaUploader::Job& job) {
    if (!job.running) return job.name + QStringLiteral(": ") + job.message;
    QString text = job.name + QStringLiteral(" – ") + job.message;
    // The cast cuts off decimals: 0.429 shows as 42 %, and 100 % appears only at full progress.
    if (job.progress) text += u' ' + QString::number(static_cast<int>(*job.progress * 100)) + QStringLiteral(" %");
    return text;
}

Indicator indicatorFor(const MediaUploader::Job& job) {
    if (!job.running) return Indicator::none;
    // A known progress of exactly 0 still gives the spinner.
    return job.progress && *job.progress > 0 ? Indicator::bar : Indicator::spinner;
}

}  // namespace DropRules
