/*
 * Builds the record and stream page in one pass: the constructor lays out the cards from catalog
 * parameters and leaves an empty grid for the ISO switches. Those come later, when the binding on
 * the channel list calls refreshIso and the listed channels differ from the ones shown. Each
 * switch then binds the record key of its own channel and draws its state from the mixer, so a
 * click only writes and reads back.
 */
#include "pages/OutputPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <limits>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"
#include "media/YouTubeCard.h"
#include "pages/IORules.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/PageKit.h"
#include "widgets/ParamViews.h"

namespace {

// The rows get no parent here, so the caller has to hand them to a card. A stream card passes its
// number 0 to 2 as the index, the recorder passes none.
QList<QWidget*> rowsOf(MixerFace& m, const QList<Param>& params, std::optional<int> i) {
    QList<QWidget*> rows;
    rows.reserve(params.size());
    for (const Param& p : params) rows.append(new ParamRow(m, p, i));
    return rows;
}
}  // namespace

// ---------------------------------------------------------------- IsoSwitch

IsoSwitch::IsoSwitch(MixerFace& m, int channel, QWidget* parent) : QWidget(parent), m_(m), channel_(channel) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    toggle_ = new ToggleSwitch(this);
    h->addWidget(toggle_, 0, Qt::AlignVCenter);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(PageStyle::body());
    h->addWidget(label_, 1, Qt::AlignVCenter);
    refreshName();
    // Bound after toggle_ is created, because the callback writes to it.
    MixerBinding* key = MixerBinding::bind(m, Id::recordISOChannel, channel, this, [this] { refresh(); });
    connect(toggle_, &QAbstractButton::clicked, this, [this, key](bool on) {
        key->set({JV(on ? 1 : 0)});
        refresh();  // offline nothing was stored: the switch shows the state again
    });
}

void IsoSwitch::refreshName() { label_->setText(NameBook::displayName(channel_)); }

void IsoSwitch::refresh() { toggle_->setOn(IORules::isoOn(m_, channel_)); }

// ---------------------------------------------------------------- OutputPage

OutputPage::OutputPage(const AppStores& stores, QWidget* parent) : Page(parent), m_(*stores.mixer) {
    youTube_ = new YouTubeCard(&m_);
    addWidget(youTube_);
    addWidget(
        new Card(utf8("Stream"), cardRows({new ParamRow(m_, Catalog::g(Id::liveStreamOutputBitrate), std::nullopt)})));
    for (int n = 0; n < 3; ++n) {
        // The index counts from 0 and the title from 1: n = 0 gives "Stream 1".
        auto* card = new Card(L10n::trFormat("Stream {0}", n + 1), cardRows(rowsOf(m_, Catalog::stream(), n)));
        addWidget(card);
        streams_.append(card);
    }

    QList<QWidget*> rows = rowsOf(m_, Catalog::record(), std::nullopt);
    isoTitle_ = PageStyle::wrappingLabel(L10n::tr(utf8("ISO-Spuren")), PageStyle::body(), true);
    isoTitle_->setContentsMargins(0, 4, 0, 0);
    rows.append(isoTitle_);
    isoBox_ = new QWidget;
    GridSpec spec;
    spec.minColumn = isoMinColumn;
    spec.maxColumn = std::numeric_limits<double>::infinity();
    spec.columnGap = isoGap;
    spec.rowGap = isoGap;
    isoGrid_ = new AdaptiveGridLayout(spec, isoBox_);
    isoGrid_->setContentsMargins(0, 0, 0, 0);
    rows.append(isoBox_);
    record_ = new Card(utf8("Aufnahme"), cardRows(rows));
    addWidget(record_);

    // Title, box and grid have to exist by now, since refreshIso uses all three.
    MixerBinding::bind(m_, Id::recordISOChannelList, std::nullopt, this, [this] { refreshIso(); });
    connect(&m_, &MixerFace::namesChanged, this, [this] {
        for (IsoSwitch* sw : iso_) sw->refreshName();
    });
}

// Visibility is set before the early return on purpose: channels_ starts empty, so a first call
// without channels counts as unchanged, yet title and box must still be hidden. A changed list
// rebuilds every switch; going from [1, 2] to [1, 2, 3] creates three new ones.
void OutputPage::refreshIso() {
    const QList<int> now = m_.indices(Scope::iso);
    isoTitle_->setVisible(!now.isEmpty());
    isoBox_->setVisible(!now.isEmpty());
    if (now == channels_) return;
    channels_ = now;
    qDeleteAll(iso_);
    // The pointers dangle after the delete, and the namesChanged handler walks this list.
    iso_.clear();
    for (int c : now) {
        auto* sw = new IsoSwitch(m_, c, isoBox_);
        isoGrid_->addWidget(sw);
        iso_.append(sw);
    }
}
