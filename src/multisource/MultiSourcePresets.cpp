/*
 * Draws and runs a card for choosing, editing and saving layout presets, with a row of tiles, an
 * editor for the selected preset and the glide settings. Clicks and typing become calls on the
 * preset store. The signals of the store and the mixer come back into refresh, refreshEditor and
 * refreshGlide, which read the current state again instead of keeping a copy. Card and tiles share
 * the mixer's edit buffer: its draft is what the selected tile paints and what switching tiles
 * could lose, so that path may pass through a dialog first. Store and mixer are held by guarded
 * pointers, tested before use because either may be gone before the widgets.
 */
#include "multisource/MultiSourcePresets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "multisource/MSEditBuffer.h"
#include "multisource/MSPresetStore.h"
#include "multisource/MSViewParts.h"
#include "multisource/MultiSourceCanvas.h"
#include "widgets/Buttons.h"
#include "widgets/LayoutThumb.h"
#include "widgets/PageKit.h"
#include "widgets/SymbolNote.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {

// Sizes in the same unit as the page's other texts (PageStyle), so one row
// never mixes two scales.
QFont semiboldSized(int size) {
    QFont f;
    f.setPixelSize(size);
    f.setWeight(QFont::DemiBold);
    return f;
}

// The save button in its two states: with unsaved changes a push button
// filled in the accent, white text and symbol; once saved, no fill and the
// symbol and text in the role's text colour (it then takes no click, but the
// state reads at 4.5:1 on the card and differs from the filled state by the
// fill itself, not by fading it).
class TintButton : public QPushButton {
public:
    explicit TintButton(QWidget* parent) : QPushButton(parent) {}
    // Without a role the button takes the filled look, with one the plain look in that role's
    // colour. The two texts differ in width, so the layout is told to ask for the size hint again.
    void setLook(const QString& symbol, const QString& text, std::optional<RoleColor> role) {
        symbol_ = symbol;
        role_ = role;
        setText(text);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // Room for the text, a symbol counted at the full line height (painted at 0.9 of it), the
        // gap of 4 between them and 24 of padding. With a line height of 17 that is the text width
        // plus 45, and a height of 28 because 17 + 10 falls below the minimum.
        return {fm.horizontalAdvance(text()) + fm.height() + 4 + 2 * 6 + 12, std::max(28, fm.height() + 10)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Theme::appearanceOf(this);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor ink = Qt::white;
        if (role_) {
            ink = Theme::roleText(*role_, a);
        } else {
            // The deepened accent: the white text reads at 4.5:1.
            QColor fill = Theme::accentFill(a);
            if (isDown()) fill = fill.darker(120);
            // The opacity stays on the painter, so a disabled filled button also fades its symbol
            // and text. The plain look never gets here and keeps full strength although it is
            // disabled.
            p.setOpacity(isEnabled() ? 1.0 : 0.55);
            ButtonLook::paintChosen(p, r, 6, a, fill);
        }
        const QFontMetricsF fm(font());
        const double side = fm.height() * 0.9;
        const double w = side + 4 + fm.horizontalAdvance(text());
        // Symbol, gap and text are centred as one group, so the pair stays in the middle whatever
        // the length of the translated text.
        const double x = r.center().x() - w / 2;
        Symbols::paint(p, QRectF(x, r.center().y() - side / 2, side, side), symbol_, ink);
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRectF(x + side + 4, r.top(), w - side - 4, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString symbol_;
    std::optional<RoleColor> role_;
};

// A button's symbol in the button's own text colour, drawn again whenever its
// palette changes (the appearance, a tint of its own).
class SymbolFollowsText final : public QObject {
public:
    // The button is the parent and deletes this object with itself, which is why callers create it
    // with new and keep no pointer. The first icon is made here, since no palette event need
    // follow.
    SymbolFollowsText(QAbstractButton* button, QString symbol)
        : QObject(button), button_(button), symbol_(std::move(symbol)) {
        button->installEventFilter(this);
        refresh();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Setting an icon leaves the palette alone, so refreshing here does not trigger itself.
        // Returning false lets the button handle the event as well.
        if (watched == button_ && event->type() == QEvent::PaletteChange) refresh();
        return false;
    }

private:
    void refresh() { button_->setIcon(Symbols::icon(symbol_, button_->palette().color(QPalette::ButtonText))); }

    QAbstractButton* button_;
    QString symbol_;
};

}  // namespace

// ---------------------------------------------------------------- GlideStepper

namespace GlideStepper {

// Rounds to a tenth first and applies the bounds after, so repeated steps gather no binary error:
// 0.3 - 0.1 gives slightly less than 0.2, becomes 2 after scaling and rounding, and ends as 0.2. A
// result of 3.1 ends as 3.0. NaN has to be replaced beforehand because std::clamp would hand it
// back; infinities take the same way and become 0.5, not a bound.
double clamp(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0.5;
    return std::clamp(std::round(seconds * 10.0) / 10.0, lowest, highest);
}

// The value passes through clamp again, so the text shows a duration within the bounds even for a
// raw argument: 3.14 reads as 3.0 s.
QString label(double seconds) {
    // Written in the C locale: a point as the decimal separator everywhere.
    return L10n::tr(utf8("Dauer")) + u' ' + QString::asprintf("%.1f s", clamp(seconds));
}

}  // namespace GlideStepper

// ---------------------------------------------------------------- tiles

PresetTile::PresetTile(MixerFace& m, MSPresetStore& store, QUuid id, QWidget* parent)
    : QAbstractButton(parent), m_(&m), store_(&store), id_(id) {
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key only: a mouse click on a tile leaves the keyboard focus where it
    // was.
    setFocusPolicy(Qt::TabFocus);
}

// The selected id is optional. With nothing selected the comparison is false for every tile, and
// so is the result once the store is gone.
bool PresetTile::selected() const { return store_ && store_->selectedID() == id_; }

// The preset is looked up by id at each call, so a tile holds no values that could grow stale. If
// the id is no longer in the store, default values come back and painting still has something to
// work with.
MSPreset::Values PresetTile::shownValues() const {
    if (!store_) return {};
    for (const MSPreset& p : store_->presets())
        if (p.id == id_) {
            // The buffer may not exist yet and may hold no draft, so both are tested before the
            // draft is read; in either case the stored values are drawn.
            const MSEditBuffer* buffer = m_ ? MSEditBuffer::find(*m_) : nullptr;
            return selected() && buffer && buffer->draft() ? *buffer->draft() : p.values;
        }
    return {};
}

QString PresetTile::name() const {
    if (store_)
        for (const MSPreset& p : store_->presets())
            if (p.id == id_) return p.name;
    return {};
}

// Must add up to the same parts paintEvent places: inset, thumbnail, gap, one text line, inset.
// The width is 112 + 2 * 8 = 128; the thumbnail's height is rounded up so that a fraction does not
// cut into the name.
QSize PresetTile::sizeHint() const {
    const QFontMetrics fm(semiboldSized(12));
    return {int(thumbWidth) + 2 * inset,
            int(std::ceil(LayoutThumb::height(thumbWidth))) + gap + fm.height() + 2 * inset};
}

namespace {
// The rim of the chosen tile: the accent deepened (light) or paled (dark)
// until it stands out at 3:1 from an unchosen tile's rim and from every
// surface the row stands on, so the choice shows by more than hue. A little
// above 3:1, so the blend at the rounded edge keeps it.
QColor chosenRim(Appearance a) {
    // The contrast search runs once per appearance, and later paints take the colour from this
    // table.
    static QHash<int, QColor> made;  // main thread only, like every view
    const int key = a == Appearance::dark ? 1 : 0;
    if (auto it = made.constFind(key); it != made.constEnd()) return *it;
    // The unchosen rim joins the surfaces, so the result has to stand out from the neighbouring
    // tiles as well as from the background.
    QList<QColor> grounds = Theme::surfaces(a);
    grounds << Theme::controlBorder(a);
    const QColor rim = Theme::standingOut(
        Theme::accent(a), a == Appearance::dark ? QColor(255, 255, 255) : QColor(0, 0, 0), grounds, 3.3);
    made.insert(key, rim);
    return rim;
}
}  // namespace

void PresetTile::paintEvent(QPaintEvent*) {
    // Counts paints for paints(), which lets a caller see whether a change repainted this tile.
    ++paints_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const bool sel = selected();
    const QRectF plate = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // A plate that shows in both appearances, its edge at the kit's boundary contrast.
    const QColor plateFill =
        a == Appearance::dark ? MSViewParts::withAlpha(Qt::white, 0.06) : MSViewParts::withAlpha(Qt::black, 0.04);
    p.fillPath(shape, sel ? MSViewParts::withAlpha(Theme::accent(a), 0.25) : plateFill);
    // The pressed shade lies over the fill instead of replacing it, so a pressed tile still shows
    // whether it is selected.
    if (isDown()) p.fillPath(shape, MSViewParts::withAlpha(Qt::black, 0.12));
    const double line = sel ? 2 : 1;
    QPainterPath border;
    // A stroke is centred on its path, so the path moves in by half the line width to stay inside
    // the widget. The radius shrinks by the same amount: a line of 2 gives an inset of 1 and a
    // radius of 9, a line of 1 gives 0.5 and 9.5.
    border.addRoundedRect(plate.adjusted(line / 2, line / 2, -line / 2, -line / 2), 10 - line / 2, 10 - line / 2);
    p.setPen(QPen(sel ? chosenRim(a) : Theme::controlBorder(a), line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(border);

    const QRectF thumb(inset, inset, thumbWidth, LayoutThumb::height(thumbWidth));
    // The axis direction is read at every paint, so a changed setting shows with the next repaint
    // without the tile storing it.
    LayoutThumb::paint(p, thumb, shownValues(), MultiSourceLook::yDown());
    const QFont f = semiboldSized(12);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(Theme::primaryText(a));
    const QRectF text(inset, thumb.bottom() + gap, thumbWidth, fm.height());
    // A long name is shortened at its right end to the thumbnail's width, so the name never widens
    // the tile.
    p.drawText(text, Qt::AlignCenter, fm.elidedText(name(), Qt::ElideRight, thumbWidth));
}

AddPresetTile::AddPresetTile(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(80, 96);
    setText(L10n::tr(utf8("Neu")));
}

void AddPresetTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

void AddPresetTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    QPen dash(Theme::controlBorder(a), 1);
    dash.setDashPattern({5, 4});
    p.setPen(dash);
    p.setBrush(isDown() ? MSViewParts::withAlpha(Qt::white, 0.06) : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // The accent as text: deepened (light) or lightened (dark) to read at 4.5:1.
    const QColor ink = isEnabled() ? Theme::roleText(RoleColor::blue, a) : Theme::secondaryText(a);
    const QFont f = semiboldSized(12);
    const QFontMetricsF fm(f);
    const double symbol = 20, total = symbol + 6 + fm.height();
    // Symbol, gap of 6 and text line are centred together. With a line height of 15 the block is
    // 41 high and starts at (96 - 41) / 2 = 27.5.
    const double top = (height() - total) / 2;
    Symbols::paint(p, QRectF((width() - symbol) / 2, top, symbol, symbol), QStringLiteral("plus"), ink);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(0, top + symbol + 6, width(), fm.height()), Qt::AlignCenter, text());
}

// ---------------------------------------------------------------- the card

MultiSourcePresetsCard::MultiSourcePresetsCard(MixerFace& m, MSPresetStore& store, QWidget* parent)
    : Card(utf8("Presets"), nullptr, parent), m_(&m), store_(&store) {
    // The widgets are built first, the signals connected next, and the first refresh comes last,
    // because the refresh methods use the child widgets without testing them for null.
    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Card::spacing);

    // The tile row: scrolls sideways, no scroll bars.
    scroll_ = new QScrollArea(body);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is stretched to at least the viewport's width, and the trailing stretch takes up the
    // rest, so a few tiles stay at the left.
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area.
    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 2, 0, 2);
    rowLayout_->setSpacing(10);
    // The add tile and the stretch stay at the end of the layout; syncTiles relies on this when it
    // inserts the preset tiles from index 0.
    add_ = new AddPresetTile(row_);
    rowLayout_->addWidget(add_, 0, Qt::AlignTop);
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    row_->setAutoFillBackground(false);  // the scroll area turned it on: the card shows through
    col->addWidget(scroll_);
    fitRowHeight();
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (!store_ || !m_) return;
        const MSEditBuffer* buffer = MSEditBuffer::find(*m_);
        // Read before the add, so the decision below rests on whether a draft was open when the
        // click came.
        const bool open = buffer && buffer->draft();
        store_->add(QString(), *m_);
        // An open buffer stays as it is and is now the new preset's working
        // copy. Without one, the new preset is opened: otherwise the edits
        // that follow would reach the switcher unbuffered while the card
        // calls the preset saved.
        if (!open) store_->edit(selectedPreset(), *m_);
    });

    hint_ = PageStyle::wrappingLabel(
        L10n::tr(utf8("Noch keine Presets. Mit „Neu“ das aktuelle Layout als Preset speichern.")), PageStyle::caption(),
        true, body);
    col->addWidget(hint_);

    // The editor of the selected preset.
    editor_ = new QWidget(body);
    auto* ed = new QVBoxLayout(editor_);
    ed->setContentsMargins(0, 0, 0, 0);
    ed->setSpacing(Card::spacing);
    ed->addWidget(PageParts::divider(editor_));
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    name_ = new QLineEdit(editor_);
    name_->setPlaceholderText(L10n::tr(utf8("Name")));
    name_->setMaximumWidth(240);
    line->addWidget(name_, 1);
    undo_ = new QPushButton(L10n::tr(utf8("Rückgängig")), editor_);
    new SymbolFollowsText(undo_, QStringLiteral("arrow.uturn.backward"));
    line->addWidget(undo_);
    auto* save = new TintButton(editor_);
    save->setFont(semiboldSized(14));
    // The member has the base type because TintButton is known only in this source file.
    // refreshEditor casts it back, so this must stay a TintButton.
    save_ = save;
    line->addWidget(save_);
    discard_ = new QPushButton(L10n::tr(utf8("Verwerfen")), editor_);
    discard_->setFont(PageStyle::caption());
    line->addWidget(discard_);
    line->addStretch(1);
    delete_ = new QPushButton(editor_);
    delete_->setToolTip(L10n::tr(utf8("Löschen")));
    // The destructive red, which reads on the button's face in either appearance.
    PageStyle::destructive(delete_);
    new SymbolFollowsText(delete_, QStringLiteral("trash"));
    line->addWidget(delete_);
    ed->addLayout(line);
    note_ = new SymbolNote(QStringLiteral("dot.radiowaves.left.and.right"), RoleColor::orange, editor_);
    ed->addWidget(note_);
    col->addWidget(editor_);

    // textEdited reports typing only. The setText in refreshEditor does not emit it, so showing
    // another preset's name is not taken for a rename.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The store's current preset at this keystroke, not the one last drawn.
        if (const auto p = selectedPreset(); p && store_) store_->rename(*p, text);
    });
    connect(undo_, &QPushButton::clicked, this, [this] {
        if (store_ && m_) store_->undo(*m_);
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (store_ && m_) store_->save(*m_);
    });
    // Discarding runs the same call that opens a preset, given the stored preset and not the
    // draft.
    connect(discard_, &QPushButton::clicked, this, [this] {
        if (const auto p = selectedPreset(); p && store_ && m_) store_->edit(*p, *m_);
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        // A copy, so it stays valid while the store takes the preset out of its list. The
        // selection is asked for again after the removal.
        const auto p = selectedPreset();
        if (!p || !store_ || !m_) return;
        store_->remove(*p);
        // Open what is selected now, so the buffer never keeps the deleted layout.
        store_->edit(selectedPreset(), *m_);
    });

    // The glide settings.
    col->addWidget(PageParts::divider(body));
    auto* glideRow = new QHBoxLayout;
    glideRow->setSpacing(12);
    // The kit's switch, its label in front as on every other on/off.
    glideLabel_ = new QLabel(L10n::tr(utf8("Animation bei Cut und Auto")), body);
    glideLabel_->setTextFormat(Qt::PlainText);
    glideLabel_->setFont(PageStyle::body());
    glide_ = new ToggleSwitch(body);
    glide_->setAccessibleName(glideLabel_->text());
    auto* glideSwitch = new QHBoxLayout;
    glideSwitch->setSpacing(8);
    glideSwitch->addWidget(glideLabel_);
    glideSwitch->addWidget(glide_);
    glideRow->addLayout(glideSwitch);
    stepper_ = new QWidget(body);
    auto* st = new QHBoxLayout(stepper_);
    st->setContentsMargins(0, 0, 0, 0);
    st->setSpacing(6);
    stepLabel_ = new QLabel(stepper_);
    QFont stepFont;
    stepFont.setPixelSize(13);
    stepLabel_->setFont(stepFont);
    stepDown_ = new QPushButton(stepper_);
    new SymbolFollowsText(stepDown_, QStringLiteral("minus"));
    stepUp_ = new QPushButton(stepper_);
    new SymbolFollowsText(stepUp_, QStringLiteral("plus"));
    for (QPushButton* b : {stepDown_, stepUp_}) b->setFixedWidth(30);
    st->addWidget(stepLabel_);
    st->addWidget(stepDown_);
    st->addWidget(stepUp_);
    glideRow->addWidget(stepper_);
    glideRow->addStretch(1);
    col->addLayout(glideRow);
    col->addWidget(PageStyle::wrappingLabel(
        L10n::tr(utf8("Ein Layout liegt im Program, ein zweites wählst du in Preview vor. Mit Cut oder Auto fahren die "
                      "Fenster zum zweiten Layout.")),
        PageStyle::caption(), true, body));
    connect(glide_, &QAbstractButton::toggled, this, [this](bool on) {
        if (store_) store_->setGlideOn(on);
    });
    // Starts from the store's value, not from the label, and writes the new value only to the
    // store; the label and the buttons follow through glideSecondsChanged. At 0.5 a click on plus
    // stores 0.6.
    auto stepBy = [this](double delta) {
        if (store_) store_->setGlideSeconds(GlideStepper::clamp(store_->glideSeconds() + delta));
    };
    connect(stepDown_, &QPushButton::clicked, this, [stepBy] { stepBy(-GlideStepper::step); });
    connect(stepUp_, &QPushButton::clicked, this, [stepBy] { stepBy(GlideStepper::step); });

    setContent(body);

    // Changes to the list or the selection refresh the whole card. Undo depth and program preset
    // concern the editor alone, so those signals leave the tile row untouched.
    connect(&store, &MSPresetStore::presetsChanged, this, &MultiSourcePresetsCard::refresh);
    connect(&store, &MSPresetStore::selectedIDChanged, this, &MultiSourcePresetsCard::refresh);
    connect(&store, &MSPresetStore::undoDepthChanged, this, &MultiSourcePresetsCard::refreshEditor);
    connect(&store, &MSPresetStore::programIDChanged, this, &MultiSourcePresetsCard::refreshEditor);
    connect(&store, &MSPresetStore::glideOnChanged, this, &MultiSourcePresetsCard::refreshGlide);
    connect(&store, &MSPresetStore::glideSecondsChanged, this, &MultiSourcePresetsCard::refreshGlide);
    // Slots run in the order they were connected, so on a link change the card's enabled state is
    // brought up to date before a preset may be opened.
    connect(&m, &MixerFace::linkChanged, this, &MultiSourcePresetsCard::refresh);
    connect(&m, &MixerFace::linkChanged, this, &MultiSourcePresetsCard::openOnceConnected);
    connect(&m, &MixerFace::syncedChanged, this, &MultiSourcePresetsCard::openOnceConnected);
    // A draft can change with each step of an edit, so this path repaints one tile and the editor
    // and does not compare the tile list.
    connect(&m, &MixerFace::draftChanged, this, [this] {
        // Only the selected tile draws the buffer.
        if (store_ && store_->selectedID())
            if (PresetTile* t = tile(*store_->selectedID())) t->update();
        refreshEditor();
    });
    // State publishes cover far more than this card shows. Only a change of the program source can
    // alter the on-air note, so the others are passed over.
    connect(&m, &MixerFace::stateChanged, this, [this] {
        if (m_ && m_->keyChanged(Id::pgmIndex)) refreshEditor();
    });
    // Signals report later changes only, so the state that already exists is drawn by hand here.
    syncTiles();
    refresh();
    refreshGlide();
}

