#pragma once
// SceneTile: the large button that stands for one scene on the show page when
// it is not in table mode. Top row: the number badge, the "LIVE" capsule while
// the scene is live, and the edit button; below, centred, the scene's symbol
// and its name (at most three lines). Filled with the base colour at 32 %,
// with the border of the scene look (blinking red while live, dashed white
// while arranging, else the base colour).
//
// A click fires the scene unless the page arranges its tiles; the edit button
// and the context menu's "Name, Farbe, Symbol …" set the store's `editing`.
// The tile keeps no scene state: the page hands it the scene on every change.

#include <QWidget>

#include "show/ShowScene.h"

class Capsule;
class ClampedText;
class LiveBlink;
class MixerFace;
class QMenu;
class ShowStore;
class SymbolButton;
class TileDrag;

class SceneTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int minHeight = 220;
    static constexpr int inset = 14;
    static constexpr int spacing = 10;
    static constexpr int badgeSide = 30;
    static constexpr int symbolSide = 54;
    static constexpr double fillAlpha = 0.32;

    SceneTile(MixerFace* mixer, ShowStore* store, QWidget* parent = nullptr);

    void setScene(const ShowScene& scene, int number);
    const ShowScene& scene() const { return scene_; }
    int number() const { return number_; }
    void setArrange(bool on);
    bool arrange() const { return arrange_; }
    bool isLive() const;

    // What a click on the tile's face does: fires the scene unless arranging.
    void click();
    // The context menu as a secondary click opens it (the caller owns it).
    QMenu* buildContextMenu();

    SymbolButton* editButton() const { return edit_; }
    Capsule* liveMark() const { return live_; }
    ClampedText* nameText() const { return name_; }
    LiveBlink* blink() const { return blink_; }
    TileDrag* drag() const { return drag_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshLive();
    void place();
    QColor symbolInk() const;

    MixerFace* mixer_ = nullptr;
    ShowStore* store_ = nullptr;
    ShowScene scene_;
    int number_ = 0;
    bool arrange_ = false;
    bool pressed_ = false;

    SymbolButton* edit_ = nullptr;
    Capsule* live_ = nullptr;
    ClampedText* name_ = nullptr;
    LiveBlink* blink_ = nullptr;
    TileDrag* drag_ = nullptr;
};
