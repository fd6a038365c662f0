#pragma once
// The return-channel card: the whole content of the Master page's section
// "return" (titled "Rückkanal" by the page). Built from the Mixer alone; the
// page never disables it as a whole, the card disables what needs the link.
//
// Stand-in: an empty card until the return channel arrives.

#include <QPointer>
#include <QWidget>

class Mixer;

class ReturnChannelCard : public QWidget {
    Q_OBJECT
public:
    explicit ReturnChannelCard(Mixer* m, QWidget* parent = nullptr);

private:
    QPointer<Mixer> m_;
};
