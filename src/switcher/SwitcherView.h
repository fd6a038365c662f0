#pragma once
// The Master page: the panel's ten sections (program, preview, transition,
// record, stream, outputs, keyers, PTZ, macros, return channel) in a vertical
// scroll area, in rows of weighted columns that the operator rearranges by
// dragging, widens, collapses and resets. The arrangement lives only in the
// settings "panelLayout", "panelWeights" and "panelCollapsed" (PanelLayoutModel);
// every write of them re-lays the page. Sections are built once and kept: a
// re-lay only moves, shows or hides them.
//
// - The contents of pgm, pvw, trans, out, key, rec, stream and macro are
//   disabled while the link is not connected; PTZ and the return channel never
//   as a whole, and the section headers never.
// - The macro section is on the page only while the switcher reports macros;
//   its place and width stay stored meanwhile.
// - Keys while the page is shown, whatever has the focus in the window: space
//   cuts, return runs AUTO and lights the keys, "1" … "9", "0" select on
//   preview the key of the preview row whose hint shows that digit. A held key
//   acts once (KeyGuard); never taken from a focused text input (its own keys
//   stay its own, Return included), never from an open menu, popup or dialog.
//   Active also while the link is down (the Mixer sends nothing then). While
//   the page is shown, Tab in its window visits only text inputs, and no
//   other control draws a focus ring (Space would cut, not press it).
// - The AUTO light (`fade`) is driven by AutoLight and drawn by both grids.
// - The sections are laid out at the page's width less the scroll bar's room,
//   whether the bar shows or not (where it does not, its room stays empty):
//   the arrangement follows the width alone, never what showed before.

#include <QHash>
#include <QPointer>
#include <QScrollArea>

#include "switcher/PanelLayoutModel.h"
#include "widgets/AppStores.h"

class AutoLight;
class KeyGuardWatch;
class BusGrid;
class DropCapsule;
class EndDropZone;
class MixerFace;
class PanelDrag;
class PanelFlow;
class PanelSection;
class PTZStore;
class QShortcut;
class QVariantAnimation;
class SectionHost;
class TransitionBlock;

class SwitcherView : public QScrollArea {
    Q_OBJECT
public:
    struct Timing {
        int lightResetDelayMs = 1500;  // AUTO light: reset after the duration plus this
        // How long the sections take to reach a new arrangement (0: at once).
        int collapseMs = 180;  // a section collapsed or expanded
        int weightMs = 200;    // a width chosen in the width menu
        int resetMs = 200;     // the whole arrangement reset
        int moveMs = 220;      // a section dropped somewhere else
    };
    // Around the page and between its sections.
    static constexpr int pageMargin = 12;
    static constexpr int flowSpacing = 10;

    explicit SwitcherView(const AppStores& stores, QWidget* parent = nullptr);
    SwitcherView(const AppStores& stores, Timing timing, QWidget* parent = nullptr);
    ~SwitcherView() override;

    // The section of an id (built once, whether on the page or not).
    PanelSection* section(const QString& id) const { return sections_.value(id); }
    BusGrid* programGrid() const { return program_; }
    BusGrid* previewGrid() const { return preview_; }
    TransitionBlock* transitionBlock() const { return transition_; }
    PanelFlow* flow() const { return flow_; }
    EndDropZone* endZone() const { return endZone_; }
    PanelDrag* drag() const { return drag_; }
    DropCapsule* capsule() const { return capsule_; }
    QWidget* contentWidget() const { return content_; }
    PanelLayoutModel& layoutModel() { return model_; }

    double fade() const { return fade_; }
    AutoLight* light() const { return light_; }
    // Starts the AUTO light (from dark only).
    void startFade();

    // The ids on the page, in flow order.
    QStringList shownIds() const;

    // What Tab visits on the page: the controls that keep the page's keys
    // (text inputs), section by section in the order they are shown (row by
    // row, each row's columns left to right), within a section in its own
    // order; only what can take the focus now.
    QList<QWidget*> tabStops() const;
    // What Tab visits in the window while the page is shown: the text inputs
    // in the window's order, the page's tabStops() where the page stands.
    QList<QWidget*> windowStops() const;

protected:
    // Tab and Shift+Tab go round windowStops(), from the last to the first;
    // with none, the focus stays where it is.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(const AppStores& stores, Timing timing);
    PanelSection* wrap(const QString& id, const QString& title, QWidget* summary, QWidget* content);
    QWidget* nameTagSummary(const QString& bus, bool program);
    QWidget* ptzSummary(PTZStore* ptz);
    void relayout();
    // Moves the focus to the next (previous) of windowStops().
    bool tabWithin(bool next);
    // Focusable controls in section order: all of them, or what can take the focus now.
    QList<QWidget*> focusOrder(bool onlyNow) const;
    void orderTabs();
    void followLink();
    void followMacros();
    void setFade(double f);
    void refreshDigitKeys();
    // The content at the width the page lays out at, and as tall as it needs
    // (at least the visible height).
    void fitContent();
    bool ownsKey(QObject* target, int key, Qt::KeyboardModifiers mods) const;
    // Watches the keys of the focused widget while it lies in this window.
    void watchFocus(QWidget* now);

    QPointer<MixerFace> m_;
    QPointer<QWidget> watched_;        // the focused widget whose keys pass the filter
    QPointer<QWidget> watchedWindow_;  // the window's own keys (nothing focused)
    PanelLayoutModel model_;
    PanelDrag* drag_ = nullptr;
    QWidget* content_ = nullptr;
    SectionHost* host_ = nullptr;
    PanelFlow* flow_ = nullptr;
    Timing timing_;
    EndDropZone* endZone_ = nullptr;
    DropCapsule* capsule_ = nullptr;
    QHash<QString, PanelSection*> sections_;
    BusGrid* program_ = nullptr;
    BusGrid* preview_ = nullptr;
    TransitionBlock* transition_ = nullptr;
    AutoLight* light_ = nullptr;
    QVariantAnimation* fadeAnim_ = nullptr;
    double fade_ = 0;
    bool hasMacros_ = false;
    QList<QShortcut*> digitKeys_;
    KeyGuardWatch* keyGuard_ = nullptr;
};
