#pragma once
// The rules of the inputs-and-outputs page and of the record-and-stream page
// that need no screen: the key-slot menus (the switcher's inputs by their
// default names), the device information texts, the sound menu's choices and
// the ISO track switches.

#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <optional>

#include "widgets/ParamModels.h"

class MixerFace;

namespace IORules {

// The translated default name of a source (never the operator's name).
QString defaultName(qint64 id);
// The default names of the switcher's inputs, for the key-slot menus.
QHash<qint64, QString> defaultNames(const QList<int>& inputs);
// The key-slot menu of a position holding `source`: the switcher's inputs in
// its order, each by its default name from `names`.
PickerModel slotPicker(int source, const QList<int>& rawInputs, const QHash<qint64, QString>& names);

// One row of the device card: German label and parameter id.
struct InfoRow {
    const char* label;
    QString id;
};
const std::array<InfoRow, 4>& deviceRows();
// The text of a parameter's first value; empty when the switcher sent none.
QString infoValue(const MixerFace& m, const QString& id);
// What an information row shows: the value, or "–" when it is empty.
QString infoText(const QString& value);

// The sources an output's sound can take; empty until the switcher reports
// them (the rows then have no sound menu).
QList<qint64> soundOptions(const MixerFace& m);
// An output's current source or sound source (the first value as an integer).
std::optional<qint64> currentOf(const MixerFace& m, const QString& id, int output);

// An ISO track switch: on when its first value reads as true ("1", "true", "on").
bool isoOn(const MixerFace& m, int channel);

}  // namespace IORules
