#pragma once
// One stored MultiSource layout: an id that holds within one run (presets get
// new ids each time they are loaded), a name, and the MultiSource keys of the
// mixer state it restores (keyed like MixerFace::state: the id, or id "#" index).

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include "connection/Wire.h"

struct MSPreset {
    using Values = QHash<QString, QList<JV>>;

    QUuid id;
    QString name;
    Values values;

    friend bool operator==(const MSPreset&, const MSPreset&) = default;
};
