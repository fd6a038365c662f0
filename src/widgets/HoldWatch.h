#pragma once
// HoldWatch: for a control that acts while the left mouse button is held on
// it, notices when Qt will not deliver the release. While armed it watches the
// whole application and calls `lost` once (and disarms) when:
//   - the control is hidden (its page left, its section collapsed, the window
//     minimised; spontaneous hides count) or disabled;
//   - its window is deactivated or blocked by a modal window;
//   - a popup, menu or modal dialog is shown (it takes the mouse);
//   - any mouse button is pressed (a second button, or the left one again
//     after a release that never arrived);
//   - a mouse move arrives with the left button already up.
// The control's own release disarms it; its destructor is the owner's to
// handle (the watch only stops watching).

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

class HoldWatch final : public QObject {
    Q_OBJECT
public:
    HoldWatch(QWidget* control, std::function<void()> lost);
    ~HoldWatch() override;

    void arm();
    void disarm();
    bool armed() const { return armed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fire();

    QWidget* control_;
    std::function<void()> lost_;
    bool armed_ = false;
};
