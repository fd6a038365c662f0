#pragma once
// The rules of a player's drop zone, without a widget: which dropped item is
// taken, what the job row says and which progress indicator it shows.

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "media/MediaUploader.h"

namespace DropRules {

// The first local file (not a folder) whose lower-cased extension is a video type.
std::optional<QUrl> pickVideo(const QList<QUrl>& urls);

// The hint for a drop without a usable video file (translated).
QString refusalHint();

// "Intro.mp4 – Lade hoch … 42 %" while running, "Intro.mp4: Abgebrochen." after.
QString jobText(const MediaUploader::Job& job);

enum class Indicator { none, spinner, bar };
// While running: a bar once some progress is known, else a spinner.
Indicator indicatorFor(const MediaUploader::Job& job);

}  // namespace DropRules
