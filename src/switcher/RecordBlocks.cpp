/*
 * Builds the record, stream and macro blocks and two small summaries, all fed by one mixer object.
 * A key press goes out as a command, through fire or MasterRules; what the widgets show is not set
 * by the press but read back from the mixer when a bound parameter or a signal calls refresh.
 * Refreshing is therefore repeatable and keeps no history. RecSummary differs: between two
 * readings it counts on by a timer of its own. Callbacks that use the mixer test m_ first.
 */
#include "switcher/RecordBlocks.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/L10n.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "switcher/MasterRules.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/Page.h"
#include "widgets/PanelButton.h"
#include "widgets/Symbols.h"
#include "widgets/TabularText.h"
#include "widgets/Theme.h"

namespace {

// Gives the keys of the record, stream and macro blocks one look; only title, colour and height
// vary. The key has no action yet, so the caller must set one.
PanelButton* recordKey(const QString& title, RoleColor color, double height, QWidget* parent) {
    auto* b = new PanelButton(nullptr, parent);
    b->setTitle(title);
    b->setColor(color);
    b->setKeyHeight(height);
    b->setLevel(1.0);
    return b;
}

// The status read handed to fire along with each record command.
QList<Cmd> recordRefresh() { return {Cmd(Id::recordStatus, Verb::get)}; }

// One status read for each of the three outputs that the stream block shows, handed to fire along
// with LIVE and STOP.
QList<Cmd> streamRefresh() {
    return {Cmd(Id::liveStreamOutputStatus, Verb::get, {JV(0)}),
            Cmd(Id::liveStreamOutputStatus, Verb::get, {JV(1)}),
            Cmd(Id::liveStreamOutputStatus, Verb::get, {JV(2)})};
}

// A plain-text label: switcher texts never render as rich text.
QLabel* plainLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Gives `w` the text colour `c` (set in every colour group, as
// QPalette::setColor does); a widget that has it already is left alone, so a
// refresh that changes nothing costs no palette of its own.
void recordBlockTextColour(QWidget* w, const QColor& c) {
    const QPalette& now = w->palette();
    bool same = true;
    // An equal brush alone is not enough, since it may be a default that changes later; isBrushSet
    // asks that the colour was set explicitly.
    for (const auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        same = same && now.isBrushSet(g, QPalette::WindowText) && now.brush(g, QPalette::WindowText) == QBrush(c);
    if (same) return;
    QPalette p = now;
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}
}  // namespace

// --- StatusDot --------------------------------------------------------------

StatusDot::StatusDot(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    // Clicks on the dot go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusDot::setLook(RoleColor color, double opacity) {
    // Callers set the look on every refresh or tick, so an unchanged one must not cause a repaint.
    if (color == color_ && opacity == opacity_) return;
    color_ = color;
    opacity_ = opacity;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.setPen(Qt::NoPen);
    // The role is turned into a colour only while painting, so after a change of appearance a
    // repaint is enough.
    p.setBrush(Theme::role(color_, Theme::appearanceOf(this)));
    p.drawEllipse(QRectF(rect()));
}

// --- ClickLabel -------------------------------------------------------------

ClickLabel::ClickLabel(std::function<void()> action, QWidget* parent) : QLabel(parent), action_(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
}

// Acts on release, and only inside the label, so dragging off it before letting go cancels the
// click. The action must not delete the label, because the base handler still runs on it
// afterwards.
void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) action_();
    QLabel::mouseReleaseEvent(event);
}

// --- RecordBlock ------------------------------------------------------------

