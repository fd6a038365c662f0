#pragma once
// The mixer's settings, declared once.

#include <QByteArray>
#include <QList>
#include <QString>

#include "base/Setting.h"

namespace MixerSettings {
inline const Setting<QString> address{QStringLiteral("address")};            // the switcher's host, "" none
inline const Setting<QByteArray> inputNames{QStringLiteral("inputNames")};   // JSON object: input id -> name
inline const Setting<QList<qint64>> buttonMap{QStringLiteral("buttonMap")};  // the panel's order of inputs
}  // namespace MixerSettings
