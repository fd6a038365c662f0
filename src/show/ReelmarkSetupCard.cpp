#include "show/ReelmarkSetupCard.h"

ReelmarkSetupCard::ReelmarkSetupCard(ShowStore* store, QWidget* parent)
    : Card(QStringLiteral("NORVALE Reelmark"), nullptr, parent), store_(store) {}