MultiSourcePresetsCard::~MultiSourcePresetsCard() {
    // A hidden card has already closed the buffer in hideEvent. For a visible one it must happen
    // here: once this destructor has finished, a hide from the base class no longer reaches this
    // class's hideEvent.
    if (isVisible() && m_) {
        if (store_)
            store_->close(*m_);
        else if (MSEditBuffer* buffer = MSEditBuffer::find(*m_))
            buffer->setDraft(std::nullopt);
    }
}

// Returns a copy that outlives later changes to the store's list, and nothing when the selected id
// has no preset. Callers fetch it anew for each action instead of keeping it.
std::optional<MSPreset> MultiSourcePresetsCard::selectedPreset() const {
    if (!store_ || !store_->selectedID()) return std::nullopt;
    for (const MSPreset& p : store_->presets())
        if (p.id == *store_->selectedID()) return p;
    return std::nullopt;
}

bool MultiSourcePresetsCard::dirty() const { return store_ && m_ && store_->isDirty(*m_); }

bool MultiSourcePresetsCard::connected() const { return m_ && m_->link().kind() == LinkState::Kind::connected; }

PresetTile* MultiSourcePresetsCard::tile(const QUuid& id) const {
    for (PresetTile* t : tiles_)
        if (t->id() == id) return t;
    return nullptr;
}

