#pragma once
// The setup card of the Reelmark link. It is a Card of its own, titled
// "NORVALE Reelmark", so the setup page places it without a card around it.
// Its content (address, connect, cue list) follows with the show store.

#include "widgets/Page.h"

class ShowStore;

class ReelmarkSetupCard : public Card {
    Q_OBJECT
public:
    explicit ReelmarkSetupCard(ShowStore* store, QWidget* parent = nullptr);

    ShowStore* store() const { return store_; }

private:
    ShowStore* store_ = nullptr;  // not owned; outlives the card
};
