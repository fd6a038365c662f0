/*
 * Settles which network namespace counts as the machine's, then hands one guard to both searches.
 */
#include "support/ScanGuard.h"

#include <QByteArray>
#include <QtGlobal>

#include "ptz/PTZSearchScan.h"
#include "timers/OntimeSearch.h"

namespace ScanGuard {

void install(std::function<void()> refused) {
    // A value already naming a namespace is kept, so a child started inside another namespace does
    // not take its own for the machine's.
    if (!qgetenv("TAVINOR_PTZSEARCH_NETNS_ONLY").startsWith("net:[")) {
        QByteArray machine = PTZSearchScan::machineNetworkNamespace();
        if (machine.isEmpty()) machine = PTZSearchScan::currentNetworkNamespace();
        qputenv("TAVINOR_PTZSEARCH_NETNS_ONLY", machine.isEmpty() ? QByteArray("unknown") : machine);
    }
    const auto guard = [refused = std::move(refused)] {
        if (!PTZSearchScan::inMachineNetworkNamespace()) return true;
        if (refused) refused();
        return false;
    };
    PTZSearchScan::setGuard(guard);
    OntimeSearch::setGuard(guard);
}

}  // namespace ScanGuard
