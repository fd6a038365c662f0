/*
 * Turns mixer values into the forms the pages show: menus, texts, id lists and switches. A value
 * the mixer has not sent becomes an empty result, or false for a switch.
 */
#include "pages/IORules.h"

#include "base/L10n.h"
#include "connection/Catalog.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "connection/Wire.h"

namespace IORules {

QString defaultName(qint64 id) { return L10n::tr(Catalog::defaultNameRaw(id)); }

QHash<qint64, QString> defaultNames(const QList<int>& inputs) {
    QHash<qint64, QString> out;
    out.reserve(inputs.size());
    for (int id : inputs) out.insert(id, defaultName(id));
    return out;
}

PickerModel slotPicker(int source, const QList<int>& rawInputs, const QHash<qint64, QString>& names) {
    const QList<qint64> options(rawInputs.begin(), rawInputs.end());
    return PickerRules::sources(source, options, [&names](qint64 id) {
        // names is captured by reference, so the callback is good only during this call. An id
        // missing from names still gets its default name.
        const auto it = names.constFind(id);
        return it == names.constEnd() ? defaultName(id) : *it;
    });
}

const std::array<InfoRow, 4>& deviceRows() {
    // Built on the first call and kept for the whole run, so callers may hold references to the
    // rows.
    static const std::array<InfoRow, 4> rows{{
        {"Name", Id::deviceName},
        {"Firmware", Id::version},
        {"Build", Id::buildInfo},
        {"Geräte-ID", Id::deviceId},
    }};
    return rows;
}

QString infoValue(const MixerFace& m, const QString& id) {
    const QList<JV> v = m.val(id);
    return v.isEmpty() ? QString() : v.first().asString();
}

QString infoText(const QString& value) { return value.isEmpty() ? QStringLiteral("–") : value; }

QList<qint64> soundOptions(const MixerFace& m) { return Wire::ints(m.val(Id::audioMixerOutSourceRange)); }

std::optional<qint64> currentOf(const MixerFace& m, const QString& id, int output) {
    const QList<JV> v = m.val(id, output);
    return v.isEmpty() ? std::nullopt : v.first().asInt();
}

bool isoOn(const MixerFace& m, int channel) {
    const QList<JV> v = m.val(Id::recordISOChannel, channel);
    // A channel without a value counts as off.
    return !v.isEmpty() && v.first().asBool();
}

}  // namespace IORules
