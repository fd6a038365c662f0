// MixerFace: the state key, the read through the edit layer and the toggle.
// The derived readers are in MixerReaders.cpp.
#include "connection/MixerFace.h"

#include "connection/MixerOverlay.h"

MixerFace::MixerFace(QObject* parent) : QObject(parent), link_(LinkState::off()) {}

MixerFace::~MixerFace() = default;

QString MixerFace::key(const QString& id, std::optional<int> index) {
    if (!index) return id;
    return id + u'#' + QString::number(*index);
}

QList<JV> MixerFace::val(const QString& id, std::optional<int> index) const {
    const QString k = key(id, index);
    if (overlay_ && overlay_->covers(id))
        if (const QList<JV>* held = overlay_->read(k)) return *held;
    return state_.value(k);
}

void MixerFace::toggle(const QString& id, std::optional<int> index) {
    const QList<JV> current = val(id, index);
    const int next = (!current.isEmpty() && current.first().asBool()) ? 0 : 1;
    set(id, index, {JV(next)}, false);
}
