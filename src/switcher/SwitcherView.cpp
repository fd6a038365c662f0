/*
 * Builds the switcher page once and then keeps its sections in step with the mixer, the settings
 * and the keyboard. A drop, a collapse or a new width is only written to model_; the settings
 * report the write, and relayout() rearranges the kept section widgets from it. Mixer values reach
 * the grids and summaries through functions that read them on demand, while link and macro changes
 * arrive as signals. A key press meets eventFilter() first, which leaves it to a focused text
 * input where it belongs; otherwise the page's shortcuts act on the mixer. fitContent() has to
 * follow each change of size, because the scroll area does not resize its content itself.
 */
#include "switcher/SwitcherView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <climits>
#include <cmath>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"
#include "media/ReturnChannelCard.h"
#include "ptz/PTZStore.h"
#include "switcher/AutoLight.h"
#include "switcher/BusGrid.h"
#include "switcher/PanelBlocks.h"
#include "switcher/PanelDrag.h"
#include "switcher/PanelFlow.h"
#include "switcher/Sections.h"
#include "switcher/TransitionSection.h"
#include "widgets/KeyGuard.h"
#include "widgets/Page.h"
#include "widgets/Theme.h"

namespace {

// A mixer that is gone and a value not yet known both give nullopt, so source 0 stays distinct
// from "no source".
std::optional<int> bus(const QPointer<MixerFace>& m, const QString& id) {
    if (!m) return std::nullopt;
    const QList<JV> v = m->val(id);
    if (v.isEmpty()) return std::nullopt;
    return v.first().asInt32();
}

// The header tag of the program or preview source: bold white text on a
// capsule of the bus colour at 85 %.
class NameTag final : public QWidget {
public:
    // One point smaller than the caption font, but never below 6 points. A font sized in pixels
    // reports -1 points and therefore ends at 6 as well.
    NameTag(RoleColor color, QWidget* parent) : QWidget(parent), color_(color) {
        QFont f = PageStyle::caption();
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1));
        f.setBold(true);
        setFont(f);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The width follows the text, so a new text needs updateGeometry() besides the repaint. An
    // equal text returns early and causes no new layout.
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // The additions are padding: 7 px left and right, 2 px above and below, since the text is
        // drawn centred.
        return QSize(fm.horizontalAdvance(text_) + 14, fm.height() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = Theme::role(color_, Theme::appearanceOf(this));
        c.setAlphaF(0.85f);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const QRectF r(rect());
        // A radius of half the height turns both ends into half circles, whatever the font size.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text_);
    }

private:
    RoleColor color_;
    QString text_;
};

// The box keeps its place in the section even when the widget inside hides itself. It takes over
// `inner` and has no parent yet; null gives an empty box.
QWidget* summaryBox(QWidget* inner) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (inner) row->addWidget(inner);
    return box;
}

}  // namespace

SwitcherView::SwitcherView(const AppStores& stores, QWidget* parent) : SwitcherView(stores, Timing{}, parent) {}

// model_ works on the same shared settings whose changed signal build() listens to. That is how a
// write through model_ finds its way back to relayout().
SwitcherView::SwitcherView(const AppStores& stores, Timing timing, QWidget* parent)
    : QScrollArea(parent), m_(stores.mixer), model_(Settings::shared()) {
    build(stores, timing);
}

SwitcherView::~SwitcherView() {
    // The children go after this body, and focus moves as they do: nothing of
    // this page may run then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (watched_) watched_->removeEventFilter(this);
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    // Given back here because a hide event that comes after this body reaches the base class and
    // no longer this class's hideEvent().
    if (isVisible()) PageSpace::setTaken(this, false);
}

