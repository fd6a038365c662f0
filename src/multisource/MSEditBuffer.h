#pragma once
// MSEditBuffer: the MultiSource edit buffer of one mixer, the layer through
// which a preset is edited against the live switcher. While it is open and not
// paused, the mixer reads the MultiSource ids it holds from it and writes
// them into it; `live` writes go on to the switcher too. Paused, reads and
// writes go straight to the state and the switcher (a preset key, a glide)
// and the buffer keeps what it held.
//
// One per mixer: `of` makes it on first use, a child of the mixer that lives
// as long as the mixer (an open buffer outlives the preset store that opened
// it). Every change of what the mixer reads through it is published by the
// mixer as `draftChanged` with the keys it concerns.

#include <QObject>
#include <QPointer>
#include <optional>

#include "connection/MixerFace.h"
#include "connection/MixerOverlay.h"

class MSEditBuffer final : public QObject, public MixerOverlay {
    Q_OBJECT
public:
    using State = MixerFace::State;

    // The mixer's buffer, made and set as its edit layer on first use.
    static MSEditBuffer& of(MixerFace& m);
    // The mixer's buffer if it has one yet.
    static MSEditBuffer* find(const MixerFace& m);
    // The ids the buffer holds: every MultiSource window id, the fill
    // source, the placement and the background colour.
    static bool isMS(const QString& id);

    ~MSEditBuffer() override;

    // The buffer's values (none: closed). A new buffer publishes the keys on
    // which it differs from the old one, holding them or not (a key it no
    // longer holds reads from the state again).
    const std::optional<State>& draft() const { return draft_; }
    void setDraft(const std::optional<State>& draft);
    // Writes also go to the state and the switcher.
    bool live() const { return live_; }
    void setLive(bool on) { live_ = on; }
    // Switching the pause with the buffer open changes what the mixer reads
    // for the buffer's keys: published with those keys.
    bool paused() const { return paused_; }
    void setPaused(bool on);

    // Holds the pause for its own life and then restores the one before.
    class Pause {
    public:
        explicit Pause(MSEditBuffer* buffer);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        QPointer<MSEditBuffer> buffer_;
        bool before_ = false;
    };

signals:
    // A write is about to change the open buffer (before it is stored and
    // published): the preset store keeps its undo history from it. A
    // listener may close the buffer; the write then only goes on if live.
    void edited();

private:
    explicit MSEditBuffer(MixerFace& m);

    // The edit layer, asked by the mixer.
    bool covers(const QString& id) const override;
    const QList<JV>* read(const QString& key) const override;
    bool write(const QString& key, const QList<JV>& values) override;

    QPointer<MixerFace> mixer_;  // the parent
    std::optional<State> draft_;
    bool live_ = false;
    bool paused_ = false;
};