RecordBlock::RecordBlock(MixerFace& mixer, QWidget* parent) : QWidget(parent), m_(&mixer) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto* keys = new QHBoxLayout;
    keys->setSpacing(6);
    rec_ = recordKey(QStringLiteral("REC"), RoleColor::red, 40, this);
    iso_ = recordKey(QStringLiteral("REC + ISO"), RoleColor::red, 40, this);
    stop_ = recordKey(QStringLiteral("STOP"), RoleColor::gray, 40, this);
    keys->addWidget(rec_);
    keys->addWidget(iso_);
    keys->addWidget(stop_);
    col->addLayout(keys);

    auto* times = new QHBoxLayout;
    // Digits of equal width: the running times never wobble.
    time_ = new TabularLabel(this);
    time_->setFont(PageStyle::title3());
    free_ = new TabularLabel(this);
    PageStyle::secondary(free_);
    times->addWidget(time_);
    times->addWidget(free_);
    times->addStretch(1);
    col->addLayout(times);

    alarm_ = new QWidget(this);
    auto* alarmRow = new QHBoxLayout(alarm_);
    alarmRow->setContentsMargins(0, 0, 0, 0);
    alarmRow->setSpacing(4);
    // Shared by the icon and the text, so a click on either dismisses the message. It only clears
    // the error at the mixer; hiding the row is left to refresh, which is connected to
    // lastErrorChanged.
    const auto clear = [this] {
        if (m_) m_->setLastError(std::nullopt);
    };
    auto* icon = new ClickLabel(clear, alarm_);
    icon->setFixedSize(14, 14);
    alarmText_ = new ClickLabel(clear, alarm_);
    alarmText_->setTextFormat(Qt::PlainText);
    alarmText_->setFont(PageStyle::caption());
    alarmText_->setWordWrap(true);
    PageStyle::roleText(alarmText_, RoleColor::orange);
    alarmRow->addWidget(icon);
    alarmRow->addWidget(alarmText_, 1);
    alarm_->setCursor(Qt::PointingHandCursor);
    col->addWidget(alarm_);
    icon->setPixmap(
        Symbols::icon(QStringLiteral("exclamationmark.triangle.fill"), Theme::role(RoleColor::orange, Theme::current()))
            .pixmap(14, 14));

    // REC is a toggle. It asks the mixer for the state at the moment of the press, not the key's
    // own title, which may lag behind; while recording it sends the same command as STOP.
    rec_->setAction([this] {
        if (!m_) return;
        if (m_->recording())
            m_->fire(Command::recordStop, {}, recordRefresh());
        else
            m_->fire(Command::recordStart, {JV(0)}, recordRefresh());
    });
    // Start with argument 1 instead of the 0 that REC sends. There is no stop branch, as refresh
    // disables this key during a recording.
    iso_->setAction([this] {
        if (m_) m_->fire(Command::recordStart, {JV(1)}, recordRefresh());
    });
    stop_->setAction([this] {
        if (m_) m_->fire(Command::recordStop, {}, recordRefresh());
    });

    // Bound only after all widgets exist, because refresh writes to nearly all of them whichever
    // parameter has changed.
    for (const QString& id : {Id::recordStatus, Id::recordDuration, Id::recordFree})
        MixerBinding::bind(mixer, id, std::nullopt, this, [this] { refresh(); });
    connect(&mixer, &MixerFace::lastErrorChanged, this, &RecordBlock::refresh);
    refresh();
}

void RecordBlock::refresh() {
    if (!m_) return;
    const bool recording = m_->recording();
    rec_->setTitle(MasterRules::recordTitle(recording));
    rec_->setOn(recording);
    // REC stays enabled because it also stops; only the second way to start is closed.
    iso_->setEnabled(!recording);
    // An empty list means there is no reading, which goes to clock as none instead of as zero.
    const QList<JV> duration = m_->val(Id::recordDuration);
    time_->setText(MasterRules::clock(duration.isEmpty() ? std::nullopt : std::optional<JV>(duration.first())));
    const auto freeText = MasterRules::freeText(m_->val(Id::recordFree));
    // Without a text for the free space the label is hidden, so the row shows no empty gap for it.
    free_->setVisible(freeText.has_value());
    free_->setText(freeText.value_or(QString()));
    const auto& error = m_->lastError();
    alarm_->setVisible(error.has_value());
    alarmText_->setText(error.value_or(QString()));
}

// --- StreamBlock ------------------------------------------------------------

StreamBlock::StreamBlock(MixerFace& mixer, QWidget* parent) : QWidget(parent), m_(&mixer) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* keys = new QHBoxLayout;
    keys->setSpacing(6);
    live_ = recordKey(QStringLiteral("LIVE"), RoleColor::red, 40, this);
    stop_ = recordKey(QStringLiteral("STOP"), RoleColor::gray, 40, this);
    keys->addWidget(live_);
    keys->addWidget(stop_);
    col->addLayout(keys);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (int n = 0; n < 3; ++n) {
        auto* entry = new QHBoxLayout;
        entry->setSpacing(4);
        auto* dot = new StatusDot(9, this);
        auto* name = plainLabel(this);
        entry->addWidget(dot);
        entry->addWidget(name);
        row->addLayout(entry);
        dots_ << dot;
        names_ << name;
    }
    row->addStretch(1);
    col->addLayout(row);

    // The argument comes from the same rule that gives the key its title in refresh, worked out
    // again from the states at the time of the press.
    live_->setAction([this] {
        if (m_)
            m_->fire(Command::live, {JV(MasterRules::liveKey(m_->liveStates()).argument)}, streamRefresh());
    });
    stop_->setAction([this] {
        if (m_) m_->fire(Command::live, {JV(0)}, streamRefresh());
    });
    // Both parameters are bound per output: the status drives the lights and the LIVE key, the
    // enable flag the colour of the names.
    for (int n = 0; n < 3; ++n) {
        MixerBinding::bind(mixer, Id::liveStreamOutputStatus, n, this, [this] { refresh(); });
        MixerBinding::bind(mixer, Id::liveStreamOutputEnable, n, this, [this] { refresh(); });
    }
    refresh();
}

