#pragma once
// Keeps network searches (the camera search and the Ontime search) off the
// machine's own network in test and benchmark programs: a search started in
// the machine's network namespace ends at once and sends nothing, and
// `refused` is told. The machine's namespace is that of
// process 1; where that cannot be read, the one the first such program
// started in, handed down to every program it starts through the environment
// (TAVINOR_PTZSEARCH_NETNS_ONLY), so that the application binary run by a
// test refuses the same way. Call once, first thing in main().

#include <functional>

namespace ScanGuard {
void install(std::function<void()> refused);
}
