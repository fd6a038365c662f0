#pragma once
// The record, stream and macro sections of the Master page and their header
// summaries. Each block reads the Mixer at every refresh (bound to the keys it
// shows) and acts through MixerFace::fire; none keeps switcher state of its own.

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/Appearance.h"

class MixerFace;
class PanelButton;
class QTimer;

// A filled round dot of a role colour (none: the secondary grey).
class StatusDot final : public QWidget {
public:
    StatusDot(int size, QWidget* parent = nullptr);
    void setLook(RoleColor color, double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RoleColor color_ = RoleColor::gray;
    double opacity_ = 1;
};

// A label that runs `action` on one left click (the alarm line).
class ClickLabel final : public QLabel {
public:
    explicit ClickLabel(std::function<void()> action, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> action_;
};

class RecordBlock final : public QWidget {
    Q_OBJECT
public:
    explicit RecordBlock(MixerFace& mixer, QWidget* parent = nullptr);
    PanelButton* recKey() const { return rec_; }
    PanelButton* isoKey() const { return iso_; }
    PanelButton* stopKey() const { return stop_; }
    QLabel* timeLabel() const { return time_; }
    QLabel* freeLabel() const { return free_; }
    QWidget* alarm() const { return alarm_; }
    QLabel* alarmText() const { return alarmText_; }

private:
    void refresh();
    QPointer<MixerFace> m_;
    PanelButton* rec_;
    PanelButton* iso_;
    PanelButton* stop_;
    QLabel* time_;
    QLabel* free_;
    QWidget* alarm_;
    QLabel* alarmText_;
};

class StreamBlock final : public QWidget {
    Q_OBJECT
public:
    explicit StreamBlock(MixerFace& mixer, QWidget* parent = nullptr);
    PanelButton* liveKey() const { return live_; }
    PanelButton* stopKey() const { return stop_; }
    const QList<StatusDot*>& dots() const { return dots_; }
    const QList<QLabel*>& names() const { return names_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QPointer<MixerFace> m_;
    PanelButton* live_;
    PanelButton* stop_;
    QList<StatusDot*> dots_;
    QList<QLabel*> names_;
};

class StreamSummary final : public QWidget {
    Q_OBJECT
public:
    explicit StreamSummary(MixerFace& mixer, QWidget* parent = nullptr);
    const QList<QLabel*>& words() const { return words_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QPointer<MixerFace> m_;
    QList<StatusDot*> dots_;
    QList<QLabel*> words_;
};

class MacroBlock final : public QWidget {
    Q_OBJECT
public:
    explicit MacroBlock(MixerFace& mixer, QWidget* parent = nullptr);
    const QList<PanelButton*>& keys() const { return keys_; }

private:
    void refresh();
    QPointer<MixerFace> m_;
    QList<PanelButton*> keys_;
};

// The "rec" header while recording: a blinking dot and the running time,
// anchored at the last integer "recordDuration" and run on by the clock.
class RecSummary final : public QWidget {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;
    static constexpr int tickMs = 500;

    explicit RecSummary(MixerFace& mixer, Now now = {}, QWidget* parent = nullptr);
    // Re-anchors at the current integer "recordDuration", if there is one.
    void sync();
    // Redraws for the time `now` gives.
    void tick();
    QString text() const;
    bool ticking() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<MixerFace> m_;
    Now now_;
    QTimer* timer_;
    StatusDot* dot_;
    QLabel* label_;
    std::optional<std::pair<qint64, QDateTime>> base_;
    std::optional<qint64> lastReading_;
};
