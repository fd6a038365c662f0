#pragma once
// ShowPage: the operator's live surface, the page "Show". Top to bottom:
//   the header: "Show", the picker "Tabelle"/"Buttons" (the setting
//     "showTable"), the stepper "{0} Spalten" (the setting "showColumns",
//     1 to 8) and the toggle "Kacheln anordnen" (off whenever the page opens);
//   the scene area (SceneGrid): tiles or read-only cards in the column rule's
//     number of columns;
//   the status bar: chips for Program, Preview, every output and Reelmark,
//     then "Tasten 1–9 schalten die Szenen"; what does not fit the page's
//     width goes on to a further line (never out of the window).
// The keys 1 to 9 fire the first nine scenes while the page is shown in the
// active window (not while arranging, not while the style sheet or a text
// field has the keys). The page presents the style sheet whenever the store's
// `editing` names a scene and clears `editing` when the sheet closes.
// It keeps no scene data of its own.

#include <QList>
#include <QPointer>
#include <QWidget>

#include "widgets/AppStores.h"

class KeyGuardWatch;
class MixerFace;
class QLabel;
class QHBoxLayout;
class QPushButton;
class QShortcut;
class SceneGrid;
class SceneStyleSheet;
class SegmentedPicker;
class ShowStore;
class StatusChip;
class SymbolButton;

class ShowPage : public QWidget {
    Q_OBJECT
public:
    explicit ShowPage(const AppStores& stores, QWidget* parent = nullptr);
    ShowPage(MixerFace* mixer, ShowStore* store, QWidget* parent = nullptr);
    ~ShowPage() override;

    bool arrange() const { return arrange_; }
    void setArrange(bool on);
    // What the key `digit` (1 to 9) does: fires that scene unless arranging.
    void pressDigit(int digit);

    SceneGrid* grid() const { return grid_; }
    SegmentedPicker* modePicker() const { return mode_; }
    QLabel* columnsLabel() const { return columnsLabel_; }
    SymbolButton* fewerColumns() const { return fewer_; }
    SymbolButton* moreColumns() const { return more_; }
    QPushButton* arrangeButton() const { return arrangeButton_; }
    const QList<StatusChip*>& chips() const { return chips_; }
    QLabel* keysCaption() const { return keysCaption_; }
    QWidget* statusBar() const { return statusBar_; }
    SceneStyleSheet* sheet() const;
    const QList<QShortcut*>& shortcuts() const { return shortcuts_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    // The header's right inset: its controls end where the cards end, left
    // of the grid's scroll bar.
    void alignHeader();
    QWidget* buildStatusBar();
    void refreshMode();
    void refreshColumns();
    void refreshStatus();
    void refreshKeys();
    void presentSheet();

    MixerFace* mixer_ = nullptr;
    ShowStore* store_ = nullptr;
    bool arrange_ = false;

    SegmentedPicker* mode_ = nullptr;
    QLabel* columnsLabel_ = nullptr;
    SymbolButton* fewer_ = nullptr;
    SymbolButton* more_ = nullptr;
    QPushButton* arrangeButton_ = nullptr;
    QHBoxLayout* headerRow_ = nullptr;
    SceneGrid* grid_ = nullptr;
    QWidget* statusBar_ = nullptr;
    QList<StatusChip*> chips_;
    QLabel* keysCaption_ = nullptr;
    QList<QShortcut*> shortcuts_;
    KeyGuardWatch* keyGuard_ = nullptr;
    QPointer<QWidget> sheet_;  // the style sheet while it is open
};
