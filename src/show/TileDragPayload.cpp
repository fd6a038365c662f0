/*
 * Writes and reads the text of a tile drag; both parse() overloads end in the one for a text, so
 * the prefix and UUID rules stand in one place.
 */
#include "show/TileDragPayload.h"

#include <QMimeData>

#include "show/ShowScene.h"

namespace TileDragPayload {

QString text(const QUuid& id) { return QLatin1String(prefix) + id.toString(QUuid::WithoutBraces).toUpper(); }

QMimeData* mimeData(const QUuid& id) {
    auto* data = new QMimeData;
    data->setText(text(id));
    return data;
}

std::optional<QUuid> parse(const std::optional<QString>& firstText) {
    if (!firstText) return std::nullopt;
    const QLatin1String head(prefix);
    if (!firstText->startsWith(head, Qt::CaseSensitive)) return std::nullopt;
    return SceneCodec::parseUuid(firstText->mid(head.size()));
}

std::optional<QUuid> parse(const QMimeData* data) {
    // Null data and data without text take the same path as a missing text.
    if (!data || !data->hasText()) return parse(std::optional<QString>());
    return parse(std::optional<QString>(data->text()));
}

}  // namespace TileDragPayload
