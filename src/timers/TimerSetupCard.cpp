/*
 * Builds the timer setup card and keeps it in step with the hub, which holds the settings and the
 * connection. Typing and clicks go to the hub; its signals come back to refreshFields, for the
 * inputs, and refreshState, for the status, search results and running time. The card keeps its
 * own copy of the chosen kind, and both refreshes decide from that copy which parts to show. The
 * hub is held by a guarded pointer and may be null, so each handler tests it before use. All
 * widgets must exist before the first refresh, which touches them without checks.
 */
#include "timers/TimerSetupCard.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Text.h"
#include "timers/TimerRules.h"
#include "widgets/Buttons.h"
#include "widgets/Page.h"
#include "widgets/Theme.h"
#include "widgets/WheelGuard.h"

// ---------------------------------------------------------------- the status dot

class TimerStatusDot : public QWidget {
public:
    explicit TimerStatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }
    void setDot(TimerRules::StatusDot dot) {
        // State refreshes may repeat the same value; skipping those saves a repaint.
        if (dot_ == dot) return;
        dot_ = dot;
        update();
    }
    TimerRules::StatusDot dot() const { return dot_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at paint time rather than stored, so a repaint after a change of
        // appearance picks up the new one.
        const Appearance a = Theme::appearanceOf(this);
        QColor ink = Theme::role(RoleColor::gray, a);
        if (dot_ == TimerRules::StatusDot::green) ink = Theme::role(RoleColor::green, a);
        if (dot_ == TimerRules::StatusDot::yellow) ink = Theme::role(RoleColor::yellow, a);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QRectF(rect()));
    }

private:
    TimerRules::StatusDot dot_ = TimerRules::StatusDot::gray;
};

// ---------------------------------------------------------------- the card

namespace {
// Also sets the indent of the key note in buildStagetimer, which has to line up with the fields.
constexpr int kLabelWidth = 190;
constexpr int kFieldWidth = 320;

// The layout comes back without a parent. The caller must hand it to a widget or another layout,
// which then owns it.
QHBoxLayout* row(int spacing) {
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(PageStyle::caption());
    PageStyle::secondary(l);
    l->setWordWrap(true);
    return l;
}
}  // namespace

