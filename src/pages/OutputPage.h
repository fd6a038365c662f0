#pragma once
// The record and stream page "Aufnahme & Stream": the YouTube setup card, the
// stream quality, one card per stream output (its key field is the secure
// one: bullets only, nothing of it can be copied, dragged or read out), and
// the recorder with the ISO track switches once the switcher lists its ISO
// channels. Apart from the ISO switches every editor is a catalog row.

#include <QList>

#include "widgets/AppStores.h"
#include "widgets/Page.h"

class AdaptiveGridLayout;
class MixerFace;
class QLabel;
class ToggleSwitch;
class YouTubeCard;

// One ISO track: a switch labelled with the channel's display name.
class IsoSwitch : public QWidget {
    Q_OBJECT
public:
    IsoSwitch(MixerFace& m, int channel, QWidget* parent = nullptr);
    int channel() const { return channel_; }
    ToggleSwitch* toggle() const { return toggle_; }
    QLabel* label() const { return label_; }
    void refreshName();

private:
    void refresh();

    MixerFace& m_;
    int channel_;
    ToggleSwitch* toggle_ = nullptr;
    QLabel* label_ = nullptr;
};

// "Aufnahme & Stream"
class OutputPage : public Page {
    Q_OBJECT
public:
    static constexpr int isoMinColumn = 110;
    static constexpr int isoGap = 6;

    explicit OutputPage(const AppStores& stores, QWidget* parent = nullptr);

    YouTubeCard* youTube() const { return youTube_; }
    const QList<Card*>& streamCards() const { return streams_; }
    Card* recordCard() const { return record_; }
    QLabel* isoTitle() const { return isoTitle_; }
    const QList<IsoSwitch*>& isoSwitches() const { return iso_; }
    AdaptiveGridLayout* isoGrid() const { return isoGrid_; }

private:
    void refreshIso();

    MixerFace& m_;
    YouTubeCard* youTube_ = nullptr;
    QList<Card*> streams_;
    Card* record_ = nullptr;
    QLabel* isoTitle_ = nullptr;
    QWidget* isoBox_ = nullptr;
    AdaptiveGridLayout* isoGrid_ = nullptr;
    QList<int> channels_;
    QList<IsoSwitch*> iso_;
};
