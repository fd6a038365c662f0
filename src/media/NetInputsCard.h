#pragma once
// The card of the switcher's network inputs (NDI, RTMP, SRT), one block per
// AUX source id it is given ([4003, 4004] on the inputs and outputs page).
//
// Stand-in: the titled card, empty, until the network inputs arrive.

#include <QList>
#include <QPointer>

#include "widgets/Page.h"

class Mixer;

class NetInputsCard : public Card {
    Q_OBJECT
public:
    NetInputsCard(Mixer* m, QList<qint64> ids, QWidget* parent = nullptr);

    const QList<qint64>& ids() const { return ids_; }

private:
    QPointer<Mixer> m_;
    QList<qint64> ids_;
};
