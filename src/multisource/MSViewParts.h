#pragma once
// Small pieces the MultiSource views share: colours, fonts and the grids of
// source keys.

#include <QColor>
#include <QFont>
#include <QLayout>
#include <QList>
#include <QWidget>
#include <functional>

#include "widgets/AdaptiveGridLayout.h"
#include "widgets/PanelButton.h"

namespace MSViewParts {

inline QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

// In the unit of the page's other texts (PageStyle).
inline QFont sized(int size, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(size);
    f.setWeight(weight);
    return f;
}

// A grid of panel keys with adaptive columns 84 to 120 wide, 6 apart.
inline QWidget* keyGrid(QWidget* parent) {
    auto* w = new QWidget(parent);
    new AdaptiveGridLayout(GridSpec{84, 120, 6, 6}, w);
    return w;
}

// Brings the keys of `grid` to one per id (made by `make`), reusing the keys
// already there; returns whether the set of keys changed.
inline bool syncKeys(QWidget* grid, QList<PanelButton*>& keys, QList<qint64>& ids, const QList<qint64>& want,
                     const std::function<PanelButton*(qint64)>& make) {
    if (want == ids) return false;
    for (PanelButton* k : keys) delete k;
    keys.clear();
    ids = want;
    for (qint64 id : want) {
        PanelButton* k = make(id);
        grid->layout()->addWidget(k);
        keys.append(k);
    }
    return true;
}

}  // namespace MSViewParts
