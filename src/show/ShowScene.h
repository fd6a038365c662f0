#pragma once
// One scene of the show: a prepared switch that sets Program (by a cut, or by
// Preview and an auto transition), routes chosen outputs to chosen sources and
// may start a Reelmark cue. Plus the fixed style tables a scene can wear and
// the JSON form of a scene list.
//
// The JSON list is read all or nothing: one object with a missing, null or
// wrongly typed required key makes the whole list unreadable. Integers are
// strict: a fractional number or one beyond 64 bits is a wrong type, never
// truncated.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <optional>

struct ShowScene {
    // The outputs a new scene switches: HDMI 1 to preview, HDMI 2 and USB 1
    // to program.
    static QMap<QString, qint64> defaultOutputs();

    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Neue Szene");
    QString symbol = QStringLiteral("play.rectangle.fill");
    qint64 color = 0;                                  // index into ShowStyle::colors
    std::optional<qint64> program;                     // source id for Program; none leaves it
    bool mix = false;                                  // true: Preview + auto transition
    QMap<QString, qint64> outputs = defaultOutputs();  // output id as decimal text -> source id
    std::optional<QString> cue;                        // Reelmark cue id
    std::optional<QString> cueTitle;                   // its title when chosen

    friend bool operator==(const ShowScene&, const ShowScene&) = default;
};

// The record through which a view names the scene whose style sheet is open.
struct SceneID {
    QUuid id;
    friend bool operator==(const SceneID&, const SceneID&) = default;
};

namespace ShowStyle {
struct Rgb {
    quint8 r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// Blue, green, purple, orange, red, teal, pink, gray.
extern const std::array<Rgb, 8> colors;
// Their German names (translation keys), in the same order.
extern const std::array<const char*, 8> colorNames;
// The 20 symbol names a scene can show, in menu order.
const QStringList& symbols();
}  // namespace ShowStyle

namespace SceneCodec {
// A UUID in its standard 36-character form (8-4-4-4-12 hexadecimal digits in
// either case, no braces); none for anything else.
std::optional<QUuid> parseUuid(const QString& text);

// The compact JSON array of the list (UUIDs in upper case; "program", "cue"
// and "cueTitle" only when set).
QByteArray encode(const QList<ShowScene>& scenes);
// One scene's object as `encode` writes it within the list: the list is "["
// and these joined by "," and "]".
QByteArray encodeScene(const ShowScene& scene);
// The list, or none when the text is not a readable scene list.
std::optional<QList<ShowScene>> decode(const QByteArray& json);

// An output key read as a strict decimal: an optional sign and digits only
// (leading zeros allowed); none when it is anything else or does not fit the
// index of a switcher parameter.
std::optional<int> outputIndex(const QString& key);

// The one-time output-defaults migration of one scene: no Program, and the
// three default output entries set (every other entry kept).
ShowScene migrated(ShowScene scene);
}  // namespace SceneCodec
