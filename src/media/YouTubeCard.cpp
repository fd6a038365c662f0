#include "media/YouTubeCard.h"

#include "connection/Mixer.h"

YouTubeCard::YouTubeCard(Mixer* m, QWidget* parent) : Card(QStringLiteral("YouTube einrichten"), nullptr, parent), m_(m) {}
