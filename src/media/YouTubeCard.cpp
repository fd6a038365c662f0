/*
 * Builds a card with two rows, a stream choice and a masked key field, and turns a press of the
 * button into one `StreamSetup::apply`. Choosing a stream, typing and sending all end in
 * `refresh`, which derives the button, the chosen segment and the confirmation from `stream_`,
 * `done_` and the text of the field. The mixer is held weakly, so without one `setUp` does
 * nothing.
 */
#include "media/YouTubeCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "widgets/ParamViews.h"
#include "widgets/Segments.h"
#include "widgets/SymbolNote.h"

namespace {
constexpr int segmentsWidth = 260;
constexpr int fieldMaxWidth = 320;

// Returns the row and hands its layout out through the reference. The layout is a QHBoxLayout,
// which the static casts in the constructor rely on.
QWidget* youTubeRow(QLayout*& layout) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    layout = l;
    return w;
}
}  // namespace

YouTubeCard::YouTubeCard(MixerFace* m, QWidget* parent)
    : Card(QStringLiteral("YouTube einrichten"), nullptr, parent), m_(m) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Card::spacing);

    column->addWidget(PageStyle::wrappingLabel(
        L10n::tr("Den Stream-Schlüssel findest du in YouTube Studio unter „Livestream starten“ → Stream → "
                 "Streamschlüssel."),
        PageStyle::caption(), true));

    QLayout* l = nullptr;
    QWidget* outputRow = youTubeRow(l);
    auto* h = static_cast<QHBoxLayout*>(l);
    h->addWidget(rowLabel(L10n::tr("Ausgang")));
    streams_ = new Segments;
    QStringList names;
    // The labels count from 1 while `stream_` counts from 0, so index 0 reads "Stream 1".
    for (int s = 0; s < StreamSetup::streams; ++s) names.append(L10n::trFormat("Stream {0}", {QString::number(s + 1)}));
    streams_->setItems(names);
    streams_->setChosen(stream_);
    streams_->setFixedWidth(segmentsWidth);
    h->addWidget(streams_);
    h->addStretch(1);
    column->addWidget(outputRow);
    connect(streams_, &Segments::chosen, this, [this](int s) {
        stream_ = s;
        refresh();
    });

    QWidget* keyRow = youTubeRow(l);
    h = static_cast<QHBoxLayout*>(l);
    h->addWidget(rowLabel(L10n::tr("Stream-Schlüssel")));
    key_ = new QLineEdit;
    key_->setEchoMode(QLineEdit::Password);
    key_->setPlaceholderText(L10n::tr("aus YouTube Studio einfügen"));
    key_->setMaximumWidth(fieldMaxWidth);
    h->addWidget(key_, 1);
    apply_ = new QPushButton(L10n::tr("Übernehmen"));
    h->addWidget(apply_);
    h->addStretch(1);
    column->addWidget(keyRow);
    connect(key_, &QLineEdit::textChanged, this, &YouTubeCard::refresh);
    connect(apply_, &QPushButton::clicked, this, &YouTubeCard::setUp);

    confirmation_ = new SymbolNote(QStringLiteral("checkmark.circle.fill"), RoleColor::green);
    column->addWidget(confirmation_);

    setContent(body);
    // Has to come last, since `refresh` uses the button, the segments and the confirmation without
    // checking that they exist.
    refresh();
}

StreamSetup::Service YouTubeCard::service() const {
    // With the mixer gone the service is worked out from an empty list, so callers still get an
    // answer.
    if (!m_) return StreamSetup::service(QList<JV>{});
    return StreamSetup::service(*m_);
}

void YouTubeCard::setUp() {
    // Checked here too, because `setUp` is public and can be called without the button.
    if (!m_ || !StreamSetup::keyUsable(key_->text())) return;
    StreamSetup::apply(*m_, stream_, key_->text());
    // setText also drops the field's undo history, so the key cannot be
    // brought back once it was sent.
    key_->setText(QString());
    // Clearing the field runs `refresh` through `textChanged` before this is set, so the explicit
    // call below is what shows the first confirmation.
    done_ = true;
    refresh();
}

void YouTubeCard::refresh() {
    apply_->setEnabled(StreamSetup::keyUsable(key_->text()));
    streams_->setChosen(stream_);
    confirmation_->setVisible(done_);
    if (done_)
        confirmation_->setText(L10n::trFormat(
            "Stream {0} ist für YouTube eingerichtet und aktiviert. Gestartet wird mit LIVE auf der Mischer-Seite.",
            {QString::number(stream_ + 1)}));
}
