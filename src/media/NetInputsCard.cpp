#include "media/NetInputsCard.h"

#include "connection/Mixer.h"

NetInputsCard::NetInputsCard(Mixer* m, QList<qint64> ids, QWidget* parent)
    : Card(QStringLiteral("Netzwerk-Eingänge (NDI / RTMP / SRT)"), nullptr, parent), m_(m), ids_(std::move(ids)) {}
