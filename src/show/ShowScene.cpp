/*
 * Turns scene lists into compact JSON bytes and back, and holds the fixed color and symbol tables.
 * Reading runs from decode() through readScene() to the small typed readers; each failure there
 * comes back as an empty optional and ends the whole read. Writing runs from encode() or
 * encodeScene() through writeScene(), which appends straight to one byte buffer. Reader and writer
 * spell the keys separately, so a renamed or added key has to change in both. Nothing here keeps
 * state between calls.
 */
#include "show/ShowScene.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <cmath>
#include <limits>

#include "base/StoredJson.h"

// The keys are decimal text, as in the stored JSON. New scenes and migrated() both draw on this
// map, so a changed entry affects both.
QMap<QString, qint64> ShowScene::defaultOutputs() {
    return {{QStringLiteral("21001"), 10011}, {QStringLiteral("21002"), 10010}, {QStringLiteral("22001"), 10010}};
}

namespace ShowStyle {

// A scene stores its color as an index into this table, so reordering the entries would recolor
// saved scenes.
const std::array<Rgb, 8> colors{{
    {0, 122, 255},    // blue
    {52, 199, 89},    // green
    {175, 82, 222},   // purple
    {255, 149, 0},    // orange
    {255, 59, 48},    // red
    {48, 176, 199},   // teal
    {255, 45, 85},    // pink
    {142, 142, 147},  // gray
}};

const std::array<const char*, 8> colorNames{"Blau", "Grün", "Violett", "Orange", "Rot", "Türkis", "Pink", "Grau"};

// Built on the first call and shared afterwards, so the returned reference stays valid.
const QStringList& symbols() {
    static const QStringList list{
        QStringLiteral("laptopcomputer"),
        QStringLiteral("flag.checkered"),
        QStringLiteral("video.fill"),
        QStringLiteral("play.rectangle.fill"),
        QStringLiteral("mic.fill"),
        QStringLiteral("person.2.fill"),
        QStringLiteral("music.note"),
        QStringLiteral("display"),
        QStringLiteral("star.fill"),
        QStringLiteral("sun.max.fill"),
        QStringLiteral("moon.fill"),
        QStringLiteral("speaker.wave.2.fill"),
        QStringLiteral("film"),
        QStringLiteral("text.bubble.fill"),
        QStringLiteral("tv"),
        QStringLiteral("camera.fill"),
        QStringLiteral("stop.circle.fill"),
        QStringLiteral("house.fill"),
        QStringLiteral("theatermasks.fill"),
        QStringLiteral("hand.wave.fill"),
    };
    return list;
}

}  // namespace ShowStyle

namespace {

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kSymbol = QStringLiteral("symbol");
const QString kColor = QStringLiteral("color");
const QString kProgram = QStringLiteral("program");
const QString kMix = QStringLiteral("mix");
const QString kOutputs = QStringLiteral("outputs");
const QString kCue = QStringLiteral("cue");
const QString kCueTitle = QStringLiteral("cueTitle");

std::optional<QUuid> readUuid(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return SceneCodec::parseUuid(v.toString());
}

// A whole number that fits 64 bits; anything else (a fraction, a number beyond
// 64 bits, another type) is none. Never truncates.
std::optional<qint64> readInteger(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // Below 2^53 a whole double is exact, however the number was written.
    if (std::abs(d) < 9007199254740992.0) {
        // 2.0 passes as 2, while 2.5 is refused.
        if (d != std::trunc(d)) return std::nullopt;
        return qint64(d);
    }
    // Beyond: an integer literal is kept exactly; a double only when whole and
    // inside 64 bits (2^63 itself is exactly representable and just outside).
    const QVariant var = v.toVariant();
    // For example 9007199254740993 rounds to 9007199254740992 as a double, but the stored integer
    // still yields the exact digits.
    if (var.typeId() == QMetaType::LongLong) return var.toLongLong();
    constexpr double limit = 9223372036854775808.0;
    // The range is tested before the cast, because converting a double outside 64 bits is
    // undefined behavior.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -limit || d >= limit) return std::nullopt;
    return qint64(d);
}

// An optional key: absent or null is none (`ok` stays true); a wrong type sets `ok` false.
std::optional<QString> optionalText(const QJsonObject& o, const QString& key, bool& ok) {
    // The flag is only ever lowered here, so one flag can serve several calls and be tested once
    // at the end.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) {
        ok = false;
        return std::nullopt;
    }
    return v.toString();
}

std::optional<ShowScene> readScene(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    ShowScene s;

    const auto id = readUuid(o.value(kId));
    if (!id) return std::nullopt;
    s.id = *id;

    const QJsonValue name = o.value(kName), symbol = o.value(kSymbol), mix = o.value(kMix);
    if (!name.isString() || !symbol.isString() || !mix.isBool()) return std::nullopt;
    s.name = name.toString();
    s.symbol = symbol.toString();
    s.mix = mix.toBool();

    const auto color = readInteger(o.value(kColor));
    if (!color) return std::nullopt;
    // Only the type is checked: a decoded color may lie outside the 8 entries of
    // ShowStyle::colors.
    s.color = *color;

    const QJsonValue program = o.value(kProgram);
    if (!program.isUndefined() && !program.isNull()) {
        s.program = readInteger(program);
        // Without this test a program of the wrong type would look the same as one that was never
        // set.
        if (!s.program) return std::nullopt;
    }

    const QJsonValue outputs = o.value(kOutputs);
    if (!outputs.isObject()) return std::nullopt;
    // A fresh ShowScene already holds the default outputs. Without clearing, a scene stored with
    // only "21001" would also gain "21002" and "22001".
    s.outputs.clear();
    const QJsonObject map = outputs.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const auto source = readInteger(it.value());
        if (!source) return std::nullopt;
        // The key is kept as written, even when outputIndex() would refuse it.
        s.outputs.insert(it.key(), *source);
    }

    bool ok = true;
    s.cue = optionalText(o, kCue, ok);
    s.cueTitle = optionalText(o, kCueTitle, ok);
    if (!ok) return std::nullopt;
    return s;
}

