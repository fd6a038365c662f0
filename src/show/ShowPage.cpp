/*
 * Builds the show page and keeps it in step with the show store and the mixer. A header and a
 * status bar frame the scene grid, and nine shortcuts fire scenes by position. Controls write to
 * the store; its signals then run the refresh methods, which set the controls and the grid from
 * the stored state. The constructor builds the widgets first, then connects, then runs each
 * refresh once, because the refreshes use those widgets without checking them. Store and mixer may
 * both be null: the page then shows default settings or leaves the status as it is. The sheet for
 * editing a scene follows the store's editing state and resets that state when it finishes.
 */
#include "show/ShowPage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "show/SceneGrid.h"
#include "show/ScenePaint.h"
#include "show/SceneStyleSheet.h"
#include "show/SegmentedPicker.h"
#include "show/ShowLayout.h"
#include "show/ShowStatus.h"
#include "show/ShowStore.h"
#include "show/StatusChip.h"
#include "widgets/Buttons.h"
#include "widgets/KeyGuard.h"
#include "widgets/Page.h"
#include "widgets/Theme.h"

namespace {

constexpr int kHeaderInset = 12;
constexpr int kHeaderSpacing = 12;
constexpr int kPickerWidth = 180;

// The status bar's ground: black at 20 % over the window background.
class StatusBarGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.20)));
    }
};

// The status bar's row: chips 8 apart, then the keys caption 16 after the
// last chip. What does not fit the width goes on to a new line (8 below), so
// nothing of it ever lies outside the window; every item keeps its natural
// size and sits at the middle of its line.
class StatusFlow : public QLayout {
public:
    static constexpr int kGap = 8;
    static constexpr int kCaptionGap = 16;

    explicit StatusFlow(QWidget* parent) : QLayout(parent) {
        setContentsMargins(12, 8, 12, 8);
        setSpacing(kGap);
    }
    // The layout owns its items but not the widgets in them; those are freed by their parent
    // widget. The loop ends when takeAt() finds no item at 0 and returns null.
    ~StatusFlow() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    // The item after which the caption's wider gap comes: the last one added
    // before it (set by the page).
    void setCaption(QWidget* caption) { caption_ = caption; }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // value() gives null for an index out of range, which is how QLayout's own code notices the
    // end when it walks the items.
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same pass as setGeometry() without moving anything, so the height promised to the
    // parent is the height the lines then take.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        // One line of everything.
        int w = 0, h = 0;
        bool first = true;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize s = item->sizeHint();
            w += s.width() + (first ? 0 : gapBefore(item));
            h = std::max(h, s.height());
            first = false;
        }
        const QMargins m = contentsMargins();
        return {w + m.left() + m.right(), h + m.top() + m.bottom()};
    }
    QSize minimumSize() const override {
        // As narrow as the widest item; the height a width needs comes from
        // heightForWidth.
        int w = 0;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty()) w = std::max(w, item->sizeHint().width());
        const QMargins m = contentsMargins();
        return {w + m.left() + m.right(), sizeHint().height()};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // The wider gap belongs to the caption wherever it stands in a line; sizeHint() and both
    // passes of place() ask here, so they agree on the widths.
    int gapBefore(QLayoutItem* item) const { return item->widget() && item->widget() == caption_ ? kCaptionGap : kGap; }

    // Lays the items out in `rect` (when `apply`); the height it takes.
    int place(const QRect& rect, bool apply) const {
        const QRect inner = rect.marginsRemoved(contentsMargins());
        QList<QList<QLayoutItem*>> lines{{}};
        int x = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const int w = item->sizeHint().width();
            const int gap = lines.last().isEmpty() ? 0 : gapBefore(item);
            // A line that is still empty takes any item, so one wider than the layout gets a line
            // of its own instead of wrapping forever. At an inner width of 300, chips 90 wide end
            // at 90, 188 and 286; the fourth would end at 384 and starts a new line, without a
            // leading gap.
            if (!lines.last().isEmpty() && x + gap + w > inner.width()) {
                lines.append(QList<QLayoutItem*>());
                x = 0;
            } else {
                x += gap;
            }
            lines.last().append(item);
            x += w;
        }
        int y = inner.top();
        bool firstLine = true;
        for (const QList<QLayoutItem*>& line : lines) {
            if (line.isEmpty()) continue;
            if (!firstLine) y += kGap;
            firstLine = false;
            int lineHeight = 0;
            for (QLayoutItem* item : line) lineHeight = std::max(lineHeight, item->sizeHint().height());
            int lx = inner.left();
            bool firstItem = true;
            for (QLayoutItem* item : line) {
                if (!firstItem) lx += gapBefore(item);
                firstItem = false;
                const QSize s = item->sizeHint();
                // Lower items are centred on the tallest of their line: one 20 high in a line of
                // 40 starts 10 below the line's top.
                if (apply) item->setGeometry(QRect(QPoint(lx, y + (lineHeight - s.height()) / 2), s));
                lx += s.width();
            }
            y += lineHeight;
        }
        const QMargins m = contentsMargins();
        return y - inner.top() + m.top() + m.bottom();
    }

    QList<QLayoutItem*> items_;
    QWidget* caption_ = nullptr;
};

