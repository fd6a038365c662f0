#pragma once
// The real switcher link, with everything that passes through it recorded:
// what the mixer sends (in batches, on the newest-value path) and what it
// receives. Hand it to a mixer in place of its link.

#include <QList>

#include "connection/LinkPort.h"

namespace testsupport {

class TapLink : public LinkPort {
public:
    explicit TapLink(const LinkTiming& timing) : inner_(timing) {
        inner_.onState = [this](const LinkState& s) {
            if (onState) onState(s);
        };
        inner_.onReceive = [this](const QList<Cmd>& cmds) {
            received.append(cmds);
            if (onReceive) onReceive(cmds);
        };
        inner_.onConnected = [this] {
            if (onConnected) onConnected();
        };
        inner_.onLog = [this](const QString& t) {
            if (onLog) onLog(t);
        };
    }
    void connect(const QString& a) override { inner_.connect(a); }
    void disconnect() override { inner_.disconnect(); }
    void send(const QList<Cmd>& cmds) override {
        if (!cmds.isEmpty()) batches.append(cmds);
        inner_.send(cmds);
    }
    void sendLatest(const QString& key, const Cmd& cmd) override {
        latest.append(cmd);
        inner_.sendLatest(key, cmd);
    }
    void sendOrdered(const QString& key, const Cmd& cmd) override {
        batches.append({cmd});
        inner_.sendOrdered(key, cmd);
    }

    QList<QList<Cmd>> batches;
    QList<Cmd> latest;
    QList<Cmd> received;

private:
    DuRazizaLinkPort inner_;
};

}  // namespace testsupport
