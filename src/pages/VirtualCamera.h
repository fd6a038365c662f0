#pragma once
// The virtual cameras: one 4K picture at HDMI 1 cut into three Full-HD crops
// that the switcher offers as IN 1 … IN 3.
//
// VirtualCameraCard switches the feature (the scaling port type of the listed
// inputs) and edits the three crops; CropEditor edits one crop with a sketch
// of the 4K picture (click or drag to place the crop's centre), three
// sliders and the preview-edit switch. Everything is read from and written to
// the switcher through the Mixer; the card keeps only which crop is edited.
// Sliders and the sketch send live (only the newest value per parameter goes
// out) and send nothing more on release; switches and buttons send once.
// The rules are in VirtualCameraRules.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>

#include "pages/VirtualCameraRules.h"
#include "widgets/Page.h"

class MixerFace;
class PanelButton;
class QLabel;
class QPushButton;
class QSlider;
class ToggleSwitch;

// When the card reads the feature back, in milliseconds.
struct VirtualCameraTiming {
    int shownMs = 0;     // after the card comes into view
    int switchMs = 800;  // after the feature switch was used
};

// The 16:9 picture of the 4K input with the crop in it, at most 420 wide.
// A press or drag anywhere in it (also beyond its edges while held) puts the
// crop's centre under the pointer.
class CropSketch : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 420;
    CropSketch(MixerFace& m, QWidget* parent = nullptr);

    void setCrop(int index, const VirtualCameraRules::Crop& crop);
    int index() const { return index_; }
    const VirtualCameraRules::Crop& crop() const { return crop_; }
    // The crop's rectangle as drawn now.
    QRectF cropRect() const;
    // The operator's pointer at `at` (own coordinates): X, then Y, live.
    void placeAt(const QPointF& at);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointer<MixerFace> m_;
    int index_ = 0;
    VirtualCameraRules::Crop crop_;
};

// One slider row: label (110 wide), slider, value text (62 wide, equal digits).
class CropSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int resolution = 1000;  // slider positions over the range
    CropSlider(MixerFace& m, const VirtualCameraRules::Slider& row, QWidget* parent = nullptr);

    void setIndex(int index) { index_ = index; }
    // Shows a value (a value beyond the range puts the slider at its end; the
    // text shows the value itself). Leaves a held slider where the hand is.
    void setValue(double value);
    double value() const { return value_; }
    // The operator moved the slider to `v`: sends the stepped value, live.
    void operatorValue(double v);

    const VirtualCameraRules::Slider& row() const { return row_; }
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return text_; }

private:
    double valueAt(int position) const;
    int positionOf(double value) const;

    QPointer<MixerFace> m_;
    VirtualCameraRules::Slider row_;
    int index_ = 0;
    double value_ = 0;
    QSlider* slider_ = nullptr;
    QLabel* text_ = nullptr;
};

// The editor of one crop: sketch, the three sliders, "Im Preview bearbeiten"
// and "Zurücksetzen". Refreshes in place when one of the crop's keys changes.
class CropEditor : public QWidget {
    Q_OBJECT
public:
    CropEditor(MixerFace& m, int index, QWidget* parent = nullptr);

    int index() const { return index_; }
    void setIndex(int index);

    CropSketch* sketch() const { return sketch_; }
    const std::array<CropSlider*, 3>& sliders() const { return sliders_; }
    ToggleSwitch* editSwitch() const { return edit_; }
    QPushButton* resetButton() const { return reset_; }

private:
    void bindKeys();
    void refresh();

    MixerFace& m_;
    int index_ = 0;
    QObject* keys_ = nullptr;  // owns the bindings of the current crop
    CropSketch* sketch_ = nullptr;
    std::array<CropSlider*, 3> sliders_{};
    ToggleSwitch* edit_ = nullptr;
    QPushButton* reset_ = nullptr;
};

class VirtualCameraCard : public Card {
    Q_OBJECT
public:
    VirtualCameraCard(MixerFace& m, QList<int> inputs, VirtualCameraTiming timing = {}, QWidget* parent = nullptr);

    const QList<int>& inputs() const { return inputs_; }
    int selected() const { return selected_; }
    void setSelected(int crop);
    // Writes a scaling (on) or plain (off) port type to every listed input,
    // then reads the feature back after the switch delay.
    void setActive(bool on);
    // Reads the feature back after `afterMs`; only when connected now.
    void refresh(int afterMs);
    bool active() const;

    ToggleSwitch* featureSwitch() const { return feature_; }
    const std::array<PanelButton*, 3>& cropKeys() const { return keys_; }
    CropEditor* editor() const { return editor_; }
    QLabel* note() const { return note_; }
    // The keys, editor and note as one block.
    QWidget* cropBlock() const { return block_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshFeature();

    MixerFace& m_;
    QList<int> inputs_;
    VirtualCameraTiming timing_;
    int selected_ = 0;
    ToggleSwitch* feature_ = nullptr;
    std::array<PanelButton*, 3> keys_{};
    CropEditor* editor_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* block_ = nullptr;
};
