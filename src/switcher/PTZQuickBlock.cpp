/*
 * Drives the selected camera from a small joystick, a zoom slider, camera slots, preset keys and
 * two hold keys, with the commands going out through PTZStore. The slider turns drags into zoom
 * calls by way of ZoomStick and keeps the camera it set moving, so that an interrupted drag can
 * still stop that one. In the block, refresh() redraws all that depends on the selection, the
 * active preset and the saving mode, while refreshTally() colours the camera slots from the
 * mixer's buses. Both run once at the end of the constructor and again on each signal or binding
 * that feeds them.
 */
#include "switcher/PTZQuickBlock.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "base/L10n.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "ptz/CamSlot.h"
#include "ptz/MiniJoystick.h"
#include "ptz/PTZStore.h"
#include "ptz/PresetOutline.h"
#include "ptz/Visca.h"
#include "widgets/Buttons.h"
#include "widgets/HoldButton.h"
#include "widgets/HoldWatch.h"
#include "widgets/Page.h"
#include "widgets/PanelButton.h"
#include "widgets/SymbolNote.h"
#include "widgets/Theme.h"

// --- ZoomStickSlider --------------------------------------------------------

ZoomStickSlider::ZoomStickSlider(PTZStore* ptz, QWidget* parent) : QSlider(Qt::Horizontal, parent), ptz_(ptz) {
    // Slider positions are whole steps; dividing by `steps` gives the -1 to 1 that
    // ZoomStick::move() takes, with 0 in the middle.
    setRange(-steps, steps);
    setValue(0);
    setFocusPolicy(Qt::NoFocus);
    back_ = new QVariantAnimation(this);
    back_->setDuration(returnMs);
    back_->setEasingCurve(QEasingCurve::OutCubic);
    // Only the end is fixed. endDrag() sets the start to wherever the handle was let go.
    back_->setEndValue(0);
    // The spring-back is set directly: it sends nothing.
    connect(back_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const QSignalBlocker block(this);
        setValue(v.toInt());
    });
    // sliderMoved comes only while the handle is held down, so setting the value from code does
    // not start a zoom.
    connect(this, &QSlider::sliderMoved, this, [this](int v) { dragTo(double(v) / steps); });
    // A drag whose release will never arrive (a popup or another window took
    // the mouse) ends here instead.
    watch_ = new HoldWatch(this, [this] { cancelDrag(); });
    connect(this, &QSlider::sliderPressed, watch_, &HoldWatch::arm);
    // Connected before endDrag() and so run before it: the watch is already disarmed when the stop
    // goes out.
    connect(this, &QSlider::sliderReleased, watch_, &HoldWatch::disarm);
    connect(this, &QSlider::sliderReleased, this, &ZoomStickSlider::endDrag);
}

// A slider destroyed in the middle of a zoom would otherwise leave the camera moving.
ZoomStickSlider::~ZoomStickSlider() { abort(); }

void ZoomStickSlider::dragTo(double v) {
    // The spring-back from the previous drag would otherwise go on pulling the handle to 0 under
    // the pointer.
    back_->stop();
    if (const auto call = stick_.move(v)) send(*call);
}

void ZoomStickSlider::endDrag() {
    // release() yields a stop even if the drag never left the dead zone, so letting go always asks
    // for one.
    send(stick_.release());
    back_->stop();
    back_->setStartValue(value());
    back_->start();
}

void ZoomStickSlider::cancelDrag() {
    // Letting go of the handle reports the release (one stop); the abort
    // then finds nothing running.
    if (isSliderDown()) setSliderDown(false);
    abort();
}

void ZoomStickSlider::abort() {
    // stick_.abort() comes first in the condition so that the stick is reset even without a store
    // or a target. The stop goes to target_ rather than to the present selection, which may have
    // changed since the zoom began.
    if (stick_.abort() && ptz_ && target_) ptz_->send(Visca::zoom(0, 0), target_);
    target_.reset();
    if (back_) back_->stop();
    // The handle returns to the middle without telling listeners of a change.
    const QSignalBlocker block(this);
    setValue(0);
}

