#pragma once
// LogBook: the protocol log of the console page, and LogLine, one of its lines.
//
// Direction marks: "→" sent to the switcher, "←" received from it, "!" error
// reported by the switcher, "•" link and status message. Every line also goes
// to the debug log, under "tx", "rx", "ERROR" or "mixer" by its mark, whether
// or not the console list keeps it (it keeps none while paused, except "!").
//
// A line keeps its parts (time, mark, and the command or text as a LogText)
// and writes its text out only when asked: a received command that nobody
// looks at costs no formatting on the main thread. The debug-log writer
// formats its copy on its own thread.
//
// Secrets: the values of secret parameters (Catalog::isSecret, e.g. stream
// keys) never reach the console list or the debug log in clear (see LogText).
// How to log:
//
//   log.add("→", cmd);               // a sent command: "liveStreamOutputKey [1, ***]"
//   log.add("→", cmd, cmd.type);     // raw send with its type: "set liveStreamOutputKey [1, ***]"
//   log.add("←", cmd);               // a received command
//   log.add("•", "any text");        // status text
//   LogBook::cmdText(cmd)            // Cmd::text() with secret values masked
//
// Main thread only.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include "connection/LogText.h"
#include "connection/Wire.h"

struct LogLine {
    int id = 0;        // 1 for the first line appended to its LogBook, then +1
    qint64 msecs = 0;  // when the line was appended, in milliseconds since the epoch
    QString dir;       // "→", "←", "!" or "•"
    LogText parts;     // the text without the mark, as its parts

    // The moment as a time (UTC; convert for display).
    QDateTime time() const;
    // The text without the mark, formatted on each call.
    QString text() const { return parts.text(); }
};
Q_DECLARE_TYPEINFO(LogLine, Q_RELOCATABLE_TYPE);

class LogBook : public QObject {
    Q_OBJECT
public:
    static constexpr int trimAbove = 600;  // more lines than this trim the list ...
    static constexpr int keep = 500;       // ... to the newest this many
    static inline const QString secretMask = LogText::secretMask;

    // The direction marks.
    static inline const QString sent = QStringLiteral("→");
    static inline const QString received = QStringLiteral("←");
    static inline const QString error = QStringLiteral("!");
    static inline const QString status = QStringLiteral("•");

    explicit LogBook(QObject* parent = nullptr);

    const QList<LogLine>& lines() const { return lines_; }
    bool showMeters() const { return showMeters_; }
    bool paused() const { return paused_; }
    int next() const { return next_; }

    void setShowMeters(bool on);
    void setPaused(bool on);
    // Empties lines(); the next line still gets the next id.
    void clear();

    // Writes the line to the debug log and, unless paused ("!" lines always),
    // appends it to lines(). The text is masked (LogText::masked).
    void add(const QString& dir, const QString& text);
    // A command's log text (masked), after `prefix` and a blank when the
    // prefix is not empty.
    void add(const QString& dir, const Cmd& cmd, const QString& prefix = QString());
    // A line whose text is made already.
    void add(const QString& dir, LogText text);
    // The lines of the commands cmds[from, to), whose ids keep their parts
    // (LogText::keepsParts): what add(dir, cmd) would do for each in turn,
    // at one moment, with one hand-over to the debug log and one
    // linesChanged (a received batch of thousands costs what the list keeps).
    void addCommands(const QString& dir, const QList<Cmd>& cmds, qsizetype from, qsizetype to);

    // Cmd::text() with the values of a secret parameter masked.
    static QString cmdText(const Cmd& cmd) { return LogText::cmdText(cmd); }
    // A log text with the values of a secret parameter masked; any other text unchanged.
    static QString maskedText(const QString& text) { return LogText::maskedText(text); }
    // The debug-log category of a direction mark.
    static QString category(const QString& dir);

signals:
    void linesChanged();
    void showMetersChanged();
    void pausedChanged();

private:
    QList<LogLine> lines_;
    bool showMeters_ = false;
    bool paused_ = false;
    int next_ = 0;
};
