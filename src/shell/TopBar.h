#pragma once
// The bar across the top of the window. Left: the sidebar button, the brand and
// the product title; middle: the clock and the show-timer chip; right: the red
// status tags, the link dot, the simulator tag, the status text, a spinner while
// the switcher is read and the re-read button. Always in the dark scheme.
// While settings cannot be saved, a tag says so between the clock and a side
// group, the whole note in its tooltip; the status text and the product
// title give way to it first (TopBarLogic::arrange).

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>

#include "shell/Pane.h"
#include "shell/TopBarLogic.h"
#include "widgets/Buttons.h"
#include "widgets/Capsule.h"

class MixerFace;
class TimerHub;
class TimerChip;
class ClockView;
class NorvaleBrandText;
class LinkDot;
class Spinner;

class TopBar : public QWidget {
    Q_OBJECT
public:
    TopBar(MixerFace* mixer, TimerHub* hub, QWidget* parent = nullptr);
    ~TopBar() override;

    void setCompact(bool compact);
    bool isCompact() const { return compact_; }

    // The note of a settings problem (empty: none): the tag shows while
    // there is one, with the note as its tooltip; while the app quits with
    // it, the tag says that the last changes are lost.
    void setSettingsNote(const QString& note, bool quitting = false);
    QString settingsNote() const { return settingsNote_; }
    Capsule* settingsTag() const { return settingsTag_; }

    // What the bar currently shows (for tests and accessibility checks).
    QStringList visibleTags() const;
    QString statusText() const;       // whole
    QString statusShownText() const;  // as shown: elided, or empty while it gives way
    QString statusToolTip() const;
    DotColor dotColor() const;
    bool spinnerShown() const;
    bool reReadShown() const;
    bool reReadEnabled() const;
    std::optional<QString> simulatorTagText() const;  // none while hidden
    bool productTitleShown() const;
    // False while the status text gives way (to keep the clock centred, or
    // to the settings tag).
    bool statusTextShown() const;
    // The last layout: what it was worked out from and what came of it.
    std::pair<TopBarLogic::Bar, TopBarLogic::Arrangement> arranged() const { return arranged_; }

    SymbolButton* sidebarButton() const { return sidebarButton_; }
    SymbolButton* reReadButton() const { return reRead_; }
    StatusTag* simulatorTag() const { return simTag_; }
    ClockView* clock() const { return clock_; }
    NorvaleBrandText* brand() const { return brand_; }
    QWidget* shadow() const { return shadow_; }

signals:
    void toggleSidebar();
    // The simulator tag asks for a page (the Setup page).
    void sectionRequested(std::optional<Pane> pane);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    // A publish re-lays the bar only when something the bar shows changed.
    void refreshOnPublish();
    void applyMetrics();
    void relayout();
    void placeShadow();
    TopBarLogic::Bar barNow() const;

    QPointer<MixerFace> m_;
    QPointer<TimerHub> hub_;
    std::optional<TopBarLogic::Snapshot> shown_;  // what the bar shows now
    bool compact_ = false;

    QWidget* left_;
    QWidget* middle_;
    QWidget* right_;
    SymbolButton* sidebarButton_;
    NorvaleBrandText* brand_;
    QLabel* title_;
    ClockView* clock_;
    TimerChip* chip_;
    StatusTag* rec_;
    StatusTag* live_;
    StatusTag* ftb_;
    LinkDot* dot_;
    StatusTag* simTag_;
    QLabel* status_;
    Spinner* spinner_;
    SymbolButton* reRead_;
    Capsule* settingsTag_ = nullptr;
    QString settingsNote_;
    QPointer<QWidget> shadow_;
    std::optional<QPoint> dragFrom_;
    QString statusFull_;
    std::pair<TopBarLogic::Bar, TopBarLogic::Arrangement> arranged_;
};
