#pragma once
// DebugLog: the program-wide diagnostic log.
//
// One UTF-8 text file "debug.log" in the folder "Tavinor" of the user's data
// location, one older generation "debug-old.log" beside it, and a marker
// ".running" that is present while the program runs, so the next start can
// tell that the previous run did not end normally. Crash capture writes the
// reason and the call stack of a fatal signal or an uncaught C++ exception
// into the same file. The debug report (makeReport) is the only reader.
//
// Line format: "yyyy-MM-dd HH:mm:ss.SSS [category] message\n", the time being
// the moment log() was called (local time); line feeds inside the message
// become " ⏎ ".
//
// log() may be called from any thread and never blocks on file I/O: the
// calling thread only takes the time and queues category and message (a
// protocol-log line as its parts, see LogText); the writer thread
// "tavinor.debuglog" formats and writes the lines in call order. The read-out
// filter ("rx" lines counted instead of written between the "mixer" line
// "Zustand wird eingelesen …" and the next "synced" line) is meant to be
// driven from the main thread only.
//
// Categories in use: "tx", "rx", "ERROR", "mixer" (LogBook), "ui", "synced"
// (root view), "app", "system", "CRASH" (this class), "report" (debug report
// card), "timer", "reelmark".
//
// The writer is DebugLog.cpp, the report DebugReportFile.cpp, the crash
// capture CrashCapture.cpp.

#include <QDateTime>
#include <QString>
#include <memory>

#include "connection/LogText.h"

class DebugLog {
public:
    // The one instance, created on first use and never released. Creating it
    // makes the folder (failures ignored); it opens no file and writes nothing.
    static DebugLog& shared();

    // Appends one line; returns at once. Safe from any thread.
    void log(const QString& category, const QString& message);
    // The same, for a caller that has taken the moment of the line already
    // (milliseconds since the epoch, as QDateTime::currentMSecsSinceEpoch).
    void log(const QString& category, const QString& message, qint64 atMs);
    // The same for a text kept as its parts: the writer thread formats it.
    void log(const QString& category, const LogText& message, qint64 atMs);
    // The lines of the commands cmds[from, to), each the text of
    // LogText::command(cmd, true) (their ids keep their parts, see
    // LogText::keepsParts), all at one moment: one hand-over for the run,
    // the list shared with the caller; the writer thread formats each line.
    void logCommands(const QString& category, const QList<Cmd>& cmds, qsizetype from, qsizetype to, qint64 atMs);

    // Called once when the window is first shown: writes the "app" and
    // "system" header lines, notes an unclean end of the previous run, creates
    // the marker, installs the crash capture and the quit observer
    // (QCoreApplication::aboutToQuit). The version is
    // QCoreApplication::applicationVersion(), the build the application
    // property "buildVersion"; each is "?" when missing.
    void start(const QString& language);

    // What the quit observer does: logs "quit normally" under "app", waits
    // until every queued line is written, forces the file to disk and removes
    // the marker. Public so a shutdown path without an event loop can call it.
    void quitNormally();

    // Ends the writer thread once every line queued before the call is
    // written; later lines are written by the thread that logs them. Runs by
    // itself when the application object is destroyed (and at the process's
    // end without one), so that no writer is at work while the end of the
    // process destroys the libraries' globals.
    void endWriter();

    // Waits until every line queued before the call is written, then forces
    // the file to disk. Never waits when called on the writer thread itself;
    // gives up after a generous time-out so a stuck disk cannot hang the caller.
    void flush();

    // Builds the debug report: header "Tavinor debug report – <stamp>\n", the
    // extra text and "\n\n", then "debug-old.log" and "debug.log" (each when it
    // exists and is valid UTF-8); only the last 2,500,000 characters (grapheme
    // clusters) are kept. Written atomically to
    // <temp>/Tavinor-Debug-<unix seconds>.txt; returns that path, also when the
    // write failed. Flushes the log first.
    QString makeReport(const QString& extra);

    // Locations (absolute paths).
    QString dir() const;
    QString file() const;    // dir + "/debug.log"
    QString old() const;     // dir + "/debug-old.log"
    QString marker() const;  // dir + "/.running"

    // "yyyy-MM-dd HH:mm:ss.SSS" in local time, as every line and the report use.
    static QString stamp(const QDateTime& time);

    // A write that takes the counted file size above this rotates the log.
    static constexpr qint64 rotateAbove = 2'000'000;
    // The report keeps at most this many characters.
    static constexpr qsizetype reportLimit = 2'500'000;

    // Test-only hook: waits for pending lines, closes the file, points the log
    // at `folder` (created when missing) and forgets the read-out filter, as
    // if the instance had just been created there. The
    // crash handlers and the quit observer, once installed, stay installed.
    void resetForTesting(const QString& folder);

    // Test-only hook: installs the crash capture without start().
    void installCrashHandlersForTesting() { installCrashHandlers(); }

    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

private:
    DebugLog();
    ~DebugLog() = default;  // never called: the instance is never released

    // Applies the read-out filter; true when the line is dealt with (counted,
    // or replaced by the summary line).
    bool filtered(const QString& category, const LogText& message);
    void enqueueLine(const QString& category, const LogText& message, qint64 atMs);
    void installCrashHandlers();
    static QString machine();

    struct Impl;
    Impl* d;
};