QColor toneColor(ShowStatus::Tone tone) {
    switch (tone) {
        case ShowStatus::Tone::program:
            return ShowColors::red();
        case ShowStatus::Tone::preview:
            return ShowColors::green();
        case ShowStatus::Tone::output:
            return ShowColors::blue();
        case ShowStatus::Tone::reelmark:
            return ShowColors::orange();
    }
    // Reached just by a value outside the enumeration; the switch itself has no default, so
    // compilers can warn about a tone added later.
    return ShowColors::blue();
}

}  // namespace

ShowPage::ShowPage(const AppStores& stores, QWidget* parent) : ShowPage(stores.mixer, stores.show, parent) {}

ShowPage::ShowPage(MixerFace* mixer, ShowStore* store, QWidget* parent)
    : QWidget(parent), mixer_(mixer), store_(store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    grid_ = new SceneGrid(mixer, store, this);
    column->addWidget(grid_, 1);
    // A scroll bar that appears or goes resizes the viewport while the grid keeps its size, so the
    // viewport is what eventFilter() has to watch.
    grid_->viewport()->installEventFilter(this);
    alignHeader();
    column->addWidget(buildStatusBar());

    // The number keys: one shortcut per position, live while this page is in
    // the active window; a key looks the scene up when it is pressed, and a
    // held key fires once (KeyGuard).
    keyGuard_ = new KeyGuardWatch(this);
    for (int digit = 1; digit <= 9; ++digit) {
        const Qt::Key k = Qt::Key(Qt::Key_0 + digit);
        auto* key = new QShortcut(QKeySequence(k), this);
        key->setContext(Qt::WindowShortcut);
        key->setAutoRepeat(false);
        connect(key, &QShortcut::activated, this, [this, k, digit] {
            if (keyGuard_->guard().take(k)) pressDigit(digit);
        });
        shortcuts_.append(key);
    }

    if (store_) {
        connect(store_, &ShowStore::tableChanged, this, &ShowPage::refreshMode);
        connect(store_, &ShowStore::columnsChanged, this, &ShowPage::refreshColumns);
        connect(store_, &ShowStore::reelmarkStateChanged, this, &ShowPage::refreshStatus);
        connect(store_, &ShowStore::scenesChanged, this, &ShowPage::refreshKeys);
        connect(store_, &ShowStore::editingChanged, this, &ShowPage::presentSheet);
    }
    if (mixer_) {
        connect(mixer_, &MixerFace::stateChanged, this, &ShowPage::refreshStatus);
        connect(mixer_, &MixerFace::namesChanged, this, &ShowPage::refreshStatus);
    }
    refreshMode();
    refreshColumns();
    refreshStatus();
    refreshKeys();
}

ShowPage::~ShowPage() {
    // The sheet goes first, while the page is whole; it closes with the page,
    // and a closed sheet edits nothing.
    if (QWidget* sheet = sheet_) {
        // Cut off first, so the `finished` handler cannot run on a page that is being destroyed.
        // The editing state that handler would have reset is therefore reset by hand below.
        sheet->disconnect(this);
        delete sheet;
        if (store_) store_->setEditing(std::nullopt);
    }
}

