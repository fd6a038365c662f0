#pragma once
// The card at the top of the record and stream page that sets one stream
// output up for YouTube: pick the output, paste the key, "Übernehmen". The
// key lives only in its masked field until it is sent; the card keeps no copy.
// Going live is left to the LIVE key of the switcher panel.

#include <QPointer>

#include "media/StreamSetup.h"
#include "widgets/Page.h"

class MixerFace;
class QLabel;
class QLineEdit;
class QPushButton;
class Segments;
class SymbolNote;

class YouTubeCard : public Card {
    Q_OBJECT
public:
    explicit YouTubeCard(MixerFace* m, QWidget* parent = nullptr);

    // The service name and ingest address the setup would send now.
    StreamSetup::Service service() const;
    // Sends the setup for the chosen stream with the typed key (when usable).
    void setUp();

    int stream() const { return stream_; }
    bool done() const { return done_; }
    Segments* streams() const { return streams_; }
    QLineEdit* keyField() const { return key_; }
    QPushButton* applyButton() const { return apply_; }
    SymbolNote* confirmation() const { return confirmation_; }

private:
    void refresh();

    QPointer<MixerFace> m_;
    int stream_ = 0;
    bool done_ = false;
    Segments* streams_ = nullptr;
    QLineEdit* key_ = nullptr;
    QPushButton* apply_ = nullptr;
    SymbolNote* confirmation_ = nullptr;
};
