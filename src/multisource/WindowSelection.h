#pragma once

#include <QObject>
#include <functional>

// The selected MultiSource window, shared by the page that owns it and the
// views that show and change it. The owner may resolve the chosen value to
// an effective one (a window the switcher reports).
class WindowSelection : public QObject {
    Q_OBJECT
public:
    explicit WindowSelection(QObject* parent = nullptr) : QObject(parent) {}
    int chosen() const { return chosen_; }
    int value() const { return resolve_ ? resolve_(chosen_) : chosen_; }
    void set(int w);
    void setResolver(std::function<int(int)> resolve) { resolve_ = std::move(resolve); }
    // Tells the views that the effective value may have changed.
    void refresh() { emit changed(); }

signals:
    void changed();

private:
    int chosen_ = 0;
    std::function<int(int)> resolve_;
};