QWidget* ShowPage::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    headerRow_ = row;
    row->setContentsMargins(kHeaderInset, kHeaderInset, kHeaderInset, kHeaderInset);
    row->setSpacing(kHeaderSpacing);

    auto* title = new QLabel(L10n::tr("Show"), header);
    title->setFont(PageStyle::title3());
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);

    mode_ = new SegmentedPicker({L10n::tr("Tabelle"), L10n::tr("Buttons")}, header);
    mode_->setFixedWidth(kPickerWidth);
    // `picked` comes from the operator's choice and not from setCurrent(), so refreshMode() can
    // set the picker without writing back to the store.
    connect(mode_, &SegmentedPicker::picked, this, [this](int index) {
        if (store_) store_->setTable(index == 0);
    });
    row->addWidget(mode_, 0, Qt::AlignVCenter);

    auto* stepper = new QHBoxLayout;
    stepper->setSpacing(6);
    columnsLabel_ = new QLabel(header);
    fewer_ = new SymbolButton(QStringLiteral("minus"), SymbolButton::Look::bordered, header);
    more_ = new SymbolButton(QStringLiteral("plus"), SymbolButton::Look::bordered, header);
    fewer_->setAccessibleName(QStringLiteral("−"));
    more_->setAccessibleName(QStringLiteral("+"));
    // The stored count is clamped before the step, so the step starts from the number on display:
    // a stored 20 shows as 8, and one press on minus stores 7. The lambda is copied into both
    // connections, as it goes out of scope with this method.
    auto step = [this](int by) {
        if (!store_) return;
        const int now = ShowLayout::clampColumns(store_->columns());
        const int next = ShowLayout::clampColumns(now + by);
        if (next != store_->columns()) store_->setColumns(next);
    };
    connect(fewer_, &QAbstractButton::clicked, this, [step] { step(-1); });
    connect(more_, &QAbstractButton::clicked, this, [step] { step(+1); });
    stepper->addWidget(columnsLabel_, 0, Qt::AlignVCenter);
    stepper->addWidget(fewer_, 0, Qt::AlignVCenter);
    stepper->addWidget(more_, 0, Qt::AlignVCenter);
    row->addLayout(stepper);

    arrangeButton_ = new QPushButton(L10n::tr("Kacheln anordnen"), header);
    arrangeButton_->setCheckable(true);
    connect(arrangeButton_, &QPushButton::toggled, this, &ShowPage::setArrange);
    row->addWidget(arrangeButton_, 0, Qt::AlignVCenter);
    return header;
}

QWidget* ShowPage::buildStatusBar() {
    auto* ground = new StatusBarGround(this);
    // Passing `ground` installs the flow as that widget's layout; refreshStatus() relies on this
    // when it casts the layout back to StatusFlow.
    auto* flow = new StatusFlow(ground);
    keysCaption_ = new QLabel(L10n::tr("Tasten 1–9 schalten die Szenen"), ground);
    QFont caption = PageStyle::caption();
    caption.setPixelSize(10);
    keysCaption_->setFont(caption);
    PageStyle::secondary(keysCaption_);
    flow->addWidget(keysCaption_);
    flow->setCaption(keysCaption_);
    statusBar_ = ground;
    return ground;
}

void ShowPage::setArrange(bool on) {
    if (arrange_ == on) return;
    // Stored before the button is touched: setChecked() emits toggled, which calls this method
    // again, and the test above then ends the second call.
    arrange_ = on;
    if (arrangeButton_->isChecked() != on) arrangeButton_->setChecked(on);
    grid_->setArrange(on);
}

void ShowPage::pressDigit(int digit) {
    if (!store_ || !mixer_) return;
    // The position is looked up at the moment of the press, so a reordered scene list needs no new
    // shortcuts. While arranging, or without a scene at that position, the key does nothing.
    const auto position = ShowLayout::sceneForKey(digit, int(store_->scenes().size()), arrange_);
    if (!position) return;
    store_->fire(store_->scenes()[*position], *mixer_);
}

void ShowPage::refreshMode() {
    const bool table = store_ ? store_->table() : ShowSettings::defaultTable;
    mode_->setCurrent(table ? 0 : 1);
    grid_->setTable(table);
}