void StreamBlock::refresh() {
    if (!m_) return;
    const QList<int> states = m_->liveStates();
    const auto live = MasterRules::liveKey(states);
    live_->setTitle(live.title);
    live_->setOn(live.anyLive);
    const Appearance a = Theme::appearanceOf(this);
    for (int n = 0; n < 3; ++n) {
        // value(n) yields 0 for an output the list does not reach, so a short or empty list is no
        // error.
        const auto light = MasterRules::streamLight(states.value(n));
        dots_[n]->setLook(light.color, light.opacity);
        // Outputs count from 0 but are shown from 1: output 0 reads "Stream 1". The text is looked
        // up again on each refresh.
        names_[n]->setText(L10n::trFormat("Stream {0}", QStringList{QString::number(n + 1)}));
        const QList<JV> enable = m_->val(Id::liveStreamOutputEnable, n);
        // An output with no enable value yet is shown like a disabled one, in the secondary
        // colour.
        const bool on = !enable.isEmpty() && enable.first().asBool();
        recordBlockTextColour(names_[n], on ? Theme::primaryText(a) : Theme::secondaryText(a));
    }
}

// The refresh sets palettes on the name labels, and Qt reports those changes to the labels, not to
// this block, so it does not call itself again.
void StreamBlock::changeEvent(QEvent* event) {
    // The stream names carry colours of the appearance.
    if (event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

// --- StreamSummary ----------------------------------------------------------

StreamSummary::StreamSummary(MixerFace& mixer, QWidget* parent) : QWidget(parent), m_(&mixer) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QFont f = PageStyle::caption();
    // A font carries its size in points or in pixels, and the unit not in use reads as -1, so the
    // one in use is scaled. 11 pixels become int(10.12) = 10; the lower bound of 1 keeps a tiny
    // font from reaching 0, which Qt does not accept.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.92);
    else if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(f.pixelSize() * 0.92)));
    f.setWeight(QFont::DemiBold);
    for (int n = 0; n < 3; ++n) {
        auto* entry = new QHBoxLayout;
        entry->setSpacing(3);
        auto* dot = new StatusDot(8, this);
        auto* word = plainLabel(this);
        word->setFont(f);
        entry->addWidget(dot);
        entry->addWidget(word);
        row->addLayout(entry);
        dots_ << dot;
        words_ << word;
    }
    for (int n = 0; n < 3; ++n) MixerBinding::bind(mixer, Id::liveStreamOutputStatus, n, this, [this] { refresh(); });
}

void StreamSummary::refresh() {
    if (!m_) return;
    const QList<int> states = m_->liveStates();
    const Appearance a = Theme::appearanceOf(this);
    for (int n = 0; n < 3; ++n) {
        const int s = states.value(n);
        const auto light = MasterRules::streamLight(s);
        dots_[n]->setLook(light.color, light.opacity);
        words_[n]->setText(MasterRules::streamWord(s));
        // Any state other than 0 turns the word red, while the light's colour and opacity follow
        // streamLight.
        recordBlockTextColour(words_[n], s != 0 ? Theme::roleText(RoleColor::red, a) : Theme::secondaryText(a));
    }
}

// The word colours are resolved for one appearance, so they have to be set anew when the palette
// changes.
void StreamSummary::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

// --- MacroBlock -------------------------------------------------------------

MacroBlock::MacroBlock(MixerFace& mixer, QWidget* parent) : QWidget(parent), m_(&mixer) {
    // Constructed with this widget as parent, the layout installs itself, which is why layout() is
    // valid from the next line on.
    new AdaptiveGridLayout(GridSpec{110, 170, 6, 8}, this);
    layout()->setContentsMargins(0, 0, 0, 0);
    connect(&mixer, &MixerFace::stateChanged, this, &MacroBlock::refresh);
    refresh();
}

