#pragma once
// The switcher's message and its frame codec.
//
// Frame: EB A6 00, L (u16 LE, payload bytes + 2), JSON payload
// {"id":..,"type":..,"value":[..]}, CRC-16/MODBUS (u16 LE) over everything
// before it. All functions are pure and may run on any thread.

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
    bool boolean() const { return isBool() && std::get<bool>(v_); }

    // Lenient readers.
    std::optional<qint64> asInt() const;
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

// Both only hold Qt containers and plain values: they may be moved in memory.
Q_DECLARE_TYPEINFO(JV, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Cmd, Q_RELOCATABLE_TYPE);

struct Wire {
    static constexpr int maxPayload = 65533;
    static constexpr int maxFrame = 65540;

    struct Unpacked {
        QList<Cmd> cmds;
        int dropped = 0;
    };

    // One frame, or nothing when the payload cannot be written or is too long.
    static std::optional<QByteArray> pack(const Cmd& cmd);
    // Appends the frame to `out`; false (and `out` unchanged) when it cannot be packed.
    static bool packInto(const Cmd& cmd, QByteArray& out);
    // Reads one JSON payload.
    static std::optional<Cmd> decode(QByteArrayView payload);
    // Cuts every complete frame out of `buffer` (changed in place).
    static Unpacked unpack(QByteArray& buffer);
    static quint16 crc16modbus(QByteArrayView bytes);
    // Lenient list readers.
    static QList<qint64> ints(const QList<JV>& values);
    static QStringList strings(const QList<JV>& values);
    // Decimal integer text for whole |x| < 1e15, else the shortest round-trip text.
    static QString numberText(double x);
    // Appends the decimal text of n (no allocation beyond `out` growing).
    static void appendDecimal(QString& out, qint64 n);
};
