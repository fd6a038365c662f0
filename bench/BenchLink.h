#pragma once
// A switcher link for benchmarks that sends nowhere: `deliver` hands commands
// to the mixer as if the switcher had pushed them, at once, on this thread.

#include <QList>
#include <QString>

#include "connection/LinkPort.h"

class BenchLink : public LinkPort {
public:
    void connect(const QString&) override {}
    void disconnect() override {}
    void send(const QList<Cmd>&) override {}
    void sendLatest(const QString&, const Cmd&) override {}
    void deliver(const QList<Cmd>& cmds) { onReceive(cmds); }
};
