/*
 * Holds one drag as two optional values, the dragged id and the hover, and signals when they
 * change. Frames move the hover while the pointer travels; both kinds of drop run their callback
 * with the state still set, then pass through end(), which can be called again without emitting
 * twice.
 */
#include "switcher/PanelDrag.h"

#include <QTimer>

PanelDrag::PanelDrag(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    timer_ = new QTimer(this);
    timer_->setInterval(deps_.watchMs);
    connect(timer_, &QTimer::timeout, this, &PanelDrag::tick);
}

PanelDrag::~PanelDrag() = default;

bool PanelDrag::watching() const { return timer_->isActive(); }

void PanelDrag::begin(const QString& id) {
    // A drag begun while another runs replaces it, and its watch starts anew.
    timer_->stop();
    const bool changed = dragging_ != id;
    // Set before the hover is cleared, so a listener to hoverChanged already reads the new id.
    dragging_ = id;
    setHover(std::nullopt);
    if (changed) emit draggingChanged();
    timer_->start();
}

void PanelDrag::end() {
    timer_->stop();
    setHover(std::nullopt);
    if (dragging_) {
        dragging_.reset();
        emit draggingChanged();
    }
}

void PanelDrag::tick() {
    const bool down = deps_.leftButtonDown && deps_.leftButtonDown();
    if (!down) end();
}

void PanelDrag::setHover(const std::optional<SectionHover>& h) {
    if (hover_ == h) return;
    hover_ = h;
    emit hoverChanged();
}

bool PanelDrag::validate(const QString& s) const { return dragging_ && *dragging_ != s; }

void PanelDrag::entered(const QString& s, DropZone zone) {
    if (dragging_ == s) return;
    setHover(SectionHover{s, zone});
}

bool PanelDrag::updated(const QString& s, DropZone zone) {
    if (dragging_ == s) return false;
    setHover(SectionHover{s, zone});  // written only when it differs
    return true;
}

void PanelDrag::exited(const QString& s) {
    // The target is compared because the next section may be entered before this one is left: with
    // the hover on B, a late exit from A changes nothing.
    if (hover_ && hover_->target == s) setHover(std::nullopt);
}

bool PanelDrag::perform(const QString& s, DropZone zone,
                        const std::function<void(const QString&, const QString&, DropZone)>& apply) {
    if (!dragging_ || *dragging_ == s) return false;
    // Copied because the callback may end the drag itself, which would destroy the string it was
    // handed.
    const QString dragged = *dragging_;
    if (apply) apply(dragged, s, zone);
    end();
    return true;
}

void PanelDrag::enteredEnd() { setHover(std::nullopt); }

bool PanelDrag::performEnd(const std::function<void(const QString&)>& apply) {
    if (!dragging_) return false;
    const QString dragged = *dragging_;
    if (apply) apply(dragged);
    end();
    return true;
}
