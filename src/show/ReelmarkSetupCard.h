#pragma once
// The setup card of the Reelmark link, a Card of its own titled
// "NORVALE Reelmark", in four rows:
//   1. the host field (every keystroke is stored) and "Verbinden" (disabled
//      while the host is blank);
//   2. a status dot (green "ok", yellow "busy", gray otherwise), the status
//      text and, only while "ok", "Trennen";
//   3. the switch that lets a fired scene start its cue;
//   4. the help text.
// It keeps no state of its own: everything is read from the show store.

#include "show/ReelmarkLook.h"
#include "widgets/Page.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class ShowStore;
class ToggleSwitch;

class ReelmarkDot : public QWidget {
    Q_OBJECT
public:
    explicit ReelmarkDot(QWidget* parent = nullptr);
    ReelmarkLook::Dot dot() const { return dot_; }
    void setDot(ReelmarkLook::Dot dot);
    QSize sizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReelmarkLook::Dot dot_ = ReelmarkLook::Dot::gray;
};

class ReelmarkSetupCard : public Card {
    Q_OBJECT
public:
    explicit ReelmarkSetupCard(ShowStore* store, QWidget* parent = nullptr);

    ShowStore* store() const { return store_; }
    QLineEdit* hostField() const { return host_; }
    QPushButton* connectButton() const { return connect_; }
    ReelmarkDot* dot() const { return dot_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* disconnectButton() const { return disconnect_; }
    ToggleSwitch* autoStartSwitch() const { return autoStart_; }
    QLabel* autoStartLabel() const { return autoStartLabel_; }
    QLabel* helpLabel() const { return help_; }

private:
    void refreshHost();
    void refreshState();
    void refreshAutoStart();

    ShowStore* store_ = nullptr;  // not owned; outlives the card
    QLineEdit* host_ = nullptr;
    QPushButton* connect_ = nullptr;
    ReelmarkDot* dot_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    QLabel* autoStartLabel_ = nullptr;
    ToggleSwitch* autoStart_ = nullptr;
    QLabel* help_ = nullptr;
};
