#pragma once
// What the parts of the debug log share: the writer (DebugLog.cpp), the
// report (DebugReportFile.cpp) and the crash capture (CrashCapture.cpp).
// Not for use outside them.

#include <QByteArray>
#include <QString>

namespace debuglog {

// Tells the crash capture the descriptor of the open log file; -1 while none
// is open. Called by the writer; the signal handler reads it lock-free.
void setCrashFile(int fd);

// Writes all bytes to `fd`, again after an interruption; gives up on any
// other error (full disk and the like: the bytes are dropped).
// Async-signal-safe.
void writeAll(int fd, const char* data, qsizetype len);

// One complete line as the writer writes it: stamp, category, message (line
// feeds become " ⏎ "), "\n"; UTF-8.
QByteArray formatLine(qint64 atMs, const QString& category, const QString& message);

}  // namespace debuglog
