#pragma once
// A stand-in link that records everything a Mixer hands to it; the test plays
// the link's side by calling report()/deliver()/becomeConnected().

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "connection/LinkPort.h"

namespace testsupport {

class RecordingLink : public LinkPort {
public:
    QStringList connects;
    int disconnects = 0;
    QList<QList<Cmd>> sends;
    QList<std::pair<QString, Cmd>> latest;

    void connect(const QString& address) override { connects.append(address); }
    void disconnect() override { ++disconnects; }
    void send(const QList<Cmd>& cmds) override { sends.append(cmds); }
    void sendLatest(const QString& key, const Cmd& cmd) override { latest.append({key, cmd}); }

    void report(const LinkState& s) {
        if (onState) onState(s);
    }
    void deliver(const QList<Cmd>& cmds) {
        if (onReceive) onReceive(cmds);
    }
    void becomeConnected() {
        report(LinkState::connected(QStringLiteral("sw")));
        if (onConnected) onConnected();
    }

    // Every command sent, flattened, without the meter requests.
    QList<Cmd> sentCmds() const {
        QList<Cmd> out;
        for (const auto& batch : sends)
            for (const Cmd& c : batch)
                if (c.id != QLatin1String("audioMeter")) out.append(c);
        return out;
    }
    QList<QList<Cmd>> batchesWithout(const QString& id) const {
        QList<QList<Cmd>> out;
        for (const auto& b : sends)
            if (!(b.size() == 1 && b.first().id == id)) out.append(b);
        return out;
    }
};

}  // namespace testsupport
