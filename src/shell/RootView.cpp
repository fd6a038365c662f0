/*
 * Builds the window content as one replaceable body widget and keeps it in step with the chosen
 * page, the mixer link, the window width and the stored settings. Page choices from the top bar
 * and both lists meet in setSection, which swaps the page. Width and sidebar changes go through
 * applyLayout, which sets compact_ first and then lets setDrawer settle the overlay. The section,
 * the drawer flag and the note live on the root view rather than in the body, so build() can
 * restore them after a language change. Until appeared_ is set, page and link changes are not
 * logged.
 */
#include "shell/RootView.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/L10nSettings.h"
#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "connection/MixerFace.h"
#include "shell/PageList.h"
#include "shell/PageRegistry.h"
#include "shell/RootRules.h"
#include "shell/TopBar.h"
#include "widgets/Theme.h"

namespace {
const Setting<bool> kSidebarOpen{QStringLiteral("sidebarOpen"), true};
constexpr int kDividerWidth = 1;
constexpr int kSlotWidth = RootRules::sidebarWidth + kDividerWidth;

void log(const std::pair<QString, QString>& line) { DebugLog::shared().log(line.first, line.second); }

// A vertical hairline in the separator colour.
class VDivider : public QWidget {
public:
    explicit VDivider(QWidget* parent) : QWidget(parent) { setFixedWidth(kDividerWidth); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Theme::separator(Theme::appearanceOf(this)));
    }
};
}  // namespace

// The fixed sidebar and the divider after it. Its width is animated between
// nothing and the sidebar's width; the list slides out to the leading edge.
class SidebarSlot : public QWidget {
public:
    SidebarSlot(PageList* list, QWidget* parent) : QWidget(parent), list_(list) {
        list_->setParent(this);
        divider_ = new VDivider(this);
        // Comes last because it calls place(), which needs both the list and the divider.
        setShownWidth(kSlotWidth);
    }
    void setShownWidth(int w) {
        shown_ = w;
        setFixedWidth(w);
        setVisible(w > 0);
        // Called directly as well as from resizeEvent, since a hidden widget gets its resize event
        // late.
        place();
    }
    int shownWidth() const { return shown_; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        // The list keeps its full width and is shifted, not squeezed. With 100 of the 211 pixels
        // shown, x is -111 and the divider sits at 99, the slot's last pixel column.
        const int x = shown_ - kSlotWidth;
        list_->setGeometry(x, 0, RootRules::sidebarWidth, height());
        divider_->setGeometry(x + RootRules::sidebarWidth, 0, kDividerWidth, height());
    }
    PageList* list_;
    VDivider* divider_;
    int shown_ = 0;
};

// The drawer of the compact layout: a scrim over the whole page area and the
// page list on the window background at the leading edge. A click on the
// scrim asks to close it.
class DrawerOverlay : public QWidget {
public:
    DrawerOverlay(PageList* list, QWidget* parent) : QWidget(parent), list_(list) {
        panel_ = new ThemeBackground(this);
        auto* column = new QVBoxLayout(panel_);
        column->setContentsMargins(0, 0, 0, 0);
        list_->setParent(panel_);
        column->addWidget(list_);
        hide();
    }
    std::function<void()> onScrim;

    // 0: the drawer is out of sight at the leading edge, 1: fully in.
    void setProgress(double t) {
        progress_ = t;
        place();
        update();
    }
    double progress() const { return progress_; }
    QWidget* panel() const { return panel_; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Darkness follows the slide: alpha is 0 when closed, 57 halfway and 114 when fully open.
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.45 * progress_)));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (!panel_->geometry().contains(event->position().toPoint()) && onScrim) onScrim();
        // Accepted inside and outside the panel, so a press on the overlay does not travel on to
        // the page area behind it.
        event->accept();
    }

private:
    void place() {
        const int w = RootRules::drawerWidth(width());
        // At progress 0.5 a 260 pixel panel starts at -130; at 0 it lies wholly left of the edge.
        panel_->setGeometry(int(-(1.0 - progress_) * w), 0, w, height());
    }
    PageList* list_;
    ThemeBackground* panel_;
    double progress_ = 0;
};

