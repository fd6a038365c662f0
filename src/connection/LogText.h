#pragma once
// LogText: the text of one protocol-log line, kept as its parts until someone
// reads it.
//
// Every received command costs a log line whether or not anyone ever looks at
// it, so the line of a command keeps the command's id and values (shared with
// the command, no copy) and is written out only when asked: by the console
// through text(), by the debug log on its writer thread, which gets the parts
// in a packed form that shares nothing with the caller (pack()).
//
// Secrets: the values of secret parameters (Catalog::isSecret, e.g. stream
// keys) never appear. The masking decision is made when the line is made: a
// line that has anything to mask is built at once, masked, and kept as plain
// text; only a line with nothing to mask keeps the command. Masking keeps the
// id and a leading index and replaces every other value by one fixed mask,
// secretMask. A plain text is masked as well when it starts with a secret id,
// or with one word (the command type) and a secret id, so a line built by
// hand from Cmd::text() is covered too.

#include <QList>
#include <QString>
#include <string>
#include <string_view>

#include "connection/Wire.h"

class LogText {
public:
    static inline const QString secretMask = QStringLiteral("***");

    // The empty text.
    LogText() = default;
    // A text as given, with the values of a secret parameter masked.
    static LogText masked(const QString& text);
    // A text that is masked already (or has nothing to mask), kept as it is.
    static LogText plain(QString text);
    // A command's log text (masked), after `prefix` and a blank when the
    // prefix is not empty: "pvwIndex [3]", "get auxType".
    static LogText command(const Cmd& cmd, const QString& prefix = QString());
    // Whether the line of a command with this id, without a prefix, keeps
    // its parts: the id is one word and not secret, so there is nothing to
    // mask. A caller that logs many commands may keep the answer per id and
    // pass it to command(cmd, idKeepsParts), which saves the look-up.
    static bool keepsParts(const QString& id);
    static LogText command(const Cmd& cmd, bool idKeepsParts);

    // The text, formatted now.
    QString text() const;
    // True while the text is still a command's parts (not yet written out).
    bool isCommand() const { return command_; }

    // For a queue to another thread: a form in plain bytes that shares
    // nothing with this text (whose parts share the command's data, whose
    // reference counts another thread would contend for). pack() writes at
    // most packedSize() bytes to `out` and returns their end;
    // appendUnpacked() appends the text they stand for to `out` as UTF-8,
    // byte for byte what text() gives encoded as UTF-8.
    size_t packedSize() const;
    char* pack(char* out) const;
    static void appendUnpacked(std::string_view packed, std::string& out);
    // Writes `text` as UTF-8 to `out`, which has room for 3 bytes per UTF-16
    // unit; returns the end.
    static char* putUtf8(char* out, QStringView text);

    // Cmd::text() with the values of a secret parameter masked.
    static QString cmdText(const Cmd& cmd);
    // A log text with the values of a secret parameter masked; any other text unchanged.
    static QString maskedText(const QString& text);

private:
    QString head_;      // the whole text; for a command, the prefix (may be empty)
    QString id_;        // a command's id
    QList<JV> values_;  // a command's values
    bool command_ = false;
};
