#pragma once
// The rules of the network inputs (AUX 3 and AUX 4 as NDI, RTMP or SRT
// receivers), without a widget: what the card reads from the Mixer, which
// entry lines a kind of stream shows, and what each action sends.

#include <QList>
#include <QString>
#include <QStringList>

class MixerFace;

namespace NetInputs {

// The delay of the type re-read after an action, in milliseconds.
struct Timing {
    int rereadMs = 600;
};

inline constexpr int ndiSlots = 4;

// The kinds the switcher offers ("auxTypeRange"), else NDI, RTMP, SRT
// Listener and SRT Caller.
QStringList types(const MixerFace& m);
// The kind an input has now ("auxType" at the AUX id); empty when unreported.
QString type(const MixerFace& m, int aux);

struct Found {
    QString name;
    QString url;
    friend bool operator==(const Found&, const Found&) = default;
};
// The NDI sources the switcher reports in its four slots, empty ones skipped.
QList<Found> found(const MixerFace& m);

// What is shown under an input's header, by its lower-cased kind: the first
// of "ndi", "rtmp", "listener", "caller" it contains, else nothing.
enum class Kind { ndi, rtmp, listener, caller, none };
Kind kindOf(const QString& type);

// The typed texts of a row, shared between the kinds.
enum class Text { url, port, key };

// One entry line: its label (German), placeholder (shown as written), the
// typed text it shows and the parameter it writes.
struct Field {
    const char* label;
    const char* placeholder;  // empty: none
    Text text;
    QString param;
    bool secret;
};
QList<Field> fields(Kind kind);

// Re-reads the kinds, each input's kind and the four NDI slots (raw "get"s,
// only while connected).
void refresh(MixerFace& m, const QList<qint64>& auxIds);
// Starts the switcher's NDI search and re-reads the slots twice after it.
void search(MixerFace& m);
// The operator's writes: each followed by the delayed re-read of the input's kind.
void chooseType(MixerFace& m, int aux, const QString& type, const Timing& t = {});
void useSource(MixerFace& m, int aux, const Found& source, const Timing& t = {});
void sendField(MixerFace& m, int aux, const QString& param, const QString& typed, const Timing& t = {});
// The re-read of an input's kind, `t.rereadMs` from now (also when the view
// that asked has gone by then, as long as the Mixer lives).
void reread(MixerFace& m, int aux, const Timing& t = {});

}  // namespace NetInputs
