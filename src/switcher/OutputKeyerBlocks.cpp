/*
 * Builds the output cells, the keyer cells and the on-air tags, and keeps them in step with the
 * mixer through bindings. A list change runs a reshape, which hands the current ids to a CellPool
 * and then gives the layout the resulting order; a value change only refreshes the cell or the
 * tags bound to it. Output list changes pass through a timer first, while keyer count changes
 * reshape directly. The pools call back into the grid and the layout, so both must exist before
 * the first reshape.
 */
#include "switcher/OutputKeyerBlocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/L10n.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "switcher/KeyerRules.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/Capsule.h"
#include "widgets/Page.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"

namespace {

// Plain text keeps a name that looks like markup, such as one with angle brackets, from being
// rendered as rich text.
QLabel* keyerLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

PanelButton* cellKey(const QString& title, RoleColor color, QWidget* parent) {
    auto* b = new PanelButton(nullptr, parent);
    b->setTitle(title);
    b->setColor(color);
    b->setKeyHeight(36);
    b->setLevel(1.0);
    return b;
}

}  // namespace

// --- Outputs ----------------------------------------------------------------

OutputCellView::OutputCellView(MixerFace& mixer, int output, QWidget* parent)
    : QWidget(parent), m_(&mixer), output_(output) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    name_ = keyerLabel(this);
    name_->setFont(PageStyle::caption());
    name_->setWordWrap(false);
    // An explicit minimum replaces the one the label derives from its text, so a long name cannot
    // force the grid column wider.
    name_->setMinimumWidth(1);
    PageStyle::secondary(name_);
    // Reads output_ when a source is picked, not when the cell is built, so a cell taken over by
    // setOutput() routes its new output without a new callback.
    picker_ = new SourcePicker(std::nullopt, {}, [this](qint64 source) {
        if (m_) m_->set(Id::outSource, output_, {JV(source)}, false);
    });
    picker_->setParent(this);
    picker_->setMinimumWidth(60);
    picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    col->addWidget(name_);
    col->addWidget(picker_);
    bindOutput();
}

void OutputCellView::bindOutput() {
    // The old bindings must go first: each was made for the previous output_ and would go on
    // refreshing this cell for an output it no longer shows.
    qDeleteAll(bindings_);
    bindings_.clear();
    if (!m_) return;
    for (const QString& id : {Id::outSource, Id::outSourceRange})
        bindings_.append(MixerBinding::bind(*m_, id, output_, this, [this] { refresh(); }));
}

// The new bindings refresh the cell at once, or when it is shown again.
void OutputCellView::setOutput(int output) {
    if (output == output_) return;
    output_ = output;
    // An open popup still lists the previous output's sources, while a pick would now route the
    // new output.
    picker_->hidePopup();
    bindOutput();
}

void OutputCellView::park() {
    // Set before hiding, so that from here on refresh() only marks the cell stale and does no work
    // for a cell nobody sees.
    parked_ = true;
    picker_->hidePopup();
    hide();
}

void OutputCellView::unpark() {
    parked_ = false;
    // parked_ must already be false here, or refresh() would just mark the cell stale again.
    // Refreshing before show() keeps outdated text from appearing.
    if (stale_) refresh();
    show();
}

void OutputCellView::refresh() {
    if (!m_) return;
    if (parked_) {
        stale_ = true;
        return;
    }
    stale_ = false;
    const KeyerRules::OutputCell c = KeyerRules::outputCell(*m_, output_);
    name_->setText(c.name);
    picker_->setState(c.current, c.options);
}