// Brings the tiles in line with the store by comparing ids in order. Equal lists, as after a
// rename, need only a repaint. Going from A, B to C, A keeps tile A, creates C, deletes B and then
// sets the order.
void MultiSourcePresetsCard::syncTiles() {
    if (!store_ || !m_) return;
    QList<QUuid> want;
    for (const MSPreset& p : store_->presets()) want << p.id;
    QList<QUuid> have;
    for (PresetTile* t : tiles_) have << t->id();
    if (want == have) {
        for (PresetTile* t : tiles_) t->update();
        return;
    }
    // Taking tiles out of the layout and putting them back may move the row, so the position is
    // noted here and restored at the end.
    const int scrolled = scroll_->horizontalScrollBar()->value();
    QList<PresetTile*> next;
    for (const QUuid& id : want) {
        PresetTile* t = tile(id);
        if (!t) {
            t = new PresetTile(*m_, *store_, id, row_);
            connect(t, &QAbstractButton::clicked, this, [this, id] { tileClicked(id); });
        }
        next << t;
    }
    // This walks the old list, so it has to run before tiles_ is replaced; afterwards the dropped
    // tiles could no longer be reached.
    for (PresetTile* t : tiles_)
        if (!next.contains(t)) delete t;
    tiles_ = next;
    // Each tile is taken out and put back at its own index, which sorts kept and new tiles alike
    // and leaves the add tile behind them.
    for (int k = 0; k < tiles_.size(); ++k) {
        rowLayout_->removeWidget(tiles_[k]);
        rowLayout_->insertWidget(k, tiles_[k], 0, Qt::AlignTop);
        tiles_[k]->update();
    }
    scroll_->horizontalScrollBar()->setValue(scrolled);
    fitRowHeight();
}

