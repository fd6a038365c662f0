#pragma once
// A UTF-8 literal (a German text, an id) as a QString.

#include <QString>

inline QString utf8(const char* text) { return QString::fromUtf8(text); }
