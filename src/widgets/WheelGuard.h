#pragma once
// The one wheel guard of the panel and the pages: a slider, spin box or combo
// box under it ignores the mouse wheel, focused or not, so a wheel over it
// scrolls the page and changes nothing. Only a drag, a click, or a key while the
// control has the focus changes the value.

#include <QObject>

class QWidget;

class WheelGuard final : public QObject {
    Q_OBJECT
public:
    // Guards `control` (the guard is its child and lives as long as it does).
    static void install(QWidget* control);
    // Guards every slider, spin box and combo box inside `root` (present ones).
    static void installTree(QWidget* root);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