// Sections are stacked in display order, and all three source sections are created up front; a
// change of kind merely shows and hides them. The signals are connected and the kind is read from
// the hub at the end, just before the first refresh.
TimerSetupCard::TimerSetupCard(TimerHub* hub, QWidget* parent) : QWidget(parent), hub_(hub) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    // 1. The source menu.
    kindMenu_ = new QComboBox(this);
    // The entries follow the order of TimerKinds::all(), because refreshFields selects an entry by
    // its index in that list. The raw value is stored with each entry, so the handler doesn't
    // depend on the translated title.
    for (TimerKind k : TimerKinds::all()) kindMenu_->addItem(L10n::tr(TimerKinds::title(k)), TimerKinds::raw(k));
    kindMenu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    kindMenu_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    WheelGuard::install(kindMenu_);  // a wheel over it must not switch the timer off
    // The activated signal comes from the user's pick and not from setCurrentIndex, so
    // refreshFields can set the menu without ending up in chooseKind.
    connect(kindMenu_, &QComboBox::activated, this,
            [this](int index) { chooseKind(TimerKinds::fromRaw(kindMenu_->itemData(index).toString())); });
    stack->addWidget(kindMenu_);

    // 2. The source's section.
    noneText_ = caption(L10n::tr("Zeigt den laufenden Timer oben in der Leiste."), this);
    stack->addWidget(noneText_);
    buildOntime();
    stack->addWidget(ontime_);
    buildStagetimer();
    stack->addWidget(stagetimer_);

    // 3. The status row.
    statusRow_ = new QWidget(this);
    auto* sr = row(8);
    statusRow_->setLayout(sr);
    dot_ = new TimerStatusDot(statusRow_);
    status_ = new QLabel(statusRow_);
    // Plain text stops Qt from guessing at rich text, so a text with tags in it is shown
    // literally.
    status_->setTextFormat(Qt::PlainText);
    PageStyle::secondary(status_);
    disconnect_ = new QPushButton(L10n::tr("Trennen"), statusRow_);
    QSizePolicy keepRoom(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The hidden button keeps its space, so the row doesn't change height when a connection starts
    // or ends.
    keepRoom.setRetainSizeWhenHidden(true);
    disconnect_->setSizePolicy(keepRoom);
    connect(disconnect_, &QPushButton::clicked, this, [this] {
        if (hub_) hub_->disconnect();
    });
    sr->addWidget(dot_, 0, Qt::AlignVCenter);
    sr->addWidget(status_, 0, Qt::AlignVCenter);
    sr->addStretch(1);
    sr->addWidget(disconnect_);
    stack->addWidget(statusRow_);

    // 4. The running timer.
    timeGroup_ = new QWidget(this);
    auto* tg = new QVBoxLayout(timeGroup_);
    tg->setContentsMargins(0, 0, 0, 0);
    tg->setSpacing(4);
    auto* tr = row(12);
    time_ = new QLabel(timeGroup_);
    {
        // Digits of equal width keep the time from jittering sideways as it counts.
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(26);
        f.setBold(true);
        time_->setFont(f);
    }
    title_ = new QLabel(timeGroup_);
    title_->setTextFormat(Qt::PlainText);
    PageStyle::secondary(title_);
    transport_ = new QWidget(timeGroup_);
    auto* buttons = row(8);
    transport_->setLayout(buttons);
    const std::pair<const char*, const char*> commands[] = {{"Start", "start"}, {"Pause", "pause"}, {"Stopp", "stop"}};
    for (const auto& [label, command] : commands) {
        auto* b = new QPushButton(L10n::tr(label), transport_);
        // The lambda takes its own copy, because a click comes long after the loop has ended.
        const QString c = QString::fromLatin1(command);
        connect(b, &QPushButton::clicked, this, [this, c] {
            if (hub_) hub_->ontimeCommand(c);
        });
        buttons->addWidget(b);
    }
    tr->addWidget(time_, 0, Qt::AlignVCenter);
    tr->addWidget(title_, 0, Qt::AlignVCenter);
    tr->addStretch(1);
    tr->addWidget(transport_, 0, Qt::AlignVCenter);
    tg->addLayout(tr);
    message_ = new QLabel(timeGroup_);
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(PageStyle::caption());
    message_->setWordWrap(true);
    tg->addWidget(message_);
    stack->addWidget(timeGroup_);

    if (hub_) {
        connect(hub_, &TimerHub::stateChanged, this, &TimerSetupCard::refreshState);
        connect(hub_, &TimerHub::settingsChanged, this, &TimerSetupCard::refreshFields);
        connect(hub_, &TimerHub::keyNoteChanged, this, &TimerSetupCard::refreshFields);
        // Must precede the refreshes below: they read kind_, not the hub's kind, and would
        // otherwise show the section for no source.
        kind_ = TimerKinds::fromRaw(hub_->kindRaw());
    }
    refreshFields();
    refreshState();
}

void TimerSetupCard::buildOntime() {
    ontime_ = new QWidget(this);
    auto* col = new QVBoxLayout(ontime_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* hostRow = row(8);
    host_ = new QLineEdit(ontime_);
    host_->setPlaceholderText(L10n::tr("Adresse, z. B. 192.168.1.20 (Port 4001)"));
    // The textEdited signal reports typing but not setText, so a value written by refreshFields
    // isn't sent back to the hub.
    connect(host_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (hub_) hub_->binding(TimerHub::Field::ontimeHost).set(text);
    });
    ontimeConnect_ = new QPushButton(L10n::tr("Verbinden"), ontime_);
    connect(ontimeConnect_, &QPushButton::clicked, this, [this] {
        if (hub_) hub_->connect();
    });
    hostRow->addWidget(host_, 1);
    hostRow->addWidget(ontimeConnect_);
    col->addLayout(hostRow);

    auto* searchRow = row(8);
    search_ = new QPushButton(L10n::tr("Ontime im Netzwerk suchen"), ontime_);
    search_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(search_, &QPushButton::clicked, this, [this] {
        if (hub_) hub_->searchOntime();
    });
    searchRow->addWidget(search_);
    searchRow->addWidget(caption(L10n::tr("Die Suche läuft nur auf Klick, nie von selbst."), ontime_), 1);
    col->addLayout(searchRow);

    foundBox_ = new QWidget(ontime_);
    auto* found = new QVBoxLayout(foundBox_);
    found->setContentsMargins(0, 0, 0, 0);
    found->setSpacing(2);
    foundBox_->hide();  // until a search finds something
    col->addWidget(foundBox_);
}

