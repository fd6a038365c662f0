#pragma once
// The card "Kameras" of the camera page: the tiles CAM 1 to CAM 7 (without
// tally), the hint, the push row (automatic push toggle, "Alle jetzt an den
// Mischer senden"), the result of the last push, the keys of the unnumbered
// cameras, the add and edit buttons, the editor of the selected camera and the
// store's last camera problem.
//
// Every edit goes through PTZPageModel: the whole changed list is published as
// PTZStore::cameras and saved at once; an edit finds its camera by id and
// changes nothing when that camera is gone. The card refreshes in place on
// every change of the store or the link, so a field being typed in keeps its
// cursor (a field is only written when its text differs from the camera).

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

#include "ptz/PTZCamera.h"
#include "widgets/Page.h"

class CamSlot;
class MixerFace;
class PanelButton;
class PTZStore;
class ToggleSwitch;
class QComboBox;
class QLineEdit;
class QPushButton;
class SymbolButton;
class SymbolNote;

class PTZCamerasCard final : public Card {
    Q_OBJECT
public:
    PTZCamerasCard(MixerFace* mixer, PTZStore* ptz, QWidget* parent = nullptr);

    bool editing() const { return editing_; }
    void setEditing(bool on);

    // Parts, for the page's tests.
    const QList<CamSlot*>& tiles() const { return tiles_; }
    ToggleSwitch* pushToggle() const { return push_; }
    QPushButton* sendAllButton() const { return sendAll_; }
    SymbolNote* mixerNote() const { return mixerNote_; }
    SymbolNote* note() const { return note_; }
    const QList<PanelButton*>& unnumberedKeys() const { return keys_; }
    SymbolButton* addButton() const { return add_; }
    QPushButton* editButton() const { return edit_; }
    QWidget* editor() const { return editor_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* numberChoice() const { return number_; }
    QLineEdit* addressField() const { return address_; }
    QComboBox* protoChoice() const { return proto_; }
    QLineEdit* portField() const { return port_; }
    QPushButton* removeButton() const { return remove_; }

    // The add button's action.
    void addCamera();
    // The remove button's action on the editor's camera.
    void removeCamera();

    void refresh();

private:
    QWidget* editorWidget();
    QWidget* field(const QString& label, QWidget* control);
    // The camera the editor shows: the first listed one with the selected id.
    std::optional<PTZCamera> editedCamera() const;
    // Changes the editor's camera (by id), publishes and saves the list.
    void edit(const std::function<void(PTZCamera&)>& change);
    void refreshKeys();
    void refreshEditor(const PTZCamera& cam);

    QPointer<MixerFace> mixer_;
    QPointer<PTZStore> ptz_;
    bool editing_ = false;

    QList<CamSlot*> tiles_;
    ToggleSwitch* push_ = nullptr;
    QPushButton* sendAll_ = nullptr;
    SymbolNote* mixerNote_ = nullptr;
    QWidget* keyRow_ = nullptr;
    QList<PanelButton*> keys_;
    QList<QUuid> keyIds_;
    std::optional<QUuid> editorId_;  // the camera the editor's fields were last filled from
    qint64 portShown_ = 0;           // the port the port field last showed or wrote
    SymbolButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QWidget* editor_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* number_ = nullptr;
    QLineEdit* address_ = nullptr;
    QComboBox* proto_ = nullptr;
    QLineEdit* port_ = nullptr;
    QPushButton* remove_ = nullptr;
    SymbolNote* note_ = nullptr;
};
