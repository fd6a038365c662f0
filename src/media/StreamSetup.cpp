/*
 * Picks the service and cleans the key for a YouTube stream, then writes both to the switcher.
 * apply() does not ask keyUsable(), so checking the key's length is left to its caller.
 */
#include "media/StreamSetup.h"

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"

namespace StreamSetup {

Service service(const QList<JV>& profiles) {
    QStringList texts;
    texts.reserve(profiles.size());
    for (const JV& v : profiles) texts.append(v.asString());
    // Looks at whole groups only: with five entries the group at 3 fails 5 < 5 and is skipped.
    for (qsizetype start = 0; start + 2 < texts.size(); start += 3) {
        const QString& name = texts[start];
        const QString& url = texts[start + 2];
        if (name.toLower().contains(QLatin1String("youtube")) && url.toLower().startsWith(QLatin1String("rtmp")))
            return {name, url};
    }
    return {L10n::tr("YouTube"), QString::fromLatin1(defaultIngest)};
}

Service service(const MixerFace& m) { return service(m.val(Id::liveStreamOutputProfile)); }

QString trimmedKey(const QString& typed) { return typed.trimmed(); }

bool keyUsable(const QString& typed) { return trimmedKey(typed).size() >= minKeyLength; }

void apply(MixerFace& m, int stream, const QString& typedKey) {
    const QString key = trimmedKey(typedKey);
    const Service s = service(m);
    m.set(Id::liveStreamOutputServiceName, stream, {JV(s.name)});
    m.set(Id::liveStreamOutputUrl, stream, {JV(s.url)});
    m.set(Id::liveStreamOutputKey, stream, {JV(key)});
    // Enabled last, after name, address and key have been sent.
    m.set(Id::liveStreamOutputEnable, stream, {JV(1)});
}

}  // namespace StreamSetup