// The order of the steps matters: drag_, host_ and flow_ must exist before wrap() and its
// callbacks use them, preview_ before the digit keys ask it for hints, and all sections before
// followLink() and relayout() look them up at the end.
void SwitcherView::build(const AppStores& stores, Timing timing) {
    timing_ = timing;
    setObjectName(QStringLiteral("panel"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);  // fitContent sizes it
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    drag_ = new PanelDrag(PanelDrag::Deps{[] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); }, 300},
                          this);

    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content_);
    // Tighter than other pages: at the window's smallest (1000 × 620) both
    // buses, CUT, AUTO, FTB and the duration show without scrolling.
    column->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    column->setSpacing(0);
    host_ = new SectionHost(drag_, content_);
    flow_ = new PanelFlow(FlowMetrics{flowSpacing, 700, 230}, host_);
    column->addWidget(host_);
    endZone_ = new EndDropZone(
        drag_,
        [this](const QString& id) {
            // Asked for before the write, because the write itself leads to relayout() and so to
            // the arrange() that is to be animated.
            flow_->animateNext(timing_.moveMs);
            model_.placeLast(id);
        },
        content_);
    column->addWidget(endZone_);
    // fitContent() makes the content at least as tall as the visible area; the stretch takes up
    // what the sections do not need.
    column->addStretch(1);
    setWidget(content_);
    content_->installEventFilter(this);  // its layout asks for a new size
    // The section is looked up when the capsule needs it, as no section has been made at this
    // point.
    capsule_ = new DropCapsule(
        drag_, [this](const QString& id) { return section(id); }, content_);

    // The AUTO light.
    const QPointer<MixerFace> m = m_;
    AutoLight::Deps ld;
    // The QPointer is copied into the function, so a mixer that is deleted first yields an empty
    // list instead of a dangling pointer.
    ld.value = [m](const QString& id) { return m ? m->val(id) : QList<JV>{}; };
    ld.resetDelayMs = timing.lightResetDelayMs;
    light_ = new AutoLight(ld, this);
    fadeAnim_ = new QVariantAnimation(this);
    fadeAnim_->setStartValue(0.0);
    fadeAnim_->setEndValue(1.0);
    fadeAnim_->setEasingCurve(QEasingCurve::Linear);
    connect(fadeAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFade(v.toDouble()); });
    // The fade runs over the time the light reports: 1.25 s become 1250 ms, and 0 becomes 1 ms. At
    // the end it stays at 1.0 until the light is cleared.
    connect(light_, &AutoLight::started, this, [this](double seconds) {
        fadeAnim_->stop();
        fadeAnim_->setDuration(std::max(1, int(std::lround(seconds * 1000))));
        fadeAnim_->start();
    });
    // The animation has to stop before the reset, or its next step would raise the fade again.
    connect(light_, &AutoLight::cleared, this, [this] {
        fadeAnim_->stop();
        setFade(0);
    });

    PanelContext ctx{stores.mixer, stores.ptz, stores.presets, [this] { startFade(); }};

    // Program and preview.
    auto pick = [m](const QString& id) {
        // Makes the press handler for one bus. It only writes the source number to the mixer; the
        // row learns its lit key from active(), which reads the mixer again.
        return [m, id](int source) {
            if (m) m->set(id, std::nullopt, {JV(source)}, false);
        };
    };
    const QString pgm = Id::pgmIndex;
    const QString pvw = Id::pvwIndex;
    // The two rows mirror each other: what is active on one bus is incoming on the other. With
    // source 1 on program and 2 on preview, the program row has active 1 and incoming 2, the
    // preview row active 2 and incoming 1. Only the preview row shows digit hints, since the digit
    // keys select there.
    BusGrid::Row program;
    program.color = RoleColor::red;
    program.hints = false;
    program.program = true;
    program.active = [m, pgm] { return bus(m, pgm); };
    program.incoming = [m, pvw] { return bus(m, pvw); };
    program.pick = pick(pgm);
    BusGrid::Row preview;
    preview.color = RoleColor::green;
    preview.hints = true;
    preview.program = false;
    preview.active = [m, pvw] { return bus(m, pvw); };
    preview.incoming = [m, pgm] { return bus(m, pgm); };
    preview.pick = pick(pvw);
    program_ = new BusGrid(stores.mixer, stores.presets, std::move(program));
    preview_ = new BusGrid(stores.mixer, stores.presets, std::move(preview));
    transition_ = new TransitionBlock(stores.mixer, [this] { startFade(); });

    // The order of these calls does not place the sections; relayout() does that from the model.
    // The ids are the keys of the stored arrangement and of the lookups in followLink(), so a
    // renamed id would lose its stored place and width.
    wrap("pgm", "Program", nameTagSummary(pgm, true), program_);
    wrap("pvw", "Preview", nameTagSummary(pvw, false), preview_);
    wrap("trans", "Übergang", nullptr, transition_);
    wrap("rec", "Aufnahme", summaryBox(PanelBlocks::recSummary(ctx)), PanelBlocks::recordBlock(ctx));
    wrap("stream", "Stream", summaryBox(PanelBlocks::streamSummary(ctx)), PanelBlocks::streamBlock(ctx));
    wrap("out", "Ausgänge", nullptr, PanelBlocks::outputRow(ctx));
    wrap("key", "Keyer", summaryBox(PanelBlocks::keyerSummary(ctx)), PanelBlocks::keyers(ctx));
    wrap("ptz", "PTZ", ptzSummary(stores.ptz), PanelBlocks::ptzBlock(ctx));
    wrap("macro", "Makros", nullptr, PanelBlocks::macroBlock(ctx));
    wrap("return", "Rückkanal", nullptr, new ReturnChannelCard(stores.mixer));

    // Keyboard: the page's shortcuts, whatever has the focus in the window.
    // Each acts once per real press (KeyGuard), never for a held key.
    keyGuard_ = new KeyGuardWatch(this);
    // The page is the parent, so the shortcuts work wherever the focus lies in its window, but not
    // while the page is hidden. The shortcut is returned because the digit keys are switched on
    // and off later; the other callers drop it.
    auto shortcut = [this](Qt::Key key, std::function<void()> action) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WindowShortcut);
        s->setAutoRepeat(false);
        connect(s, &QShortcut::activated, this, [this, key, action = std::move(action)] {
            if (keyGuard_->guard().take(key)) action();
        });
        return s;
    };
    shortcut(Qt::Key_Space, [this] {
        if (m_) m_->cut();
    });
    // Return and the keypad's Enter are different key codes, so each needs its own shortcut. Both
    // do what the AUTO key of the transition section does.
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter})
        shortcut(k, [this] {
            if (m_) m_->autoTransition();
            startFade();
        });
    // "1" ... "9", "0": the key of the preview row whose hint names the digit.
    for (int p = 0; p < 10; ++p) {
        // Positions 0 to 8 give the digits 1 to 9 and position 9 gives 0, the order of the digits
        // on a keyboard. refreshDigitKeys() relies on the same mapping.
        const int digit = (p + 1) % 10;
        // The digit is resolved at the press and not here, because the hints can move to other
        // keys whenever the preview row refreshes.
        digitKeys_.push_back(shortcut(Qt::Key(Qt::Key_0 + digit), [this, digit] {
            if (const std::optional<QString> key = preview_->keyForDigit(QString::number(digit))) preview_->press(*key);
        }));
    }
    connect(preview_, &BusGrid::refreshed, this, &SwitcherView::refreshDigitKeys);
    refreshDigitKeys();
    // Keys meant for a focused text input stay with it: the filter watches the
    // focused widget of this window (a key's shortcut check goes to it first).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { watchFocus(now); });

    if (m_) {
        connect(m_, &MixerFace::linkChanged, this, &SwitcherView::followLink);
        connect(m_, &MixerFace::stateChanged, this, &SwitcherView::followMacros);
        // The light's change handlers: real changes only (AutoLight keeps the
        // values it has seen, starting with those of the first show).
        for (const QString& id : {Id::transitionStatus, Id::pgmIndex})
            MixerBinding::bind(*m_, id, std::nullopt, this, [this] { light_->observe(); });
        // Read before the first relayout(), which has to know whether the macro section belongs on
        // the page. From then on followMacros() only acts when this answer flips.
        hasMacros_ = !m_->macros().isEmpty();
    }
    // The return path of each rearrangement: the callbacks never lay out themselves. Settings
    // other than these three leave the arrangement alone.
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == PanelLayoutModel::layoutKey || key == PanelLayoutModel::weightsKey ||
            key == PanelLayoutModel::collapsedKey)
            relayout();
    });
    // Both run once by hand, as the signals report only later changes. Without a mixer,
    // followLink() leaves the contents that depend on the link disabled.
    followLink();
    relayout();
}

