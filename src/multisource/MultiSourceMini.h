#pragma once
// MultiSourceMini: a small read-only picture of the enabled windows, which
// lets every pointer event through to whatever lies beneath it.
// Redraws on the mixer's state and buffer publishes and on the setting
// "multiSourceYDown"; never rebuilds its widgets on a publish.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "connection/MSGeometry.h"
#include "widgets/Appearance.h"
#include "widgets/Page.h"

class MixerFace;
class PanelButton;
class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;

class MultiSourceMini : public QWidget {
    Q_OBJECT
    // The whole picture's opacity (the page fades it in and out).
    Q_PROPERTY(double fade READ fade WRITE setFade)
public:
    static constexpr double shadowBlur = 8;
    static constexpr double shadowDown = 3;

    MultiSourceMini(MixerFace& m, double width, QWidget* parent = nullptr);
    // The picture's size: `width` × width·9/16 (not rounded).
    QSizeF pictureSize() const { return {width_, width_ * 9.0 / 16.0}; }
    // Where the picture lies inside the widget (room for the shadow around it).
    QRectF pictureRect() const;
    double fade() const { return fade_; }
    void setFade(double f);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<MixerFace> m_;
    double width_;
    double fade_ = 1;
};
