#pragma once
// The content of the card "Verbindung zum Mischer": the typed address with its
// connect button, the switchers found on the network, the built-in simulator,
// the link status and the disconnect button. Every action ends in
// Mixer::connect, Mixer::connectSimulator or Mixer::disconnect; the card keeps
// no connection state and stores nothing.
//
// The card owns its DeviceFinder. It starts the search when it is shown and
// stops it when it is hidden or destroyed; with `searchWhenShown` false the
// finder is never started (tests feed it themselves and never browse the
// machine's own network).

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "connection/DeviceFinder.h"

class Mixer;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// One found switcher: a flat row across the card, the whole of it clickable.
class FoundRow : public QAbstractButton {
    Q_OBJECT
public:
    FoundRow(const DeviceFinder::Device& device, QWidget* parent = nullptr);
    const DeviceFinder::Device& device() const { return device_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    DeviceFinder::Device device_;
    bool hover_ = false;
};

class ConnectCard : public QWidget {
    Q_OBJECT
public:
    explicit ConnectCard(Mixer* m, bool searchWhenShown = true, QWidget* parent = nullptr);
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
    QList<FoundRow*> foundRows() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void go();
    void refreshButton();
    void refreshLink();
    void refreshFound();

    QPointer<Mixer> m_;
    bool searchWhenShown_;
    bool searching_ = false;
    DeviceFinder* finder_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPushButton* connect_ = nullptr;
    QWidget* searchMark_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QHash<QString, FoundRow*> rowById_;
    QPushButton* simulator_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* disconnect_ = nullptr;
};
