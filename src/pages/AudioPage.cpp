/*
 * Builds the audio page from channel cards and a headphone card over the values the mixer face
 * holds. A binding refreshes a control from m_.val(), and a user's edit goes back through the key
 * that bind() returned or through m_.set(). A change of the input source list leads to
 * refreshChannels(), which replaces the cards when the channel indices differ. A card does not
 * open itself: its button emits moreClicked, toggle() updates open_, and setOpen() then brings the
 * cards in line with it.
 */
#include "pages/AudioPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"
#include "pages/PageRules.h"
#include "widgets/PageKit.h"
#include "widgets/ParamModels.h"
#include "widgets/ParamViews.h"
#include "widgets/Segments.h"

namespace {
const QStringList& modeLabels() {
    static const QStringList labels{utf8("Aus"), utf8("An"), utf8("AFV")};
    return labels;
}
// A list shorter than at + 1 gives nullopt rather than an out-of-range read, so a key without a
// value yet can be passed straight to the editors.
std::optional<double> firstDouble(const QList<JV>& v, int at = 0) {
    return v.size() > at ? v[at].asDouble() : std::nullopt;
}
std::optional<qint64> firstInt(const QList<JV>& v, int at = 0) { return v.size() > at ? v[at].asInt() : std::nullopt; }
}  // namespace

// ---------------------------------------------------------------- AudioChannelCard

AudioChannelCard::AudioChannelCard(MixerFace& m, int channel, QWidget* parent)
    : Card(NameBook::displayName(channel), nullptr, parent), m_(m), channel_(channel) {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Card::spacing);
    auto* rowBox = new QWidget(content);
    auto* row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    const QString enable = Id::audioMixerEnable;
    const QString fader = Id::audioMixerFader;
    // The pick handler is null here and set below, because it needs the key from bind(), whose
    // refresh in turn needs mode_ to exist.
    mode_ = new SegmentedIndexPicker(std::nullopt, modeLabels(), nullptr, rowBox);
    mode_->setFixedWidth(170);
    row->addWidget(mode_, 0, Qt::AlignVCenter);
    MixerBinding* modeKey = MixerBinding::bind(m, enable, channel, mode_, [this, enable] {
        mode_->setState(firstInt(m_.val(enable, channel_)), modeLabels());
    });
    mode_->setPick([modeKey](int v) { modeKey->set({JV(double(v))}); });

    fader_ = new NumberEditor(-75, 10, 0.5, utf8("dB"), nullptr, rowBox);
    MixerBinding* faderKey = MixerBinding::bind(
        m, fader, channel, fader_, [this, fader] { fader_->setValue(firstDouble(m_.val(fader, channel_))); });
    fader_->setChange([faderKey](double v, bool live) { faderKey->set({JV(v)}, live); });
    row->addWidget(fader_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    more_ = new QPushButton(L10n::tr(utf8("Mehr")), rowBox);
    more_->setFont(PageStyle::callout());
    more_->setFocusPolicy(Qt::TabFocus);
    connect(more_, &QPushButton::clicked, this, [this] { emit moreClicked(channel_); });
    row->addWidget(more_, 0, Qt::AlignVCenter);
    col->addWidget(rowBox);
    setContent(content);
}

void AudioChannelCard::setOpen(bool open) {
    // toggle() calls this on each card, so a card already in the wanted state returns before its
    // rows would be built a second time.
    if (open == isOpen()) return;
    more_->setText(L10n::tr(open ? utf8("Weniger") : utf8("Mehr")));
    if (!open) {
        // more_ lies outside details_, so the button whose click leads here survives the delete.
        // The pointer must be nulled, since isOpen() reads it as the state.
        delete details_;
        details_ = nullptr;
        return;
    }
    QList<QWidget*> rows;
    for (const Param& p : AudioRules::detailParams(channel_)) rows.append(new ParamRow(m_, p, channel_));
    details_ = cardRows(rows);
    content()->layout()->addWidget(details_);
}

void AudioChannelCard::refreshTitle() { titleLabel()->setText(L10n::tr(NameBook::displayName(channel_)).toUpper()); }

