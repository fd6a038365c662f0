#pragma once
// The last part of the process's end, once the window has closed and the
// stores are gone: the settings are handed to their journal, then what is left
// (the application object's destructor and the static destructors) gets a
// short grace. Past it the process ends at once with its exit code.
//
// What is left can wait without a bound: the application object's end waits
// for every host-name lookup still out, and a name server that never answers
// holds such a lookup for many seconds. Nothing is written there any more, so
// ending without it loses nothing.

namespace ProcessEnd {

// How long the rest of the end may take before the process ends at once, in ms.
inline constexpr int defaultGraceMs = 1000;

// For main, after the stores have gone and before the application object
// goes. Returns at once; the process ends by itself `graceMs` later unless it
// has ended before.
void afterStores(int code, int graceMs = defaultGraceMs);

}  // namespace ProcessEnd
