/*
 * Translates between the page's terms and the switcher's parameters. Readers take a value list
 * from MixerFace and fall back to an empty text, no value or 0 when the list is too short or holds
 * no number. Actions send one set or fire, and most fires also hand over get commands for the
 * values the action affects. Nothing is remembered here, so each call works on what MixerFace
 * reports at that moment.
 */
#include "media/MediaActions.h"

#include <QStringList>
#include <algorithm>
#include <climits>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/ParamIds.h"
#include "connection/Wire.h"

namespace MediaActions {

namespace {
QString first(const MixerFace& m, const QString& id, int index) {
    const QList<JV> v = m.val(id, index);
    return v.isEmpty() ? QString() : v.first().asString();
}
}  // namespace

QString stillTitle(const MixerFace& m, int slot) {
    QString text = first(m, Id::still, slot);
    // Both kinds of separator are accepted: "images\logo.png" in slot 0 gives the pieces "images"
    // and "logo.png" and the title "Platz 1 – logo.png". Skipping empty parts lets a path with a
    // trailing slash still yield its last name.
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList pieces = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return L10n::trFormat("Platz {0}", slot + 1);
    return L10n::trFormat("Platz {0} – {1}", slot + 1, pieces.last());
}

std::optional<int> currentStill(const MixerFace& m, int channel) {
    const QList<JV> v = m.val(Id::mediaPlayer, channel);
    if (v.size() < 2) return std::nullopt;
    const std::optional<qint64> n = v.at(1).asInt();
    // The value arrives as 64 bits; one outside int counts as no slot, since narrowing it would
    // name a different one.
    if (!n || *n < INT_MIN || *n > INT_MAX) return std::nullopt;
    return int(*n);
}

void pickStill(MixerFace& m, int channel, int slot) {
    if (slot < 0) return;
    m.set(Id::mediaPlayer, channel, {JV(QStringLiteral("Still")), JV(slot)});
}

int playStatus(const MixerFace& m, int player) {
    const QList<JV> v = m.val(Id::playStatus, player);
    if (v.isEmpty()) return 0;
    const std::optional<qint64> n = v.first().asInt();
    // Clamped before narrowing, so a huge number stays huge instead of wrapping round to a valid
    // status.
    return n ? int(std::clamp<qint64>(*n, INT_MIN, INT_MAX)) : 0;
}

QString statusText(int status) {
    switch (std::clamp(status, 0, 2)) {
        case 0:
            return QStringLiteral("Gestoppt");
        case 1:
            return QStringLiteral("Läuft");
        default:
            return QStringLiteral("Pausiert");
    }
}

void playPause(MixerFace& m, int player) {
    // Only status 1 sends 0; stopped, paused and unknown states send 1.
    const int go = playStatus(m, player) == 1 ? 0 : 1;
    m.fire(Id::playPause, {JV(player), JV(go)}, {Cmd(Id::playStatus, Verb::get, {JV(player)})});
}

QString loadedFile(const MixerFace& m, int player) { return first(m, Id::playFileName, player); }

bool loadFile(MixerFace& m, int player, const QString& name) {
    const QString file = trimBlanks(name);
    if (file.isEmpty()) return false;
    m.fire(Command::playOpen, {JV(player), JV(file)},
           {Cmd(Id::playFileName, Verb::get, {JV(player)}),
            Cmd(Id::playStatus, Verb::get, {JV(player)})});
    return true;
}

QString recordingName(int slot, const QString& name) {
    // Sent to the switcher, so the German text goes out untranslated.
    return name.isEmpty() ? QStringLiteral("Makro %1").arg(slot) : name;
}

void startRecording(MixerFace& m, int slot, const QString& name) {
    // Slots count from 1 for the user and from 0 in the command: slot 5 without a name sends 4,
    // "Makro 5" and an empty text.
    m.fire(Command::macroRecordStart, {JV(slot - 1), JV(recordingName(slot, name)), JV(QString())}, {});
}

void stopRecording(MixerFace& m) {
    m.fire(Command::macroRecordStop, {}, {Cmd(Id::macroInfos, Verb::get)});
}

void removeMacro(MixerFace& m, const MixerFace::Macro& macro) {
    m.fire(Command::removeMacro, {JV(macro.id)}, {Cmd(Id::macroInfos, Verb::get)});
}

}  // namespace MediaActions
