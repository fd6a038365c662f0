#pragma once
// ScenesPage: the page "Szenen bauen", where the operator builds scenes. A
// vertically scrolling column: the header ("Szenen bauen" and the button
// "Neue Szene"), the help text, the hint "Noch keine Szenen. …" while there is
// no scene, and one horizontally scrolling row of editable scene cards, 360
// points wide and 16 apart, numbered by their place in the list.
//
// Cards are kept by scene id: a card keeps its widget (and its name field its
// focus) when the scenes are reordered, and every card refreshes in place.
// Like the show page's grid, the row makes its cards lazily: the ones in and
// near the visible part of the row; the others wait until scrolled to.
// The page presents no style sheet; the show page does.

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QUuid>

#include "show/ShowScene.h"
#include "widgets/AppStores.h"

class MixerFace;
class QLabel;
class QPushButton;
class SceneCard;
class ShowStore;

class ScenesPage : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int cardWidth = 360;
    static constexpr int cardGap = 16;

    explicit ScenesPage(const AppStores& stores, QWidget* parent = nullptr);
    ScenesPage(MixerFace* mixer, ShowStore* store, QWidget* parent = nullptr);

    QPushButton* addButton() const { return add_; }
    QLabel* helpText() const { return help_; }
    QLabel* emptyHint() const { return empty_; }
    QScrollArea* row() const { return row_; }
    // The card of the scene at `position`, when it has been made.
    SceneCard* cardAt(int position) const;
    QList<SceneCard*> cards() const;

    // Lays the row out anew now (normally on the next turn of the event loop).
    void relayoutRow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        QUuid id;
        int occurrence = 0;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.id, k.occurrence); }
    };
    void syncScenes();
    void queueRelayout();

    MixerFace* mixer_ = nullptr;
    ShowStore* store_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* help_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* row_ = nullptr;
    QWidget* strip_ = nullptr;
    QHash<Key, SceneCard*> cards_;
    QList<Key> order_;
    bool relayoutQueued_ = false;
    bool laying_ = false;
};