OutputGrid::OutputGrid(MixerFace& mixer, QWidget* parent)
    : QWidget(parent),
      m_(&mixer),
      pool_({
                [this](int o) {
                    // Runs only from CellPool::show(), and so only inside reshape(), which has
                    // checked m_. That is also why grid_ and layout_ may be set later, in the
                    // constructor body. The new cell lands at the end of the layout;
                    // setWidgetOrder() then puts it in its place.
                    auto* c = new OutputCellView(*m_, o, grid_);
                    layout_->addWidget(c);
                    return c;
                },
                [](OutputCellView* c, int o) { c->setOutput(o); },
                [](OutputCellView* c) { c->park(); },
                [](OutputCellView* c) { c->unpark(); },
                [](OutputCellView* c) { delete c; },
            },
            MixerFace::maxSourceList) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    empty_ = PageStyle::wrappingLabel(L10n::tr("Der Mischer hat noch keine Ausgänge gemeldet."), PageStyle::body(),
                                      true, this);
    grid_ = new QWidget(this);
    GridSpec spec{120, 220, 12, 8};
    spec.leading = true;
    layout_ = new AdaptiveGridLayout(spec, grid_);
    layout_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(empty_);
    col->addWidget(grid_);
    reshapeTimer_ = new QTimer(this);
    reshapeTimer_->setSingleShot(true);
    connect(reshapeTimer_, &QTimer::timeout, this, &OutputGrid::reshape);
    // Bound after the timer is made, because the callback uses it at once. The direct reshape()
    // that follows fills the grid without waiting for a frame and cancels a timer started here.
    MixerBinding::bind(mixer, Id::outSourceList, std::nullopt, this, [this] { scheduleReshape(); });
    reshape();
    connect(&mixer, &MixerFace::namesChanged, this, [this] {
        // Parked cells are included: they only note that they are stale and pick up the new name
        // when unparked.
        for (OutputCellView* c : pool_.all()) c->refresh();
    });
}

// The cells are the grid's children: they end with it, not through the pool.
OutputGrid::~OutputGrid() = default;

bool OutputGrid::reshapePending() const { return reshapeTimer_->isActive(); }

void OutputGrid::scheduleReshape() {
    // A pending timer already covers this change, since reshape() reads the list when it runs.
    // Restarting it would let a steady stream of changes push the reshape off again and again.
    if (reshapeTimer_->isActive()) return;
    // Before the first reshape the full frame counts as passed, giving a delay of 0. Later, a
    // change 5 ms after the last reshape waits 11 ms, and one after 40 ms runs at the next turn of
    // the event loop.
    const qint64 since = sinceReshape_.isValid() ? sinceReshape_.elapsed() : frameMs;
    reshapeTimer_->start(int(std::max<qint64>(0, frameMs - since)));
}

void OutputGrid::reshape() {
    if (!m_) return;
    // A direct call also serves any change still waiting, so the pending run is dropped.
    reshapeTimer_->stop();
    sinceReshape_.start();
    const QList<int> outputs = m_->indices(Scope::output);
    if (pool_.show(outputs)) {
        ++reshapes_;
        QList<QWidget*> widgets;
        for (OutputCellView* c : pool_.cells()) widgets << c;
        layout_->setWidgetOrder(widgets);
    }
    // Outside the branch above because show() returns false for a first list that is empty, and
    // the message must still appear then.
    empty_->setVisible(outputs.isEmpty());
    grid_->setVisible(!outputs.isEmpty());
}

// --- Keyers -----------------------------------------------------------------

KeyCell::KeyCell(MixerFace& mixer, const QString& id, QWidget* parent) : QWidget(parent), m_(&mixer), id_(id) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* head = new QHBoxLayout;
    title_ = keyerLabel(this);
    title_->setFont(PageStyle::semibold(PageStyle::callout()));
    sub_ = keyerLabel(this);
    sub_->setFont(PageStyle::caption());
    PageStyle::secondary(sub_);
    head->addWidget(title_, 0, Qt::AlignVCenter);
    head->addWidget(sub_, 0, Qt::AlignVCenter);
    head->addStretch(1);
    col->addLayout(head);
    auto* keys = new QHBoxLayout;
    keys->setSpacing(6);
    air_ = cellKey(QStringLiteral("ON AIR"), RoleColor::red, this);
    tie_ = cellKey(QStringLiteral("TIE"), RoleColor::yellow, this);
    keys->addWidget(air_);
    keys->addWidget(tie_);
    col->addLayout(keys);

    // Titles, parameter ids and index follow from the id alone, and a KeyCell never changes its
    // id, so the actions and bindings below can keep this copy for good.
    const KeyerRules::KeyerCell c = KeyerRules::keyerCell(mixer, id);
    // The actions hold a guarded pointer, so a key pressed after the mixer is gone does nothing.
    const QPointer<MixerFace> m(&mixer);
    air_->setAction([m, c] {
        if (m) m->toggle(c.air, c.index);
    });
    tie_->setAction([m, c] {
        if (m) m->toggle(c.tie, c.index);
    });
    MixerBinding::bind(mixer, c.air, c.index, this, [this] { refresh(); });
    MixerBinding::bind(mixer, c.tie, c.index, this, [this] { refresh(); });
    if (!KeyerRules::isDsk(id)) MixerBinding::bind(mixer, Id::keyType, c.index, this, [this] { refresh(); });
}

