/*
 * Builds the transition page directly and the key and DSK pages on a shared base. In that base a
 * tab click, or an index list that moves the effective index, leads to rebuild, which sets k_,
 * makes the card and its two keys, and asks the subclass for the row and the groups. Since those
 * two steps are virtual, the base constructor prepares only tabs and an empty body, and each
 * subclass constructor calls start. key_ keeps the operator's choice and k_ the index shown, so a
 * choice that drops out of the list takes effect again once it is listed.
 */
#include "pages/TransitionPages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/MeterHub.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "pages/PageRules.h"
#include "widgets/PageKit.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamModels.h"
#include "widgets/ParamViews.h"

namespace {
// A key without a reported value counts as off; the check also keeps first() away from an empty
// list.
bool lit(const MixerFace& m, const QString& id, int k) {
    const QList<JV> v = m.val(id, k);
    return !v.isEmpty() && v.first().asBool();
}
}  // namespace

// ---------------------------------------------------------------- TransitionPage

TransitionPage::TransitionPage(const AppStores& stores, QWidget* parent) : Page(parent) {
    MixerFace& m = *stores.mixer;
    addWidget(PageParts::generalCard(m, {Id::transitionStyle, Id::previewTransition}));
    addWidget(new GroupsView(m, Catalog::transition(), std::nullopt));
}

// ---------------------------------------------------------------- KeyedPage

KeyedPage::KeyedPage(const AppStores& stores, const Spec& spec, const QString& tabTitle, QWidget* parent)
    : Page(parent), m_(*stores.mixer), spec_(spec) {
    indices_ = m_.indices(spec.scope);
    tabs_ = new IndexTabs(tabTitle, indices_, key_);
    addWidget(tabs_);
    connect(tabs_, &IndexTabs::selected, this, [this](int index) {
        key_ = index;
        tabs_->setSelection(key_);
        rebuild();
    });
    body_ = new QWidget;
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Page::spacing);
    addWidget(body_);
}

void KeyedPage::start() {
    k_ = PageRules::effectiveIndex(key_, indices_);
    rebuild();
    // The index list follows the reported count.
    MixerBinding::bind(m_, spec_.countKey, std::nullopt, this, [this] { refreshIndices(); });
}

// With tab 2 chosen, a list shrinking from [0, 1, 2] to [0, 1] moves the effective index to 0 and
// rebuilds. Growing to [0, 1, 2, 3] only updates the tabs, so the editors in use stay.
void KeyedPage::refreshIndices() {
    const QList<int> now = m_.indices(spec_.scope);
    if (now == indices_) return;
    indices_ = now;
    tabs_->setIndices(indices_);
    if (PageRules::effectiveIndex(key_, indices_) != k_) rebuild();
}

PanelButton* KeyedPage::key(const QString& title, const QString& id, int color, int width) {
    auto* b = new PanelButton(&m_.meters());
    b->setTitle(title);
    b->setColor(RoleColor(color));
    b->setLevel(1);
    b->setKeyHeight(30);
    b->setFixedWidth(width);
    const QString key = id;
    // Copied, because k_ moves on with a later rebuild while this button stays tied to the index
    // it was made for.
    const int k = k_;
    MixerBinding* bound = MixerBinding::bind(m_, key, k, b, [this, b, key, k] { b->setOn(lit(m_, key, k)); });
    b->setAction([bound] { bound->toggle(); });
    return b;
}

void KeyedPage::rebuild() {
    k_ = PageRules::effectiveIndex(key_, indices_);
    // Holds back painting so that the half-built page is not drawn.
    setUpdatesEnabled(false);
    delete card_;
    delete groups_;
    // replaceGroups deletes groups_ again, so it must not dangle. While it is null, the key page's
    // type callback also cannot insert groups ahead of the card.
    groups_ = nullptr;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spec_.keyGap);
    card_ = new Card(L10n::trFormat(utf8(spec_.cardTitle), {QString::number(k_ + 1)}), nullptr, body_);
    // Both keys have to exist before fillRow, which places them in the row.
    onAir_ = key(QStringLiteral("ON AIR"), spec_.onAirId, int(RoleColor::red), 90);
    tie_ = key(QStringLiteral("TIE"), spec_.tieId, int(RoleColor::yellow), 70);
    fillRow(row);
    card_->setContent(content);
    body_->layout()->addWidget(card_);
    replaceGroups();
    setUpdatesEnabled(true);
}

// Adding at the end of the layout keeps the groups below the card, which is already in it.
void KeyedPage::replaceGroups() {
    delete groups_;
    groups_ = makeGroups();
    body_->layout()->addWidget(groups_);
}

// ---------------------------------------------------------------- KeyPage

KeyPage::KeyPage(const AppStores& stores, QWidget* parent)
    : KeyedPage(stores, {Scope::key, Id::keyCount, "Key {0}", Id::keyOnAir, Id::keyEnable, 10}, L10n::tr(utf8("Key")),
                parent) {
    start();
}

QString KeyPage::keyType() const {
    const QList<JV> v = mixer().val(Id::keyType, effective());
    return v.isEmpty() ? QString() : v.first().asString();
}

void KeyPage::fillRow(QHBoxLayout* row) {
    const int k = effective();
    row->addWidget(rowLabel(L10n::tr(utf8("Typ"))), 0, Qt::AlignVCenter);
    type_ = new NamePicker(keyType(), Catalog::keyTypes(), nullptr);
    row->addWidget(type_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(onAir(), 0, Qt::AlignVCenter);
    row->addWidget(tie(), 0, Qt::AlignVCenter);
    // The callbacks hold on to their own picker, since type_ points to another one after a
    // rebuild.
    NamePicker* picker = type_;
    MixerBinding* bound = MixerBinding::bind(mixer(), Id::keyType, k, picker, [this, picker] {
        picker->setState(keyType(), Catalog::keyTypes());
        // Only a change of the type's table replaces the cards below.
        if (groups() && &Catalog::keyGroups(keyType()) != table_) replaceGroups();
    });
    // NamePicker's pick goes through the binding (no send while refreshing).
    connect(picker, &QComboBox::activated, bound, [bound, picker](int row) {
        // A row without a name sends nothing.
        if (const auto name = picker->pickerModel().nameAt(row)) bound->set({JV(*name)});
    });
}

GroupsView* KeyPage::makeGroups() {
    const QList<ParamGroup>& table = Catalog::keyGroups(keyType());
    // Remembered by address, so types sharing one table keep their cards. This needs keyGroups to
    // return the same lasting list for a type on each call.
    table_ = &table;
    return new GroupsView(mixer(), table, effective());
}

// ---------------------------------------------------------------- DSKPage

DSKPage::DSKPage(const AppStores& stores, QWidget* parent)
    : KeyedPage(stores, {Scope::dsk, Id::dskCount, "DSK {0}", Id::dskOnAir, Id::dskEnable, 6}, QStringLiteral("DSK"),
                parent) {
    start();
}

void DSKPage::fillRow(QHBoxLayout* row) {
    row->addWidget(onAir(), 0, Qt::AlignVCenter);
    row->addWidget(tie(), 0, Qt::AlignVCenter);
    row->addStretch(1);
}

GroupsView* DSKPage::makeGroups() { return new GroupsView(mixer(), Catalog::dsk(), effective()); }