// Gives a section its callbacks and files it under its id. Each callback first names the duration
// of the coming move and then writes to the model; none touches the section directly, so the
// stored arrangement and the shown one cannot drift apart here.
PanelSection* SwitcherView::wrap(const QString& id, const QString& title, QWidget* summary, QWidget* content) {
    PanelSection::Callbacks cb;
    cb.setCollapsed = [this, id](bool on) {
        flow_->animateNext(timing_.collapseMs);
        model_.setCollapsed(id, on);
    };
    cb.setWeight = [this, id](double w) {
        flow_->animateNext(timing_.weightMs);
        model_.setWeight(id, w);
    };
    // The drop supplies both ids, so this callback captures none of its own.
    cb.apply = [this](const QString& dragged, const QString& target, DropZone zone) {
        flow_->animateNext(timing_.moveMs);
        model_.place(dragged, target, zone);
    };
    cb.isolate = [this, id](bool below) {
        flow_->animateNext(timing_.moveMs);
        model_.isolate(id, below);
    };
    cb.resetAll = [this] {
        flow_->animateNext(timing_.resetMs);
        model_.resetLayout();
    };
    auto* s = new PanelSection(id, title, drag_, std::move(cb), summary, content, host_);
    // Hidden until relayout() hands it to the flow. A section the model leaves out, such as the
    // macros while there are none, therefore does not flash up first.
    s->hide();
    sections_.insert(id, s);
    return s;
}

