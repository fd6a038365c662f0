#pragma once
// The content of the card "Verbindung zum Mischer": the typed address with its
// connect button, the switchers found on the network, the built-in simulator,
// the link status and the disconnect button. Every action ends in
// MixerFace::connect, MixerFace::connectSimulator or MixerFace::disconnect; the card keeps
// no connection state and stores nothing.
//
// The address field shows the model's address (the simulator's while the
// simulator runs) and follows it until the operator types in the field; so a
// connection made elsewhere (the simulator at start-up, the top bar) never
// shows as "Verbunden" beside an empty field. The status row keeps its height
// whether or not "Trennen" is offered, so nothing below the card moves.
//
// The card owns its DeviceFinder. It starts the search when it is shown and
// stops it when it is hidden or destroyed; with `searchWhenShown` false the
// finder is never started (tests feed it themselves and never browse the
// machine's own network).

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "connection/DeviceFinder.h"
#include "widgets/Buttons.h"

class MixerFace;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// One found switcher: a flat row across the card, the whole of it clickable:
// the camera symbol, the device's name and, at the trailing edge, its address.
class FoundRow : public RowButton {
    Q_OBJECT
public:
    explicit FoundRow(const DeviceFinder::Device& device, QWidget* parent = nullptr);
    const DeviceFinder::Device& device() const { return device_; }

private:
    DeviceFinder::Device device_;
};

class ConnectCard : public QWidget {
    Q_OBJECT
public:
    explicit ConnectCard(MixerFace* m, bool searchWhenShown = true, QWidget* parent = nullptr);
    ~ConnectCard() override;

    // The address with spaces and tabs removed from both ends (line breaks stay).
    static QString trimmedAddress(const QString& text);

    DeviceFinder* finder() const { return finder_; }
    QLineEdit* addressField() const { return address_; }
    QPushButton* connectButton() const { return connect_; }
    QPushButton* simulatorButton() const { return simulator_; }
    QPushButton* disconnectButton() const { return disconnect_; }
    QLabel* statusLabel() const { return status_; }
    QWidget* searchMark() const { return searchMark_; }
    // The line shown instead of the search mark while the finder cannot reach
    // the mDNS daemon (the address can still be typed).
    QLabel* unavailableLabel() const { return unavailable_; }
    // The row of the status text and "Trennen".
    QWidget* statusRow() const { return statusRow_; }
    QList<FoundRow*> foundRows() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void go();
    void refreshButton();
    void refreshLink();
    void refreshFound();
    void followAddress();

    QPointer<MixerFace> m_;
    bool searchWhenShown_;
    bool searching_ = false;
    DeviceFinder* finder_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPushButton* connect_ = nullptr;
    QWidget* searchMark_ = nullptr;
    QLabel* unavailable_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QHash<QString, FoundRow*> rowById_;
    QPushButton* simulator_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* status_ = nullptr;
    bool typed_ = false;  // the operator typed in the field since the card was shown
    QPushButton* disconnect_ = nullptr;
};
