/*
 * Lays out the MultiSource page and keeps its window tabs, window rows and floating miniature in
 * step. A window choice goes through selection_, whose changed signal runs followWindow(); a new
 * window list goes through refreshWindows() into the same path, so tabs and rows are updated in
 * one place. Colour choices stay local in color_ and rebuild their rows directly. Scrolling,
 * resizing and marker moves end in measure(), which does nothing until the marker has been placed
 * and then fades mini_ in or out.
 */
#include "pages/ComposePage.h"

#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "base/L10n.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "multisource/MSPresetStore.h"
#include "multisource/MultiSourceBackground.h"
#include "multisource/MultiSourceCanvas.h"
#include "multisource/MultiSourceMini.h"
#include "multisource/MultiSourcePresets.h"
#include "pages/PageRules.h"
#include "widgets/LayoutThumb.h"
#include "widgets/PageKit.h"
#include "widgets/ParamModels.h"

namespace {

QWidget* holder() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    return w;
}
}  // namespace

ComposePage::ComposePage(const AppStores& stores, QWidget* parent) : ComposePage(stores, MiniatureTiming{}, parent) {}

ComposePage::ComposePage(const AppStores& stores, MiniatureTiming timing, QWidget* parent)
    : Page(QStringLiteral("msPage"), parent), m_(*stores.mixer), timing_(timing) {
    windows_ = m_.indices(Scope::window);
    selection_ = new WindowSelection(this);
    // The resolver reads windows_ at each call, so replacing that list can change window() though
    // the chosen number stays the same.
    selection_->setResolver([this](int chosen) { return PageRules::effectiveIndex(chosen, windows_); });

    addWidget(PageParts::heading(utf8("MultiSource")));
    if (stores.presets) addWidget(new MultiSourcePresetsCard(m_, *stores.presets));
    canvas_ = new MultiSourceCanvas(m_, *selection_, 25);
    addWidget(new Card(utf8("Layout"), canvas_));
    marker_ = new QWidget;
    marker_->setFixedHeight(2);
    marker_->setAttribute(Qt::WA_TransparentForMouseEvents);
    addWidget(marker_);
    addWidget(new MultiSourceBackground(m_));
    windowTabs_ = new IndexTabs(L10n::tr(utf8("Fenster")), windows_, window());
    connect(windowTabs_, &IndexTabs::selected, this, [this](int w) { setWindow(w); });
    connect(selection_, &WindowSelection::changed, this, &ComposePage::followWindow);
    addWidget(windowTabs_);
    windowHolder_ = holder();
    addWidget(windowHolder_);
    rebuildWindowGroups();

    addWidget(PageParts::divider());
    addWidget(PageParts::heading(utf8("Farbflächen")));
    colorTabs_ = new IndexTabs(L10n::tr(utf8("Color")), {0, 1}, color_);
    connect(colorTabs_, &IndexTabs::selected, this, [this](int c) {
        color_ = c;
        colorTabs_->setSelection(c);
        rebuildColorGroups();
    });
    addWidget(colorTabs_);
    colorHolder_ = holder();
    addWidget(colorHolder_);
    rebuildColorGroups();

    MixerBinding::bind(m_, Id::multiSourceWindowCount, std::nullopt, this, [this] { refreshWindows(); });

    // The miniature follows scrolling and resizing; it starts hidden.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { measure(); });
    marker_->installEventFilter(this);
}

int ComposePage::window() const { return selection_->value(); }

void ComposePage::setWindow(int w) { selection_->set(w); }

void ComposePage::followWindow() {
    windowTabs_->setSelection(window());
    // With windows [0, 1] and 3 chosen, window() is 0. Choosing 0 then emits changed, yet the rows
    // already show window 0 and stay.
    if (window() != shownWindow_) rebuildWindowGroups();
}

void ComposePage::refreshWindows() {
    const QList<int> now = m_.indices(Scope::window);
    if (now == windows_) return;
    windows_ = now;
    // The new tabs and windows_ must be in place before refresh(), because followWindow() runs
    // inside it and resolves against them.
    windowTabs_->setIndices(windows_);
    selection_->refresh();
}

void ComposePage::rebuildWindowGroups() {
    shownWindow_ = window();
    // The first call deletes a null pointer, which does nothing; later ones drop the old rows
    // before the new view joins the layout.
    delete windowGroups_;
    windowGroups_ = new GroupsView(m_, Catalog::multiSourceWindow(), shownWindow_, windowHolder_);
    windowHolder_->layout()->addWidget(windowGroups_);
}

void ComposePage::rebuildColorGroups() {
    delete colorGroups_;
    colorGroups_ = new GroupsView(m_, Catalog::colorBack(), color_, colorHolder_);
    colorHolder_->layout()->addWidget(colorGroups_);
}

void ComposePage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    measure();
    placeMini();
}

bool ComposePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == marker_ && event->type() == QEvent::Move) {
        // The layout has placed the marker: from now on it reports.
        placed_ = true;
        measure();
    }
    return Page::eventFilter(watched, event);
}

void ComposePage::measure() {
    if (!placed_) return;  // a fresh page: the marker's position is not known yet
    // While the scroll area has not yet given the content its full height the
    // column is squeezed and the marker stands too high: wait for the layout.
    QWidget* content = widget();
    if (content->height() < content->heightForWidth(content->width())) return;
    // Both positions in the page's own frame: the page top is its origin.
    topY_ = 0;
    // Scrolling shifts the content, not the marker within it, so no Move event comes from it;
    // mapTo() includes the shift, and the value falls as the page scrolls down.
    markY_ = marker_->mapTo(this, QPoint(0, 0)).y();
    const bool show = PageRules::miniatureShown(markerBelowTop(), miniLimit);
    // This is reached on scroll steps too, so only a change of the outcome goes on to the
    // animation.
    if (show == shown_) return;
    shown_ = show;
    if (show && !mini_) {
        // Built only once the rule first holds.
        mini_ = new MultiSourceMini(m_, miniWidth, this);
        mini_->setFade(0);
        anim_ = new QPropertyAnimation(mini_, "fade", this);
        anim_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(anim_, &QPropertyAnimation::finished, this, [this] {
            // finished comes after a fade-in as well, hence the look at shown_.
            if (!shown_) mini_->hide();
        });
        placeMini();
    }
    if (!mini_) return;
    anim_->stop();
    anim_->setDuration(timing_.fadeMs);
    // Starting from the present fade avoids a jump on reversal: turned round at 0.4, it runs from
    // 0.4 to 0.
    anim_->setStartValue(mini_->fade());
    anim_->setEndValue(show ? 1.0 : 0.0);
    if (show) {
        mini_->show();
        mini_->raise();
    }
    anim_->start();
}

void ComposePage::placeMini() {
    if (!mini_) return;
    const QRect vp = viewport()->geometry();
    // The picture stands `miniPadding` from the corner; its shadow reaches beyond.
    const QRectF pic = mini_->pictureRect();
    // QRect::right() is one less than the edge, hence the + 1. With a right() of 799 and a picture
    // ending at 220 within mini_, x is 800 - 10 - 220 = 570, so the picture ends at 790.
    mini_->move(int(std::lround(vp.right() + 1 - miniPadding - pic.right())),
                int(std::lround(vp.top() + miniPadding - pic.top())));
    mini_->raise();
}