// The tag follows both the bus and the name list, because a renamed source changes the text while
// the source number stays the same. The tag is also the context of both handlers, so they end with
// it.
QWidget* SwitcherView::nameTagSummary(const QString& busId, bool program) {
    auto* tag = new NameTag(program ? RoleColor::red : RoleColor::green, nullptr);
    QWidget* box = summaryBox(tag);
    tag->setObjectName(QStringLiteral("nameTag"));
    // Without a mixer nothing would ever fill the tag, so an empty capsule is kept from showing.
    if (!m_) {
        tag->hide();
        return box;
    }
    auto refresh = [this, tag, busId] {
        const std::optional<int> source = bus(m_, busId);
        // With no source the old text stays, but the tag is hidden on the next line.
        if (source) tag->setText(NameBook::displayName(*source));
        tag->setVisible(source.has_value());
    };
    MixerBinding::bind(*m_, busId, std::nullopt, tag, refresh);
    connect(m_, &MixerFace::namesChanged, tag, refresh);
    return box;
}

// Shows the name of the selected camera. The text starts out empty on each refresh, so a selection
// that is cleared, or whose id is no longer in the list, also clears the label.
QWidget* SwitcherView::ptzSummary(PTZStore* ptz) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("ptzName"));
    label->setFont(PageStyle::caption());
    // Camera names are free text; plain format shows a name such as "<b>1" literally instead of
    // reading it as markup.
    label->setTextFormat(Qt::PlainText);
    PageStyle::secondary(label);
    if (!ptz) return summaryBox(label);
    const QPointer<PTZStore> store(ptz);
    auto refresh = [label, store] {
        QString name;
        if (store && store->selected())
            for (const PTZCamera& c : store->cameras())
                if (c.id == *store->selected()) {
                    name = c.name;
                    break;
                }
        label->setText(name);
    };
    connect(ptz, &PTZStore::camerasChanged, label, refresh);
    connect(ptz, &PTZStore::selectedChanged, label, refresh);
    refresh();
    return summaryBox(label);
}

