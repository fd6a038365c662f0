#pragma once
// MixerOverlay: an edit layer over the mixer's live state. While one is set
// on a Mixer, `Mixer::val` reads the keys it covers from it, and `Mixer::set`
// hands it every write of an id it covers before (or instead of) the state
// and the switcher. The layer itself decides what it covers, for how long,
// and whether a write also goes live; the mixer stays the live model and only
// asks.

#include <QList>
#include <QString>

#include "connection/Wire.h"

class MixerOverlay {
public:
    virtual ~MixerOverlay() = default;

    // Whether reads and writes of `id` go through the layer now.
    virtual bool covers(const QString& id) const = 0;
    // The layer's values for `key` (of an id it covers); null: the key reads
    // from the state.
    virtual const QList<JV>* read(const QString& key) const = 0;
    // A write of `values` to `key` (of an id it covers), while connected.
    // Returns whether the write also goes on to the state and the switcher.
    virtual bool write(const QString& key, const QList<JV>& values) = 0;

protected:
    MixerOverlay() = default;
    MixerOverlay(const MixerOverlay&) = delete;
    MixerOverlay& operator=(const MixerOverlay&) = delete;
};
