#pragma once
// The verbs of the wire, and a command as the switcher pushes it: "pus" with
// the id's values.

#include "connection/Wire.h"

inline const QString kGet = QStringLiteral("get");
inline const QString kSet = QStringLiteral("set");
inline const QString kPus = QStringLiteral("pus");

inline Cmd pus(const QString& id, const QList<JV>& values = {}) { return Cmd(id, kPus, values); }
