#pragma once
// The content of the setup card "Verbindung zu Ontime / Stagetimer": the
// choice of the timer source, its address or room, connecting and
// disconnecting, the search for Ontime servers, the status and, while a timer
// runs, its time with start, pause and stop for Ontime.
//
// Edits go straight into the hub's settings; nothing connects until
// "Verbinden" (or a found server, or a search with exactly one hit).

#include <QPointer>
#include <QWidget>

#include "timers/TimerHub.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class RowButton;

class TimerSetupCard : public QWidget {
    Q_OBJECT
public:
    explicit TimerSetupCard(TimerHub* hub, QWidget* parent = nullptr);

    TimerHub* hub() const { return hub_; }
    TimerKind kind() const { return kind_; }
    void chooseKind(TimerKind kind);  // as the operator's pick in the menu

    // Parts, for tests.
    QComboBox* kindMenu() const { return kindMenu_; }
    QLineEdit* hostField() const { return host_; }
    QPushButton* ontimeConnectButton() const { return ontimeConnect_; }
    QPushButton* searchButton() const { return search_; }
    QLineEdit* roomField() const { return room_; }
    QLineEdit* keyField() const { return key_; }
    QLineEdit* serverField() const { return server_; }
    QPushButton* stagetimerConnectButton() const { return stagetimerConnect_; }
    QWidget* statusRow() const { return statusRow_; }
    QPushButton* disconnectButton() const { return disconnect_; }
    QWidget* timeRow() const { return timeGroup_; }
    QLabel* timeLabel() const { return time_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* statusLabel() const { return status_; }
    QWidget* transportButtons() const { return transport_; }
    QList<RowButton*> foundLines() const { return foundLines_; }
    QLabel* keyNoteLabel() const { return keyNote_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildOntime();
    void buildStagetimer();
    QLineEdit* labelledField(QWidget* parent, QVBoxLayout* into, const QString& label, TimerHub::Field field,
                             bool secure);
    void refreshFields();
    void refreshState();
    void rebuildFound();

    QPointer<TimerHub> hub_;
    TimerKind kind_ = TimerKind::none;

    QComboBox* kindMenu_ = nullptr;
    QLabel* noneText_ = nullptr;
    QWidget* ontime_ = nullptr;
    QLineEdit* host_ = nullptr;
    QPushButton* ontimeConnect_ = nullptr;
    QPushButton* search_ = nullptr;
    QWidget* foundBox_ = nullptr;
    QList<RowButton*> foundLines_;
    QStringList foundShown_;
    QWidget* stagetimer_ = nullptr;
    QLineEdit* room_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLabel* keyNote_ = nullptr;
    QLineEdit* server_ = nullptr;
    QPushButton* stagetimerConnect_ = nullptr;
    QWidget* statusRow_ = nullptr;
    class TimerStatusDot* dot_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    QWidget* timeGroup_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* transport_ = nullptr;
    QLabel* message_ = nullptr;
};
