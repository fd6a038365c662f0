#pragma once
// The content of the setup card "Fernsteuerung per QR-Code": the web remote's
// switch, address, QR code and access key. Its controls follow with the web
// remote itself; `copied` is the card's own "link copied" state.

#include <QWidget>

class WebRemote;

class WebRemoteCard : public QWidget {
    Q_OBJECT
public:
    explicit WebRemoteCard(WebRemote* web, QWidget* parent = nullptr);

    WebRemote* web() const { return web_; }
    bool copied() const { return copied_; }

private:
    WebRemote* web_ = nullptr;  // not owned; outlives the card
    bool copied_ = false;
};
