/*
 * Turns the AUX network inputs into Mixer traffic. The readers take what the Mixer already holds,
 * through `val`, and send nothing. Writes go out as a `set`, and `reread` then schedules a `get`
 * of the same input's kind, so the value held after an action comes from the switcher. `kindOf`
 * and `fields` link the two sides: the reported type text picks a kind, and the kind picks the
 * entry lines and the parameters they write.
 */
#include "media/NetInputs.h"

#include <QPointer>
#include <QTimer>

#include "base/Text.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "connection/Wire.h"

namespace NetInputs {

namespace {
// The optional value becomes the command's single argument. Without one the list is empty, as for
// `auxTypeRange`.
Cmd get(const QString& id, std::optional<int> value = std::nullopt) {
    return Cmd(id, Verb::get, value ? QList<JV>{JV(*value)} : QList<JV>{});
}
QList<Cmd> slotReads() {
    QList<Cmd> out;
    for (int s = 0; s < ndiSlots; ++s) out.append(get(Id::ndiSource, s));
    return out;
}
}  // namespace

QStringList types(const MixerFace& m) {
    const QStringList reported = Wire::strings(m.val(Id::auxTypeRange));
    if (!reported.isEmpty()) return reported;
    return {QStringLiteral("NDI"), QStringLiteral("RTMP"), QStringLiteral("SRT Listener"),
            QStringLiteral("SRT Caller")};
}

QString type(const MixerFace& m, int aux) {
    const QList<JV> v = m.val(Id::auxType, aux);
    return v.isEmpty() ? QString() : v.first().asString();
}

QList<Found> found(const MixerFace& m) {
    QList<Found> out;
    for (int s = 0; s < ndiSlots; ++s) {
        const QStringList t = Wire::strings(m.val(Id::ndiSource, s));
        if (t.isEmpty() || t.first().isEmpty()) continue;
        // `value(1)` yields an empty string when a slot reports a name but no address.
        out.append({t.first(), t.value(1)});
    }
    return out;
}

// The tests run in order and the first hit wins: "SRT Listener" becomes "srt listener", passes
// "ndi" and "rtmp", and ends at `listener`.
Kind kindOf(const QString& type) {
    const QString t = type.toLower();
    if (t.contains(QLatin1String("ndi"))) return Kind::ndi;
    if (t.contains(QLatin1String("rtmp"))) return Kind::rtmp;
    if (t.contains(QLatin1String("listener"))) return Kind::listener;
    if (t.contains(QLatin1String("caller"))) return Kind::caller;
    return Kind::none;
}

QList<Field> fields(Kind kind) {
    switch (kind) {
        case Kind::rtmp:
            return {{"Pull-URL", "rtmp://server/app", Text::url, Id::rtmpPullInputUrl, false},
                    {"Stream-Key", "", Text::key, Id::rtmpPullInputKey, true}};
        case Kind::listener:
            return {{"Port", "9001", Text::port, Id::srtListenerInputPort, false}};
        case Kind::caller:
            return {{"Adresse", "192.168.1.20", Text::url, Id::srtCallerInputIpAddress, false},
                    {"Port", "9002", Text::port, Id::srtCallerInputPort, false},
                    {"Stream-ID", "", Text::key, Id::srtCallerInputStreamId, false}};
        case Kind::ndi:
        case Kind::none:
            break;
    }
    return {};
}

void refresh(MixerFace& m, const QList<qint64>& auxIds) {
    if (m.link().kind() != LinkState::Kind::connected) return;
    m.sendRaw(get(Id::auxTypeRange));
    for (const qint64 aux : auxIds) m.sendRaw(get(Id::auxType, int(aux)));
    for (const Cmd& c : slotReads()) m.sendRaw(c);
}

void search(MixerFace& m) { m.fire(Command::ndiInputSearch, {}, slotReads()); }

void reread(MixerFace& m, int aux, const Timing& t) {
    // `m` is the timer's context, so the call is dropped if the Mixer is destroyed first. `aux` is
    // captured by value and the delay is read at once, so nothing of the caller has to outlive
    // this call.
    QTimer::singleShot(t.rereadMs, &m, [mixer = QPointer<MixerFace>(&m), aux] {
        if (mixer) mixer->sendRaw(get(Id::auxType, aux));
    });
}

void chooseType(MixerFace& m, int aux, const QString& type, const Timing& t) {
    m.set(Id::auxType, aux, {JV(type)});
    reread(m, aux, t);
}

void useSource(MixerFace& m, int aux, const Found& source, const Timing& t) {
    // Here the index is the AUX id, while reads of the same parameter use slots 0 to 3.
    m.set(Id::ndiSource, aux, {JV(source.name), JV(source.url)});
    reread(m, aux, t);
}

void sendField(MixerFace& m, int aux, const QString& param, const QString& typed, const Timing& t) {
    // Every field is an address, a port, a key or an id: sent without blanks
    // and line breaks at its ends.
    m.set(param, aux, {JV(trimEnds(typed))});
    reread(m, aux, t);
}

}  // namespace NetInputs
