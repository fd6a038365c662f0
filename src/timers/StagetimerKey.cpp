#include "timers/StagetimerKey.h"

#include "base/SecretStore.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "timers/TimerHub.h"

namespace {

// The key's name in the secret store: the name of the setting an older
// version kept it in.
const QString& kKeyName = TimerSettings::oldKey.key;
const char* const kNoteSetting = "Kein Schlüsselbund erreichbar: der API-Key bleibt ungeschützt in den Einstellungen.";
const char* const kNoteRun = "Kein Schlüsselbund erreichbar: der API-Key gilt nur bis zum Beenden.";

}  // namespace

StagetimerKey::StagetimerKey(SecretStore& secrets, QObject* parent) : QObject(parent), secrets_(secrets) {
    secrets_.read(kKeyName, this, [this](const SecretStore::ReadResult& r) { read(int(r.found), r.value); });
}

void StagetimerKey::markLoaded() {
    if (loaded_) return;
    loaded_ = true;
    emit loadedNow();
}

void StagetimerKey::set(const QString& key) {
    value_ = key;
    if (storeReachable_)
        store(key, false);
    else
        setNote(QString::fromUtf8(kNoteRun));
    markLoaded();
}

void StagetimerKey::read(int foundCode, const QString& value) {
    if (loaded_) return;  // the operator typed a key meanwhile
    Settings& settings = Settings::shared();
    const auto found = SecretStore::Found(foundCode);
    // Read as typed keys are kept: without blanks and line breaks at the ends
    // (an older version kept them as pasted); a line break inside stays.
    const QString old = trimEnds(settings.get(TimerSettings::oldKey));
    if (found == SecretStore::Found::value) {
        value_ = trimEnds(value);
        // The secret store holds the key: a copy in the clear has no use.
        if (settings.contains(TimerSettings::oldKey)) settings.remove(TimerSettings::oldKey);
    } else if (found == SecretStore::Found::missing) {
        if (!old.isEmpty()) {
            value_ = old;
            store(old, true);  // the old setting goes once the store has it
        }
    } else {
        // No secret store: the key of the old setting serves this run; nothing new is written anywhere.
        storeReachable_ = false;
        value_ = old;
        setNote(QString::fromUtf8(old.isEmpty() ? kNoteRun : kNoteSetting));
    }
    markLoaded();
}

void StagetimerKey::store(const QString& key, bool fromSetting) {
    const quint64 write = ++writes_;
    secrets_.write(kKeyName, key, this, [this, write, fromSetting](bool stored) {
        if (write != writes_) return;  // a newer key is on its way
        if (stored) {
            if (fromSetting && Settings::shared().contains(TimerSettings::oldKey))
                Settings::shared().remove(TimerSettings::oldKey);
            setNote(std::nullopt);
        } else {
            setNote(QString::fromUtf8(fromSetting ? kNoteSetting : kNoteRun));
        }
    });
}

void StagetimerKey::setNote(const std::optional<QString>& note) {
    if (note == note_) return;
    note_ = note;
    emit noteChanged();
}