void ZoomStickSlider::send(const MasterRules::ZoomCall& call) {
    if (!ptz_) return;
    // A moving call notes the selected camera again at every level change, so target_ is the one
    // selected at the last such call. It stays empty when nothing is selected or the id is not in
    // the list.
    if (call.direction != 0) {
        target_.reset();
        if (const auto& id = ptz_->selected())
            for (const PTZCamera& c : ptz_->cameras())
                if (c.id == *id) {
                    target_ = c;
                    break;
                }
    } else {
        // After a stop there is nothing left for abort() to end.
        target_.reset();
    }
    ptz_->zoom(call.direction, call.speed);
}

// An ignored wheel event goes on to the parent, so scrolling the page across the slider neither
// moves the handle nor zooms.
void ZoomStickSlider::wheelEvent(QWheelEvent* event) { event->ignore(); }
// Goes past QSlider's own handler, whose arrow and page keys would move the handle off the middle
// with no release to bring it back.
void ZoomStickSlider::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }

void ZoomStickSlider::hideEvent(QHideEvent* event) {
    // A hidden slider gets no release, so the drag has to end here.
    cancelDrag();
    QSlider::hideEvent(event);
}

void ZoomStickSlider::changeEvent(QEvent* event) {
    // Also reached when a parent is disabled: refresh() disables left_ once no camera is selected,
    // and that stops a drag in progress.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) cancelDrag();
    QSlider::changeEvent(event);
}

// --- PTZQuickBlock ----------------------------------------------------------

namespace {
// A preset key whose context menu stores the position under its number.
class PresetKey final : public PanelButton {
public:
    PresetKey(int n, std::function<void(int)> store, QWidget* parent)
        : PanelButton(nullptr, parent), n_(n), store_(std::move(store)) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        // exec() returns only once the menu has closed, so the menu can live on the stack. The
        // action stores directly, whatever the saving mode is.
        QMenu menu(this);
        menu.addAction(L10n::trFormat("Aktuelle Position als Preset {0} speichern", QStringList{QString::number(n_)}),
                       [this] { store_(n_); });
        menu.exec(event->globalPos());
    }

private:
    int n_;
    std::function<void(int)> store_;
};

QLabel* stickLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSizeF(10);
    f.setBold(true);
    l->setFont(f);
    PageStyle::secondary(l);
    return l;
}
}  // namespace

