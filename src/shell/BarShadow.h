#pragma once
// The top bar's shadow on the page area below it: black at 40 %, blur radius
// 5, two points down. A sibling laid over the page area that takes no input.

#include <QWidget>

class BarShadow : public QWidget {
    Q_OBJECT
public:
    // How far the shadow reaches below the bar.
    static constexpr int depth = 10;
    explicit BarShadow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