// Applies the whole stored arrangement each time instead of tracking what changed, so it can be
// called after any write. Weight and collapsed state go to the sections before the flow measures
// them.
void SwitcherView::relayout() {
    const auto items = model_.flatSections(hasMacros_);
    const auto weights = model_.weights();
    const auto collapsed = model_.collapsedIds();
    QList<QWidget*> widgets;
    QList<FlowKeys> keys;
    for (const PanelLayout::Item& item : items) {
        PanelSection* s = sections_.value(item.id);
        // An id in the model for which no section was built is passed over.
        if (!s) continue;
        const double w = PanelLayout::effectiveWeight(weights, item.id);
        s->setWeight(w);
        s->setCollapsed(collapsed.contains(item.id));
        // The two lists grow together: keys[i] holds the row, column and weight of widgets[i].
        widgets.push_back(s);
        keys.push_back(FlowKeys{item.row, item.col, w});
    }
    flow_->arrange(widgets, keys);
    // Comes after arrange(), since the tab order is taken from the flow's new list of widgets.
    orderTabs();
    host_->update();
    capsule_->update();
}

QStringList SwitcherView::shownIds() const {
    QStringList out;
    for (QWidget* w : flow_->widgets())
        if (auto* s = qobject_cast<PanelSection*>(w)) out.push_back(s->id());
    return out;
}

// Only the content is disabled, so a section can still be dragged, collapsed or widened by its
// header while the link is down. A missing mixer counts as not connected.
void SwitcherView::followLink() {
    const bool up = m_ && m_->link().kind() == LinkState::Kind::connected;
    for (const char* id : {"pgm", "pvw", "trans", "out", "key", "rec", "stream", "macro"})
        if (PanelSection* s = section(QString::fromLatin1(id))) s->content()->setEnabled(up);
}

// stateChanged reports changes of all kinds, so the changed keys are checked for macro entries
// before the macro list is read.
void SwitcherView::followMacros() {
    if (!m_) return;
    bool touched = m_->allKeysChanged();
    if (!touched)
        for (const QString& k : m_->changedKeys())
            if (k.startsWith(QLatin1String("macroInfos#"))) {
                touched = true;
                break;
            }
    if (!touched) return;
    const bool has = !m_->macros().isEmpty();
    // Only the step between none and some matters: going from 3 macros to 2 changes nothing here,
    // going from 1 to 0 takes the section off the page.
    if (has == hasMacros_) return;
    hasMacros_ = has;
    relayout();
}

// Entry 0 stands for digit 1 and entry 9 for digit 0, as set up in build(). A digit that no
// preview key shows has its shortcut disabled, so the press is not consumed for nothing.
void SwitcherView::refreshDigitKeys() {
    for (int p = 0; p < digitKeys_.size(); ++p)
        digitKeys_[p]->setEnabled(preview_->keyForDigit(QString::number((p + 1) % 10)).has_value());
}

QList<QWidget*> SwitcherView::focusOrder(bool onlyNow) const {
    // The window's focus chain gives the order within a section (the order
    // its controls were made in); the flow gives the order of the sections.
    QHash<const QWidget*, int> chain;
    int n = 0;
    // Numbers the widgets by their place in the chain after this page. The chain is a ring that
    // ends back at the page; the limit stops the walk should it not come back.
    for (QWidget* w = nextInFocusChain(); w && w != this && n < 100000; w = w->nextInFocusChain()) chain.insert(w, n++);
    QList<QWidget*> out;
    for (QWidget* s : flow_->widgets()) {
        if (onlyNow && !s->isVisible()) continue;
        QList<QWidget*> own;
        // A widget with a focus proxy passes the focus on to another widget, so it is left out and
        // only the receiver counts.
        for (QWidget* w : s->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
                (!onlyNow || (w->isVisible() && w->isEnabled())))
                own.push_back(w);
        // A widget the walk did not number sorts to the end, and the stable sort keeps such
        // widgets in the order they were found.
        std::stable_sort(own.begin(), own.end(), [&chain](const QWidget* a, const QWidget* b) {
            return chain.value(a, INT_MAX) < chain.value(b, INT_MAX);
        });
        out += own;
    }
    return out;
}

