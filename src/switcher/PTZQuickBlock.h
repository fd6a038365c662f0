#pragma once
// The PTZ section of the Master page: the camera row CAM 1 … 7 with the
// switcher's tally, the joystick and the zoom stick of the selected camera,
// the preset keys 1 … 10 (recall, or store in store mode), the W/T hold keys
// and the option row. Camera work goes through PTZStore; the switcher link is
// needed only for the tally, so the section stays enabled while it is down.

#include <QPointer>
#include <QSlider>
#include <QWidget>

#include "ptz/PTZCamera.h"
#include "switcher/MasterRules.h"

class CamSlot;
class HoldButton;
class HoldWatch;
class MixerFace;
class MiniJoystick;
class PanelButton;
class PresetOutline;
class PTZStore;
class QLabel;
class QVariantAnimation;
class SymbolNote;
class ToggleSwitch;

// The spring-loaded zoom stick, -1 (wide) … +1 (tele). Only a drag moves it:
// no focus, no wheel, no keys. A level change zooms, the release stops; a drag
// that ends any other way (hidden, disabled, destroyed, the mouse taken by a
// popup or another window) stops once when a zoom is running, at the camera
// that zooms (also when it was deselected).
class ZoomStickSlider final : public QSlider {
    Q_OBJECT
public:
    static constexpr int steps = 1000;
    static constexpr int returnMs = 120;

    explicit ZoomStickSlider(PTZStore* ptz, QWidget* parent = nullptr);
    ~ZoomStickSlider() override;
    const MasterRules::ZoomStick& stick() const { return stick_; }
    // The stick at v (-1 … 1) as a drag puts it there.
    void dragTo(double v);
    // The end of a drag: spring back and stop.
    void endDrag();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Ends a drag that will see no release: lets go of the handle, stops.
    void cancelDrag();
    void abort();
    void send(const MasterRules::ZoomCall& call);

    QPointer<PTZStore> ptz_;
    MasterRules::ZoomStick stick_;
    // The camera the running zoom goes to: a stop after a deselection still
    // reaches it.
    std::optional<PTZCamera> target_;
    QVariantAnimation* back_ = nullptr;
    HoldWatch* watch_ = nullptr;
};

class PTZQuickBlock final : public QWidget {
    Q_OBJECT
public:
    PTZQuickBlock(PTZStore* ptz, MixerFace* mixer, QWidget* parent = nullptr);

    bool saving() const { return saving_; }
    void setSaving(bool on);

    QWidget* leftColumn() const { return left_; }
    MiniJoystick* joystick() const { return joystick_; }
    ZoomStickSlider* zoomStick() const { return zoom_; }
    const QList<CamSlot*>& camSlots() const { return slots_; }
    QLabel* hint() const { return hint_; }
    const QList<PanelButton*>& presetKeys() const { return presets_; }
    HoldButton* wideKey() const { return wide_; }
    HoldButton* teleKey() const { return tele_; }
    ToggleSwitch* saveSwitch() const { return save_; }
    QLabel* saveLabel() const { return saveLabel_; }
    QLabel* lineText() const { return line_; }
    SymbolNote* note() const { return note_; }
    QWidget* presetRow() const { return presetRow_; }
    QWidget* optionRow() const { return optionRow_; }
    // The preset key's context menu action: store n, mode unchanged.
    void storeFromMenu(int n);
    // Whether preset key n shows the store mode's orange outline.
    bool outlined(int n) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshTally();
    void presetClicked(int n);

    QPointer<PTZStore> ptz_;
    QPointer<MixerFace> m_;
    bool saving_ = false;
    QWidget* left_;
    MiniJoystick* joystick_;
    ZoomStickSlider* zoom_;
    QList<CamSlot*> slots_;
    QLabel* hint_;
    QWidget* presetRow_;
    QList<PanelButton*> presets_;
    QList<PresetOutline*> outlines_;
    HoldButton* wide_;
    HoldButton* tele_;
    QWidget* optionRow_;
    QLabel* saveLabel_;
    ToggleSwitch* save_;
    QLabel* line_;
    SymbolNote* note_;
};