PTZQuickBlock::PTZQuickBlock(PTZStore* ptz, MixerFace* mixer, QWidget* parent) : QWidget(parent), ptz_(ptz), m_(mixer) {
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(14);

    left_ = new QWidget(this);
    auto* leftCol = new QVBoxLayout(left_);
    leftCol->setContentsMargins(0, 0, 0, 0);
    leftCol->setSpacing(6);
    joystick_ = new MiniJoystick(ptz, 112, left_);
    leftCol->addWidget(joystick_, 0, Qt::AlignHCenter);
    auto* zoomRow = new QWidget(left_);
    zoomRow->setFixedWidth(124);
    zoomRow->setToolTip(L10n::tr("Zoom: nach rechts Tele, nach links Weitwinkel – loslassen stoppt"));
    auto* zr = new QHBoxLayout(zoomRow);
    zr->setContentsMargins(0, 0, 0, 0);
    zr->setSpacing(4);
    zoom_ = new ZoomStickSlider(ptz, zoomRow);
    zr->addWidget(stickLabel(QStringLiteral("W"), zoomRow));
    zr->addWidget(zoom_, 1);
    zr->addWidget(stickLabel(QStringLiteral("T"), zoomRow));
    leftCol->addWidget(zoomRow, 0, Qt::AlignHCenter);
    leftCol->addStretch(1);
    columns->addWidget(left_, 0, Qt::AlignTop);

    auto* right = new QWidget(this);
    auto* rightCol = new QVBoxLayout(right);
    rightCol->setContentsMargins(0, 0, 0, 0);
    rightCol->setSpacing(6);
    auto* camRow = new QHBoxLayout;
    camRow->setSpacing(6);
    // The slots carry the numbers 1 to 7, which refreshTally() uses both to find the camera and to
    // pick the mixer input.
    for (int n = 1; n <= 7; ++n) {
        auto* slot = new CamSlot(ptz, n, std::nullopt, right);
        camRow->addWidget(slot);
        slots_ << slot;
    }
    rightCol->addLayout(camRow);

    hint_ = new QLabel(
        L10n::tr("Noch keine Kamera zugeordnet – unter „PTZ-Kameras“ suchen und auf eine Nummer ziehen."), right);
    hint_->setFont(PageStyle::caption());
    hint_->setWordWrap(true);
    PageStyle::secondary(hint_);
    rightCol->addWidget(hint_);

    presetRow_ = new QWidget(right);
    auto* pr = new QHBoxLayout(presetRow_);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(6);
    for (int n = 1; n <= 10; ++n) {
        auto* key = new PresetKey(
            n, [this](int k) { storeFromMenu(k); }, presetRow_);
        key->setTitle(QString::number(n));
        key->setKeyHeight(38);
        key->setLevel(1.0);
        // Ten numbers and the two hold keys fit beside the joystick in a
        // half-width column: the keys narrow before the row would be cut.
        key->setMinimumWidth(28);
        key->setAction([this, n] { presetClicked(n); });
        pr->addWidget(key);
        presets_ << key;
        // outlines_ grows in step with presets_, so in both lists index i belongs to preset i + 1.
        // refresh() and outlined() rely on this.
        outlines_ << new PresetOutline(key, 7);
    }
    wide_ = new HoldButton(
        QStringLiteral("W"), std::nullopt,
        [this] {
            // Direction -1 is wide, as on the left half of the slider, at a fixed speed of 0.4.
            // The second callback sends the stop.
            if (ptz_) ptz_->zoom(-1, 0.4);
        },
        [this] {
            if (ptz_) ptz_->zoom(0, 0);
        },
        presetRow_);
    tele_ = new HoldButton(
        QStringLiteral("T"), std::nullopt,
        [this] {
            if (ptz_) ptz_->zoom(1, 0.4);
        },
        [this] {
            if (ptz_) ptz_->zoom(0, 0);
        },
        presetRow_);
    wide_->setFixedWidth(46);
    tele_->setFixedWidth(46);
    pr->addWidget(wide_);
    pr->addWidget(tele_);
    rightCol->addWidget(presetRow_);

    optionRow_ = new QWidget(right);
    auto* orow = new QHBoxLayout(optionRow_);
    orow->setContentsMargins(0, 0, 0, 0);
    // The kit's switch, its label in front as on every other on/off.
    saveLabel_ = new QLabel(L10n::tr("Preset speichern"), optionRow_);
    saveLabel_->setTextFormat(Qt::PlainText);
    save_ = new ToggleSwitch(optionRow_);
    save_->setFocusPolicy(Qt::NoFocus);
    save_->setAccessibleName(saveLabel_->text());
    // setSaving() sets the switch in turn, which may emit toggled again; its check for an
    // unchanged value ends that round.
    connect(save_, &QAbstractButton::toggled, this, [this](bool on) { setSaving(on); });
    line_ = new QLabel(optionRow_);
    line_->setTextFormat(Qt::PlainText);
    line_->setFont(PageStyle::caption());
    line_->setWordWrap(true);
    note_ = new SymbolNote(QStringLiteral("exclamationmark.triangle.fill"), RoleColor::orange, optionRow_);
    orow->addWidget(saveLabel_);
    orow->addWidget(save_);
    orow->addWidget(line_, 1);
    orow->addStretch(0);
    orow->addWidget(note_);
    rightCol->addWidget(optionRow_);
    rightCol->addStretch(1);
    columns->addWidget(right, 1, Qt::AlignTop);

    if (ptz) {
        for (auto sig : {&PTZStore::camerasChanged, &PTZStore::selectedChanged, &PTZStore::noteChanged,
                         &PTZStore::activePresetChanged})
            connect(ptz, sig, this, &PTZQuickBlock::refresh);
        // A slot's lamp also depends on whether a camera holds its number, so a changed camera
        // list needs both refreshes.
        connect(ptz, &PTZStore::camerasChanged, this, &PTZQuickBlock::refreshTally);
    }
    if (mixer) {
        for (const QString& id : {Id::pgmIndex, Id::pvwIndex, Id::inputList})
            MixerBinding::bind(*mixer, id, std::nullopt, this, [this] { refreshTally(); });
    }
    refresh();
    refreshTally();
}

void PTZQuickBlock::setSaving(bool on) {
    if (saving_ == on) return;
    // Set before the switch is updated, so that a toggled signal coming back from it finds nothing
    // to change.
    saving_ = on;
    save_->setOn(on);
    refresh();
}

