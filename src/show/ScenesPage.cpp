/*
 * Keeps a horizontal strip of scene cards in step with the store and makes a card's widget once it
 * comes near the visible part. A change of scenes runs syncScenes(), which rebuilds the key order,
 * drops the cards of removed scenes and refreshes the others; making and placing cards is left to
 * relayoutRow(). Scrolling, viewport resizes and layout requests from cards go through
 * queueRelayout(), which merges them into one later pass. Both steps share order_ and cards_, and
 * order_ must match the store's list before the row is laid out.
 */
#include "show/ScenesPage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/L10n.h"
#include "show/SceneCard.h"
#include "show/ShowStore.h"
#include "widgets/Page.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {
constexpr int kScenesMargin = 16;
constexpr int kScenesSpacing = 12;
constexpr int kBelowRow = 8;
}  // namespace

ScenesPage::ScenesPage(const AppStores& stores, QWidget* parent) : ScenesPage(stores.mixer, stores.show, parent) {}

ScenesPage::ScenesPage(MixerFace* mixer, ShowStore* store, QWidget* parent)
    : QScrollArea(parent), mixer_(mixer), store_(store) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // the scroll bar shown
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kScenesMargin, kScenesMargin, kScenesMargin, kScenesMargin);
    column->setSpacing(kScenesSpacing);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(L10n::tr("Szenen bauen"), content);
    title->setFont(PageStyle::title3());
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    add_ = new QPushButton(Symbols::icon(QStringLiteral("plus"), Theme::primaryText(Theme::current())),
                           L10n::tr("Neue Szene"), content);
    connect(add_, &QPushButton::clicked, this, [this] {
        if (store_) store_->add();
    });
    header->addWidget(add_, 0, Qt::AlignVCenter);
    // The icon is drawn in a fixed colour, so it has to be built again when the appearance
    // changes.
    connect(&ThemeController::shared(), &ThemeController::appearanceChanged, add_,
            [this](Appearance a) { add_->setIcon(Symbols::icon(QStringLiteral("plus"), Theme::primaryText(a))); });
    column->addLayout(header);

    help_ = PageStyle::wrappingLabel(
        L10n::tr("Eine Szene schaltet Program und alle Ausgänge mit einem Klick. Pro Zeile wählst du die Quelle; "
                 "„–“ lässt den Ausgang unverändert. Ist Reelmark in Setup verbunden, kann die Szene auch einen Cue "
                 "starten."),
        PageStyle::caption(), true, content);
    column->addWidget(help_);

    empty_ = PageStyle::wrappingLabel(L10n::tr("Noch keine Szenen. Mit „Neue Szene“ beginnen."), PageStyle::body(),
                                      true, content);
    empty_->setContentsMargins(0, 20, 0, 20);
    column->addWidget(empty_);

    row_ = new QScrollArea(content);
    row_->setFrameShape(QFrame::NoFrame);
    row_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    row_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayoutRow() sets the strip's size itself; a resizable widget would be fitted to the
    // viewport.
    row_->setWidgetResizable(false);
    row_->viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
    strip_ = new QWidget;
    strip_->setAutoFillBackground(false);
    // Growing (a card took a second line for its name) repaints only the new room.
    strip_->setAttribute(Qt::WA_StaticContents);
    row_->setWidget(strip_);
    // Resize events of the viewport go to the viewport, not to this page, so a filter has to pick
    // them up.
    row_->viewport()->installEventFilter(this);
    // Scrolling moves the band in which cards exist, so each new position may need further cards.
    connect(row_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ScenesPage::queueRelayout);
    column->addWidget(row_);
    column->addStretch(1);
    setWidget(content);

    if (store_) connect(store_, &ShowStore::scenesChanged, this, &ScenesPage::syncScenes);
    // Runs last, as it uses empty_ and queues a layout of the row built above.
    syncScenes();
}

// Also null for a valid position whose card has not been made yet.
SceneCard* ScenesPage::cardAt(int position) const {
    if (position < 0 || position >= order_.size()) return nullptr;
    return cards_.value(order_[position]);
}

QList<SceneCard*> ScenesPage::cards() const {
    QList<SceneCard*> out;
    for (const Key& k : order_)
        if (SceneCard* c = cards_.value(k)) out.append(c);
    return out;
}

