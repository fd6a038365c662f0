#pragma once
// The card "Presets" of the MultiSource page: a row of preset tiles (each a
// layout thumbnail with its name; the selected one draws the edit buffer, so
// it follows every edit) with a tile that adds the current layout, the editor
// of the selected preset (name, undo, save, discard, delete, on-air notes),
// and the glide settings used at Cut and Auto.
//
// The card owns nothing: every action is an operation of MSPresetStore. While
// the card's page is on screen the selected preset is open in the mixer's
// edit buffer; leaving the page closes it. Only the page's own show and hide
// open and close it: minimising and restoring the window do neither.
//
// "Neu" with no buffer open opens the new preset (with one open, the buffer
// stays and becomes the new preset's working copy); a preset selected while
// the link was down is opened once the switcher is connected and read.
//
// A click on another tile while the open preset has unsaved changes asks
// first (save, discard, cancel; Escape cancels). Delete opens the preset that
// becomes selected, as a click on its tile would, so the buffer never holds a
// deleted preset's layout. Renaming looks up the store's current preset at
// every keystroke. Nothing is rebuilt on a publish: the name field keeps its
// cursor and the tile row its scroll position.

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QUuid>
#include <optional>

#include "connection/MSPreset.h"
#include "widgets/Page.h"

class MixerFace;
class MSPresetStore;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class SymbolNote;
class ToggleSwitch;

// One preset tile: the thumbnail 112 wide and the name, on a rounded plate.
class PresetTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double thumbWidth = 112;
    static constexpr int inset = 8;
    static constexpr int gap = 5;

    PresetTile(MixerFace& m, MSPresetStore& store, QUuid id, QWidget* parent = nullptr);
    QUuid id() const { return id_; }
    bool selected() const;
    // The values the thumbnail draws: the edit buffer on the selected tile
    // (the stored values without one), the stored values elsewhere.
    MSPreset::Values shownValues() const;
    QString name() const;
    int paints() const { return paints_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<MixerFace> m_;
    QPointer<MSPresetStore> store_;
    QUuid id_;
    int paints_ = 0;
};

// The dashed tile "Neu" that adds the current layout.
class AddPresetTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit AddPresetTile(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {80, 96}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// The duration stepper of the glide: "Dauer 0.5 s" with − and +, 0.2 to 3.0
// in steps of 0.1, kept to one decimal.
namespace GlideStepper {
inline constexpr double lowest = 0.2;
inline constexpr double highest = 3.0;
inline constexpr double step = 0.1;
// One decimal, within the bounds.
double clamp(double seconds);
// The label: the translation of "Dauer", a blank, the seconds with a point
// as the decimal separator in every language, " s".
QString label(double seconds);
}  // namespace GlideStepper

class MultiSourcePresetsCard : public Card {
    Q_OBJECT
public:
    MultiSourcePresetsCard(MixerFace& m, MSPresetStore& store, QWidget* parent = nullptr);
    // A card deleted while on screen leaves it too: the buffer closes.
    ~MultiSourcePresetsCard() override;

    // The selected preset, the one waiting behind the dialog, and the state
    // the face is drawn from.
    std::optional<MSPreset> selectedPreset() const;
    const std::optional<MSPreset>& pendingSwitch() const { return pending_; }
    bool dirty() const;
    bool connected() const;

    // Parts (tests and screenshots).
    QList<PresetTile*> tiles() const { return tiles_; }
    PresetTile* tile(const QUuid& id) const;
    AddPresetTile* addTile() const { return add_; }
    QScrollArea* tileRow() const { return scroll_; }
    QLabel* hint() const { return hint_; }
    QWidget* editor() const { return editor_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* undoButton() const { return undo_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* discardButton() const { return discard_; }
    QPushButton* deleteButton() const { return delete_; }
    SymbolNote* airNote() const { return note_; }
    ToggleSwitch* glideToggle() const { return glide_; }
    QLabel* glideLabel() const { return glideLabel_; }
    QWidget* stepper() const { return stepper_; }
    QLabel* stepperLabel() const { return stepLabel_; }
    QPushButton* stepDown() const { return stepDown_; }
    QPushButton* stepUp() const { return stepUp_; }
    QDialog* dialog() const { return dialog_; }

    // What a click on a tile does (the tile's own click runs this).
    void tileClicked(const QUuid& id);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncTiles();
    void fitRowHeight();
    void refresh();
    void refreshEditor();
    void refreshGlide();
    void askBeforeSwitch(const MSPreset& preset);
    void openOnceConnected();
    void finishSwitch(int outcome);

    QPointer<MixerFace> m_;
    QPointer<MSPresetStore> store_;
    std::optional<MSPreset> pending_;

    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    QList<PresetTile*> tiles_;
    AddPresetTile* add_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* editor_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* discard_ = nullptr;
    QPushButton* delete_ = nullptr;
    SymbolNote* note_ = nullptr;
    QLabel* glideLabel_ = nullptr;
    ToggleSwitch* glide_ = nullptr;
    QWidget* stepper_ = nullptr;
    QLabel* stepLabel_ = nullptr;
    QPushButton* stepDown_ = nullptr;
    QPushButton* stepUp_ = nullptr;
    QPointer<QDialog> dialog_;
};
