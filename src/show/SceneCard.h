#pragma once
// SceneCard: one scene as a coloured panel, in three modes:
//   editable  (scenes page):  header with the symbol menu, the name field,
//                             the colour menu and "…" (forward, backward,
//                             duplicate, delete); the scene table; a bottom
//                             row with "Schnitt"/"Blende" and "Jetzt schalten".
//   read-only (show page, table mode): header with the symbol, the name, the
//                             "LIVE" capsule while live and the edit button;
//                             a click on the header fires the scene.
//   arranging (show page arranging its tiles): as read-only, but the header
//                             does not fire and the card can be dragged onto
//                             another to exchange the two.
// Filled with the base colour at 28 %, with the border of the scene look.
// The table's menus work in every mode. Every choice goes to the store at
// once; the card keeps no state and refreshes in place when the host hands it
// the stored scene again, so the name field keeps its focus and cursor while
// the operator types.

#include <QWidget>

#include "show/ScenePaint.h"
#include "show/ShowScene.h"

class Capsule;
class ClampedText;
class LiveBlink;
class NameField;
class MixerFace;
class QMenu;
class QPushButton;
class SceneCardHeader;
class SceneMenuButton;
class SceneTable;
class SegmentedPicker;
class ShowStore;
class SymbolButton;
class TileDrag;

class SceneCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int inset = 12;
    static constexpr int spacing = 10;
    static constexpr double fillAlpha = ScenePaint::cardFillAlpha;
    static constexpr int editableWidth = 360;  // on the scenes page

    SceneCard(MixerFace* mixer, ShowStore* store, bool editable, QWidget* parent = nullptr);

    void setScene(const ShowScene& scene, int number);
    const ShowScene& scene() const { return scene_; }
    int number() const { return number_; }
    bool editable() const { return editable_; }
    void setArrange(bool on);
    bool arrange() const { return arrange_; }
    bool isLive() const;

    // What a click on the header does: fires the scene, in read-only mode only.
    void clickHeader();
    // The menus as a click opens them (the caller owns them).
    QMenu* buildMoreMenu();
    QMenu* buildSymbolMenu();
    QMenu* buildColorMenu();
    QMenu* buildContextMenu();

    // Parts, for the page and for checks.
    SceneCardHeader* header() const { return header_; }
    SceneTable* table() const { return table_; }
    NameField* nameField() const { return nameField_; }          // editable only
    ClampedText* nameText() const { return nameText_; }          // read-only only
    SceneMenuButton* symbolMenu() const { return symbolMenu_; }  // editable only
    SceneMenuButton* colorMenu() const { return colorMenu_; }    // editable only
    SymbolButton* moreButton() const { return more_; }           // editable only
    SymbolButton* editButton() const { return edit_; }           // read-only only
    Capsule* liveMark() const { return live_; }                  // read-only only
    SegmentedPicker* mixPicker() const { return mixPicker_; }    // editable only
    QPushButton* fireButton() const { return fire_; }            // editable only
    LiveBlink* blink() const { return blink_; }
    TileDrag* drag() const { return drag_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildHeader();
    void refreshLive();
    void refreshLink();
    void refreshName();
    void popup(QMenu* menu, QWidget* below);
    void requestEdit();

    MixerFace* mixer_ = nullptr;
    ShowStore* store_ = nullptr;
    bool editable_ = false;
    bool arrange_ = false;
    ShowScene scene_;
    int number_ = 0;

    SceneCardHeader* header_ = nullptr;
    SceneTable* table_ = nullptr;
    NameField* nameField_ = nullptr;
    ClampedText* nameText_ = nullptr;
    SceneMenuButton* symbolMenu_ = nullptr;
    SceneMenuButton* colorMenu_ = nullptr;
    SymbolButton* more_ = nullptr;
    SymbolButton* edit_ = nullptr;
    Capsule* live_ = nullptr;
    SegmentedPicker* mixPicker_ = nullptr;
    QPushButton* fire_ = nullptr;
    LiveBlink* blink_ = nullptr;
    TileDrag* drag_ = nullptr;
};

// The header of a card on the panel style; in read-only mode a click on it
// fires the scene, in the other modes presses pass to the card (dragging).
class SceneCardHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int inset = 10;
    static constexpr int spacing = 10;
    static constexpr int badgeSide = 28;

    explicit SceneCardHeader(QWidget* parent = nullptr);
    void setNumber(int number);
    int number() const { return number_; }
    void setClickable(bool on) { clickable_ = on; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int number_ = 0;
    bool clickable_ = false;
    bool pressed_ = false;
};
