#pragma once
// The page "PTZ-Kameras": the operator's camera list and its controls, top to
// bottom:
//   - "Im Mischer gespeichert": the cameras of the switcher's own PTZ menu
//     ("ptzInfo" 0 … 6) with a take-over button each, draggable onto a tile;
//   - "Kameras im Netzwerk suchen" (PTZSearchCard), with a search of its own;
//   - "Kameras" (PTZCamerasCard): tiles, push, unnumbered cameras, editor;
//   - the control block (PTZControlPad), only while a listed camera is selected.
// The page keeps no camera data: it reads Mixer and PTZStore and refreshes in
// place when they publish (the switcher's menu through one binding per entry).

#include <QList>
#include <QPointer>

#include "ptz/PTZSearch.h"
#include "widgets/AppStores.h"
#include "widgets/Page.h"

class MixerFace;
class PTZCamerasCard;
class PTZControlPad;
class PTZSearchCard;
class PTZStore;
class QLabel;
class StoredRow;

class PTZPage : public Page {
    Q_OBJECT
public:
    // `searchFactory` makes the search card's search (tests hand in scripted ones).
    explicit PTZPage(const AppStores& stores, QWidget* parent = nullptr);
    PTZPage(const AppStores& stores, PTZSearch::Factory searchFactory, QWidget* parent = nullptr);

    // Parts, for tests and screenshots.
    Card* storedCard() const { return storedCard_; }
    QLabel* storedMessage() const { return message_; }
    // The rows now shown, in slot order.
    QList<StoredRow*> storedRows() const;
    PTZSearchCard* searchCard() const { return searchCard_; }
    PTZCamerasCard* camerasCard() const { return cameras_; }
    PTZControlPad* controlPad() const { return pad_; }

private:
    void refreshStored();
    void refreshPad();

    QPointer<MixerFace> mixer_;
    QPointer<PTZStore> ptz_;
    Card* storedCard_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QList<StoredRow*> rows_;
    PTZSearchCard* searchCard_ = nullptr;
    PTZCamerasCard* cameras_ = nullptr;
    PTZControlPad* pad_ = nullptr;
};
