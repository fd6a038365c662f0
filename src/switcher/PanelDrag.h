#pragma once
// The drag state of the Master page's sections, one per panel, shared by every
// section frame and the end zone. `dragging` names the section being dragged,
// `hover` the section and side under the pointer (its capsule shows there).
//
// The drop targets of the frames and of the end zone are the functions below
// the fields: the widgets map their drag events onto them and take the dragged
// id from here, never from the drag's text, so plain text dropped from
// anywhere else is never taken for a section.
//
// A drag ends through `end()`: after a drop on a section or on the end zone,
// when the platform's drag loop returns, or through the watch, a timer that
// asks every `watchMs` whether the left mouse button is still down and ends the
// drag at the first tick that finds it up (a drop outside every target, a
// refused drop, a cancelled drag). Main thread only.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "switcher/PanelFlowMath.h"

class QTimer;

struct SectionHover {
    QString target;
    DropZone zone = DropZone::Left;
    friend bool operator==(const SectionHover&, const SectionHover&) = default;
};

class PanelDrag final : public QObject {
    Q_OBJECT
public:
    struct Deps {
        // Whether the left mouse button is down; null: always up.
        std::function<bool()> leftButtonDown;
        int watchMs = 300;
    };

    explicit PanelDrag(Deps deps, QObject* parent = nullptr);
    ~PanelDrag() override;

    const std::optional<QString>& dragging() const { return dragging_; }
    const std::optional<SectionHover>& hover() const { return hover_; }
    bool watching() const;

    void begin(const QString& id);
    void end();

    // --- The drop target of the section `s` --------------------------------
    bool validate(const QString& s) const;
    void entered(const QString& s, DropZone zone);
    // True: move; false: cancel. Writes `hover` only when it changes.
    bool updated(const QString& s, DropZone zone);
    void exited(const QString& s);
    // Calls `apply(dragged, s, zone)` and ends the drag; false when refused.
    bool perform(const QString& s, DropZone zone,
                 const std::function<void(const QString&, const QString&, DropZone)>& apply);

    // --- The drop target of the end zone ------------------------------------
    bool validateEnd() const { return dragging_.has_value(); }
    void enteredEnd();  // clears `hover`
    bool performEnd(const std::function<void(const QString&)>& apply);

signals:
    void draggingChanged();
    void hoverChanged();

private:
    void setHover(const std::optional<SectionHover>& h);
    void tick();

    Deps deps_;
    std::optional<QString> dragging_;
    std::optional<SectionHover> hover_;
    QTimer* timer_ = nullptr;
};
