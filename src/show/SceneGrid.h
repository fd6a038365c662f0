#pragma once
// SceneGrid: the scene area of the show page. It scrolls vertically and lays
// the scenes out in the column rule's number of equal columns (14 points
// apart, 12 points of inset left, right and below), one cell per scene in the
// store's order: a read-only SceneCard in table mode, else a SceneTile. While
// there is no scene it shows the hint "Noch keine Szenen. …" above the grid.
//
// Cells are kept by scene id, so a reordered scene keeps its widget. They are
// made lazily: only the rows in and near the visible part of the area are
// built and shown; the others are hidden (a hidden live cell runs no timer) or
// not made yet. Heights of rows not made yet are estimated from the cells
// made so far; the column count is plain arithmetic on the width.

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QUuid>

#include "show/ShowScene.h"

class MixerFace;
class QLabel;
class ShowStore;

class SceneGrid : public QScrollArea {
    Q_OBJECT
public:
    SceneGrid(MixerFace* mixer, ShowStore* store, QWidget* parent = nullptr);

    void setTable(bool on);  // cards instead of tiles
    bool table() const { return table_; }
    void setColumnLimit(int showColumns);
    void setArrange(bool on);
    bool arrange() const { return arrange_; }

    // The columns in use now.
    int columns() const { return columns_; }
    // The cell of the scene at `position`, when it has been made.
    QWidget* cellAt(int position) const;
    // Every cell made so far (shown or not).
    QList<QWidget*> cells() const;
    QLabel* hint() const { return hint_; }

    // Lays the cells out anew now (normally after a change, on the next turn
    // of the event loop, once however many changes came).
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Key {
        QUuid id;
        int occurrence = 0;  // a file may bring two scenes with one id
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.id, k.occurrence); }
    };

    void syncScenes();
    void dropAllCells();
    QList<Key> keys() const;
    QWidget* makeCell(const ShowScene& scene, int number);
    void updateCell(QWidget* cell, const ShowScene& scene, int number);
    int cellHeight(QWidget* cell, int width) const;
    void queueRelayout();

    MixerFace* mixer_ = nullptr;
    ShowStore* store_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* hint_ = nullptr;
    QHash<Key, QWidget*> cells_;
    QList<Key> order_;  // the key of each position, as last synced
    bool table_ = false;
    bool arrange_ = false;
    int columnLimit_ = 4;
    int columns_ = 1;
    int estimate_ = 0;  // height of a cell not made yet
    bool relayoutQueued_ = false;
    bool laying_ = false;
};
