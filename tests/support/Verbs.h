#pragma once
// The verbs of the wire, and a command as the switcher pushes it: "pus" with
// the id's values.

#include "connection/Wire.h"

inline const QString& kGet = Verb::get;
inline const QString& kSet = Verb::set;
inline const QString& kPus = Verb::pus;

inline Cmd pus(const QString& id, const QList<JV>& values = {}) { return Cmd(id, kPus, values); }
