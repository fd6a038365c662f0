/*
 * Builds the card's widgets once and afterwards only brings them up to date from the store. User
 * input goes one way, through edit(), addCamera() or removeCamera() into PTZStore; the store's
 * signals come back the other way into refresh(), which rewrites whatever differs. Because a
 * refresh can run in the middle of a user's own edit, the handlers listen to signals that only
 * user input raises, or the refresh blocks them. The editor has no camera of its own: it works on
 * the store's selected one, looked up again for each change.
 */
#include "ptz/PTZCamerasCard.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Text.h"
#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "ptz/CamDrag.h"
#include "ptz/CamSlot.h"
#include "ptz/PTZPageModel.h"
#include "ptz/PTZPageParts.h"
#include "ptz/PTZStore.h"
#include "widgets/Buttons.h"
#include "widgets/Page.h"
#include "widgets/PanelButton.h"
#include "widgets/WheelGuard.h"

namespace {
// No mixer counts as not connected, which keeps the send button disabled.
bool connected(const MixerFace* m) { return m && m->link().kind() == LinkState::Kind::connected; }
}  // namespace

PTZCamerasCard::PTZCamerasCard(MixerFace* mixer, PTZStore* ptz, QWidget* parent)
    : Card(QStringLiteral("Kameras"), nullptr, parent), mixer_(mixer), ptz_(ptz) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(6);
    for (int n = 1; n <= PTZPageModel::kMenuSlots; ++n) {
        auto* t = new CamSlot(ptz, n, std::nullopt, content);
        tiles_.append(t);
        tiles->addWidget(t);
    }
    v->addLayout(tiles);
    v->addWidget(
        PageStyle::wrappingLabel(L10n::tr("Kameras aus der Suche oder aus der Mischer-Liste auf eine Nummer "
                                          "ziehen. Zum Umsortieren eine belegte Nummer auf eine andere ziehen."),
                                 PageStyle::caption(), true));

    auto* pushRow = new QHBoxLayout;
    pushRow->setSpacing(12);
    // The kit's switch, its label in front as on every other on/off.
    auto* pushLabel =
        PageStyle::wrappingLabel(L10n::tr("Zuweisung automatisch in den Mischer schreiben"), PageStyle::body(), false);
    push_ = new ToggleSwitch;
    push_->setAccessibleName(pushLabel->text());
    connect(push_, &QAbstractButton::toggled, this, [this](bool on) {
        if (ptz_) ptz_->setPushToMixer(on);
    });
    sendAll_ = new QPushButton(L10n::tr("Alle jetzt an den Mischer senden"));
    sendAll_->setAutoDefault(false);
    connect(sendAll_, &QPushButton::clicked, this, [this] {
        if (ptz_) ptz_->sendAllToMixer();
    });
    pushRow->addWidget(pushLabel, 0, Qt::AlignVCenter);
    pushRow->addWidget(push_, 0, Qt::AlignVCenter);
    pushRow->addWidget(sendAll_);
    pushRow->addStretch(1);
    v->addLayout(pushRow);

    mixerNote_ = new SymbolNote(QStringLiteral("arrow.right.circle"), std::nullopt);
    v->addWidget(mixerNote_);

    auto* editRow = new QHBoxLayout;
    editRow->setSpacing(6);
    keyRow_ = new QWidget;
    auto* keys = new QHBoxLayout(keyRow_);
    keys->setContentsMargins(0, 0, 0, 0);
    keys->setSpacing(6);
    editRow->addWidget(keyRow_);
    editRow->addStretch(1);
    add_ = new SymbolButton(QStringLiteral("plus"), SymbolButton::Look::bordered);
    add_->setAccessibleName(QStringLiteral("plus"));
    connect(add_, &QAbstractButton::clicked, this, &PTZCamerasCard::addCamera);
    edit_ = new QPushButton;
    edit_->setAutoDefault(false);
    connect(edit_, &QPushButton::clicked, this, [this] { setEditing(!editing_); });
    editRow->addWidget(add_);
    editRow->addWidget(edit_);
    v->addLayout(editRow);

    editor_ = editorWidget();
    v->addWidget(editor_);

    note_ = new SymbolNote(QStringLiteral("exclamationmark.triangle.fill"), RoleColor::orange);
    v->addWidget(note_);
    setContent(content);

    if (ptz_) {
        // The loop works because these signals share one signature; one with parameters would need
        // its own connect.
        for (auto signal : {&PTZStore::camerasChanged, &PTZStore::selectedChanged, &PTZStore::noteChanged,
                            &PTZStore::mixerNoteChanged, &PTZStore::pushToMixerChanged})
            connect(ptz_, signal, this, &PTZCamerasCard::refresh);
    }
    if (mixer_) connect(mixer_, &MixerFace::linkChanged, this, &PTZCamerasCard::refresh);
    // Sets the first texts and visibility; the edit button, for one, has no text until this runs.
    refresh();
}

