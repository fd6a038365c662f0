#pragma once
// The card "Kameras im Netzwerk suchen" of the camera page: a "Suchen" button
// that starts a camera search (disabled while it runs), a small spinner and
// the search's status line; below, one row per found camera, in the order of
// the result, showing its address (selectable), its name (always plain
// text: it comes from the network), its transports, "ist CAM n" in green when
// the camera list already holds it under a number, and a menu that takes it
// over as CAM 1 … 7. A row can also be dragged onto a camera tile.
//
// The card keeps no camera data: the rows show its search's `found` against
// the store's camera list and follow both as they publish. The search is the
// card's own, made by its factory when the card is built, so a card built
// anew (the camera page opened again) starts empty. Tests hand in a factory
// of scripted searches; the default one searches the network, and only on a
// click. Dropping the card mid-search is fine: the search finishes on its own
// and its result goes nowhere.

#include <QList>
#include <QPointer>
#include <memory>

#include "ptz/FoundCamera.h"
#include "ptz/PTZPageParts.h"
#include "ptz/PTZSearch.h"
#include "widgets/Page.h"

class PTZStore;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;
class Spinner;

// One found camera.
class PTZSearchRow final : public CamDragRow {
    Q_OBJECT
public:
    PTZSearchRow(PTZStore* ptz, const FoundCamera& found, QWidget* parent = nullptr);

    const FoundCamera& found() const { return found_; }
    QString dragText() const override;
    // Shows the row against the store's camera list as it is now.
    void refresh();

    QLabel* addressLabel() const { return address_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* protoLabel() const { return protos_; }
    QLabel* badge() const { return badge_; }
    QPushButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }

private:
    QPointer<PTZStore> ptz_;
    FoundCamera found_;
    QLabel* address_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* protos_ = nullptr;
    QLabel* badge_ = nullptr;
    QPushButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
};

class PTZSearchCard final : public Card {
    Q_OBJECT
public:
    static constexpr int addressWidth = 130;
    static constexpr int menuWidth = 170;
    // The most a camera's name keeps before the transports get their room.
    static constexpr int nameRoom = 220;

    explicit PTZSearchCard(PTZStore* ptz, PTZSearch::Factory factory = PTZSearch::realFactory(),
                           QWidget* parent = nullptr);

    // Parts, for tests and screenshots.
    PTZSearch* search() const { return search_.get(); }
    QPushButton* searchButton() const { return button_; }
    Spinner* spinner() const { return spinner_; }
    QLabel* statusLabel() const { return status_; }
    // The rows now shown, in result order.
    const QList<PTZSearchRow*>& rows() const { return rows_; }

private:
    void refreshHeader();
    void rebuildRows();
    void refreshRows();

    QPointer<PTZStore> ptz_;
    std::shared_ptr<PTZSearch> search_;
    QPushButton* button_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<PTZSearchRow*> rows_;
};