void ShowPage::refreshColumns() {
    const int n = ShowLayout::clampColumns(store_ ? store_->columns() : ShowSettings::defaultColumns);
    columnsLabel_->setText(L10n::trFormat("{0} Spalten", n));
    // The buttons go dead at the ends of the range: at 1 there is no fewer, at 8 no more.
    fewer_->setEnabled(n > ShowLayout::minColumns);
    more_->setEnabled(n < ShowLayout::maxColumns);
    grid_->setColumnLimit(n);
}

// Existing chips are reused and just the difference in number is deleted or created, so a changed
// value does not rebuild the row. Deleting a chip also takes it out of the layout.
void ShowPage::refreshStatus() {
    if (!mixer_) return;
    const QList<ShowStatus::Chip> now = ShowStatus::chips(*mixer_, store_ ? store_->reelmarkState() : QString());
    auto* flow = static_cast<StatusFlow*>(statusBar_->layout());
    while (chips_.size() > now.size()) delete chips_.takeLast();
    while (chips_.size() < now.size()) {
        auto* chip = new StatusChip(statusBar_);
        // The chips stand before the caption, in their order.
        flow->removeWidget(keysCaption_);
        flow->addWidget(chip);
        flow->addWidget(keysCaption_);
        // A child created after its parent became visible stays hidden until it is shown, and the
        // flow skips hidden items.
        chip->show();
        chips_.append(chip);
    }
    for (qsizetype i = 0; i < now.size(); ++i) chips_[i]->set(now[i].title, now[i].value, toneColor(now[i].tone));
}

void ShowPage::refreshKeys() {
    const qsizetype count = store_ ? store_->scenes().size() : 0;
    // With four scenes, keys 1 to 4 are live and 5 to 9 are disabled, so those keys are not caught
    // by this page.
    for (int i = 0; i < shortcuts_.size(); ++i) shortcuts_[i]->setEnabled(i < count);
}

// The cast holds because presentSheet() is where sheet_ is assigned, and it stores a
// SceneStyleSheet.
SceneStyleSheet* ShowPage::sheet() const { return static_cast<SceneStyleSheet*>(sheet_.data()); }

// Brings the sheet in line with the store: no scene being edited closes it, another scene is
// handed to the sheet already open, and otherwise a new one opens. On a hidden page the request
// stays in the store, and showEvent() calls this again.
void ShowPage::presentSheet() {
    if (!store_) return;
    const auto editing = store_->editing();
    if (!editing) {
        if (sheet_) sheet_->close();
        return;
    }
    if (!isVisible()) return;  // presented when the page is shown
    if (SceneStyleSheet* open = sheet()) {
        open->setId(*editing);
        return;
    }
    auto* sheet = new SceneStyleSheet(store_, *editing, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // sheet_ is cleared before the store is told, because editingChanged leads back into
        // presentSheet(), which must not find the closing sheet. The comparison protects a newer
        // sheet that may have taken its place.
        if (sheet_ == sheet) sheet_.clear();
        // However it closed: nothing is edited any more.
        if (store_) store_->setEditing(std::nullopt);
    });
    sheet_ = sheet;
    sheet->open();
}

// Widens the header's right margin by whatever the scroll bar takes, so its controls line up with
// the grid's content. QRect's right() is one less than the true edge, hence the - 1: a grid 800
// wide with a viewport from 0 to 784 leaves 800 - 784 - 1 = 15. The margins are set just when they
// differ, which spares the header a needless layout pass.
void ShowPage::alignHeader() {
    // What lies right of the grid's view: its scroll bar (and frame).
    const int beside = std::max(0, grid_->width() - grid_->viewport()->geometry().right() - 1);
    const QMargins want(kHeaderInset, kHeaderInset, kHeaderInset + beside, kHeaderInset);
    if (headerRow_->contentsMargins() != want) headerRow_->setContentsMargins(want);
}

bool ShowPage::eventFilter(QObject* watched, QEvent* event) {
    if (grid_ && watched == grid_->viewport() && event->type() == QEvent::Resize) alignHeader();
    // The event is merely observed; the base class result lets it go on to the viewport.
    return QWidget::eventFilter(watched, event);
}

void ShowPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    presentSheet();
}
