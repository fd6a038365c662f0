#pragma once
// The clock in the middle of the top bar: the time, and under it the day
// unless compact. It ticks on every full second of the wall clock, re-arming a
// precise timer to the next second each time, so it never skips a second. The
// day line is in the interface language and follows a change of it at once.

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <functional>

class ClockView : public QWidget {
    Q_OBJECT
public:
    explicit ClockView(bool compact, QWidget* parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return compact_; }
    // Tests pass a clock of their own; null means the system clock.
    void setClock(std::function<QDateTime()> now);

    QString timeText() const { return time_; }
    QString dayText() const { return day_; }
    int nextTickMs() const { return timer_.isActive() ? timer_.remainingTime() : -1; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void ticked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    QFont timeFont() const;
    QFont dayFont() const;

    bool compact_;
    std::function<QDateTime()> now_;
    QTimer timer_;
    QString time_;
    QString day_;
};
