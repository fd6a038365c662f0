/*
 * Builds the form for the cue link and ties it both ways to the show store. The widgets' signals
 * go straight to the store's methods, and the store's change signals come back to the three
 * refresh methods, which read the current values and write them into the widgets. The refresh
 * methods also run once at the end of the constructor, and they cope with a null store.
 */
#include "show/ReelmarkSetupCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Text.h"
#include "base/L10n.h"
#include "show/ShowStore.h"
#include "widgets/Buttons.h"
#include "widgets/Theme.h"

// ---------------------------------------------------------------- ReelmarkDot

ReelmarkDot::ReelmarkDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }

void ReelmarkDot::setDot(ReelmarkLook::Dot dot) {
    if (dot_ == dot) return;
    dot_ = dot;
    update();
}

void ReelmarkDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Read at each paint, so a change of appearance takes effect with the next repaint.
    const bool dark = Theme::appearanceOf(this) == Appearance::dark;
    QColor ink;
    switch (dot_) {
        case ReelmarkLook::Dot::green:
            ink = dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
            break;
        case ReelmarkLook::Dot::yellow:
            ink = dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
            break;
        case ReelmarkLook::Dot::gray:
            ink = QColor(142, 142, 147);
            break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QRectF(rect()));
}

// ---------------------------------------------------------------- ReelmarkSetupCard

ReelmarkSetupCard::ReelmarkSetupCard(ShowStore* store, QWidget* parent)
    : Card(QStringLiteral("NORVALE Reelmark"), nullptr, parent), store_(store) {
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Card::spacing);

    // 1. The host and the connect button.
    auto* hostRow = new QHBoxLayout;
    hostRow->setSpacing(8);
    host_ = new QLineEdit(content);
    host_->setPlaceholderText(QStringLiteral("127.0.0.1:8090"));
    connect_ = new QPushButton(L10n::tr("Verbinden"), content);
    connect_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hostRow->addWidget(host_, 1);
    hostRow->addWidget(connect_);
    stack->addLayout(hostRow);

    // 2. The link state.
    auto* stateRow = new QHBoxLayout;
    stateRow->setSpacing(8);
    dot_ = new ReelmarkDot(content);
    status_ = new QLabel(content);
    status_->setTextFormat(Qt::PlainText);  // may hold the server's own words
    PageStyle::secondary(status_);
    disconnect_ = new QPushButton(L10n::tr("Trennen"), content);
    QSizePolicy keepRoom(QSizePolicy::Fixed, QSizePolicy::Fixed);
    keepRoom.setRetainSizeWhenHidden(true);  // the card keeps its height when the button comes and goes
    disconnect_->setSizePolicy(keepRoom);
    stateRow->addWidget(dot_, 0, Qt::AlignVCenter);
    stateRow->addWidget(status_, 0, Qt::AlignVCenter);
    // Takes up the spare width, so the button sits at the right edge however long the status text
    // is.
    stateRow->addStretch(1);
    stateRow->addWidget(disconnect_);
    stack->addLayout(stateRow);

    // 3. Starting cues with scenes.
    // The kit's switch, its label in front as on every other on/off.
    auto* autoRow = new QHBoxLayout;
    autoRow->setSpacing(10);
    autoStartLabel_ = new QLabel(L10n::tr("Cue beim Schalten einer Szene automatisch starten"), content);
    autoStartLabel_->setTextFormat(Qt::PlainText);
    autoStartLabel_->setWordWrap(true);
    autoStart_ = new ToggleSwitch(content);
    // The switch and its label are separate widgets, so the words are given to the switch as well
    // for screen readers.
    autoStart_->setAccessibleName(autoStartLabel_->text());
    autoRow->addWidget(autoStartLabel_, 1, Qt::AlignVCenter);
    autoRow->addWidget(autoStart_, 0, Qt::AlignVCenter);
    stack->addLayout(autoRow);

    // 4. The help text.
    help_ = PageStyle::wrappingLabel(L10n::tr("Szenen können einen Reelmark-Cue (z. B. ein Video) mitstarten. "
                                              "Verbunden wird nur auf Klick. Der Fernstart braucht Reelmark Pro."),
                                     PageStyle::caption(), true, content);
    stack->addWidget(help_);

    setContent(content);

    // Without a store nothing is connected: the card shows an empty host, a gray dot and a switch
    // that is off.
    if (store_) {
        connect(host_, &QLineEdit::textEdited, store_, &ShowStore::setReelmarkHost);
        connect(connect_, &QPushButton::clicked, store_, &ShowStore::loadCues);
        connect(disconnect_, &QPushButton::clicked, store_, &ShowStore::reelmarkDisconnect);
        // clicked rather than toggled: toggled would also report a checked state changed by code.
        connect(autoStart_, &QAbstractButton::clicked, store_, &ShowStore::setReelmarkAutoStart);
        connect(store_, &ShowStore::reelmarkHostChanged, this, &ReelmarkSetupCard::refreshHost);
        connect(store_, &ShowStore::reelmarkAutoStartChanged, this, &ReelmarkSetupCard::refreshAutoStart);
        // The status line is made of the state, the cue status and the number of cues, so a change
        // of any of the three rebuilds all of it.
        connect(store_, &ShowStore::reelmarkStateChanged, this, &ReelmarkSetupCard::refreshState);
        connect(store_, &ShowStore::cueStatusChanged, this, &ReelmarkSetupCard::refreshState);
        connect(store_, &ShowStore::cuesChanged, this, &ReelmarkSetupCard::refreshState);
    }
    // The signals report later changes only; the values the store already holds are read here.
    refreshHost();
    refreshState();
    refreshAutoStart();
}

void ReelmarkSetupCard::refreshHost() {
    // The field is overwritten only when it differs from the store by more than the blanks at its
    // ends; setting it at every keystroke would move the cursor to the end.
    const QString host = store_ ? store_->reelmarkHost() : QString();
    // No write-back (setText is no edit); a blank being typed at the end stays.
    if (trimEnds(host_->text()) != host) host_->setText(host);
    // The same trimming as for the request address: a host of blanks or tabs alone leaves the
    // button disabled.
    connect_->setEnabled(store_ && !Reelmark::trimmedHost(host).isEmpty());
}

void ReelmarkSetupCard::refreshState() {
    const QString state = store_ ? store_->reelmarkState() : QString();
    dot_->setDot(ReelmarkLook::dot(state));
    // With "ok" and 12 cues the German text is "Verbunden – 12 Cues"; without a store the empty
    // state gives "Nicht verbunden".
    status_->setText(
        ReelmarkLook::status(state, store_ ? store_->cueStatus() : QString(), store_ ? store_->cues().size() : 0));
    disconnect_->setVisible(ReelmarkLook::offersDisconnect(state));
}

void ReelmarkSetupCard::refreshAutoStart() { autoStart_->setOn(store_ && store_->reelmarkAutoStart()); }