// ---------------------------------------------------------------- RootView

RootView::Options RootView::Options::fromEnvironment() {
    Options o;
    o.pane = RootRules::paneFromEnvironment();
    o.setup = SetupPage::environmentOptions();
    return o;
}

RootView::RootView(const AppStores& stores, QWidget* parent) : RootView(stores, Options::fromEnvironment(), parent) {}

RootView::RootView(const AppStores& stores, Options options, QWidget* parent)
    : QWidget(parent), stores_(stores), options_(std::move(options)) {
    Q_ASSERT(stores_.mixer);
    // Section and language must be set before build(): the lists and the first page are made from
    // section_, and lang_ is what later setting changes are compared with.
    section_ = RootRules::initialPane(options_.pane);
    lang_ = L10n::storedCode();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    sidebarAnim_.setDuration(RootRules::toggleMs);
    sidebarAnim_.setEasingCurve(QEasingCurve::InOutQuad);
    // The handler looks up slot_ on each step instead of capturing the slot, so this one
    // connection serves the slots of later builds too. The drawer's handlers do the same with
    // overlay_.
    connect(&sidebarAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (slot_) slot_->setShownWidth(v.toInt());
    });
    drawerAnim_.setDuration(RootRules::toggleMs);
    drawerAnim_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&drawerAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (overlay_) overlay_->setProgress(v.toDouble());
    });
    connect(&drawerAnim_, &QVariantAnimation::finished, this, [this] {
        // The overlay has to stay visible while it slides out, so hiding waits for the end. An
        // opening run ends at 1 and leaves it shown.
        if (overlay_ && overlay_->progress() <= 0.0) overlay_->hide();
    });

    build();

    lastConnected_ = connected();
    lastSynced_ = stores_.mixer->synced();
    connect(stores_.mixer, &MixerFace::linkChanged, this, &RootView::onLinkChanged);
    connect(stores_.mixer, &MixerFace::syncedChanged, this, &RootView::onSyncedChanged);

    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == kSidebarOpen) {
            applyLayout(true);
        } else if (key == L10nSettings::lang) {
            const QString now = L10n::storedCode();
            if (now == lang_) return;
            lang_ = now;
            // Later: the change may come from a control that the rebuild removes.
            if (!rebuildQueued_) {
                rebuildQueued_ = true;
                QTimer::singleShot(0, this, &RootView::rebuild);
            }
        }
    });
}

RootView::~RootView() {
    sidebarAnim_.stop();
    drawerAnim_.stop();
}

QWidget* RootView::sidebarSlot() const { return slot_; }
QWidget* RootView::drawerOverlay() const { return overlay_; }

bool RootView::connected() const { return stores_.mixer->link().kind() == LinkState::Kind::connected; }

bool RootView::sidebarOpen() const { return Settings::shared().get(kSidebarOpen); }

