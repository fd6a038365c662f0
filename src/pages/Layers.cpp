/*
 * Puts the layers page together: an overview graphic, the list of layer rows above the program
 * row, and the settings of one layer below. The page holds two pieces of state, the user's choice
 * and the last known stack, and derives the layer to show from both through effective(). A click
 * changes the choice, a changed count changes the stack, and both end in refreshDetail(), which
 * marks the row and swaps the detail if needed. The detail in turn replaces its parameter cards
 * when the key type leads to another table.
 */
#include "pages/Layers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/MeterHub.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"
#include "pages/LayerLook.h"
#include "widgets/PageKit.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"
#include "widgets/Theme.h"

using LayerLook::alpha;
using LayerLook::pointFont;

namespace {

// What a row's frame covers with its shadow (radius 6, 3 below).
QRect frameArea(const QRect& row) { return row.adjusted(-8, -6, 8, 12); }

// The rows of the list, with their frames (gradient, border, shadow) painted
// behind them, so the shadow takes no room in the layout.
class LayerList : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Qt paints a parent before its children, which puts the frames behind the row contents. The
    // program row is also a child, but it is no LayerRow, so the cast skips it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (QObject* o : children())
            if (auto* r = qobject_cast<LayerRow*>(o); r && r->isVisible())
                LayerRow::paintFrame(p, QRectF(r->geometry()), r->selected(), r->onAir(), this);
    }
};

}  // namespace

// ---------------------------------------------------------------- LayerDetail

LayerDetail::LayerDetail(MixerFace& m, const LayerRef& layer, QWidget* parent) : QWidget(parent), m_(m), layer_(layer) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Page::spacing);
    // A DSK has one fixed table and no type, so it needs neither the type picker nor the binding
    // below.
    if (layer_.kind == LayerRef::Kind::dsk) {
        groups_ = new GroupsView(m_, Catalog::dsk(), layer_.index, this);
        col->addWidget(groups_);
        return;
    }
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ParamRow::gap);
    row->addWidget(rowLabel(L10n::tr(utf8("Typ"))), 0, Qt::AlignVCenter);
    type_ = new NamePicker(LayerRules::type(m_, layer_), Catalog::keyTypes(), nullptr);
    row->addWidget(type_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    card_ = new Card(L10n::trFormat("Key {0} – Einstellungen", {QString::number(layer_.index + 1)}), content, this);
    col->addWidget(card_);
    NamePicker* picker = type_;
    MixerBinding* bound = MixerBinding::bind(m_, Id::keyType, layer_.index, picker, [this, picker] {
        // The picker follows the reported type, including changes made elsewhere.
        picker->setState(LayerRules::type(m_, layer_), Catalog::keyTypes());
        // Only another type table replaces the cards below.
        if (&LayerRules::groups(layer_, LayerRules::type(m_, layer_)) != table_) replaceGroups();
    });
    // QComboBox sends activated only when the user chooses, so the setState() call above does not
    // write the type back to the mixer. With bound as context, the connection ends when the
    // binding is destroyed.
    connect(picker, &QComboBox::activated, bound, [bound, picker](int r) {
        if (const auto name = picker->pickerModel().nameAt(r)) bound->set({JV(*name)});
    });
}

void LayerDetail::replaceGroups() {
    const QList<ParamGroup>& table = LayerRules::groups(layer_, LayerRules::type(m_, layer_));
    // Remembers the address of the table on show, which the keyType callback compares with the
    // current one.
    table_ = &table;
    // Deleting a widget also takes it out of its layout, so the new view lands directly below the
    // type card.
    delete groups_;
    groups_ = new GroupsView(m_, table, layer_.index, this);
    layout()->addWidget(groups_);
}

// ---------------------------------------------------------------- LayersPage

