#pragma once
// RootView fills the window: the top bar across the top, the page list on the
// left (a fixed sidebar in a wide window, a drawer over the page in a narrow
// one) and the current page in the remaining space.
//
// It holds which page is shown (not persisted: every start begins with
// TAVINOR_PANE or the Master page), makes the pages that need a live switcher
// take no input while the link is not connected, opens Setup on a first start
// without a switcher address, and writes page and link changes to the debug
// log. Everything below the root view is built anew when the setting "lang"
// changes; the shown page and the drawer survive that.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "shell/Pane.h"
#include "shell/SetupPage.h"
#include "widgets/AppStores.h"

class PageList;
class TopBar;
class Capsule;
class SidebarSlot;
class DrawerOverlay;

class RootView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The value of TAVINOR_PANE; none when the variable is absent.
        std::optional<QString> pane;
        // How the Setup page is made.
        SetupPage::Options setup;
        // The environment's values.
        static Options fromEnvironment();
    };

    explicit RootView(const AppStores& stores, QWidget* parent = nullptr);
    RootView(const AppStores& stores, Options options, QWidget* parent = nullptr);
    ~RootView() override;

    // The page shown; none shows the Master page.
    std::optional<Pane> section() const { return section_; }
    void setSection(std::optional<Pane> pane);

    // The sidebar button of the top bar: flips the drawer in the compact
    // layout, the stored "sidebarOpen" otherwise.
    void toggleSidebar();
    bool sidebarOpen() const;
    bool drawerOpen() const { return drawer_; }
    bool isCompact() const { return compact_; }

    // What is built below the root view (replaced by a language change).
    TopBar* topBar() const { return topBar_; }
    // The note while settings cannot be written: a tag in the top bar that
    // says so, with the note as its tooltip. It takes room from no page and
    // covers no control, so nothing moves under the pointer when it comes or
    // goes.
    QString settingsNote() const { return noteText_; }
    Capsule* settingsTag() const;
    // Shows `text` as that note (empty: none) until the settings' state
    // changes again; `quitting`: the app quits with it, and the tag says
    // that the last changes are lost (until the problem ends: another
    // problem meanwhile keeps that note).
    void showSettingsNote(const QString& text, bool quitting = false);
    PageList* sidebar() const { return sidebarList_; }
    PageList* drawerList() const { return drawerList_; }
    QWidget* sidebarSlot() const;
    QWidget* drawerOverlay() const;
    QWidget* page() const { return page_; }
    // Number of times the content below the root view was built.
    int builds() const { return builds_; }

signals:
    void sectionChanged(std::optional<Pane> pane);
    void rebuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void rebuild();
    void showPage();
    QWidget* makePage(std::optional<Pane> pane);
    void updateEnabled();
    void applyLayout(bool animate);
    void setDrawer(bool open, bool animate);
    void onLinkChanged();
    void onSyncedChanged();
    bool connected() const;

    AppStores stores_;
    Options options_;

    std::optional<Pane> section_;
    bool drawer_ = false;
    bool compact_ = false;
    bool appeared_ = false;
    bool lastConnected_ = false;
    bool lastSynced_ = false;
    QString lang_;
    bool rebuildQueued_ = false;
    int builds_ = 0;

    QPointer<QWidget> body_;
    TopBar* topBar_ = nullptr;
    QString noteText_;  // what the settings note says
    bool quitting_ = false;
    QWidget* pageArea_ = nullptr;
    SidebarSlot* slot_ = nullptr;
    PageList* sidebarList_ = nullptr;
    QWidget* pageHost_ = nullptr;
    DrawerOverlay* overlay_ = nullptr;
    PageList* drawerList_ = nullptr;
    QPointer<QWidget> page_;

    QVariantAnimation sidebarAnim_;
    QVariantAnimation drawerAnim_;
};
