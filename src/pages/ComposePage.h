#pragma once
// The MultiSource and colour page "MultiSource & Farben": the hosted
// MultiSource views (presets, canvas, background), the window tabs and window
// rows on one two-way binding of the effective window, the colour-plane tabs
// and rows, and a miniature of the layout floating over the top-right corner
// once the layout card has scrolled near the page top.

#include <QPointer>
#include <limits>

#include "widgets/AppStores.h"
#include "widgets/Page.h"

class GroupsView;
class IndexTabs;
class MixerFace;
class MultiSourceCanvas;
class MultiSourceMini;
class WindowSelection;
class QPropertyAnimation;

// How the miniature floats: width, padding and the fade.
struct MiniatureTiming {
    int fadeMs = 150;
};

class ComposePage : public Page {
    Q_OBJECT
public:
    static constexpr int miniWidth = 210;
    static constexpr int miniPadding = 10;
    static constexpr double miniLimit = 240;

    explicit ComposePage(const AppStores& stores, QWidget* parent = nullptr);
    ComposePage(const AppStores& stores, MiniatureTiming timing, QWidget* parent = nullptr);

    // The effective window: the chosen one when reported, else the first, else 0.
    int window() const;
    void setWindow(int w);  // the binding's write
    int color() const { return color_; }
    IndexTabs* windowTabs() const { return windowTabs_; }
    IndexTabs* colorTabs() const { return colorTabs_; }
    GroupsView* windowGroups() const { return windowGroups_; }
    GroupsView* colorGroups() const { return colorGroups_; }
    MultiSourceCanvas* canvas() const { return canvas_; }
    WindowSelection* selection() const { return selection_; }
    QWidget* marker() const { return marker_; }
    // The marker's distance below the page top (+inf until it reported).
    double markerBelowTop() const { return markY_ - topY_; }
    // Whether the miniature is meant to show (it may still be fading).
    bool miniatureShown() const { return shown_; }
    MultiSourceMini* miniature() const { return mini_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshWindows();
    void followWindow();
    void rebuildWindowGroups();
    void rebuildColorGroups();
    void measure();
    void placeMini();

    MixerFace& m_;
    MiniatureTiming timing_;
    WindowSelection* selection_ = nullptr;
    int shownWindow_ = -1;
    int color_ = 0;
    double markY_ = std::numeric_limits<double>::infinity();
    double topY_ = 0;
    bool shown_ = false;
    bool placed_ = false;
    QList<int> windows_;
    IndexTabs* windowTabs_ = nullptr;
    IndexTabs* colorTabs_ = nullptr;
    QWidget* windowHolder_ = nullptr;
    QWidget* colorHolder_ = nullptr;
    GroupsView* windowGroups_ = nullptr;
    GroupsView* colorGroups_ = nullptr;
    MultiSourceCanvas* canvas_ = nullptr;
    QWidget* marker_ = nullptr;
    MultiSourceMini* mini_ = nullptr;
    QPropertyAnimation* anim_ = nullptr;
};