// Translates the label itself, so callers pass the untranslated text. The fixed label width lines
// up the controls of all rows.
QWidget* PTZCamerasCard::field(const QString& label, QWidget* control) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* l = new QLabel(L10n::tr(label));
    PageStyle::secondary(l);
    l->setFixedWidth(130);
    h->addWidget(l);
    h->addWidget(control);
    h->addStretch(1);
    return row;
}

QWidget* PTZCamerasCard::editorWidget() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(6);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    v->addWidget(line);

    name_ = new QLineEdit;
    name_->setMaximumWidth(220);
    // textEdited is raised by typing and not by setText(), so refreshEditor() can fill the field
    // without starting another edit. The same holds for the address and port fields.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { edit([t](PTZCamera& c) { c.name = t; }); });
    number_ = new QComboBox;
    number_->setFixedWidth(120);
    number_->addItem(L10n::tr("keine"));
    for (int n = 1; n <= PTZPageModel::kMenuSlots; ++n) number_->addItem(L10n::trFormat("CAM {0}", n));
    WheelGuard::install(number_);
    // The row index is the slot number: row 0 is "keine", row 3 is CAM 3. Like textEdited,
    // activated comes from the user's choice and not from setCurrentIndex().
    connect(number_, &QComboBox::activated, this, [this](int i) { edit([i](PTZCamera& c) { c.slot = i; }); });
    address_ = new QLineEdit;
    address_->setMaximumWidth(220);
    address_->setPlaceholderText(QStringLiteral("192.168.1.90"));
    connect(address_, &QLineEdit::textEdited, this,
            [this](const QString& t) { edit([t](PTZCamera& c) { c.ip = trimEnds(t); }); });
    proto_ = new QComboBox;
    proto_->setMaximumWidth(260);
    proto_->addItem(L10n::tr("VISCA UDP (1259)"));
    proto_->addItem(L10n::tr("VISCA TCP (5678)"));
    proto_->addItem(L10n::tr("Sony VISCA over IP (52381)"));
    WheelGuard::install(proto_);
    connect(proto_, &QComboBox::activated, this, [this](int i) {
        // The rows added above, Proto::all and the numeric enum values that refreshEditor() uses
        // as an index must keep the same order.
        const PTZCamera::Proto p = PTZCamera::Proto::all[std::clamp(i, 0, 2)];
        edit([p](PTZCamera& c) { c.proto = p; });
        // A new transport also replaces the port, even one typed by hand: choosing Sony over UDP
        // moves the port to Sony's default.
        edit([p](PTZCamera& c) { c.port = p.port(); });
    });
    port_ = new QLineEdit;
    port_->setFixedWidth(90);
    connect(port_, &QLineEdit::textEdited, this, [this](const QString& t) {
        const auto port = PTZPageModel::readPort(t, port_->locale());
        // Text that does not read as a port leaves the stored port alone and stays in the field.
        if (!port) return;
        // Set before edit(), whose publishing can lead straight back into refreshEditor(). With
        // portShown_ already equal to the new port, the text being typed is not rewritten there.
        portShown_ = *port;
        edit([&](PTZCamera& c) { c.port = *port; });
    });
    v->addWidget(field(QStringLiteral("Name"), name_));
    v->addWidget(field(QStringLiteral("Kamera-Nr."), number_));
    v->addWidget(field(QStringLiteral("IP-Adresse"), address_));
    v->addWidget(field(QStringLiteral("Protokoll"), proto_));
    v->addWidget(field(QStringLiteral("Port"), port_));
    remove_ = new QPushButton(L10n::tr("Kamera entfernen"));
    remove_->setAutoDefault(false);
    PageStyle::destructive(remove_);
    connect(remove_, &QPushButton::clicked, this, &PTZCamerasCard::removeCamera);
    auto* removeRow = new QHBoxLayout;
    removeRow->addWidget(remove_);
    removeRow->addStretch(1);
    v->addLayout(removeRow);
    return w;
}

// Returns a copy, so the result stays valid after the store's list is replaced. Empty when nothing
// is selected or the selected id is no longer listed.
std::optional<PTZCamera> PTZCamerasCard::editedCamera() const {
    if (!ptz_ || !ptz_->selected()) return std::nullopt;
    for (const PTZCamera& c : ptz_->cameras())
        if (c.id == *ptz_->selected()) return c;
    return std::nullopt;
}

void PTZCamerasCard::edit(const std::function<void(PTZCamera&)>& change) {
    if (!ptz_ || !ptz_->selected()) return;
    const auto list = PTZPageModel::edited(ptz_->cameras(), *ptz_->selected(), change);
    if (!list) return;  // the camera went away in the meantime
    ptz_->setCameras(*list);
    ptz_->save();
}

// Selects the new camera before opening the editor, since the editor shows whatever is selected.
// The id is read back from the store's list after publishing. Does nothing when canAdd() refuses
// another camera.
void PTZCamerasCard::addCamera() {
    if (!ptz_ || !PTZPageModel::canAdd(ptz_->cameras())) return;
    QList<PTZCamera> list = ptz_->cameras();
    list.append(PTZPageModel::newCamera(list));
    ptz_->setCameras(list);
    ptz_->save();
    ptz_->setSelected(ptz_->cameras().last().id);
    setEditing(true);
}

