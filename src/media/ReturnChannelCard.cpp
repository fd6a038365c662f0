#include "media/ReturnChannelCard.h"

#include "connection/Mixer.h"

ReturnChannelCard::ReturnChannelCard(Mixer* m, QWidget* parent) : QWidget(parent), m_(m) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
}
