/*
 * Assembles the camera page and keeps two parts of it current: the list of cameras stored in the
 * mixer and the visibility of the control block. The constructor builds the cards from top to
 * bottom, connects the mixer and store signals, and then runs both refreshes once for the starting
 * state. refreshStored() fetches the entries from the mixer and compares them with the store's
 * cameras, while refreshPad() looks at the store alone. Either source may be null, in which case
 * its connections are skipped.
 */
#include "ptz/PTZPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "ptz/PTZCamerasCard.h"
#include "ptz/PTZControlPad.h"
#include "ptz/PTZPageModel.h"
#include "ptz/PTZPageParts.h"
#include "ptz/PTZSearchCard.h"
#include "ptz/PTZStore.h"

PTZPage::PTZPage(const AppStores& stores, QWidget* parent) : PTZPage(stores, PTZSearch::realFactory(), parent) {}

PTZPage::PTZPage(const AppStores& stores, PTZSearch::Factory searchFactory, QWidget* parent)
    : Page(parent), mixer_(stores.mixer), ptz_(stores.ptz) {
    auto* storedContent = new QWidget;
    auto* sv = new QVBoxLayout(storedContent);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(6);
    message_ = PageStyle::wrappingLabel(QString(), PageStyle::body(), true);
    sv->addWidget(message_);
    rowsHost_ = new QWidget;
    auto* rows = new QVBoxLayout(rowsHost_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    sv->addWidget(rowsHost_);
    storedCard_ = new Card(QStringLiteral("Im Mischer gespeichert"), storedContent);
    addWidget(storedCard_);

    searchCard_ = new PTZSearchCard(ptz_, std::move(searchFactory));
    addWidget(searchCard_);

    cameras_ = new PTZCamerasCard(mixer_, ptz_);
    addWidget(cameras_);
    pad_ = new PTZControlPad(ptz_);
    addWidget(pad_);

    if (mixer_) {
        connect(mixer_, &MixerFace::linkChanged, this, &PTZPage::refreshStored);
        for (int i = 0; i < PTZPageModel::kMenuSlots; ++i)
            MixerBinding::bind(*mixer_, Id::ptzInfo, i, this, [this] { refreshStored(); });
    }
    if (ptz_) {
        // Both refreshes are needed: the rows compare themselves with the camera list, and a
        // removed camera may have been the selected one.
        connect(ptz_, &PTZStore::camerasChanged, this, [this] {
            refreshStored();
            refreshPad();
        });
        connect(ptz_, &PTZStore::selectedChanged, this, &PTZPage::refreshPad);
    }
    refreshStored();
    refreshPad();
}

QList<StoredRow*> PTZPage::storedRows() const {
    QList<StoredRow*> out;
    for (StoredRow* r : rows_)
        if (!r->isHidden()) out.append(r);
    return out;
}

void PTZPage::refreshStored() {
    const QList<PTZPageModel::StoredEntry> entries =
        mixer_ ? PTZPageModel::stored(*mixer_) : QList<PTZPageModel::StoredEntry>{};
    const bool connected = mixer_ && mixer_->link().kind() == LinkState::Kind::connected;
    const auto message = PTZPageModel::storedMessage(connected, entries.isEmpty());
    message_->setVisible(message.has_value());
    if (message) message_->setText(L10n::tr(*message));
    // Rows are added when needed and kept afterwards; surplus ones are hidden below. After a drop
    // from five entries to two, three hidden rows wait for reuse.
    while (rows_.size() < entries.size()) {
        auto* row = new StoredRow(ptz_, rowsHost_);
        rowsHost_->layout()->addWidget(row);
        rows_.append(row);
    }
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (i < entries.size()) {
            const auto& e = entries[i];
            // Menu slots count from 0 and camera numbers from 1, so slot 0 is compared with camera
            // 1.
            rows_[i]->show(e, ptz_ ? ptz_->camera(e.slot + 1) : std::nullopt);
            rows_[i]->setVisible(true);
        } else {
            rows_[i]->setVisible(false);
        }
    }
    rowsHost_->setVisible(!entries.isEmpty());
}

void PTZPage::refreshPad() {
    bool listed = false;
    // A selection alone is not enough: its id must also be in the camera list, otherwise the pad
    // stays hidden.
    if (ptz_ && ptz_->selected())
        for (const PTZCamera& c : ptz_->cameras())
            if (c.id == *ptz_->selected()) listed = true;
    pad_->setVisible(listed);
}
