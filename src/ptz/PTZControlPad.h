#pragma once
// The camera page's control block for the selected camera: the card
// "Schwenken / Neigen" (eight direction hold keys around HOME, and the speed
// slider), the card "Zoom & Fokus" (zoom and focus hold keys, three focus-mode
// keys) and the card "Presets" (store mode and ten preset keys). Every key
// acts on PTZStore::selected.
//
// The block keeps the page's `speed` (0.05 … 1, from 0.4; read when a key is
// pressed) and `saving` (the store mode, off at start). The page shows it only
// while a listed camera is selected; hiding it releases a held key (HoldButton).
// The slider ignores the mouse wheel (WheelGuard), so scrolling the page over
// it changes nothing.

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class HoldButton;
class PanelButton;
class PresetOutline;
class PTZStore;
class ToggleSwitch;
class QLabel;
class QSlider;

class PTZControlPad final : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultSpeed = 0.4;
    static constexpr int presetCount = 10;

    explicit PTZControlPad(PTZStore* ptz, QWidget* parent = nullptr);

    double speed() const { return speed_; }
    void setSpeed(double speed);  // held to 0.05 … 1
    bool saving() const { return saving_; }
    void setSaving(bool on);

    // The keys, for the page's tests and screenshots.
    HoldButton* directionKey(int x, int y) const;  // x, y in -1 … 1, not both 0
    PanelButton* homeKey() const { return home_; }
    const QList<HoldButton*>& zoomFocusKeys() const { return holdKeys_; }  // W, T, near, far
    const QList<PanelButton*>& focusModeKeys() const { return modeKeys_; }
    PanelButton* presetKey(int n) const { return presets_.value(n - 1); }  // n 1 … 10
    bool outlined(int n) const;                                            // the store mode's orange outline on key n
    QSlider* speedSlider() const { return slider_; }
    ToggleSwitch* savingToggle() const { return savingToggle_; }
    // The store row's hint as shown now.
    QLabel* storeHint() const;
    // The context menu of preset key n.
    QMenu* presetMenu(int n, QWidget* parent = nullptr);

private:
    QWidget* panTiltCard();
    QWidget* zoomFocusCard();
    QWidget* presetsCard();
    HoldButton* pad(int x, int y, const QString& symbol);
    void refreshPresets();

    QPointer<PTZStore> ptz_;
    double speed_ = defaultSpeed;
    bool saving_ = false;

    QList<HoldButton*> directions_;  // row by row, HOME's cell left out
    PanelButton* home_ = nullptr;
    QSlider* slider_ = nullptr;
    QList<HoldButton*> holdKeys_;
    QList<PanelButton*> modeKeys_;
    ToggleSwitch* savingToggle_ = nullptr;
    QLabel* hintSaving_ = nullptr;  // orange, while saving
    QLabel* hintRecall_ = nullptr;
    QList<PanelButton*> presets_;
    QList<PresetOutline*> outlines_;
};
