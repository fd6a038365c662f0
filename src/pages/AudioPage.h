#pragma once
// The audio page "Audio": one card per reported channel (mode, fader and, for
// the one open channel, its further settings), the headphone card and the
// general audio settings. The channel cards are rebuilt only when the
// reported channel list changes; everything else refreshes in place through
// key bindings, so one publish costs a look-up per changed key.

#include <QPointer>
#include <optional>

#include "widgets/AppStores.h"
#include "widgets/Page.h"

class MixerFace;
class NumberEditor;
class QLabel;
class QPushButton;
class SegmentedIndexPicker;
class SourcePicker;

// One channel: the mode segments, the fader, "Mehr"/"Weniger" and, while
// open, the detail rows.
class AudioChannelCard : public Card {
    Q_OBJECT
public:
    AudioChannelCard(MixerFace& m, int channel, QWidget* parent = nullptr);
    int channel() const { return channel_; }
    SegmentedIndexPicker* mode() const { return mode_; }
    NumberEditor* fader() const { return fader_; }
    QPushButton* moreButton() const { return more_; }
    // Shows or drops the detail rows.
    void setOpen(bool open);
    bool isOpen() const { return details_ != nullptr; }
    QWidget* details() const { return details_; }
    void refreshTitle();

signals:
    void moreClicked(int channel);

private:
    MixerFace& m_;
    int channel_;
    SegmentedIndexPicker* mode_ = nullptr;
    NumberEditor* fader_ = nullptr;
    QPushButton* more_ = nullptr;
    QWidget* details_ = nullptr;
};

// "Audio"
class AudioPage : public Page {
    Q_OBJECT
public:
    explicit AudioPage(const AppStores& stores, QWidget* parent = nullptr);

    const QList<int>& channels() const { return channels_; }
    const QList<AudioChannelCard*>& cards() const { return cards_; }
    std::optional<int> openChannel() const { return open_; }
    QLabel* emptyNote() const { return empty_; }
    NumberEditor* headphoneLevel() const { return hpLevel_; }
    SourcePicker* headphoneSource() const { return hpSource_; }

private:
    void refreshChannels();
    void toggle(int channel);

    MixerFace& m_;
    QList<int> channels_;
    std::optional<int> open_;
    QLabel* empty_ = nullptr;
    QWidget* list_ = nullptr;
    QList<AudioChannelCard*> cards_;
    NumberEditor* hpLevel_ = nullptr;
    SourcePicker* hpSource_ = nullptr;
};