// Only what can take the focus at this moment, cut down to the controls that keep the page's keys
// for themselves.
QList<QWidget*> SwitcherView::tabStops() const {
    QList<QWidget*> out;
    for (QWidget* w : focusOrder(true))
        if (PageSpace::keepsKeys(w)) out.push_back(w);
    return out;
}

QList<QWidget*> SwitcherView::windowStops() const {
    // The window's chain gives the order around the page; the page's own
    // stops stand where the page does in it.
    QWidget* win = window();
    const QList<QWidget*> own = tabStops();
    QList<QWidget*> out;
    bool placed = false;
    int n = 0;
    // The chain can meet the page's widgets in several places. The first meeting inserts all of
    // the page's stops at once and later ones add nothing: a field A, the page with stops x and y,
    // then a field B give A, x, y, B.
    for (QWidget* w = win->nextInFocusChain(); w && w != win && n < 100000; w = w->nextInFocusChain(), ++n) {
        if (w == this || isAncestorOf(w)) {
            if (!placed) out += own;
            placed = true;
        } else if (w->window() == win && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() &&
                   w->isEnabled() && PageSpace::keepsKeys(w)) {
            out.push_back(w);
        }
    }
    // The walk did not come across the page, so its stops go last rather than missing.
    if (!placed) out += own;
    return out;
}

bool SwitcherView::tabWithin(bool next) {
    const QList<QWidget*> stops = windowStops();
    if (stops.isEmpty()) return true;  // nothing keeps the keys: the focus stays where it is
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype n = stops.size();
    // With the focus on none of the stops, Tab enters at the first and Shift+Tab at the last.
    // Otherwise it wraps: of 3 stops, forward from 2 gives (2 + 1) % 3 = 0, and back from 0 gives
    // (0 + 2) % 3 = 2. Adding n - 1 instead of subtracting 1 keeps the index from going negative.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    QWidget* target = stops[to];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A stop outside the page is not part of this scroll area, so there is nothing to scroll to.
    if (isAncestorOf(target)) ensureWidgetVisible(target);
    return true;
}

// Takes in controls that are disabled or hidden at the moment, so the chain still holds when the
// link comes up and enables them.
void SwitcherView::orderTabs() {
    // The window's chain too, so that Tab from outside enters at the top.
    const QList<QWidget*> all = focusOrder(false);
    for (qsizetype i = 1; i < all.size(); ++i) QWidget::setTabOrder(all[i - 1], all[i]);
}

// Tab in a child arrives here because QWidget passes the request up through its parents. A hidden
// page leaves the focus to Qt's own order.
bool SwitcherView::focusNextPrevChild(bool next) {
    if (!isVisible()) return QScrollArea::focusNextPrevChild(next);
    return tabWithin(next);
}

void SwitcherView::startFade() {
    if (light_) light_->start();
}

// Both grids get the same value, so their keys fade together. An unchanged value, such as a clear
// while already dark, spares them the call.
void SwitcherView::setFade(double f) {
    if (f == fade_) return;
    fade_ = f;
    program_->setFade(f);
    preview_->setFade(f);
}

// Only the keys the page uses as shortcuts are claimed here, and only without modifiers: Ctrl+1 is
// not taken, while a 1 from the keypad is. Letters need no claim, as no shortcut of the page
// competes for them.
bool SwitcherView::ownsKey(QObject* target, int key, Qt::KeyboardModifiers mods) const {
    if (mods & ~(Qt::KeypadModifier)) return false;
    const bool ours =
        key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || (key >= Qt::Key_0 && key <= Qt::Key_9);
    if (!ours || !PageSpace::keepsKeys(target)) return false;
    auto* w = qobject_cast<QWidget*>(target);
    return w && w->window() == window();
}

