/*
 * Builds the controls for a scene's name, colour and symbol and keeps them in step with the store.
 * A control never changes the sheet's state directly: it calls edit, which changes a copy of the
 * scene and hands it to the store, and the store's scenesChanged signal leads to refresh, which
 * sets the field and the marks. The sheet keeps only the scene's id, so the scene is looked up
 * afresh for each edit and each refresh. The symbol tiles are placed by hand, again whenever their
 * grid changes size.
 */
#include "show/SceneStyleSheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/L10n.h"
#include "show/ScenePaint.h"
#include "show/ShowStore.h"
#include "widgets/Page.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {
constexpr int kMargin = 20;
constexpr int kSpacing = 14;
constexpr int kMinWidth = 340;
constexpr int kIdealWidth = 400;
constexpr int kSwatchGap = 10;
constexpr int kSymbolGap = 8;
constexpr int kSymbolColumn = 44;

// The pointer leads to the store's own element, so don't hold it across a change to the store;
// edit copies the scene before it calls update. A null store counts as having no scene.
const ShowScene* findScene(const ShowStore* store, const QUuid& id) {
    if (!store) return nullptr;
    for (const ShowScene& s : store->scenes())
        if (s.id == id) return &s;
    return nullptr;
}
}  // namespace

// ---------------------------------------------------------------- StyleSwatch

StyleSwatch::StyleSwatch(int index, QWidget* parent) : KitButton(parent), index_(index) {
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(L10n::tr(ShowStyle::colorNames[size_t(SceneLook::baseIndex(index))]));
}

void StyleSwatch::setChosen(bool on) {
    // refresh calls this on every circle after each store change, so without this test each letter
    // typed into the name would repaint them all.
    if (chosen_ == on) return;
    chosen_ = on;
    update();
}

void StyleSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    QColor fill = ScenePaint::base(index_);
    if (isDown()) fill = fill.darker(115);
    p.setBrush(fill);
    p.drawEllipse(r);
    if (chosen_) {
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        // The pen is 3 wide and centred on the path, so an inset of 1.5 keeps the ring fully
        // inside the 30-point circle, covering the outer 3 points.
        p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    // Drawn last: on a chosen circle the focus ring covers the outer half of the white ring and
    // leaves the inner 1.5 points of it visible.
    if (Theme::showsFocusRing(this)) {
        p.setPen(QPen(Theme::accent(Theme::appearanceOf(this)), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

// ---------------------------------------------------------------- SymbolTile

SymbolTile::SymbolTile(const QString& symbol, QWidget* parent) : KitButton(parent), symbol_(symbol) {
    setFixedSize(44, 40);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(symbol);
    setToolTip(symbol);
}

void SymbolTile::setChosen(bool on) {
    if (chosen_ == on) return;
    chosen_ = on;
    update();
}

void SymbolTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const QRectF r(rect());
    if (chosen_) {
        // The chosen fill, as a chosen row's: 3:1 against the other tiles
        // and the sheet, the white symbol on it at 4.5:1.
        ButtonLook::paintChosen(p, r, 8, a);
    } else {
        // White at 10 % on the dark sheet; on the light one a grey of the same weight.
        p.setPen(Qt::NoPen);
        p.setBrush(a == Appearance::dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 18));
        p.drawRoundedRect(r, 8, 8);
    }
    // The order of layers counts: the wash goes over the tile's ground but under the symbol, and
    // the focus mark goes on top of everything.
    paintWash(p, r, a);
    const QColor ink = chosen_ ? QColor(Qt::white) : Theme::primaryText(a);
    // Centres a 20-point symbol in the tile: 12 from the left in a width of 44 and 10 from the top
    // in a height of 40.
    ScenePaint::symbol(p, QRectF((width() - 20) / 2.0, (height() - 20) / 2.0, 20, 20), symbol_, ink);
    paintFocus(p, r, a);
}

// ---------------------------------------------------------------- SceneStyleSheet

SceneStyleSheet::SceneStyleSheet(ShowStore* store, const QUuid& id, QWidget* parent)
    : QDialog(parent), store_(store), id_(id) {
    setWindowTitle(L10n::tr("Szene bearbeiten"));
    setModal(true);
    setMinimumWidth(kMinWidth);
    resize(kIdealWidth, 10);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // One widget holds all the controls, so refresh can hide them together when the scene is gone.
    content_ = new QWidget(this);
    outer->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);

    auto* title = new QLabel(L10n::tr("Szene bearbeiten"), content_);
    QFont tf = PageStyle::title3();
    tf.setPixelSize(20);
    title->setFont(tf);
    column->addWidget(title);

    name_ = new QLineEdit(content_);
    name_->setPlaceholderText(L10n::tr("Name"));
    // textEdited comes only from the operator's typing, not from setText. With textChanged, the
    // text that refresh sets would be written straight back to the store.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([&](ShowScene& s) { s.name = text; }); });
    column->addWidget(name_);

    auto* colorCaption = new QLabel(L10n::tr("Farbe"), content_);
    colorCaption->setFont(PageStyle::caption());
    PageStyle::secondary(colorCaption);
    column->addWidget(colorCaption);

    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(kSwatchGap);
    for (int i = 0; i < int(ShowStyle::colors.size()); ++i) {
        auto* swatch = new StyleSwatch(i, content_);
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { edit([&](ShowScene& s) { s.color = i; }); });
        swatches_.append(swatch);
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch(1);
    column->addLayout(swatchRow);

    auto* symbolCaption = new QLabel(L10n::tr("Symbol"), content_);
    symbolCaption->setFont(PageStyle::caption());
    PageStyle::secondary(symbolCaption);
    column->addWidget(symbolCaption);

    symbolGrid_ = new QWidget(content_);
    // The grid has no layout of its own, so its resize events are the cue to place the tiles
    // again.
    symbolGrid_->installEventFilter(this);
    for (const QString& symbol : ShowStyle::symbols()) {
        auto* tile = new SymbolTile(symbol, symbolGrid_);
        connect(tile, &QAbstractButton::clicked, this,
                [this, symbol] { edit([&](ShowScene& s) { s.symbol = symbol; }); });
        symbols_.append(tile);
    }
    column->addWidget(symbolGrid_);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    done_ = new QPushButton(L10n::tr("Fertig"), content_);
    done_->setDefault(true);
    done_->setAutoDefault(true);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(done_);
    column->addLayout(bottom);

    // The sheet's own edits come back by this route too, and so do changes made elsewhere while it
    // is open.
    if (store_) connect(store_, &ShowStore::scenesChanged, this, &SceneStyleSheet::refresh);
    // The tiles must be placed first, since that fixes the grid's height, which the size hint
    // below takes in.
    placeSymbols();
    refresh();
    resize(kIdealWidth, sizeHint().height());
}

void SceneStyleSheet::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    // One pixel inside the window's edge: a light sheet over light cards
    // showed no border of its own.
    p.setPen(QPen(Theme::controlBorder(Theme::appearanceOf(this)), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void SceneStyleSheet::setId(const QUuid& id) {
    if (id_ == id) return;
    id_ = id;
    refresh();
}

bool SceneStyleSheet::showsScene() const { return findScene(store_, id_) != nullptr; }

// Does nothing when the scene no longer exists. A scene that was found also proves that store_
// isn't null, so update can be called without another test.
void SceneStyleSheet::edit(const std::function<void(ShowScene&)>& change) {
    const ShowScene* found = findScene(store_, id_);
    if (!found) return;
    ShowScene copy = *found;
    change(copy);
    store_->update(copy);
}

void SceneStyleSheet::refresh() {
    const ShowScene* scene = findScene(store_, id_);
    content_->setVisible(scene != nullptr);
    if (!scene) return;
    if (name_->text() != scene->name) {
        // setText moves the cursor to the end, so its place is noted first and put back, cut to
        // the new length: a cursor at 8 lands at 5 in a name of five letters.
        const int cursor = name_->cursorPosition();
        name_->setText(scene->name);
        if (name_->hasFocus()) name_->setCursorPosition(std::min(cursor, int(scene->name.size())));
    }
    // Only an index inside 0 to 7 marks a circle; only a listed symbol a tile.
    for (StyleSwatch* swatch : swatches_) swatch->setChosen(scene->color == swatch->index());
    for (SymbolTile* tile : symbols_) tile->setChosen(scene->symbol == tile->symbol());
}

void SceneStyleSheet::placeSymbols() {
    // Adaptive columns at least 44 points wide, 8 apart, the grid centred.
    // Until the grid is shown and laid out it plans for the ideal width.
    const int width =
        std::max(kSymbolColumn, symbolGrid_->isVisible() ? symbolGrid_->width() : kIdealWidth - 2 * kMargin);
    // Columns need one gap fewer than their number, so one gap is added to the width before
    // dividing. At the planned width of 360 that is 368 / 52 = 7 columns.
    const int columns = std::max(1, (width + kSymbolGap) / (kSymbolColumn + kSymbolGap));
    // What the gaps leave is shared out in whole points: 360 - 48 = 312, and 312 / 7 gives 44. At
    // a width of 400 a column gets 50, and the tile stands 3 points in from its left edge.
    const int columnWidth = (width - (columns - 1) * kSymbolGap) / columns;
    // Rounds up so that a part-filled last row counts: twenty symbols in 7 columns take 3 rows.
    const int rows = (int(symbols_.size()) + columns - 1) / columns;
    const int rowHeight = 40;
    for (int i = 0; i < symbols_.size(); ++i) {
        const int c = i % columns, r = i / columns;
        const int x = c * (columnWidth + kSymbolGap) + (columnWidth - 44) / 2;
        symbols_[i]->move(x, r * (rowHeight + kSymbolGap));
    }
    // Three rows come to 3 * 40 + 2 * 8 = 136 points. Setting the height from within a resize can
    // send another resize, but the height depends only on the width, so the second pass arrives at
    // the same value and it ends there.
    symbolGrid_->setFixedHeight(rows * rowHeight + (rows - 1) * kSymbolGap);
}

bool SceneStyleSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == symbolGrid_ && event->type() == QEvent::Resize) placeSymbols();
    return QDialog::eventFilter(watched, event);
}
