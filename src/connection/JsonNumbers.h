#pragma once
// Number rules shared by the payload reader and writer and the value readers.

#include <locale.h>

#include <cmath>

namespace jsonnumbers {

// Whole numbers below this magnitude have an integer form (writing, texts, readers).
inline constexpr double intLimit = 1e15;

inline double roundHalfAway(double x) { return std::round(x); }

inline bool isWhole(double x) { return x == roundHalfAway(x); }

// The C locale, for strtod-style reading whatever the process locale is.
inline locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace jsonnumbers
