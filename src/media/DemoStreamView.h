#pragma once
// The animated stand-in for the live stream while the program runs against
// its built-in simulator: a slowly turning colour gradient, a drifting disc,
// "DEMO STREAM" and a red "● LIVE" badge. It redraws about 30 times a second
// while visible and not at all while hidden.

#include <QPixmap>
#include <QWidget>
#include <functional>

class QPainter;
class QTimer;

class DemoStreamView : public QWidget {
    Q_OBJECT
public:
    static constexpr int frameMs = 33;
    explicit DemoStreamView(QWidget* parent = nullptr);
    // The clock the picture follows (milliseconds since the epoch); tests pin it.
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    bool animating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintOverlay(QPainter& p, const QRectF& r, const QString& note) const;

    QTimer* timer_ = nullptr;
    QPixmap overlay_;
    QSize overlaySize_;
    QString overlayNote_;
    std::function<qint64()> clock_;
};