void RootView::build() {
    auto* body = new QWidget(this);
    body_ = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    topBar_ = new TopBar(stores_.mixer, stores_.timers, body);
    connect(topBar_, &TopBar::toggleSidebar, this, &RootView::toggleSidebar);
    connect(topBar_, &TopBar::sectionRequested, this, &RootView::setSection);
    column->addWidget(topBar_);

    pageArea_ = new QWidget(body);
    pageArea_->installEventFilter(this);  // the drawer follows its size
    column->addWidget(pageArea_, 1);
    auto* row = new QHBoxLayout(pageArea_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    sidebarList_ = new PageList;
    sidebarList_->setSection(section_);
    connect(sidebarList_, &PageList::sectionChosen, this, &RootView::setSection);
    slot_ = new SidebarSlot(sidebarList_, pageArea_);
    row->addWidget(slot_);

    pageHost_ = new QWidget(pageArea_);
    auto* host = new QVBoxLayout(pageHost_);
    host->setContentsMargins(0, 0, 0, 0);
    host->setSpacing(0);
    row->addWidget(pageHost_, 1);

    // While settings cannot be written: a tag in the top bar (above).
    connect(&Settings::shared(), &Settings::writeProblemChanged, topBar_,
            [this] { showSettingsNote(Settings::shared().writeProblemText()); });
    // A quit note survives the rebuild; any other note is read afresh from the settings.
    if (!quitting_) noteText_ = Settings::shared().writeProblemText();
    topBar_->setSettingsNote(noteText_, quitting_);

    drawerList_ = new PageList;
    drawerList_->setSection(section_);
    connect(drawerList_, &PageList::sectionChosen, this, &RootView::setSection);
    overlay_ = new DrawerOverlay(drawerList_, pageArea_);
    overlay_->onScrim = [this] { setDrawer(false, true); };

    static_cast<QVBoxLayout*>(layout())->addWidget(body);
    // Qt does not show a child at once when it joins a parent already on screen, which is the case
    // on a rebuild. In the first build the body appears together with the root view.
    if (isVisible()) body->show();

    // After a rebuild page_ may still point at the previous page, which belongs to the old body
    // and is deleted with it. Clearing it keeps showPage() from trying to take that page out of
    // the new host's layout.
    page_.clear();
    showPage();
    applyLayout(false);
    ++builds_;
}

// Replaces the body while section_, drawer_ and noteText_ stay. The animations stop first so that
// no step from the old layout reaches the new widgets, and the old body is deleted later because
// one of its controls may still be handling an event.
void RootView::rebuild() {
    rebuildQueued_ = false;
    sidebarAnim_.stop();
    drawerAnim_.stop();
    if (QWidget* old = body_) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    topBar_ = nullptr;
    slot_ = nullptr;
    overlay_ = nullptr;
    sidebarList_ = drawerList_ = nullptr;
    build();
    emit rebuilt();
}

void RootView::setSection(std::optional<Pane> pane) {
    // None and the Master page compare as different values although both show the same page, so
    // going from one to the other still builds the page anew and emits the signal.
    if (pane == section_) return;
    section_ = pane;
    if (sidebarList_) sidebarList_->setSection(pane);
    if (drawerList_) drawerList_->setSection(pane);
    showPage();
    if (appeared_) {
        setDrawer(false, true);
        log(RootRules::pageLine(pane));
    }
    emit sectionChanged(pane);
}

QWidget* RootView::makePage(std::optional<Pane> pane) {
    return PageRegistry::make(pane.value_or(Pane::panel), PageMake{stores_, options_.setup});
}

void RootView::showPage() {
    if (QWidget* old = page_) {
        pageHost_->layout()->removeWidget(old);
        old->hide();
        // Deferred, because the request to change pages can come from a control on the page being
        // replaced.
        old->deleteLater();
    }
    QWidget* page = makePage(section_);
    page->setParent(pageHost_);
    pageHost_->layout()->addWidget(page);
    page_ = page;
    // A new Setup page missed earlier note changes, so it is given the current text here.
    if (auto* setup = qobject_cast<SetupPage*>(page)) setup->showSettingsNote(noteText_);
    updateEnabled();
    page->show();
    if (overlay_ && overlay_->isVisible()) overlay_->raise();
}

void RootView::showSettingsNote(const QString& text, bool quitting) {
    // Quitting, another problem keeps the quit's note: the changes are lost
    // all the same. Only the problem's end (writing works again) ends it.
    if (quitting_ && !quitting && !text.isEmpty()) return;
    noteText_ = text;
    quitting_ = quitting && !text.isEmpty();
    if (topBar_) topBar_->setSettingsNote(text, quitting_);
    if (auto* setup = qobject_cast<SetupPage*>(page_.data())) setup->showSettingsNote(text);
}

Capsule* RootView::settingsTag() const { return topBar_ ? topBar_->settingsTag() : nullptr; }

void RootView::updateEnabled() {
    // Just the page is disabled; the top bar and the lists keep working, so another page can be
    // chosen while the link is down.
    if (page_) page_->setEnabled(RootRules::pageEnabled(section_, connected()));
}

void RootView::toggleSidebar() {
    if (compact_)
        setDrawer(!drawer_, true);
    else
        Settings::shared().set(kSidebarOpen, !sidebarOpen());  // the change handler animates
}

// Records the wanted state even when the layout is wide, where the drawer is not shown. A drawer
// open at width 600 disappears at 800 and returns at 600, unless choosing another page has closed
// it meanwhile.
void RootView::setDrawer(bool open, bool animate) {
    drawer_ = open;
    if (!overlay_) return;
    const bool shown = compact_ && drawer_;
    const double target = shown ? 1.0 : 0.0;
    // The overlay is in no layout, so it needs its geometry before it is shown. When closing, it
    // stays visible here for the slide out.
    if (shown) {
        overlay_->setGeometry(pageArea_->rect());
        overlay_->show();
        overlay_->raise();
    }
    if (!animate || !isVisible()) {
        drawerAnim_.stop();
        overlay_->setProgress(target);
        overlay_->setVisible(shown);
        return;
    }
    // Progress at the target is not enough to stop here: a drawer closed right after it began to
    // open may still be at 0 while its animation runs towards 1, and that run must be replaced.
    if (overlay_->progress() == target && drawerAnim_.state() != QAbstractAnimation::Running) {
        overlay_->setVisible(shown);
        return;
    }
    drawerAnim_.stop();
    // Starting from the present progress lets a reversal midway, say at 0.4, continue without a
    // jump.
    drawerAnim_.setStartValue(overlay_->progress());
    drawerAnim_.setEndValue(target);
    drawerAnim_.start();
}

void RootView::applyLayout(bool animate) {
    compact_ = RootRules::compact(width());
    if (topBar_) topBar_->setCompact(compact_);
    if (slot_) {
        // A compact window hides the sidebar without touching the stored setting, so it comes back
        // at 211 pixels once the window is wide again.
        const int target = (!compact_ && sidebarOpen()) ? kSlotWidth : 0;
        if (!animate || !isVisible()) {
            sidebarAnim_.stop();
            slot_->setShownWidth(target);
        } else if (slot_->shownWidth() != target || sidebarAnim_.state() == QAbstractAnimation::Running) {
            sidebarAnim_.stop();
            sidebarAnim_.setStartValue(slot_->shownWidth());
            sidebarAnim_.setEndValue(target);
            sidebarAnim_.start();
        }
    }
    // The flag is passed unchanged; the call makes the overlay follow the new compact_.
    setDrawer(drawer_, animate);
}

void RootView::onLinkChanged() {
    const bool now = connected();
    // Runs before the early return, so the page's state is refreshed on each link change, while
    // the log line needs a real flip between connected and not connected.
    updateEnabled();
    if (now == lastConnected_) return;
    lastConnected_ = now;
    if (appeared_) log(RootRules::connectedLine(now, stores_.mixer->simulated(), stores_.mixer->address()));
}

void RootView::onSyncedChanged() {
    const bool now = stores_.mixer->synced();
    if (now == lastSynced_) return;
    lastSynced_ = now;
    if (appeared_) log(RootRules::syncedLine(now));
}

void RootView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Theme::paintBackground(p, QRectF(rect()), Theme::appearanceOf(this));
}

void RootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wasCompact = compact_;
    // Acts when the 700 pixel limit is crossed: 720 to 690 switches the layout, 750 to 720 does
    // not. It jumps without animation, so the layout keeps up with a window being dragged.
    if (RootRules::compact(width()) != wasCompact) applyLayout(false);
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    // The overlay_ check matters during build(), when the filter is already installed but the
    // overlay does not exist yet. The event is passed on, so the page area still lays itself out.
    if (watched == pageArea_ && event->type() == QEvent::Resize && overlay_) overlay_->setGeometry(pageArea_->rect());
    return QWidget::eventFilter(watched, event);
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events repeat, for instance after hiding and showing the window; the steps below belong
    // to the first one.
    if (appeared_) return;
    appeared_ = true;
    // The values seen at appearance are the first ones: only later changes log.
    lastConnected_ = connected();
    lastSynced_ = stores_.mixer->synced();
    // Comes after appeared_ is set, so the switch to Setup is logged like a later page change.
    // TAVINOR_PANE prevents the switch even when its value matches no page.
    if (const auto first = RootRules::firstAppearance(stores_.mixer->address(), options_.pane.has_value()))
        setSection(*first);
}
