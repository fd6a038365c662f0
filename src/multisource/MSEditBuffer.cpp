/*
 * Lays draft values over a mixer's own state and reports through `overlayChanged` which keys now
 * read differently. `setDraft` and `setPaused` work out those keys, while `write` reports its
 * single one. Only `covers` looks at the pause: `read` and `write` do not check it and rely on
 * `covers` having been asked first.
 */
#include "multisource/MSEditBuffer.h"

#include <QSet>

#include "connection/ParamIds.h"

MSEditBuffer& MSEditBuffer::of(MixerFace& m) {
    if (MSEditBuffer* buffer = find(m)) return *buffer;
    // The constructor makes the mixer the parent and registers the buffer there, so the mixer owns
    // it and the next `find` returns it.
    return *new MSEditBuffer(m);
}

MSEditBuffer* MSEditBuffer::find(const MixerFace& m) { return dynamic_cast<MSEditBuffer*>(m.overlay()); }

MSEditBuffer::MSEditBuffer(MixerFace& m) : QObject(&m), mixer_(&m) {
    // `find` also gives null for an overlay of another type, so `of` could get here with the place
    // taken.
    Q_ASSERT_X(!m.overlay(), "MSEditBuffer", "the mixer has an edit layer already");
    m.setOverlay(this);
}

// Goes with its mixer (which no longer answers then); only a buffer that went
// alone takes itself off.
MSEditBuffer::~MSEditBuffer() {
    if (mixer_ && mixer_->overlay() == this) mixer_->setOverlay(nullptr);
}

bool MSEditBuffer::isMS(const QString& id) {
    static const QSet<QString> extra{Id::multiSourceFillSource, Id::multiSourcePlaceIn, Id::colorHue,
                                     Id::colorSaturation, Id::colorBrightness};
    return id.startsWith(QLatin1String("multiSourceWindow")) || extra.contains(id);
}

// A key reads differently through the mixer when the old and the new buffer
// disagree on it, holding it or not.
void MSEditBuffer::setDraft(const std::optional<State>& draft) {
    if (draft_ == draft) return;
    State keys;
    const State none;
    const State& before = draft_ ? *draft_ : none;
    const State& after = draft ? *draft : none;
    // Going from {a: 1, b: 2} to {b: 2, c: 3} collects a, which is gone, and c, which is new; b
    // reads the same and is left out.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto other = after.constFind(it.key());
        if (other == after.cend() || *other != *it) keys.insert(it.key(), {});
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key())) keys.insert(it.key(), {});
    // Stored before publishing, so that listeners already read the new values.
    draft_ = draft;
    if (mixer_) mixer_->overlayChanged(MixerFace::KeySet(std::move(keys)));
}

void MSEditBuffer::setPaused(bool on) {
    if (paused_ == on) return;
    paused_ = on;
    if (!draft_ || draft_->isEmpty()) return;
    if (mixer_) mixer_->overlayChanged(MixerFace::KeySet(*draft_));
}

MSEditBuffer::Pause::Pause(MSEditBuffer* buffer) : buffer_(buffer) {
    if (!buffer) return;
    // Remembering the earlier state lets pauses nest: the inner one puts back true, and only the
    // outer one resumes the buffer.
    before_ = buffer->paused();
    buffer->setPaused(true);
}

MSEditBuffer::Pause::~Pause() {
    if (buffer_) buffer_->setPaused(before_);
}

bool MSEditBuffer::covers(const QString& id) const { return !paused_ && draft_ && isMS(id); }

const QList<JV>* MSEditBuffer::read(const QString& key) const {
    if (!draft_) return nullptr;
    const auto it = draft_->constFind(key);
    return it != draft_->cend() ? &*it : nullptr;
}

bool MSEditBuffer::write(const QString& key, const QList<JV>& values) {
    emit edited();
    if (draft_) {
        draft_->insert(key, values);
        if (mixer_) mixer_->overlayChanged(MixerFace::KeySet::of(key));
    }
    return live_;
}
