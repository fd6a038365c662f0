#pragma once
// TimerHub: the shared show-timer store. This is the part the window frame
// uses: the connection flags the chip reads, the status text, and the demo
// mode the top bar keeps in step with the simulator. It never connects by
// itself, so until a timer source is connected the chip shows nothing.

#include <QObject>
#include <QString>

class TimerHub final : public QObject {
    Q_OBJECT
public:
    explicit TimerHub(QObject* parent = nullptr);

    bool connected() const { return connected_; }
    bool connecting() const { return connecting_; }
    bool demoRunning() const { return demo_; }
    const QString& status() const { return status_; }  // German source text

    // on: starts the demo timers unless connected, connecting or already in
    // demo; off: stops a running demo and resets the shown timer. Never fails.
    void setDemo(bool on);

    // Clears the shown timer and connects to the chosen timer source. No
    // source can be chosen yet, so the hub stays "Nicht verbunden".
    void connect();

signals:
    void stateChanged();
    void statusChanged();

private:
    void setStatus(const QString& text);

    bool connected_ = false;
    bool connecting_ = false;
    bool demo_ = false;
    QString status_;
};
