#include "show/ShowPage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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

// A soft fade over the status bar's right edge while more of the row lies
// beyond it: chips and the keys caption that run past the window show that
// they go on (the row scrolls sideways) instead of ending in a hard cut.
class EdgeFade : public QWidget {
public:
    static constexpr int kWidth = 36;

    explicit EdgeFade(QScrollArea* area) : QWidget(area), area_(area) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        area->viewport()->installEventFilter(this);
        if (area->widget()) area->widget()->installEventFilter(this);
        connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &EdgeFade::place);
        connect(area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &EdgeFade::place);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) place();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor under = Theme::over(QColor(0, 0, 0, int(255 * 0.20)),
                                         DynColor(ThemeLevels::backgroundBottom).resolve(Theme::appearanceOf(this)));
        QColor clear = under;
        clear.setAlpha(0);
        QLinearGradient g(rect().topLeft(), rect().topRight());
        g.setColorAt(0, clear);
        g.setColorAt(1, under);
        p.fillRect(rect(), g);
    }

private:
    void place() {
        const QRect view = area_->viewport()->geometry();
        const QScrollBar* bar = area_->horizontalScrollBar();
        const bool more = area_->widget() && area_->widget()->width() > view.width() && bar->value() < bar->maximum();
        setGeometry(view.right() + 1 - kWidth, view.top(), kWidth, view.height());
        setVisible(more);
        if (more) raise();
    }

    QScrollArea* area_;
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
    return ShowColors::blue();
}

}  // namespace

ShowPage::ShowPage(const AppStores& stores, QWidget* parent) : ShowPage(stores.mixer, stores.show, parent) {}

ShowPage::ShowPage(MixerFace* mixer, ShowStore* store, QWidget* parent) : QWidget(parent), mixer_(mixer), store_(store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    grid_ = new SceneGrid(mixer, store, this);
    column->addWidget(grid_, 1);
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
        sheet->disconnect(this);
        delete sheet;
        if (store_) store_->setEditing(std::nullopt);
    }
}

QWidget* ShowPage::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kHeaderInset, kHeaderInset, kHeaderInset, kHeaderInset);
    row->setSpacing(kHeaderSpacing);

    auto* title = new QLabel(L10n::tr("Show"), header);
    title->setFont(PageStyle::title3());
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);

    mode_ = new SegmentedPicker({L10n::tr("Tabelle"), L10n::tr("Buttons")}, header);
    mode_->setFixedWidth(kPickerWidth);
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
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // scrolls, without an indicator
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setAutoFillBackground(false);

    auto* ground = new StatusBarGround;
    auto* row = new QHBoxLayout(ground);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    chipRow_ = new QWidget(ground);
    auto* chips = new QHBoxLayout(chipRow_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    row->addWidget(chipRow_, 0, Qt::AlignVCenter);
    row->addSpacing(8);  // 16 from the last chip
    keysCaption_ = new QLabel(L10n::tr("Tasten 1–9 schalten die Szenen"), ground);
    QFont caption = PageStyle::caption();
    caption.setPixelSize(10);
    keysCaption_->setFont(caption);
    PageStyle::secondary(keysCaption_);
    row->addWidget(keysCaption_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    scroller->setWidget(ground);
    new EdgeFade(scroller);
    statusBar_ = scroller;
    return scroller;
}

void ShowPage::setArrange(bool on) {
    if (arrange_ == on) return;
    arrange_ = on;
    if (arrangeButton_->isChecked() != on) arrangeButton_->setChecked(on);
    grid_->setArrange(on);
}

void ShowPage::pressDigit(int digit) {
    if (!store_ || !mixer_) return;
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
    fewer_->setEnabled(n > ShowLayout::minColumns);
    more_->setEnabled(n < ShowLayout::maxColumns);
    grid_->setColumnLimit(n);
}

void ShowPage::refreshStatus() {
    if (!mixer_) return;
    const QList<ShowStatus::Chip> now = ShowStatus::chips(*mixer_, store_ ? store_->reelmarkState() : QString());
    auto* row = static_cast<QHBoxLayout*>(chipRow_->layout());
    while (chips_.size() > now.size()) delete chips_.takeLast();
    while (chips_.size() < now.size()) {
        auto* chip = new StatusChip(chipRow_);
        row->addWidget(chip);
        chips_.append(chip);
    }
    for (qsizetype i = 0; i < now.size(); ++i) chips_[i]->set(now[i].title, now[i].value, toneColor(now[i].tone));
    // The bar is always as tall as its chips (8 above and below).
    int h = keysCaption_->sizeHint().height();
    for (StatusChip* chip : std::as_const(chips_)) h = std::max(h, chip->sizeHint().height());
    h += 2 * 8;
    if (statusBar_->height() != h) statusBar_->setFixedHeight(h);
}

void ShowPage::refreshKeys() {
    const qsizetype count = store_ ? store_->scenes().size() : 0;
    for (int i = 0; i < shortcuts_.size(); ++i) shortcuts_[i]->setEnabled(i < count);
}

SceneStyleSheet* ShowPage::sheet() const { return static_cast<SceneStyleSheet*>(sheet_.data()); }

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
        if (sheet_ == sheet) sheet_.clear();
        // However it closed: nothing is edited any more.
        if (store_) store_->setEditing(std::nullopt);
    });
    sheet_ = sheet;
    sheet->open();
}

void ShowPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    presentSheet();
}
