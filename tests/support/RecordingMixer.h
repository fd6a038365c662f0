#pragma once
// A Mixer on a RecordingLink, connected at once, for view tests where the
// exact command a control sends matters (a Mixer of other parts on such a
// link: RecordingLinkMixer.h): `push` plays the switcher's side,
// `sent` lists what went out since the last `forget` (the meter requests and
// the status poll left out), live sends included.

#include <QList>
#include <memory>

#include "connection/MixerFace.h"
#include "connection/MixerTiming.h"
#include "support/RecordingLink.h"

namespace testsupport {

struct RecordingMixer {
    RecordingLink* link = nullptr;
    std::unique_ptr<MixerFace> mixer;

    // `timing` as given, with no poll, no meters and no hold.
    explicit RecordingMixer(MixerTiming timing = {});

    void push(const QString& id, const QList<JV>& values) { link->deliver({Cmd(id, QStringLiteral("pus"), values)}); }
    void forget() {
        link->sends.clear();
        link->latest.clear();
    }
    // Commands sent since `forget`, live ones included, in order of kind
    // (plain sends first, then live ones); "get" requests left out.
    QList<Cmd> sent() const {
        QList<Cmd> out;
        for (const Cmd& c : link->sentCmds())
            if (c.type != QLatin1String("get")) out.append(c);
        for (const auto& [key, c] : link->latest) out.append(c);
        return out;
    }
    QList<Cmd> live() const {
        QList<Cmd> out;
        for (const auto& [key, c] : link->latest) out.append(c);
        return out;
    }
};

}  // namespace testsupport
