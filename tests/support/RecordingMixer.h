#pragma once
// A Mixer on a RecordingLink, connected at once, for view tests where the
// exact command a control sends matters: `push` plays the switcher's side,
// `sent` lists what went out since the last `forget` (the meter requests and
// the status poll left out), live sends included.

#include <QList>
#include <memory>

#include "connection/Mixer.h"
#include "support/RecordingLink.h"

namespace testsupport {

// A Mixer over a new RecordingLink, built from `deps` (their link is
// replaced); `link` points at the link afterwards. The link reports
// "connected" at once unless `connected` is false.
inline std::unique_ptr<Mixer> mixerOnRecordingLink(RecordingLink*& link, Mixer::Deps deps = {}, bool connected = true) {
    auto l = std::make_unique<RecordingLink>();
    link = l.get();
    deps.link = std::move(l);
    auto mixer = std::make_unique<Mixer>(std::move(deps));
    if (connected) link->report(LinkState::connected(QStringLiteral("sw")));
    return mixer;
}

struct RecordingMixer {
    RecordingLink* link = nullptr;
    std::unique_ptr<Mixer> mixer;

    // `timing` as given, with no poll, no meters and no hold.
    explicit RecordingMixer(MixerTiming timing = {}) {
        Mixer::Deps deps;
        deps.timing = timing;
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        deps.timing.holdMs = 0;
        mixer = mixerOnRecordingLink(link, std::move(deps));
        forget();
    }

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
