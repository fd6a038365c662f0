#pragma once
// The show-timer chip of the top bar: the remaining time, large and coloured
// by urgency, with a play or pause symbol and, unless compact, the title of
// the running cue below. Shown only while the hub is connected; it takes no
// space otherwise. Everything comes from the hub; the chip changes nothing.

#include <QPointer>
#include <QWidget>

#include "timers/TimerRules.h"

class TimerHub;

class TimerChip : public QWidget {
    Q_OBJECT
public:
    TimerChip(TimerHub* hub, bool compact, QWidget* parent = nullptr);
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // What is shown now.
    QString timeText() const { return time_; }
    QString symbol() const { return symbol_; }
    TimerRules::ChipTone tone() const { return tone_; }
    QColor toneColor() const;
    QString titleText() const { return title_; }  // a single space for an empty title

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QFont timeFont() const;
    QFont titleFont() const;
    int symbolSize() const { return compact_ ? 12 : 18; }

    QPointer<TimerHub> hub_;
    bool compact_;
    QString time_ = QStringLiteral("--:--");
    QString symbol_ = QStringLiteral("pause.circle");
    TimerRules::ChipTone tone_ = TimerRules::ChipTone::orange;
    QString title_ = QStringLiteral(" ");
};