// Adds one row with a caption and an input to the given column and returns the input. Each edit is
// written to the hub under the given field at once, so there is no separate step for saving; the
// handler holds the field by value.
QLineEdit* TimerSetupCard::labelledField(QWidget* parent, QVBoxLayout* into, const QString& label,
                                         TimerHub::Field field, bool secure) {
    auto* r = row(10);
    auto* l = new QLabel(label, parent);
    PageStyle::secondary(l);
    l->setFixedWidth(kLabelWidth);
    l->setWordWrap(true);
    auto* edit = new QLineEdit(parent);
    edit->setMaximumWidth(kFieldWidth);
    // Hides the characters on screen only; text() still returns the real value, which
    // refreshFields compares with the hub's.
    if (secure) edit->setEchoMode(QLineEdit::Password);
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        if (hub_) hub_->binding(field).set(text);
    });
    r->addWidget(l, 0, Qt::AlignVCenter);
    r->addWidget(edit, 1);
    r->addStretch(0);
    into->addLayout(r);
    return edit;
}

void TimerSetupCard::buildStagetimer() {
    stagetimer_ = new QWidget(this);
    auto* col = new QVBoxLayout(stagetimer_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    room_ = labelledField(stagetimer_, col, L10n::tr("Raum-ID"), TimerHub::Field::room, false);
    key_ = labelledField(stagetimer_, col, L10n::tr("API-Key"), TimerHub::Field::apiKey, true);
    keyNote_ = caption(QString(), stagetimer_);
    keyNote_->setMaximumWidth(kFieldWidth);
    auto* noteRow = row(0);
    // 190 for the caption plus the 10 of spacing that labelledField puts in its row gives 200, the
    // left edge of the inputs.
    noteRow->addSpacing(kLabelWidth + 10);  // under the field it is about
    noteRow->addWidget(keyNote_, 0, Qt::AlignLeft);
    noteRow->addStretch(1);
    col->addLayout(noteRow);
    server_ = labelledField(stagetimer_, col, L10n::tr("Server (leer = öffentlicher Stagetimer-Dienst)"),
                            TimerHub::Field::server, false);
    auto* r = row(8);
    stagetimerConnect_ = new QPushButton(L10n::tr("Verbinden"), stagetimer_);
    connect(stagetimerConnect_, &QPushButton::clicked, this, [this] {
        if (hub_) hub_->connect();
    });
    r->addWidget(stagetimerConnect_);
    r->addStretch(1);
    col->addLayout(r);
}

void TimerSetupCard::chooseKind(TimerKind kind) {
    if (kind == kind_) return;
    // Set before the hub is told: should the hub signal a change during the calls below, the
    // refresh already sees the new kind.
    kind_ = kind;
    if (hub_) {
        hub_->setKindRaw(TimerKinds::raw(kind));
        // Picking no source ends the connection here. Picking another source only passes on the
        // setting and doesn't call connect.
        if (kind == TimerKind::none) hub_->disconnect();
    }
    // Called directly as well, so the sections follow the pick even without a hub.
    refreshFields();
    refreshState();
}

void TimerSetupCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hub_) {
        // The signal handlers don't read the kind again, so one changed elsewhere is picked up
        // here, when the card is next shown.
        const TimerKind k = TimerKinds::fromRaw(hub_->kindRaw());
        if (k != kind_) {
            kind_ = k;
            refreshFields();
            refreshState();
        }
    }
}

