#pragma once
// A stand-in switcher link that records everything a Mixer hands to it; the
// test plays the link's side by calling report()/deliver()/becomeConnected().
// Used where the exact command a view or store sends matters. A command that
// carries a non-finite number fails the running test: the wire would send it
// as 0.

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <cmath>
#include <utility>

#include "connection/LinkPort.h"

namespace testsupport {

class RecordingLink : public LinkPort {
public:
    QStringList connects;
    int disconnects = 0;
    QList<QList<Cmd>> sends;
    QList<std::pair<QString, Cmd>> latest;
    QStringList orderedKeys;  // the key of every ordered single write

    void connect(const QString& address) override { connects.append(address); }
    void disconnect() override { ++disconnects; }
    void send(const QList<Cmd>& cmds) override {
        for (const Cmd& c : cmds) checkFinite(c);
        sends.append(cmds);
    }
    void sendLatest(const QString& key, const Cmd& cmd) override {
        checkFinite(cmd);
        latest.append({key, cmd});
    }

    void sendOrdered(const QString& key, const Cmd& cmd) override {
        orderedKeys.append(key);
        send({cmd});
    }

    static void checkFinite(const Cmd& c) {
        for (const JV& v : c.value)
            if (v.isNum() && !std::isfinite(v.num()))
                ADD_FAILURE() << "non-finite number sent: " << c.text().toStdString();
    }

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