LayersPage::LayersPage(const AppStores& stores, QWidget* parent) : Page(parent), m_(*stores.mixer) {
    addWidget(PageParts::heading(utf8("Ebenen")));
    addWidget(PageStyle::wrappingLabel(L10n::tr("Oben liegt, was zuletzt darübergelegt wird. Rot = im Programmbild "
                                                "sichtbar, gelb = beim nächsten Übergang (TIE)."),
                                       PageStyle::caption(), true));
    graphic_ = new LayerGraphic(m_);
    addWidget(new Card(utf8("Übersicht"), graphic_));

    list_ = new LayerList;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 4, 0, 4);
    listLayout_->setSpacing(10);
    // The program row is the first item in the layout; buildRows() inserts layer rows in front of
    // it, which keeps it at the bottom.
    base_ = new BaseLayerRow(m_, list_);
    listLayout_->addWidget(base_);
    addWidget(list_);

    divider_ = PageParts::divider();
    addWidget(divider_);

    // The stack has to be read first, as buildRows() and refreshDetail() both work from stack_.
    // The list layout and the divider must exist by now too.
    stack_ = LayerRules::stack(m_);
    buildRows();
    refreshDetail();
    // The stack follows the reported counts.
    for (const QString& count : {Id::keyCount, Id::dskCount})
        MixerBinding::bind(m_, count, std::nullopt, this, [this] { refreshStack(); });
}

// selected_ itself is left alone when its layer goes away. If DSK 2 is chosen and the count drops
// to 1, the top layer is shown; once the count is 2 again, DSK 2 comes back as the selection.
std::optional<LayerRef> LayersPage::effective() const { return LayerRules::effective(selected_, stack_); }

void LayersPage::select(const LayerRef& layer) {
    selected_ = layer;
    const auto e = effective();
    for (LayerRow* r : rows_) r->setSelected(e && r->layer() == *e);
    refreshDetail();
}

void LayersPage::refreshStack() {
    const QList<LayerRef> now = LayerRules::stack(m_);
    // A report that leaves the stack the same must not rebuild, since that would replace every row
    // widget.
    if (now == stack_) return;
    stack_ = now;
    buildRows();
    refreshDetail();
}

// Replaces all layer rows to match stack_. The old rows are destroyed at once, so this must not be
// called from a signal of a row; select() only updates the existing ones. Updates are off
// meanwhile so that the half-built list is not painted.
void LayersPage::buildRows() {
    setUpdatesEnabled(false);
    qDeleteAll(rows_);
    rows_.clear();
    const auto e = effective();
    const int n = int(stack_.size());
    for (int p = 0; p < n; ++p) {
        // With five layers, position 0 gets number 5 and position 4 gets number 1.
        const LayerRef& l = stack_[p];
        auto* row = new LayerRow(m_, l, LayerRules::number(p, n), e && l == *e, list_);
        connect(row, &LayerRow::selectRequested, this, &LayersPage::select);
        // Only that row's frame and its shadow are painted again.
        connect(row, &LayerRow::frameChanged, list_, [this, row] { list_->update(frameArea(row->geometry())); });
        // Position p equals the place in the stack because the old rows have already left the
        // layout.
        listLayout_->insertWidget(p, row);
        rows_.append(row);
    }
    // The frames belong to the list's own painting, so it has to repaint as a whole after the rows
    // change.
    list_->update();
    setUpdatesEnabled(true);
}

void LayersPage::refreshDetail() {
    const auto e = effective();
    for (LayerRow* r : rows_) r->setSelected(e && r->layer() == *e);
    // The detail stays while its layer is still the effective one, so a stack change elsewhere
    // does not rebuild its controls.
    if (detail_ && e && detail_->layer() == *e) return;
    setUpdatesEnabled(false);
    delete detail_;
    // Cleared right after the delete, because with an empty stack no new detail follows and the
    // next call tests this pointer.
    detail_ = nullptr;
    divider_->setVisible(e.has_value());
    if (e) {
        detail_ = new LayerDetail(m_, *e);
        addWidget(detail_);
    }
    setUpdatesEnabled(true);
}
