#pragma once
// The card at the top of the record and stream page that sets one stream
// output up for YouTube. Built from the Mixer alone; its own state starts on
// stream output 0 with an empty key.
//
// Stand-in: the titled card, empty, until the stream setup arrives.

#include <QPointer>

#include "widgets/Page.h"

class Mixer;

class YouTubeCard : public Card {
    Q_OBJECT
public:
    explicit YouTubeCard(Mixer* m, QWidget* parent = nullptr);

private:
    QPointer<Mixer> m_;
};
