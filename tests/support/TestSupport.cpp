#include "support/TestSupport.h"

#include <time.h>
#include <unistd.h>

#include <QFile>

namespace testsupport {

qint64 msSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    // "pid (name) state ...": the fields after the name, whatever it holds;
    // the start time is the 22nd field, the 20th after the name.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20) return -1;
    bool ok = false;
    const qint64 startTicks = fields[19].toLongLong(&ok);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!ok || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    return std::max<qint64>(0, nowMs - startTicks * 1000 / ticksPerSecond);
}

}  // namespace testsupport
