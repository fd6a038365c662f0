#include "base/BusCalls.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<int> gBusCallsLeft{0};
}  // namespace

void BusCalls::left() { gBusCallsLeft.fetch_add(1); }

void BusCalls::returned() { gBusCallsLeft.fetch_sub(1); }

int BusCalls::stillLeft() { return gBusCallsLeft.load(); }

void BusCalls::endIfAnyLeft(int code) {
    if (stillLeft() <= 0) return;
    std::fflush(nullptr);
    std::_Exit(code);
}