void KeyCell::refresh() {
    if (!m_) return;
    const KeyerRules::KeyerCell c = KeyerRules::keyerCell(*m_, id_);
    title_->setText(c.title);
    sub_->setText(c.sub);
    sub_->setVisible(!c.sub.isEmpty());
    air_->setOn(KeyerRules::reads(*m_, c.air, c.index));
    tie_->setOn(KeyerRules::reads(*m_, c.tie, c.index));
}

namespace {
// Every cell a switcher may name parks: up to eight keys and four
// downstream keys (as the read-out bounds their counts).
constexpr int kKeyerCellsParked = 8 + 4;
}  // namespace

KeyerBlock::KeyerBlock(MixerFace& mixer, QWidget* parent)
    : QWidget(parent),
      m_(&mixer),
      pool_({
                [this](const QString& id) {
                    // With no retarget function in this pool, each KeyCell stays with the id it
                    // was made for. Its parent is this block, which ends it if the pool has not.
                    auto* c = new KeyCell(*m_, id, this);
                    layout_->addWidget(c);
                    return c;
                },
                nullptr,
                [](KeyCell* c) { c->hide(); },
                [](KeyCell* c) { c->show(); },
                [](KeyCell* c) { delete c; },
            },
            kKeyerCellsParked) {
    GridSpec spec{150, 220, 10, 10};
    spec.leading = true;
    layout_ = new AdaptiveGridLayout(spec, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Bound last, since reshape() needs layout_. The constructor does not call reshape() itself:
    // the first cells come with a callback from one of these bindings.
    for (const QString& id : {Id::keyCount, Id::dskCount})
        MixerBinding::bind(mixer, id, std::nullopt, this, [this] { reshape(); });
}

KeyerBlock::~KeyerBlock() = default;

void KeyerBlock::reshape() {
    if (!m_) return;
    // An unchanged id list ends here, so two count updates that lead to the same cells order the
    // layout once.
    if (!pool_.show(KeyerRules::cellIds(*m_))) return;
    QList<QWidget*> widgets;
    for (KeyCell* c : pool_.cells()) widgets << c;
    layout_->setWidgetOrder(widgets);
}

// --- Header -----------------------------------------------------------------

Capsule* airTag(const QString& text, QWidget* parent) {
    auto* tag = new Capsule(text, Capsule::Tone::alert, QMargins(6, 2, 6, 2), parent);
    QFont f = PageStyle::caption();
    f.setPixelSize(10);
    f.setBold(true);
    tag->setFont(f);
    return tag;
}

KeyerSummary::KeyerSummary(MixerFace& mixer, QWidget* parent) : QWidget(parent), m_(&mixer) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(4);
    // Every key and DSK index a switcher can report, and the counts that
    // decide which of them are listed.
    for (const QString& id : {Id::keyCount, Id::dskCount})
        MixerBinding::bind(mixer, id, std::nullopt, this, [this] { refresh(); });
    // Indices beyond the current counts are bound too, so a count that grows needs no new
    // bindings. onAirTags() leaves out those not listed.
    for (int n = 0; n < 8; ++n) MixerBinding::bind(mixer, Id::keyOnAir, n, this, [this] { refresh(); });
    for (int n = 0; n < 4; ++n) MixerBinding::bind(mixer, Id::dskOnAir, n, this, [this] { refresh(); });
}

void KeyerSummary::refresh() {
    if (!m_) return;
    const QStringList tags = KeyerRules::onAirTags(*m_);
    if (tags == shown_) return;
    shown_ = tags;
    // Going from three tags A B C to one moves C and then B to the front of the spares, leaving B
    // C. The next tag shown is then B, the one right after A in the row.
    while (tags_.size() > tags.size()) {
        Capsule* gone = tags_.takeLast();
        gone->hide();
        spare_.prepend(gone);  // the row keeps its order: shown ones first
    }
    for (int i = 0; i < tags.size(); ++i) {
        // tags_ is never longer than the new list here, so it grows by one at a time. A tag is
        // made only when no spare is left, which means that adding it at the end of the row keeps
        // the order.
        if (i == tags_.size()) {
            if (spare_.isEmpty()) {
                tags_ << airTag(QString(), this);
                row_->addWidget(tags_.last(), 0, Qt::AlignVCenter);
            } else {
                tags_ << spare_.takeFirst();
                tags_.last()->show();
            }
        }
        tags_[i]->setText(tags[i]);
    }
}
