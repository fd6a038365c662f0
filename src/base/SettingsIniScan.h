#pragma once
// A settings file's text read byte by byte, as the file's reader reads it,
// only as far as it takes to find the stamp group's sections and their
// size; the picker of a few keys' stamps out of a group too large to read.

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

#include "base/SettingsDigest.h"

// Where the stamp group's sections lie in a settings file's text, and
// whether the group is read whole: it is bounded as the stored lists are
// (StoredJson::maxBytes), and by the keys in use (an entry per key and the
// removals of the last weeks; a group far beyond that is junk, and reading
// it whole would hold the start). Only entries count, as the file's format
// reads them (a line with '=' outside quotes; not a comment, a header, a
// blank line or a line without '='); the digest group's sections count as
// the stamp group's (an entry beside each stamp). Beyond the bound only the
// stamps and digests of the keys in use are read and copied (stampsOf); the
// rest counts as none, and the next write drops it.
//
// The text is split into lines as the file's reader splits them (LF, CR LF
// and a lone CR end a line; a UTF-8 byte order mark at its start is
// skipped; quotes and a backslash carry a line past a line end; see
// SettingsIniScan.cpp). Where the group's keys could also come from another
// section (an entry of the file's first section or of [General] whose name
// begins with the group's), or a header's name is too long to hold, the
// scan is not `sure`: the file is then read whole, as within the bound.
struct SettingsStampGroupScan {
    bool ok = true;                                // read to its end
    bool sure = true;                              // the group's entries lie only in `spans`
    qsizetype entries = 0;                         // entries of the group's sections
    qsizetype otherEntries = 0;                    // entries of every other section
    qsizetype bytes = 0;                           // the group's entries' lines
    qint64 size = 0;                               // the text's bytes, as scanned
    QList<std::pair<qsizetype, qsizetype>> spans;  // [begin, end) of each of its sections, its header included
    // Read whole: within the bound, or not sure where the group lies.
    bool withinBound() const;
    // The text of `in` (the scanned one) without the group's sections, from
    // its start, piece by piece to `put`; false when `in` could not be read
    // to the scanned size or `put` said so (errno set).
    bool copyWithout(QIODevice& in, const std::function<bool(const char*, qint64)>& put) const;
    // The group's stamps and digests of `keys`, each under its full key
    // (settingsStampKey, settingsDigestKey) with its value as the file's
    // format reads it (none when it holds none), read from their own lines
    // of the text of `in` (the scanned one) only, `piece` bytes at a time:
    // the group's sections are never held whole. `read`: false when `in`
    // could not be read to their ends.
    QHash<QString, QVariant> stampsOf(QIODevice& in, const QSet<QString>& keys, bool* read = nullptr,
                                      qint64 piece = kPiece) const;
    static constexpr qint64 kPiece = 1 << 20;
};
SettingsStampGroupScan scanSettingsStampGroup(QIODevice& in);
inline constexpr qsizetype kSettingsStampGroupMinBound = 4096;
