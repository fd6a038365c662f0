/*
 * Forwards each call to the DuRazizaLink it owns and passes the link's four callbacks back to the
 * fields the owner set on the port.
 */
#include "connection/LinkPort.h"

DuRazizaLinkPort::DuRazizaLinkPort() : DuRazizaLinkPort(LinkTiming{}) {}

DuRazizaLinkPort::DuRazizaLinkPort(const LinkTiming& timing) : link_(std::make_unique<DuRazizaLink>(timing)) { wire(); }

// The lambdas capture this port, so they are removed while link_ still exists; nothing the link
// delivers during its own teardown can then reach the owner through them.
DuRazizaLinkPort::~DuRazizaLinkPort() {
    link_->onState = nullptr;
    link_->onReceive = nullptr;
    link_->onConnected = nullptr;
    link_->onLog = nullptr;
}

// The link reads its callback fields at delivery time; forwarding through this
// adapter keeps that rule for the callbacks the owner sets here.
void DuRazizaLinkPort::wire() {
    link_->onState = [this](const LinkState& s) {
        // An event that arrives while the field is unset is dropped, not queued, so the owner sets
        // its callbacks before calling connect().
        if (onState) onState(s);
    };
    link_->onReceive = [this](const QList<Cmd>& cmds) {
        if (onReceive) onReceive(cmds);
    };
    link_->onConnected = [this] {
        if (onConnected) onConnected();
    };
    link_->onLog = [this](const QString& text) {
        if (onLog) onLog(text);
    };
}

void DuRazizaLinkPort::connect(const QString& address) { link_->connect(address); }
void DuRazizaLinkPort::disconnect() { link_->disconnect(); }
void DuRazizaLinkPort::send(const QList<Cmd>& cmds) { link_->send(cmds); }
void DuRazizaLinkPort::sendLatest(const QString& key, const Cmd& cmd) { link_->sendLatest(key, cmd); }
void DuRazizaLinkPort::sendOrdered(const QString& key, const Cmd& cmd) { link_->sendOrdered(key, cmd); }
