#pragma once
// The rules of the YouTube stream setup, without a widget: which service name
// and ingest address a stream output gets, when a key may be sent, and the
// four writes of the setup.

#include <QList>
#include <QString>

#include "connection/Wire.h"

class MixerFace;

namespace StreamSetup {

// YouTube's primary RTMP ingest, used when the switcher offers no YouTube profile.
inline constexpr const char* defaultIngest = "rtmp://a.rtmp.youtube.com/live2";
inline constexpr int minKeyLength = 8;
inline constexpr int streams = 3;

struct Service {
    QString name;
    QString url;
    friend bool operator==(const Service&, const Service&) = default;
};

// From the switcher's profile list (service, server, URL, service, ...): the
// first whole group whose name contains "youtube" and whose URL begins with
// "rtmp" (any case), as reported; else "YouTube" (translated) and the default
// ingest.
Service service(const QList<JV>& profiles);
Service service(const MixerFace& m);

// The key with blanks and line breaks removed at both ends.
QString trimmedKey(const QString& typed);
bool keyUsable(const QString& typed);

// Sets stream output `stream` up: service name, URL, the trimmed key and
// "on", in this order, as four single commands.
void apply(MixerFace& m, int stream, const QString& typedKey);

}  // namespace StreamSetup
