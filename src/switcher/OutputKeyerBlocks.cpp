#include "switcher/OutputKeyerBlocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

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

// The cells of `ids` kept by id: new ones made by `make`, gone ones deleted,
// the layout's order set to the list. Returns whether anything changed.
template <typename Key, typename Cell, typename Make>
bool reconcile(const QList<Key>& ids, QList<Key>& order, QHash<Key, Cell*>& cells, AdaptiveGridLayout* layout,
               Make make) {
    if (ids == order) return false;
    for (auto it = cells.begin(); it != cells.end();) {
        if (!ids.contains(it.key())) {
            delete it.value();
            it = cells.erase(it);
        } else {
            ++it;
        }
    }
    QList<QWidget*> widgets;
    for (const Key& id : ids) {
        Cell*& c = cells[id];
        if (!c) {
            c = make(id);
            layout->addWidget(c);
        }
        widgets << c;
    }
    order = ids;
    layout->setWidgetOrder(widgets);
    return true;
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
    name_->setMinimumWidth(1);
    PageStyle::secondary(name_);
    const QPointer<MixerFace> m(&mixer);
    picker_ = new SourcePicker(std::nullopt, {}, [m, output](qint64 source) {
        if (m) m->set(Id::outSource, output, {JV(source)}, false);
    });
    picker_->setParent(this);
    picker_->setMinimumWidth(60);
    picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    col->addWidget(name_);
    col->addWidget(picker_);
    for (const QString& id : {Id::outSource, Id::outSourceRange})
        MixerBinding::bind(mixer, id, output, this, [this] { refresh(); });
}

void OutputCellView::refresh() {
    if (!m_) return;
    const KeyerRules::OutputCell c = KeyerRules::outputCell(*m_, output_);
    name_->setText(c.name);
    picker_->setState(c.current, c.options);
}

OutputGrid::OutputGrid(MixerFace& mixer, QWidget* parent) : QWidget(parent), m_(&mixer) {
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
    MixerBinding::bind(mixer, Id::outSourceList, std::nullopt, this, [this] { reshape(); });
    connect(&mixer, &MixerFace::namesChanged, this, [this] {
        for (OutputCellView* c : std::as_const(cells_)) c->refresh();
    });
}

void OutputGrid::reshape() {
    if (!m_) return;
    const QList<int> outputs = m_->indices(Scope::output);
    MixerFace& mixer = *m_;
    reconcile(outputs, order_, cells_, layout_, [this, &mixer](int o) { return new OutputCellView(mixer, o, grid_); });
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

    const KeyerRules::KeyerCell c = KeyerRules::keyerCell(mixer, id);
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

KeyerBlock::KeyerBlock(MixerFace& mixer, QWidget* parent) : QWidget(parent), m_(&mixer) {
    GridSpec spec{150, 220, 10, 10};
    spec.leading = true;
    layout_ = new AdaptiveGridLayout(spec, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    for (const QString& id : {Id::keyCount, Id::dskCount})
        MixerBinding::bind(mixer, id, std::nullopt, this, [this] { reshape(); });
}

void KeyerBlock::reshape() {
    if (!m_) return;
    MixerFace& mixer = *m_;
    reconcile(KeyerRules::cellIds(mixer), order_, cells_, layout_,
              [this, &mixer](const QString& id) { return new KeyCell(mixer, id, this); });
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
    for (int n = 0; n < 8; ++n) MixerBinding::bind(mixer, Id::keyOnAir, n, this, [this] { refresh(); });
    for (int n = 0; n < 4; ++n) MixerBinding::bind(mixer, Id::dskOnAir, n, this, [this] { refresh(); });
}

void KeyerSummary::refresh() {
    if (!m_) return;
    const QStringList tags = KeyerRules::onAirTags(*m_);
    if (tags == shown_) return;
    shown_ = tags;
    while (tags_.size() > tags.size()) {
        Capsule* gone = tags_.takeLast();
        gone->hide();
        spare_.prepend(gone);  // the row keeps its order: shown ones first
    }
    for (int i = 0; i < tags.size(); ++i) {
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
