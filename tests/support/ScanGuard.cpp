#include "support/ScanGuard.h"

#include <QByteArray>
#include <QtGlobal>

#include "ptz/PTZSearchScan.h"

namespace ScanGuard {

void install(std::function<void()> refused) {
    if (!qgetenv("TAVINOR_PTZSEARCH_NETNS_ONLY").startsWith("net:[")) {
        QByteArray machine = PTZSearchScan::machineNetworkNamespace();
        if (machine.isEmpty()) machine = PTZSearchScan::currentNetworkNamespace();
        qputenv("TAVINOR_PTZSEARCH_NETNS_ONLY", machine.isEmpty() ? QByteArray("unknown") : machine);
    }
    PTZSearchScan::setGuard([refused = std::move(refused)] {
        if (!PTZSearchScan::inMachineNetworkNamespace()) return true;
        if (refused) refused();
        return false;
    });
}

}  // namespace ScanGuard
