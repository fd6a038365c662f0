#pragma once
// The camera-preset store mode's orange outline over a preset key: a rounded
// rectangle, line width 1.5, over the key's whole rectangle, in the orange of
// the appearance it is drawn in. A child of the key that follows its size and
// takes no input.

#include <QWidget>

class PresetOutline final : public QWidget {
public:
    explicit PresetOutline(QWidget* key, qreal radius = 6);
    void setShown(bool on);
    bool shown() const { return on_; }
    qreal radius() const { return radius_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    bool on_ = false;
};