// A JSON text: UTF-8, with '"', '\\' and the control characters escaped.
void appendText(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (uchar(c) < 0x20) {
                    out += "\\u00";
                    out += hex[uchar(c) >> 4];
                    out += hex[uchar(c) & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// The key is written without escaping, so it must be plain text free of quotes, backslashes and
// control characters.
void appendKey(QByteArray& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

// The list is written by hand: it is saved on every keystroke of a scene
// name, and building a JSON document first costs several times as much.
void writeScene(QByteArray& out, const ShowScene& s) {
    out += '{';
    appendKey(out, "id");
    out += '"';
    out += s.id.toByteArray(QUuid::WithoutBraces).toUpper();
    out += "\",";
    appendKey(out, "name");
    appendText(out, s.name);
    out += ',';
    appendKey(out, "symbol");
    appendText(out, s.symbol);
    out += ',';
    appendKey(out, "color");
    // Written as integer digits, not through a double, so values beyond 2^53 survive the round
    // trip.
    out += QByteArray::number(s.color);
    if (s.program) {
        out += ',';
        appendKey(out, "program");
        out += QByteArray::number(*s.program);
    }
    out += ',';
    appendKey(out, "mix");
    out += s.mix ? "true" : "false";
    out += ',';
    appendKey(out, "outputs");
    out += '{';
    // QMap iterates in ascending key order, so equal maps give identical bytes.
    for (auto it = s.outputs.cbegin(); it != s.outputs.cend(); ++it) {
        if (it != s.outputs.cbegin()) out += ',';
        appendText(out, it.key());
        out += ':';
        out += QByteArray::number(it.value());
    }
    out += '}';
    // A cue that is set but empty is still written, and reads back as set rather than as none.
    if (s.cue) {
        out += ',';
        appendKey(out, "cue");
        appendText(out, *s.cue);
    }
    if (s.cueTitle) {
        out += ',';
        appendKey(out, "cueTitle");
        appendText(out, *s.cueTitle);
    }
    out += '}';
}

}  // namespace

namespace SceneCodec {

std::optional<QUuid> parseUuid(const QString& s) {
    // The shape is checked by hand first, since QUuid::fromString also accepts text in braces.
    if (s.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex) return std::nullopt;
    }
    const QUuid id = QUuid::fromString(s);
    // fromString reports failure as a null id, so a null id counts only when the text itself
    // spells it.
    if (id.isNull() && s != QStringLiteral("00000000-0000-0000-0000-000000000000")) return std::nullopt;
    return id;
}

QByteArray encode(const QList<ShowScene>& scenes) {
    QByteArray out;
    // A size estimate only, to avoid repeated growth: two scenes with three outputs each reserve
    // 64 + 2 * (200 + 60) = 584 bytes. The empty check guards first().
    out.reserve(64 + scenes.size() * (200 + 20 * (scenes.isEmpty() ? 0 : scenes.first().outputs.size())));
    out += '[';
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        if (i) out += ',';
        writeScene(out, scenes[i]);
    }
    out += ']';
    return out;
}

QByteArray encodeScene(const ShowScene& scene) {
    QByteArray out;
    out.reserve(200 + 20 * scene.outputs.size());
    writeScene(out, scene);
    return out;
}

std::optional<QList<ShowScene>> decode(const QByteArray& json) {
    if (!StoredJson::readable(json)) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    const QJsonArray list = doc.array();
    QList<ShowScene> out;
    out.reserve(list.size());
    for (const QJsonValue& v : list) {
        auto scene = readScene(v);
        // One unreadable scene discards those already read. An empty array, by contrast, gives an
        // empty list, not none.
        if (!scene) return std::nullopt;
        out.append(std::move(*scene));
    }
    return out;
}

std::optional<int> outputIndex(const QString& key) {
    qsizetype i = 0;
    bool negative = false;
    if (i < key.size() && (key[i] == u'+' || key[i] == u'-')) {
        negative = key[i] == u'-';
        ++i;
    }
    // Catches both an empty key and a lone sign.
    if (i == key.size()) return std::nullopt;
    qint64 n = 0;
    for (; i < key.size(); ++i) {
        const char16_t c = key[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c - u'0');
        // Testing after each digit keeps n far below the 64-bit limit however long the key is. The
        // extra 1 lets 2147483648 through, which is valid only with a minus sign; the check after
        // the loop refuses it without one.
        if (n > qint64(std::numeric_limits<int>::max()) + 1) return std::nullopt;  // overflow: not decimal
    }
    if (negative) n = -n;
    if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) return std::nullopt;
    return int(n);
}

ShowScene migrated(ShowScene scene) {
    scene.program.reset();
    const auto defaults = ShowScene::defaultOutputs();
    // insert() replaces an existing entry, so a route chosen earlier for a default output is
    // overwritten.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) scene.outputs.insert(it.key(), it.value());
    return scene;
}

}  // namespace SceneCodec
