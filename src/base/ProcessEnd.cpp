#include "base/ProcessEnd.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/Settings.h"

void ProcessEnd::afterStores(int code, int graceMs) {
    // Everything changed until now is in the journal: a process that ends
    // past this point loses none of it.
    Settings::shared().sync();
    std::thread([code, graceMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(graceMs));
        std::fflush(nullptr);
        std::_Exit(code);
    }).detach();
}
