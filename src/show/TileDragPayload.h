#pragma once
// The text a scene tile or card carries when it is dragged while the show page
// arranges its tiles, and how a drop reads it. The payload is ordinary plain
// text, "tile|" followed by the scene's UUID in upper case (41 characters), so
// dropping it outside the program delivers that text.

#include <QString>
#include <QUuid>
#include <optional>

class QMimeData;

namespace TileDragPayload {

inline constexpr char prefix[] = "tile|";

// "tile|" and the id in its standard form with upper-case hexadecimal digits.
QString text(const QUuid& id);
// A new mime object holding that text as its one plain-text item.
QMimeData* mimeData(const QUuid& id);

// The scene id a dropped text names: only the first text counts; none when
// there is no text, when it does not begin with "tile|" (compared
// case-sensitively), or when the rest is not a UUID (hex digits in either case).
std::optional<QUuid> parse(const std::optional<QString>& firstText);
// The same for what a drop delivers: its plain text, when it has any.
std::optional<QUuid> parse(const QMimeData* data);

}  // namespace TileDragPayload
