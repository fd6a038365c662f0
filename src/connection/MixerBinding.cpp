// MixerBinding and the per-mixer table that refreshes bindings by key.
#include "connection/MixerBinding.h"

#include <QVarLengthArray>

#include "connection/MixerFace.h"

// --- MixerBinding -------------------------------------------------------------

MixerBinding* MixerBinding::bind(MixerFace& mixer, const QString& id, std::optional<int> index, QObject* context,
                                 std::function<void()> refresh) {
    auto* b = new MixerBinding(&MixerBindings::of(mixer), id, index, context, std::move(refresh));
    // The constructor has already added the binding to the table, so a publish made by this first
    // refresh can reach it too.
    b->refresh();
    return b;
}

MixerBinding::MixerBinding(MixerBindings* table, const QString& id, std::optional<int> index, QObject* context,
                           std::function<void()> refresh)
    : QObject(context),
      table_(table),
      mixer_(&table->mixer_),
      id_(id),
      index_(index),
      key_(MixerFace::key(id, index)),
      refresh_(std::move(refresh)) {
    table->add(this);
}

MixerBinding::~MixerBinding() {
    if (table_) table_->remove(this);
}

QList<JV> MixerBinding::value() const { return mixer_ ? mixer_->val(id_, index_) : QList<JV>{}; }

void MixerBinding::refresh() {
    if (!refresh_) return;
    // A count, not a flag, because a refresh may publish its own key and run again inside itself:
    // 1, 2, then back to 1, so the outer run still counts as updating.
    ++updating_;
    refresh_();
    --updating_;
}

void MixerBinding::set(const QList<JV>& values, bool live) {
    if (updating() || !mixer_) return;
    mixer_->set(id_, index_, values, live);
}

void MixerBinding::toggle() {
    // Toggling writes the opposite of what `val` reads, so a control's echo during a refresh would
    // flip the value just shown.
    if (updating() || !mixer_) return;
    mixer_->toggle(id_, index_);
}

// --- MixerBindings ------------------------------------------------------------

struct MixerBindings::Pass {
    QVarLengthArray<MixerBinding*, 16> targets;
    Pass* outer = nullptr;
};

MixerBindings& MixerBindings::of(MixerFace& mixer) {
    if (auto* table = mixer.findChild<MixerBindings*>(QString(), Qt::FindDirectChildrenOnly)) return *table;
    return *new MixerBindings(mixer);
}

MixerBindings::MixerBindings(MixerFace& mixer) : QObject(&mixer), mixer_(mixer) {
    // Both signals matter because `val` reads the edit layer before the state, and either can
    // change.
    connect(&mixer, &MixerFace::stateChanged, this, &MixerBindings::onPublish);
    connect(&mixer, &MixerFace::draftChanged, this, &MixerBindings::onPublish);
}

// The mixer is going: its bindings stay with their controls and do nothing.
MixerBindings::~MixerBindings() {
    for (const QList<MixerBinding*>& list : std::as_const(byKey_))
        for (MixerBinding* b : list) b->table_ = nullptr;
}

void MixerBindings::add(MixerBinding* b) {
    byKey_[b->key_].append(b);
    ++count_;
}

void MixerBindings::remove(MixerBinding* b) {
    const auto it = byKey_.find(b->key_);
    if (it == byKey_.end()) return;
    if (!it->removeOne(b)) return;
    // Empty lists must go, since `onPublish` takes the size of `byKey_` as the number of bound
    // keys.
    if (it->isEmpty()) byKey_.erase(it);
    --count_;
    // Targets are blanked, not erased, so the loops in `onPublish` that are still walking these
    // arrays keep their positions.
    for (Pass* p = pass_; p; p = p->outer)
        for (MixerBinding*& target : p->targets)
            if (target == b) target = nullptr;
}

// Collects the targets first: a refresh may bind, unbind or publish again.
void MixerBindings::onPublish() {
    if (byKey_.isEmpty()) return;
    Pass pass;
    if (mixer_.allKeysChanged()) {
        pass.targets.reserve(count_);
        for (const QList<MixerBinding*>& list : std::as_const(byKey_)) pass.targets.append(list.data(), list.size());
    } else {
        const MixerFace::KeySet& changed = mixer_.changedKeys();
        // Walks the smaller side: 3 changed keys against 200 bound ones cost 3 look-ups, 500
        // against 200 cost 200.
        if (changed.size() <= byKey_.size()) {
            for (const QString& k : changed) {
                const auto it = byKey_.constFind(k);
                if (it != byKey_.cend()) pass.targets.append(it->data(), it->size());
            }
        } else {
            for (auto it = byKey_.cbegin(); it != byKey_.cend(); ++it)
                if (changed.contains(it.key())) pass.targets.append(it->data(), it->size());
        }
    }
    if (pass.targets.isEmpty()) return;

    // The pass lives on this stack frame and is linked before the first refresh, so `remove` finds
    // it. A nested publish puts its own pass in front and unlinks it before returning here.
    pass.outer = pass_;
    pass_ = &pass;
    for (MixerBinding* b : pass.targets)
        if (b) b->refresh();
    pass_ = pass.outer;
}
