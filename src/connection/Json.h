#pragma once
// The switcher's message and its JSON payload: the value type `JV` with its
// lenient readers, the message `Cmd`, and `Json`, which reads and writes the
// payload object {"id":..,"type":..,"value":[..]}. The frame around it (magic,
// length, check value) is Wire's. All functions are pure and may run on any
// thread. The payload reader and writer are in Json.cpp, the value readers,
// texts and list readers in JsonValue.cpp.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// One JSON value of a message: number (double), string, boolean or null.
// Nested arrays and objects read as null.
class JV {
public:
    enum class Kind { num, str, boolean, null };

    JV() = default;  // null
    JV(double x) : v_(x) {}
    JV(int x) : v_(double(x)) {}
    JV(qint64 x) : v_(double(x)) {}
    JV(bool b) : v_(b) {}
    JV(const QString& s) : v_(s) {}
    JV(QString&& s) : v_(std::move(s)) {}
    JV(const char* s) : v_(QString::fromUtf8(s)) {}
    static JV null() { return JV(); }

    Kind kind() const { return Kind(v_.index()); }
    bool isNum() const { return kind() == Kind::num; }
    bool isStr() const { return kind() == Kind::str; }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isNull() const { return kind() == Kind::null; }

    // Raw payloads; only meaningful for the matching kind.
    double num() const { return isNum() ? std::get<double>(v_) : 0.0; }
    QString str() const { return isStr() ? std::get<QString>(v_) : QString(); }
    // The length of a text in UTF-16 units (0 for any other kind), without a copy.
    qsizetype strSize() const {
        const QString* s = std::get_if<QString>(&v_);
        return s ? s->size() : 0;
    }
    bool boolean() const { return isBool() && std::get<bool>(v_); }

    // Lenient readers.
    std::optional<qint64> asInt() const;
    // `asInt` within the range of int (source ids, indices, counts); a value
    // beyond it reads as none, never cut short.
    std::optional<int> asInt32() const;
    std::optional<double> asDouble() const;
    bool asBool() const;
    QString asString() const;

    // Log form: numbers as number text, strings in double quotes (unescaped),
    // booleans as true/false, null as the empty text.
    QString description() const;

    friend bool operator==(const JV& a, const JV& b);
    friend bool operator!=(const JV& a, const JV& b) { return !(a == b); }

private:
    std::variant<double, QString, bool, std::monostate> v_{std::monostate{}};
};

// One switcher message. For an indexed parameter the index is value[0].
struct Cmd {
    QString id;
    QString type;  // "get", "set", "pus" (any text is carried unchanged)
    QList<JV> value;

    Cmd() = default;
    Cmd(QString id_, QString type_, QList<JV> value_ = {})
        : id(std::move(id_)), type(std::move(type_)), value(std::move(value_)) {}

    // "id" alone, or "id [v1, v2]".
    QString text() const;

    friend bool operator==(const Cmd& a, const Cmd& b) {
        return a.id == b.id && a.type == b.type && a.value == b.value;
    }
    friend bool operator!=(const Cmd& a, const Cmd& b) { return !(a == b); }
};

// The verbs of the wire.
namespace Verb {
inline const QString get = QStringLiteral("get");
inline const QString set = QStringLiteral("set");
inline const QString pus = QStringLiteral("pus");
}  // namespace Verb

// Both only hold Qt containers and plain values: they may be moved in memory.
Q_DECLARE_TYPEINFO(JV, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Cmd, Q_RELOCATABLE_TYPE);

struct Json {
    // Reads one payload object; nothing when it is no JSON object with a string
    // "id". A missing or non-text "type" reads as "pus"; "value" may be an
    // array, null or absent (no values) or any single value (one value).
    static std::optional<Cmd> readCommand(QByteArrayView payload);
    // Appends the payload object of `cmd`, compact, "value" only when there
    // are values. False (and `out` unchanged) when a number cannot be written.
    static bool appendCommand(const Cmd& cmd, QByteArray& out);
    // Lenient list readers.
    static QList<qint64> ints(const QList<JV>& values);
    static QStringList strings(const QList<JV>& values);
    // Decimal integer text for whole |x| < 1e15, else the shortest round-trip text.
    static QString numberText(double x);
    // Appends the decimal text of n (no allocation beyond `out` growing).
    static void appendDecimal(QString& out, qint64 n);
};
