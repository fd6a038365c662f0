#pragma once
// How GoogleTest prints a command in a failure message: its type and its text.
// Found by argument-dependent lookup, so it lives beside Cmd in the global
// namespace, once for every test file of a program.

#include <ostream>

#include "connection/Wire.h"

inline void PrintTo(const Cmd& c, std::ostream* os) { *os << c.type.toStdString() << ' ' << c.text().toStdString(); }