// Only one focused widget carries the filter at a time; the old one loses it before the new one
// gets it. The content and the window are left out because the next focus change would remove
// their filter too, and with it the handling of layout requests and of keys with nothing focused.
void SwitcherView::watchFocus(QWidget* now) {
    // A control that does not keep the page's keys shows no focus, however it
    // got it (a click after a Tab): Space and Return act on the page there.
    if (now && isVisible() && now->window() == window() && !PageSpace::keepsKeys(now))
        window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    // The content and the window are watched anyway.
    if (now && (now->window() != window() || now == content_ || now == window())) now = nullptr;
    if (now == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = now;
    if (now) now->installEventFilter(this);
}

void SwitcherView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // The first tab order was set while the page was being built; by now it may stand in a window
    // whose chain has other widgets.
    orderTabs();
    // With nothing focused, keys go to the window itself.
    if (window() != this && window() != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    // The focus may have settled before the page was shown, and no signal would repeat that.
    watchFocus(QApplication::focusWidget());
    fitContent();
    PageSpace::setTaken(this, true);
}

void SwitcherView::hideEvent(QHideEvent* event) {
    QScrollArea::hideEvent(event);
    PageSpace::setTaken(this, false);
}

void SwitcherView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitContent();
}

void SwitcherView::fitContent() {
    if (!content_) return;
    // The scroll bar's room is left out whether the bar shows or not, so the
    // width the sections get, and with it their arrangement, never depends
    // on whether the bar showed before.
    const QMargins frame = contentsMargins();
    const int room = verticalScrollBar()->sizeHint().width();
    // With a scroll bar 15 px wide and no frame, a page of 1000 px gives the content 985 px.
    const int w = std::max(1, width() - frame.left() - frame.right() - room);
    const int visible = std::max(0, height() - frame.top() - frame.bottom());
    // Sections that need 500 px in a visible height of 620 px give 620; sections that need 900 px
    // give 900, and the page scrolls.
    const int h = std::max(visible, content_->heightForWidth(w));
    // This runs on each layout request of the content, so an unchanged size is not set again.
    if (content_->size() != QSize(w, h)) content_->resize(w, h);
}

// Sees the events of the content, of the focused widget and of the window, and treats them by
// type: layout requests of the content, Tab presses, and the question whether a key belongs to a
// shortcut.
bool SwitcherView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        // The sections' sizes changed (a collapse, macros coming and going):
        // the content's height follows at once.
        const bool handled = QScrollArea::eventFilter(watched, event);
        fitContent();
        return handled;
    }
    // Tab and Shift+Tab visit only the controls that keep the page's keys
    // (a text input), so that Space and Return never meet a focused control
    // they do not press, and no stop goes unseen.
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* k = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        const bool tab = k->key() == Qt::Key_Tab && mods == Qt::NoModifier;
        // Qt reports Shift+Tab as a key of its own, with or without the Shift modifier, so both
        // forms are accepted.
        const bool backtab = k->key() == Qt::Key_Backtab && (mods == Qt::NoModifier || mods == Qt::ShiftModifier);
        const auto* edit = qobject_cast<QTextEdit*>(watched);
        const auto* plain = qobject_cast<QPlainTextEdit*>(watched);
        // A multi-line editor set to insert tab characters keeps its Tab; in a single-line field
        // Tab moves on.
        const bool ownTab = (edit && !edit->tabChangesFocus()) || (plain && !plain->tabChangesFocus());
        if ((tab || backtab) && !ownTab) return tabWithin(tab);
    }
    // A key meant for a focused text input belongs to it: accepting the
    // override hands the key to the input instead of the page's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (ownsKey(watched, k->key(), k->modifiers())) {
            event->accept();
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
