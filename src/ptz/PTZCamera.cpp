/*
 * Converts a camera record to and from its stored JSON object. Reading starts from a default
 * record and replaces it field by field through checked readers, so one bad field does not cost
 * the others.
 */
#include "ptz/PTZCamera.h"

#include <QJsonValue>
#include <cmath>

#include "base/L10n.h"

namespace {

// A JSON integer: a whole number that a signed 64-bit integer holds.
std::optional<qint64> integer(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The limit lies just under 2^63 (about 9.22e18), so the cast below cannot overflow; 1.5 and
    // 1e19 are both refused.
    if (!std::isfinite(d) || d != std::trunc(d) || std::abs(d) >= 9.2e18) return std::nullopt;
    return v.toInteger(qint64(d));  // exact for integers beyond a double's 53 bits
}

std::optional<QUuid> uuid(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    const QString text = v.toString();
    if (text.size() != 36) return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString() reports failure as the null UUID, so a null result counts only when the text
    // spells it out.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000")) return std::nullopt;
    return id;
}

}  // namespace

QString PTZCamera::defaultName() { return L10n::tr("Kamera"); }

QString PTZCamera::idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QJsonObject PTZCamera::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), idText(id)},          {QStringLiteral("name"), name}, {QStringLiteral("ip"), ip},
        {QStringLiteral("proto"), proto.rawValue()}, {QStringLiteral("port"), port}, {QStringLiteral("slot"), slot},
    };
}

PTZCamera PTZCamera::fromJson(const QJsonObject& o) {
    PTZCamera c;
    // Otherwise the random id of the fresh record stays.
    if (const auto id = uuid(o.value(QStringLiteral("id")))) c.id = *id;
    const QJsonValue name = o.value(QStringLiteral("name"));
    if (name.isString()) c.name = name.toString();
    const QJsonValue ip = o.value(QStringLiteral("ip"));
    if (ip.isString()) c.ip = ip.toString();
    const QJsonValue proto = o.value(QStringLiteral("proto"));
    if (proto.isString()) c.proto = Proto::fromRaw(proto.toString()).value_or(Proto::udp);
    // Needs c.proto to be set already: "tcp" without a port gives the TCP default.
    c.port = integer(o.value(QStringLiteral("port"))).value_or(c.proto.port());
    c.slot = integer(o.value(QStringLiteral("slot"))).value_or(0);
    return c;
}