void ScenesPage::syncScenes() {
    // The conditional yields a value, so this is a copy that lives to the end of the function; a
    // null store reads as an empty list.
    const QList<ShowScene>& scenes = store_ ? store_->scenes() : QList<ShowScene>();
    QList<Key> order;
    QHash<QUuid, int> seen;
    order.reserve(scenes.size());
    // Repeated ids are told apart by a running count: A, B, A becomes (A,0), (B,0), (A,1), so each
    // entry has its own card.
    for (const ShowScene& s : scenes) order.append({s.id, seen[s.id]++});
    order_ = order;

    QSet<Key> alive(order_.cbegin(), order_.cend());
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!alive.contains(it.key())) {
            // Hidden at once, because deleteLater() keeps the widget alive until control returns
            // to the event loop.
            it.value()->hide();
            it.value()->deleteLater();  // the card may be the one whose menu asked for this
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < order_.size(); ++i) {
        SceneCard* card = cards_.value(order_[i]);
        // value() returns null for a card not made yet and adds no entry. A card that only moved
        // still needs setScene() for its new number.
        if (card && (card->scene() != scenes[i] || card->number() != i + 1)) card->setScene(scenes[i], i + 1);
    }
    empty_->setVisible(scenes.isEmpty());
    queueRelayout();
}

void ScenesPage::queueRelayout() {
    if (relayoutQueued_) return;
    relayoutQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so a request raised during the layout can queue another one.
        relayoutQueued_ = false;
        relayoutRow();
    });
}

void ScenesPage::relayoutRow() {
    if (laying_) return;
    laying_ = true;
    const QList<ShowScene>& scenes = store_ ? store_->scenes() : QList<ShowScene>();
    const int n = int(scenes.size());
    const int vw = std::max(1, row_->viewport()->width());
    const int left = row_->horizontalScrollBar()->value();
    // The band reaches one viewport width beyond either edge. Scrolled to 1500 with a viewport of
    // 800 it spans 700 to 3100, and at a step of 376 that takes in the cards at indices 1 to 8.
    const int bandLeft = left - vw, bandRight = left + 2 * vw;

    int height = 0;
    for (int i = 0; i < n; ++i) {
        const int x = i * (cardWidth + cardGap);
        const bool inBand = x < bandRight && x + cardWidth > bandLeft;
        SceneCard*& card = cards_[order_[i]];
        if (!card && inBand) {
            card = new SceneCard(mixer_, store_, true, strip_);
            card->setScene(scenes[i], i + 1);
            card->installEventFilter(this);  // a card that grows (a longer name) re-lays the row
        }
        if (!card) {
            // The lookup with [] above inserted a null entry. It must go again, since syncScenes()
            // calls hide() on stored cards without a null check.
            cards_.remove(order_[i]);
            continue;
        }
        const int h = card->hasHeightForWidth() ? card->heightForWidth(cardWidth) : card->sizeHint().height();
        // Cards already made count even when scrolled out of the band, so the row does not shrink
        // as they are hidden; cards not made yet cannot count.
        height = std::max(height, h);
        card->setGeometry(x, 0, cardWidth, h);  // top-aligned
        if (card->isVisibleTo(strip_) != inBand) card->setVisible(inBand);
    }
    // Three cards take 3 * 360 + 2 * 16 = 1112. Without the test for n, an empty list would give
    // -16.
    const int width = n > 0 ? n * cardWidth + (n - 1) * cardGap : 0;
    strip_->resize(width, height + kBelowRow);
    const int bar = row_->horizontalScrollBar()->sizeHint().height();
    // The horizontal bar is always shown and takes its height from the row, so it is added to keep
    // the cards from being cut off.
    row_->setFixedHeight(n > 0 ? height + kBelowRow + bar : 0);
    row_->setVisible(n > 0);
    laying_ = false;
}

bool ScenesPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == row_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        queueRelayout();
    else if (event->type() == QEvent::LayoutRequest && qobject_cast<SceneCard*>(watched))
        queueRelayout();
    // The base filter must still run, because QScrollArea watches its own content widget through
    // it.
    return QScrollArea::eventFilter(watched, event);
}