void PTZCamerasCard::removeCamera() {
    const auto cam = editedCamera();
    if (!cam) return;
    const auto list = PTZPageModel::removed(ptz_->cameras(), cam->id);
    if (!list) return;
    ptz_->setCameras(*list);
    ptz_->save();
    // Selection moves to the first remaining camera, or to none when the list is now empty, so it
    // does not keep pointing at the removed id.
    ptz_->setSelected(list->isEmpty() ? std::nullopt : std::optional<QUuid>(list->first().id));
    setEditing(false);
}

void PTZCamerasCard::setEditing(bool on) {
    if (on == editing_) return;
    editing_ = on;
    refresh();
}

void PTZCamerasCard::refresh() {
    if (!ptz_) return;
    const QList<PTZCamera>& cams = ptz_->cameras();
    {
        // Without the blocker, setChecked() would raise toggled and send the store's own value
        // back to it as if the user had switched.
        const QSignalBlocker quiet(push_);
        push_->setChecked(ptz_->pushToMixer());
    }
    sendAll_->setEnabled(PTZPageModel::canSendAll(connected(mixer_), cams));
    mixerNote_->setVisible(ptz_->mixerNote().has_value());
    mixerNote_->setText(ptz_->mixerNote().value_or(QString()));
    refreshKeys();
    add_->setEnabled(PTZPageModel::canAdd(cams));
    // editing_ is left as it is when no camera is found: the editor is only hidden, and appears
    // again once a listed camera is selected.
    const auto cam = editedCamera();
    edit_->setEnabled(cam.has_value());
    edit_->setText(editing_ ? L10n::tr("Fertig") : L10n::tr("Bearbeiten"));
    editor_->setVisible(editing_ && cam);
    if (editing_ && cam) refreshEditor(*cam);
    note_->setVisible(ptz_->note().has_value());
    note_->setText(ptz_->note().value_or(QString()));
}

void PTZCamerasCard::refreshKeys() {
    QList<PTZCamera> loose;
    for (const PTZCamera& c : ptz_->cameras())
        if (c.slot == 0) loose.append(c);
    QList<QUuid> ids;
    for (const PTZCamera& c : loose) ids.append(c.id);
    // Keys are rebuilt only when the ids or their order change; a new name or selection updates
    // them in place. This matters because a key's own action changes the selection, which leads
    // back here through selectedChanged: deleting the keys then would destroy the one still
    // handling its click.
    if (ids != keyIds_) {
        qDeleteAll(keys_);
        keys_.clear();
        keyIds_ = ids;
        for (const PTZCamera& c : loose) {
            auto* b = new PanelButton(nullptr, keyRow_);
            b->setColor(RoleColor::blue);
            b->setLevel(1);
            b->setKeyHeight(34);
            b->setMaximumWidth(130);
            // The action keeps the id rather than the record or a position, so it still means the
            // same camera after others are renamed.
            const QUuid id = c.id;
            b->setAction([this, id] {
                if (ptz_) ptz_->setSelected(id);
            });
            keyRow_->layout()->addWidget(b);
            keys_.append(b);
        }
    }
    // Key i belongs to loose[i]: the ids matched in order, or the keys were just built from this
    // list. With no selection, the comparison below is false for each key.
    for (int i = 0; i < loose.size(); ++i) {
        keys_[i]->setTitle(loose[i].name);
        keys_[i]->setOn(ptz_->selected() == loose[i].id);
        keys_[i]->setDragText(CamDrag::payloadFor(loose[i]));
    }
}

void PTZCamerasCard::refreshEditor(const PTZCamera& cam) {
    if (name_->text() != cam.name) name_->setText(cam.name);
    // A slot outside the menu, such as 9, gives -1, which leaves the choice blank instead of
    // showing a wrong number.
    const int slotIndex = cam.slot >= 0 && cam.slot <= PTZPageModel::kMenuSlots ? int(cam.slot) : -1;
    if (number_->currentIndex() != slotIndex) number_->setCurrentIndex(slotIndex);
    if (trimEnds(address_->text()) != cam.ip) address_->setText(cam.ip);
    const int protoIndex = int(PTZCamera::Proto::Value(cam.proto));
    if (proto_->currentIndex() != protoIndex) proto_->setCurrentIndex(protoIndex);
    // The port field is written only when the port changed elsewhere (another
    // camera, the transport's default): a text being typed that does not read
    // as a number stays as typed.
    const bool fresh = editorId_ != cam.id;
    editorId_ = cam.id;
    // The id check covers two cameras with the same port: if both use 1259 and unreadable text was
    // left in the field, switching between them must still rewrite it, although the port equals
    // portShown_.
    if (fresh || cam.port != portShown_) {
        portShown_ = cam.port;
        port_->setText(PTZPageModel::portText(cam.port, port_->locale()));
    }
}
