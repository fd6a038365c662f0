#pragma once
// The rules of the Master page's output and keyer sections as plain functions
// over the Mixer's state, so tests reach them without a screen: which output
// cells and keyer cells exist and in what order, what each shows, and the
// on-air tags of the collapsed keyer header.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class MixerFace;

namespace KeyerRules {

// One output cell: the output's display name and its source menu's state.
struct OutputCell {
    int output = 0;
    QString name;                   // the operator's name, else the default name
    std::optional<qint64> current;  // "outSource" of the output, if readable
    QList<qint64> options;          // "outSourceRange" of the output
    friend bool operator==(const OutputCell&, const OutputCell&) = default;
};
OutputCell outputCell(const MixerFace& m, int output);

// The keyer cell ids: "k0" … for every key, then "d0" … for every DSK.
QStringList cellIds(const QList<int>& keys, const QList<int>& dsks);
QStringList cellIds(const MixerFace& m);

// The index of a cell id (the text after its first character; 0 when it does
// not read as a decimal number) and whether it names a DSK.
int cellIndex(const QString& id);
bool isDsk(const QString& id);

// What a keyer cell shows and what its two keys toggle.
struct KeyerCell {
    QString title;  // "KEY n" / "DSK n", translated
    QString sub;    // the key type, translated; empty for a DSK
    QString air;    // "keyOnAir" / "dskOnAir"
    QString tie;    // "keyEnable" / "dskEnable"
    int index = 0;
    friend bool operator==(const KeyerCell&, const KeyerCell&) = default;
};
KeyerCell keyerCell(const MixerFace& m, const QString& id);

// Whether a boolean parameter reads true at an index (false when absent).
bool reads(const MixerFace& m, const QString& id, int index);

// The header tags: "KEY n" for every listed key on air, then "DSK n" for every
// listed DSK on air, translated; indices beyond the reported counts never count.
QStringList onAirTags(const MixerFace& m);

}  // namespace KeyerRules
