#pragma once
// LinkPort: what the mixer store needs of its switcher link. The real one is a
// thin adapter over DuRazizaLink; tests hand the store a recording stand-in.
// Callbacks are delivered on the main thread, in the order the link produces
// them (state before connected).

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "connection/Link.h"
#include "connection/Wire.h"

class LinkPort {
public:
    virtual ~LinkPort() = default;

    std::function<void(const LinkState&)> onState;
    std::function<void(const QList<Cmd>&)> onReceive;
    std::function<void()> onConnected;
    std::function<void(const QString&)> onLog;

    virtual void connect(const QString& address) = 0;
    virtual void disconnect() = 0;
    virtual void send(const QList<Cmd>& cmds) = 0;
    virtual void sendLatest(const QString& key, const Cmd& cmd) = 0;
    // An ordered write of one key: a value of that key still waiting on the
    // newest-value path is withdrawn first, so the ordered one is the last
    // the switcher gets. Without a newest-value path it is a plain `send`.
    virtual void sendOrdered(const QString& key, const Cmd& cmd) {
        (void)key;
        send({cmd});
    }
};

// The adapter over the real TCP link. Owns the link.
class DuRazizaLinkPort final : public LinkPort {
public:
    DuRazizaLinkPort();
    explicit DuRazizaLinkPort(const LinkTiming& timing);
    ~DuRazizaLinkPort() override;

    void connect(const QString& address) override;
    void disconnect() override;
    void send(const QList<Cmd>& cmds) override;
    void sendLatest(const QString& key, const Cmd& cmd) override;
    void sendOrdered(const QString& key, const Cmd& cmd) override;

    DuRazizaLink& link() { return *link_; }

private:
    void wire();
    std::unique_ptr<DuRazizaLink> link_;
};