void MultiSourcePresetsCard::fitRowHeight() {
    // The row scrolls sideways only: it is as tall as its tallest tile, so a
    // tile added while the card is shown is never cut at the bottom.
    rowLayout_->activate();
    const int h = row_->sizeHint().height();
    // The minimum is compared too, because the height may match by chance while it is not yet
    // fixed. When both match, a repeated call causes no new layout pass.
    if (scroll_->height() != h || scroll_->minimumHeight() != h) scroll_->setFixedHeight(h);
}

void MultiSourcePresetsCard::tileClicked(const QUuid& id) {
    // A click on the selected tile ends here, so it neither opens the preset again over its draft
    // nor asks about unsaved changes.
    if (!store_ || !m_ || store_->selectedID() == id) return;
    std::optional<MSPreset> target;
    for (const MSPreset& p : store_->presets())
        if (p.id == id) target = p;
    if (!target) return;
    if (dirty())
        askBeforeSwitch(*target);
    else
        store_->edit(*target, *m_);
}

// Returns while the dialog is still open. The wanted preset waits in pending_ until finishSwitch
// receives the answer, and until then neither selection nor draft is touched here.
void MultiSourcePresetsCard::askBeforeSwitch(const MSPreset& preset) {
    pending_ = preset;
    if (dialog_) dialog_->deleteLater();
    auto* d = new QDialog(this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(L10n::tr(utf8("Ungespeicherte Änderungen")));
    d->setModal(true);
    auto* col = new QVBoxLayout(d);
    auto* title = new QLabel(L10n::tr(utf8("Ungespeicherte Änderungen")), d);
    title->setFont(PageStyle::semibold(PageStyle::body()));
    col->addWidget(title);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(L10n::tr(utf8("Abbrechen")), d);
    auto* discard = new QPushButton(L10n::tr(utf8("Verwerfen")), d);
    PageStyle::destructive(discard);
    auto* save = new QPushButton(L10n::tr(utf8("Speichern")), d);
    save->setDefault(true);
    cancel->setObjectName(QStringLiteral("cancel"));
    discard->setObjectName(QStringLiteral("discard"));
    save->setObjectName(QStringLiteral("save"));
    buttons->addWidget(cancel);
    buttons->addWidget(discard);
    buttons->addWidget(save);
    col->addLayout(buttons);
    // The values travel as the dialog's result code, and finishSwitch compares them as plain
    // numbers, so both places must change together. Zero has to stay the cancelled case because
    // QDialog::reject reports 0.
    enum { cancelled = 0, saved = 1, discarded = 2 };
    connect(cancel, &QPushButton::clicked, d, &QDialog::reject);  // Escape also rejects
    connect(discard, &QPushButton::clicked, d, [d] { d->done(discarded); });
    connect(save, &QPushButton::clicked, d, [d] { d->done(saved); });
    connect(d, &QDialog::finished, this, &MultiSourcePresetsCard::finishSwitch);
    dialog_ = d;
    d->open();
}

void MultiSourcePresetsCard::finishSwitch(int outcome) {
    // The target is taken out and cleared before the store is called, so slots that run during
    // save or edit no longer see a pending switch.
    const std::optional<MSPreset> target = pending_;
    pending_.reset();
    if (!target || !store_ || !m_) return;
    if (outcome == 1) {
        // Saving comes first, while the draft still belongs to the preset being left; edit then
        // moves on to the target. Any outcome other than 1 or 2 changes nothing, so the draft
        // stays open.
        store_->save(*m_);
        store_->edit(*target, *m_);
    } else if (outcome == 2) {
        store_->edit(*target, *m_);
    }
}

void MultiSourcePresetsCard::refresh() {
    syncTiles();
    const bool none = !store_ || store_->presets().isEmpty();
    // The card is disabled only when there is neither a connection nor a preset. With presets but
    // no link they can still be renamed or deleted, while the add tile is off.
    setEnabled(connected() || !none);
    add_->setEnabled(connected());
    add_->update();
    refreshEditor();
}

// Shows either the hint or the editor, depending on whether a preset is selected. Without one it
// stops before the fields, which keep their last contents while hidden.
void MultiSourcePresetsCard::refreshEditor() {
    if (!store_ || !m_) return;
    const auto p = selectedPreset();
    hint_->setVisible(!p);
    editor_->setVisible(bool(p));
    if (!p) return;
    // setText puts the cursor at the end. When a rename typed here comes back with the same text,
    // skipping it keeps the cursor in place.
    if (name_->text() != p->name) name_->setText(p->name);
    undo_->setEnabled(store_->undoDepth() > 0);
    const bool isDirty = dirty();
    auto* save = static_cast<TintButton*>(save_);
    if (isDirty)
        save->setLook(QStringLiteral("square.and.arrow.down.fill"), L10n::tr(utf8("Speichern")), std::nullopt);
    else
        save->setLook(QStringLiteral("checkmark"), L10n::tr(utf8("Gespeichert")), RoleColor::green);
    // The saved look goes with a disabled button, so a click can reach save only while there are
    // changes.
    save_->setEnabled(isDirty);
    discard_->setVisible(isDirty);
    // The list is empty while no program source is known; that counts as not on air and also keeps
    // first() from reading an empty list.
    const QList<JV> pgm = m_->val(Id::pgmIndex);
    const bool onAir = !pgm.isEmpty() && pgm.first().asInt() == MSPresetStore::multiSource;
    note_->setVisible(onAir);
    if (onAir)
        note_->setText(
            store_->isOnAir(*p, *m_)
                ? L10n::tr(utf8("Dieses Preset ist auf Sendung. Änderungen werden gespeichert und erst mit dem "
                                "nächsten Cut oder Auto sichtbar."))
                : L10n::tr(utf8("MultiSource ist auf Sendung. Du bearbeitest nur das Preset, das Bild ändert "
                                "sich erst, wenn du es mit Cut oder Auto nimmst.")));
}

void MultiSourcePresetsCard::refreshGlide() {
    if (!store_) return;
    const bool on = store_->glideOn();
    // The switch is set from the store on every refresh, so it also follows a change made
    // elsewhere. The duration controls are shown only while the glide is on.
    glide_->setOn(on);
    stepper_->setVisible(on);
    const double seconds = GlideStepper::clamp(store_->glideSeconds());
    stepLabel_->setText(GlideStepper::label(seconds));
    // The small tolerance keeps a rounding error from leaving a button active at its bound. At 0.2
    // minus is off, at 0.3 both work, at 3.0 plus is off.
    stepDown_->setEnabled(seconds > GlideStepper::lowest + 1e-9);
    stepUp_->setEnabled(seconds < GlideStepper::highest - 1e-9);
}

void MultiSourcePresetsCard::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    // Only the page's own show: a restored window opens nothing again.
    if (event->spontaneous() || !store_ || !m_) return;
    // The selection may be empty here and is passed on as such, unlike in openOnceConnected, which
    // calls edit only with a preset.
    store_->edit(selectedPreset(), *m_);
}

// Runs on link and on synced changes because either may come last; the call that finds every
// condition met does the opening.
void MultiSourcePresetsCard::openOnceConnected() {
    // A preset selected while the link was down (the page shown before the
    // switcher answered) is opened once the switcher's state has been read.
    if (!store_ || !m_ || !isVisible() || !connected() || !m_->synced()) return;
    // A draft that is already open is left alone, so a reconnect does not replace unsaved edits
    // with the stored preset.
    if (const MSEditBuffer* buffer = MSEditBuffer::find(*m_); buffer && buffer->draft()) return;
    if (const auto p = selectedPreset()) store_->edit(*p, *m_);
}

void MultiSourcePresetsCard::hideEvent(QHideEvent* event) {
    Card::hideEvent(event);
    if (event->spontaneous() || !m_) return;
    // Closing normally goes through the store. If the store is already gone, the draft is cleared
    // directly, so it does not stay in the mixer's buffer after the card has left the screen.
    if (store_)
        store_->close(*m_);
    else if (MSEditBuffer* buffer = MSEditBuffer::find(*m_))
        buffer->setDraft(std::nullopt);
}