void TimerSetupCard::refreshFields() {
    kindMenu_->setCurrentIndex(int(TimerKinds::all().indexOf(kind_)));
    noneText_->setVisible(kind_ == TimerKind::none);
    ontime_->setVisible(kind_ == TimerKind::ontime);
    stagetimer_->setVisible(kind_ == TimerKind::stagetimer);
    // Without a hub the menu and the right section still show; just the values are left as they
    // are.
    if (!hub_) return;
    // Only a text that differs is set, so the cursor of the field being typed
    // in stays; a blank being typed at the end of a trimmed field stays too.
    const auto sync = [](QLineEdit* e, const QString& v, bool trimmed) {
        if ((trimmed ? trimEnds(e->text()) : e->text()) != v) e->setText(v);
    };
    sync(host_, hub_->ontimeHost(), true);
    // Compared exactly, unlike the others: blanks in the room count, as they do in
    // stagetimerConnectEnabled.
    sync(room_, hub_->room(), false);
    sync(key_, hub_->apiKey(), true);
    sync(server_, hub_->server(), true);
    // Both buttons depend on the hub's stored values rather than on the field texts, so they
    // change with the refresh that follows an edit.
    ontimeConnect_->setEnabled(TimerRules::ontimeConnectEnabled(hub_->ontimeHost()));
    stagetimerConnect_->setEnabled(TimerRules::stagetimerConnectEnabled(hub_->room(), hub_->apiKey()));
    const auto note = hub_->keyNote();
    keyNote_->setText(note ? L10n::tr(*note) : QString());
    keyNote_->setVisible(note.has_value());
}

void TimerSetupCard::rebuildFound() {
    const QStringList found = hub_ ? hub_->found() : QStringList();
    // With an unchanged list the buttons stay. Rebuilding on each state change would delete a
    // button while it is being pressed.
    if (found == foundShown_) return;
    foundShown_ = found;
    // Deleting a widget also takes it out of its layout. The list has to be emptied right after,
    // as its pointers are then dangling.
    qDeleteAll(foundLines_);
    foundLines_.clear();
    RowButton::Metrics m;
    m.padTopBottom = 5;
    m.padding = 8;
    m.symbolSize = 14;
    for (const QString& host : found) {
        auto* line = new RowButton(QStringLiteral("timer"), host, L10n::tr("Ontime"), m, RowButton::SymbolTint::accent,
                                   foundBox_);
        connect(line, &QAbstractButton::clicked, this, [this, host] {
            if (!hub_) return;
            // Stored first, because connect takes no address and is to use the one just picked.
            hub_->binding(TimerHub::Field::ontimeHost).set(host);
            hub_->connect();
        });
        foundBox_->layout()->addWidget(line);
        foundLines_.append(line);
    }
    foundBox_->setVisible(!found.isEmpty());
}

void TimerSetupCard::refreshState() {
    if (!hub_) {
        statusRow_->hide();
        timeGroup_->hide();
        return;
    }
    const bool on = kind_ != TimerKind::none;
    search_->setText(hub_->searching() ? L10n::tr("Suche läuft …") : L10n::tr("Ontime im Netzwerk suchen"));
    search_->setEnabled(!hub_->searching());
    // Runs whatever the kind is; the results sit inside the Ontime section and are hidden along
    // with it.
    rebuildFound();

    statusRow_->setVisible(on);
    dot_->setDot(TimerRules::statusDot(hub_->connected(), hub_->connecting()));
    status_->setText(L10n::tr(hub_->status()));
    // Offered during an attempt too, so that one can be broken off before it succeeds.
    disconnect_->setVisible(hub_->connected() || hub_->connecting());

    const auto remaining = hub_->remainingMs();
    // The time needs a chosen source, a live connection and a value. If the value is missing, the
    // label keeps its old text, but the group around it is hidden.
    timeGroup_->setVisible(on && hub_->connected() && remaining.has_value());
    if (remaining) time_->setText(TimerHub::format(*remaining));
    title_->setText(hub_->title());
    // Start, pause and stop are sent as Ontime commands, so they don't appear for Stagetimer.
    transport_->setVisible(kind_ == TimerKind::ontime);
    message_->setText(hub_->message());
    message_->setVisible(!hub_->message().isEmpty());
    // Set again on each refresh, so after a change of appearance the orange is right from the next
    // state change on.
    QPalette pal = message_->palette();
    pal.setColor(QPalette::WindowText, Theme::role(RoleColor::orange, Theme::appearanceOf(this)));
    message_->setPalette(pal);
}