void PTZQuickBlock::presetClicked(int n) {
    if (!ptz_) return;
    if (saving_) {
        ptz_->store(n);
        // The saving mode lasts for one store. The next click recalls again, so a second preset is
        // not overwritten by mistake.
        setSaving(false);
    } else {
        ptz_->recall(n);
    }
}

void PTZQuickBlock::storeFromMenu(int n) {
    if (ptz_) ptz_->store(n);
}

bool PTZQuickBlock::outlined(int n) const {
    // value() gives null for a number outside 1 to 10, which then reads as not outlined.
    const PresetOutline* o = outlines_.value(n - 1);
    return o && o->shown();
}

void PTZQuickBlock::changeEvent(QEvent* event) {
    // The line text and the tally lamps carry colours of the appearance.
    if (event->type() == QEvent::PaletteChange) {
        // refresh() sets the palette of line_ and not of this widget, so it does not trigger this
        // event again.
        refresh();
        refreshTally();
    }
    QWidget::changeEvent(event);
}

void PTZQuickBlock::refresh() {
    std::optional<PTZCamera> cam;
    if (ptz_ && ptz_->selected())
        for (const PTZCamera& c : ptz_->cameras())
            if (c.id == *ptz_->selected()) {
                cam = c;
                break;
            }
    // A selected id that is missing from the camera list counts as no selection: the hint shows,
    // and the presets and options hide.
    const bool has = cam.has_value();
    left_->setEnabled(has);
    hint_->setVisible(!has);
    presetRow_->setVisible(has);
    optionRow_->setVisible(has);
    const auto active = ptz_ ? ptz_->activePreset() : std::nullopt;
    for (int i = 0; i < presets_.size(); ++i) {
        const int n = i + 1;
        presets_[i]->setColor(saving_ ? RoleColor::orange : RoleColor::blue);
        // While saving, no key is lit, not even the active preset's. Otherwise the key whose
        // number equals the active preset lights up, and without an active preset none does.
        presets_[i]->setOn(!saving_ && active == n);
        outlines_[i]->setShown(saving_);
    }
    const Appearance a = Theme::appearanceOf(this);
    QPalette p = line_->palette();
    if (saving_) {
        line_->setText(L10n::tr("Nummer anklicken – die aktuelle Position wird dort gespeichert."));
        p.setColor(QPalette::WindowText, Theme::roleText(RoleColor::orange, a));
    } else {
        line_->setText(
            L10n::trFormat("Presets von {0} · Rechtsklick auf Nummer: Position speichern · Rechtsklick auf "
                           "CAM: Fokus, Helligkeit, Weißabgleich",
                           QStringList{has ? cam->name : QString()}));
        p.setColor(QPalette::WindowText, Theme::secondaryText(a));
    }
    line_->setPalette(p);
    const auto note = ptz_ ? ptz_->note() : std::nullopt;
    note_->setVisible(note.has_value());
    note_->setText(note.value_or(QString()));
}

void PTZQuickBlock::refreshTally() {
    // Without a mixer the input list is empty, so tally() returns none for each slot and the lamps
    // go out.
    const QList<int> inputs = m_ ? m_->rawInputs() : QList<int>{};
    const QList<JV> pgm = m_ ? m_->val(Id::pgmIndex) : QList<JV>{};
    const QList<JV> pvw = m_ ? m_->val(Id::pvwIndex) : QList<JV>{};
    const Appearance a = Theme::appearanceOf(this);
    for (CamSlot* slot : slots_) {
        const bool hasCamera = ptz_ && ptz_->camera(slot->slot()).has_value();
        // With raw inputs 5 and 7, slot 2 stands for input 7: it turns red when the program bus
        // reads 7, and green when only the preview bus does.
        switch (MasterRules::tally(slot->slot(), inputs, hasCamera, pgm, pvw)) {
            case MasterRules::Tally::program:
                slot->setTally(Theme::role(RoleColor::red, a));
                break;
            case MasterRules::Tally::preview:
                slot->setTally(Theme::role(RoleColor::green, a));
                break;
            case MasterRules::Tally::none:
                slot->setTally(std::nullopt);
                break;
        }
    }
}