// ---------------------------------------------------------------- AudioPage

AudioPage::AudioPage(const AppStores& stores, QWidget* parent) : Page(parent), m_(*stores.mixer) {
    empty_ = PageStyle::wrappingLabel(L10n::tr(utf8("Der Mischer hat noch keine Audiokanäle gemeldet.")),
                                      PageStyle::body(), true);
    addWidget(empty_);
    list_ = new QWidget;
    auto* col = new QVBoxLayout(list_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Page::spacing);
    addWidget(list_);

    // Headphones: both writes send the pair, completing the missing half.
    const QString hp = Id::audioMixerHeadphone;
    hpLevel_ = new NumberEditor(-31, 0, 1, utf8("dB"), [this, hp](double v, bool live) {
        // Slot 0 is the level and slot 1 the source. With [-12, 3] held, moving the level to -10
        // passes -10 and 3, read at the moment of the edit.
        const QList<JV> now = m_.val(hp, AudioRules::headphone);
        m_.set(hp, AudioRules::headphone, AudioRules::headphoneLevel(v, firstInt(now, 1)), live);
    });
    hpSource_ = new SourcePicker(std::nullopt, {}, [this, hp](qint64 src) {
        const QList<JV> now = m_.val(hp, AudioRules::headphone);
        m_.set(hp, AudioRules::headphone, AudioRules::headphoneSource(firstDouble(now, 0), src), false);
    });
    auto refreshHp = [this, hp] {
        const QList<JV> now = m_.val(hp, AudioRules::headphone);
        hpLevel_->setValue(firstDouble(now, 0));
        hpSource_->setState(firstInt(now, 1), Wire::ints(m_.val(Id::audioMixerHeadphoneSourceList)));
    };
    auto* hpCard = new Card(utf8("Kopfhörer"),
                            cardRows({labelledRow(utf8("Pegel"), hpLevel_), labelledRow(utf8("Quelle"), hpSource_)}));
    // The picker's state combines the chosen source with the list of offered ones, so a change of
    // either key runs the same refresh.
    MixerBinding::bind(m_, hp, AudioRules::headphone, hpCard, refreshHp);
    MixerBinding::bind(m_, Id::audioMixerHeadphoneSourceList, std::nullopt, hpCard, refreshHp);
    addWidget(hpCard);
    addWidget(PageParts::generalCard(m_, {Id::audioMixerSwitchType, Id::autoSwitchingEnable}));

    MixerBinding::bind(m_, Id::audioMixerInputSourceList, std::nullopt, this, [this] { refreshChannels(); });
    connect(&m_, &MixerFace::namesChanged, this, [this] {
        for (AudioChannelCard* c : cards_) c->refreshTitle();
    });
}

void AudioPage::refreshChannels() {
    const QList<int> now = m_.indices(Scope::audio);
    empty_->setVisible(now.isEmpty());
    // With cards for [1, 2], another report of [1, 2] stops here, while [1, 2, 5] replaces both
    // cards by three. A changed order counts as a different list too.
    if (now == channels_ && (!cards_.isEmpty() || now.isEmpty())) return;
    channels_ = now;
    setUpdatesEnabled(false);
    qDeleteAll(cards_);
    cards_.clear();
    cards_.reserve(channels_.size());
    for (int c : channels_) {
        auto* card = new AudioChannelCard(m_, c, list_);
        connect(card, &AudioChannelCard::moreClicked, this, &AudioPage::toggle);
        // open_ outlives the cards: a rebuild reopens the same channel, and one that drops out and
        // returns is open again unless toggle() changed open_ meanwhile.
        if (open_ == c) card->setOpen(true);
        list_->layout()->addWidget(card);
        cards_.append(card);
    }
    setUpdatesEnabled(true);
}

void AudioPage::toggle(int channel) {
    open_ = AudioRules::toggleOpen(open_, channel);
    // An empty open_ equals no channel number, so this one pass also closes the last open card.
    for (AudioChannelCard* c : cards_) c->setOpen(open_ == c->channel());
}
