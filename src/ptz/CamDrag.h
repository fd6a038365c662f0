#pragma once
// CamDrag: the drag text that carries one camera between views, one line of
// five fields joined by "|": "ptzcam", the address as stored, the transport's
// raw value, the port in decimal and the name (which may itself hold "|").
// No field is escaped. The camera tiles, the switcher list and the search
// card write it; only the tiles read it.

#include <QString>
#include <QStringList>
#include <optional>

#include "ptz/PTZCamera.h"

namespace CamDrag {

struct Parsed {
    QString ip;
    PTZCamera::Proto proto;
    qint64 port = 0;
    QString name;

    friend bool operator==(const Parsed&, const Parsed&) = default;
};

// "ptzcam|ip|proto|port|name".
QString payload(const QString& ip, PTZCamera::Proto proto, qint64 port, const QString& name);

// The drag text a view offers for `cam`. An address holding "|" would shift
// the fields as they are read back ("1.2.3.4|tcp|23" reads as a tcp camera on
// port 23), so such a camera offers the empty text, as a free tile does.
QString payloadFor(const PTZCamera& cam);

// The inverse of payload; none when the text is not a drag text. The text is
// taken as untrusted: exactly five pieces (the name keeps every "|" after the
// fourth), "ptzcam" exactly, a non-empty address, one of the three raw
// transport values, and a decimal 64-bit port with an optional sign and no
// blanks (an overflow gives none; there is no range check).
std::optional<Parsed> parse(const QString& text);

// The first of `texts` that parses.
std::optional<Parsed> firstParsed(const QStringList& texts);

}  // namespace CamDrag