// Key i always stands for macro i of the current list. Keys are reused, so title, state and action
// are all set again on each pass: after a removal in the middle, the keys behind it stand for
// other macros than before.
void MacroBlock::refresh() {
    if (!m_) return;
    // Surplus keys go from the end: with five keys and three macros the last two are deleted and
    // the first three relabelled. Deleting a widget also takes it out of its layout.
    const QList<MixerFace::Macro> macros = m_->macros();
    while (keys_.size() > macros.size()) delete keys_.takeLast();
    while (keys_.size() < macros.size()) {
        auto* b = recordKey(QString(), RoleColor::blue, 36, this);
        layout()->addWidget(b);
        keys_ << b;
    }
    for (int i = 0; i < macros.size(); ++i) {
        const MixerFace::Macro macro = macros.at(i);
        keys_[i]->setTitle(MasterRules::macroTitle(macro));
        keys_[i]->setOn(macro.running);
        // The action holds the macro as this key now shows it.
        keys_[i]->setAction([this, macro] {
            if (m_) MasterRules::toggleMacro(*m_, macro);
        });
    }
}

// --- RecSummary -------------------------------------------------------------

RecSummary::RecSummary(MixerFace& mixer, Now now, QWidget* parent)
    : QWidget(parent), m_(&mixer), now_(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); })) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    dot_ = new StatusDot(8, this);
    dot_->setLook(RoleColor::red, 1);
    label_ = new TabularLabel(this);
    QFont f = PageStyle::caption();
    f.setBold(true);
    label_->setFont(f);
    PageStyle::roleText(label_, RoleColor::red);
    row->addWidget(dot_);
    row->addWidget(label_);
    timer_ = new QTimer(this);
    timer_->setInterval(tickMs);
    connect(timer_, &QTimer::timeout, this, &RecSummary::tick);
    // Hidden, the summary ignores readings, since showEvent takes the current one. Visible, it
    // syncs only when the number has changed: a repeated 125 arriving two seconds later would
    // otherwise set the count back from 127 to 125.
    MixerBinding::bind(mixer, Id::recordDuration, std::nullopt, this, [this] {
        if (!m_ || !isVisible()) return;
        const QList<JV> v = m_->val(Id::recordDuration);
        const auto n = v.isEmpty() ? std::nullopt : v.first().asInt();
        if (n != lastReading_) sync();
    });
    // Fills the label before the first show; with no reading yet, the count is 0.
    tick();
}

// Ties the mixer's reading to the local time at which it was taken, the pair from which tick
// counts on. Without a reading the old pair stays, so the count continues from there.
void RecSummary::sync() {
    if (!m_) return;
    const QList<JV> v = m_->val(Id::recordDuration);
    const auto n = v.isEmpty() ? std::nullopt : v.first().asInt();
    lastReading_ = n;
    if (n) base_ = std::make_pair(*n, now_());
    tick();
}

void RecSummary::tick() {
    // Taken once, so the blink and the count of one tick refer to the same moment.
    const QDateTime t = now_();
    // Half seconds since 1 January 2001 UTC: even lit, odd dim.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // Integer division gives whole half seconds: 1700 ms after the reference is 3, odd and
    // therefore dim. Counting from a fixed moment, not from the start of the timer, keeps
    // summaries with the same clock in step.
    const qint64 k = reference.msecsTo(t) * 2 / 1000;
    const bool lit = k % 2 == 0;
    dot_->setLook(RoleColor::red, lit ? 1.0 : 0.15);
    auto* effect = label_;
    QPalette p = effect->palette();
    // Looked up on each tick, so a change of appearance is picked up by the next one without a
    // changeEvent handler.
    QColor c = Theme::role(RoleColor::red, Theme::appearanceOf(this));
    c.setAlphaF(lit ? 1.0 : 0.45);
    p.setColor(QPalette::WindowText, c);
    effect->setPalette(p);
    qint64 secs = 0;
    // Only whole seconds are added: a reading of 125 taken 3.4 s ago shows as 128.
    if (base_) secs = base_->first + base_->second.msecsTo(t) / 1000;
    label_->setText(QStringLiteral("REC ") + MasterRules::clock(JV(secs)));
}

QString RecSummary::text() const { return label_->text(); }
bool RecSummary::ticking() const { return timer_->isActive(); }

void RecSummary::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pair may be old after a time hidden, so it is renewed before the timer starts and the
    // first picture is already right.
    sync();
    timer_->start();
}

void RecSummary::hideEvent(QHideEvent* event) {
    // No ticks are spent on a hidden summary; the next show starts the timer again.
    timer_->stop();
    QWidget::hideEvent(event);
}
