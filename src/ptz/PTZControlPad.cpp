/*
 * Builds the camera controls as three cards and turns key presses into PTZStore calls for the
 * selected camera. Hold keys start a movement when pressed and stop it when released, taking their
 * speed from speed_, which the slider and setSpeed() both write. The preset keys either recall or
 * store, depending on saving_. Changes of the store mode, the active preset or the selection all
 * end in refreshPresets(), which redraws the preset keys from the current state. The key callbacks
 * hold the store through a QPointer and do nothing once it is gone.
 */
#include "ptz/PTZControlPad.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "base/L10n.h"
#include "ptz/PTZStore.h"
#include "ptz/PresetOutline.h"
#include "ptz/Visca.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/Buttons.h"
#include "widgets/HoldButton.h"
#include "widgets/Page.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"
#include "widgets/WheelGuard.h"

namespace {

constexpr int kSliderSteps = 1000;  // the slider's integer scale for 0 … 1

// The key starts without an action; its callers set one afterwards.
PanelButton* blueKey(const QString& title, double height, QWidget* parent) {
    auto* b = new PanelButton(nullptr, parent);
    b->setTitle(title);
    b->setColor(RoleColor::blue);
    b->setLevel(1);
    b->setKeyHeight(height);
    return b;
}

}  // namespace

PTZControlPad::PTZControlPad(PTZStore* ptz, QWidget* parent) : QWidget(parent), ptz_(ptz) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Page::spacing);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->setAlignment(Qt::AlignTop);
    QWidget* left = panTiltCard();
    left->setFixedWidth(290);
    row->addWidget(left, 0, Qt::AlignTop);
    row->addWidget(zoomFocusCard(), 1, Qt::AlignTop);
    column->addLayout(row);
    column->addWidget(presetsCard());

    if (ptz_) {
        connect(ptz_, &PTZStore::activePresetChanged, this, &PTZControlPad::refreshPresets);
        connect(ptz_, &PTZStore::selectedChanged, this, &PTZControlPad::refreshPresets);
    }
    // Has to come after presetsCard(), because it uses the two hint labels and the preset keys
    // created there. It also runs without a store and then shows no active preset.
    refreshPresets();
}

// The press callback reads speed_ when it runs, not when the key is built, so a slider change
// counts from the next press. Releasing stops pan and tilt together.
HoldButton* PTZControlPad::pad(int x, int y, const QString& symbol) {
    QPointer<PTZStore> ptz = ptz_;
    return new HoldButton(
        symbol, symbol,
        [this, ptz, x, y] {
            if (ptz) ptz->move(x, y, speed_);
        },
        [ptz] {
            if (ptz) ptz->stopMove();
        });
}

QWidget* PTZControlPad::panTiltCard() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    // Listed row by row with the centre left out. directionKey() computes its index from this
    // order, so the two must change together.
    const struct {
        int x, y;
        const char* symbol;
    } keys[] = {{-1, -1, "arrow.up.left"}, {0, -1, "arrow.up"},       {1, -1, "arrow.up.right"},
                {-1, 0, "arrow.left"},     {1, 0, "arrow.right"},     {-1, 1, "arrow.down.left"},
                {0, 1, "arrow.down"},      {1, 1, "arrow.down.right"}};
    for (const auto& k : keys) {
        HoldButton* b = pad(k.x, k.y, QString::fromLatin1(k.symbol));
        directions_.append(b);
        // Offsets of -1 to 1 become cells 0 to 2: up right, (1, -1), lands in row 0, column 2.
        grid->addWidget(b, k.y + 1, k.x + 1);
    }
    home_ = blueKey(QStringLiteral("HOME"), HoldButton::keyHeight, content);
    QPointer<PTZStore> ptz = ptz_;
    home_->setAction([ptz] {
        if (!ptz) return;
        // This goes straight through send(), which does not touch the preset mark, so the mark is
        // cleared separately on the next line.
        ptz->send(Visca::panTiltHome());
        ptz->forgetPreset();
    });
    grid->addWidget(home_, 1, 1);
    v->addLayout(grid);

    auto* speedRow = new QHBoxLayout;
    auto* label = new QLabel(L10n::tr("Tempo"));
    PageStyle::secondary(label);
    slider_ = new QSlider(Qt::Horizontal);
    // The lower end of 50 stands for 0.05, the same minimum that setSpeed() keeps, so the speed
    // cannot reach 0.
    slider_->setRange(50, kSliderSteps);
    // Set before valueChanged is connected, so the start value, 400 for 0.4, is not written back
    // into speed_.
    slider_->setValue(int(std::lround(speed_ * kSliderSteps)));
    WheelGuard::install(slider_);
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { speed_ = double(v) / kSliderSteps; });
    speedRow->addWidget(label);
    speedRow->addWidget(slider_, 1);
    v->addLayout(speedRow);
    return new Card(QStringLiteral("Schwenken / Neigen"), content);
}

QWidget* PTZControlPad::zoomFocusCard() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    QPointer<PTZStore> ptz = ptz_;
    // The helper captures by reference because it is used only inside this function. The callbacks
    // it creates outlive the function and therefore copy the store pointer, the kind of key and
    // the direction.
    auto hold = [&](const QString& title, bool zoom, int direction) {
        return new HoldButton(
            title, std::nullopt,
            [this, ptz, zoom, direction] {
                if (!ptz) return;
                zoom ? ptz->zoom(direction, speed_) : ptz->focus(direction, speed_);
            },
            [ptz, zoom] {
                if (!ptz) return;
                // Direction 0 is the stop, sent to whichever of zoom or focus this key started.
                zoom ? ptz->zoom(0, 0) : ptz->focus(0, 0);
            });
    };
    const struct {
        const char* title;
        bool zoom;
        int direction;
    } holds[] = {{"W  Weit", true, -1}, {"T  Tele", true, 1}, {"Fokus nah", false, -1}, {"Fokus fern", false, 1}};
    for (int r = 0; r < 2; ++r) {
        auto* h = new QHBoxLayout;
        h->setSpacing(6);
        for (int i = 0; i < 2; ++i) {
            // Two keys per row: row 1, column 0 is entry 2, "Fokus nah".
            const auto& k = holds[r * 2 + i];
            HoldButton* b = hold(QString::fromUtf8(k.title), k.zoom, k.direction);
            holdKeys_.append(b);
            h->addWidget(b);
        }
        v->addLayout(h);
    }
    auto* modes = new QHBoxLayout;
    modes->setSpacing(6);
    const struct {
        const char* title;
        QByteArray bytes;
    } keys[] = {
        {"Autofokus", Visca::focusAuto()}, {"Manuell", Visca::focusManual()}, {"Einmal scharf", Visca::focusOnePush()}};
    for (const auto& k : keys) {
        PanelButton* b = blueKey(QString::fromUtf8(k.title), 34, content);
        // The table is gone when this function returns, so the action keeps its own copy of the
        // command.
        const QByteArray bytes = k.bytes;
        b->setAction([ptz, bytes] {
            if (ptz) ptz->send(bytes);
        });
        modeKeys_.append(b);
        modes->addWidget(b);
    }
    v->addLayout(modes);
    return new Card(QStringLiteral("Zoom & Fokus"), content);
}

QWidget* PTZControlPad::presetsCard() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    auto* storeRow = new QHBoxLayout;
    // The kit's switch, its label in front as on every other on/off.
    auto* savingLabel = new QLabel(L10n::tr("Speichern"));
    savingLabel->setTextFormat(Qt::PlainText);
    savingToggle_ = new ToggleSwitch;
    savingToggle_->setAccessibleName(savingLabel->text());
    // Switching by hand arrives here as a signal; setSaving() blocks that signal when it moves the
    // switch itself, so the two do not call each other in a circle.
    connect(savingToggle_, &QAbstractButton::toggled, this, &PTZControlPad::setSaving);
    hintSaving_ = PageStyle::wrappingLabel(
        L10n::tr("Kamera einrichten, dann eine Nummer anklicken – die aktuelle Position wird dort gespeichert."),
        PageStyle::caption(), false);
    PageStyle::roleText(hintSaving_, RoleColor::orange);
    hintRecall_ = PageStyle::wrappingLabel(
        L10n::tr("Nummer anklicken: Position anfahren · Rechtsklick: aktuelle Position speichern."),
        PageStyle::caption(), true);
    storeRow->addWidget(savingLabel);
    storeRow->addWidget(savingToggle_);
    storeRow->addWidget(hintSaving_, 1);
    storeRow->addWidget(hintRecall_, 1);
    v->addLayout(storeRow);

    GridSpec spec;
    spec.minColumn = 84;
    spec.maxColumn = 128;
    spec.columnGap = 6;
    spec.rowGap = 6;
    auto* gridHost = new QWidget;
    auto* grid = new AdaptiveGridLayout(spec, gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    QPointer<PTZStore> ptz = ptz_;
    for (int n = 1; n <= presetCount; ++n) {
        PanelButton* b = blueKey(L10n::trFormat("Preset {0}", n), 40, gridHost);
        // outlines_ and presets_ grow together, so index n - 1 means the same key in both;
        // refreshPresets() relies on that.
        outlines_.append(new PresetOutline(b));
        b->setAction([this, ptz, n] {
            if (!ptz) return;
            // The mode is read at the click. Storing switches it off again, so one activation
            // covers one preset and the next click recalls.
            if (saving_) {
                ptz->store(n);
                setSaving(false);
            } else {
                ptz->recall(n);
            }
        });
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this, [this, b, n](const QPoint& at) {
            QMenu* menu = presetMenu(n, b);
            // popup() returns at once, so the menu cannot be deleted here; it deletes itself on
            // closing, and the next right click builds a new one.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(b->mapToGlobal(at));
        });
        presets_.append(b);
        grid->addWidget(b);
    }
    v->addWidget(gridHost);
    return new Card(QStringLiteral("Presets"), content);
}

// Stores whether or not the store mode is on and leaves that mode as it is. Without a parent the
// caller owns the menu.
QMenu* PTZControlPad::presetMenu(int n, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<PTZStore> ptz = ptz_;
    menu->addAction(L10n::trFormat("Aktuelle Position als Preset {0} speichern", n), menu, [ptz, n] {
        if (ptz) ptz->store(n);
    });
    return menu;
}

HoldButton* PTZControlPad::directionKey(int x, int y) const {
    // Numbers the 3 by 3 grid row by row, with HOME at 4. Since directions_ has no entry for HOME,
    // later cells move down by one: (1, 0) gives 5 and so list index 4, the right arrow.
    int i = (y + 1) * 3 + (x + 1);
    if (i == 4 || i < 0 || i > 8) return nullptr;
    return directions_.value(i > 4 ? i - 1 : i);
}

void PTZControlPad::setSpeed(double speed) {
    speed = std::clamp(speed, 0.05, 1.0);
    speed_ = speed;
    // Without the blocker, valueChanged would replace speed_ by the slider's rounded value: 0.3337
    // puts the slider at 334, which would come back as 0.334.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(int(std::lround(speed * kSliderSteps)));
}

void PTZControlPad::setSaving(bool on) {
    // After a click the switch already has the new state; this step serves calls from code, such
    // as the reset after storing.
    if (savingToggle_->isChecked() != on) {
        const QSignalBlocker quiet(savingToggle_);
        savingToggle_->setChecked(on);
    }
    // The switch is brought into line before this early return, so it agrees with the mode even
    // when the mode does not change.
    if (on == saving_) return;
    saving_ = on;
    refreshPresets();
}

bool PTZControlPad::outlined(int n) const {
    // value() gives a null pointer for an index outside the list, so a number without a key counts
    // as not outlined.
    const PresetOutline* o = outlines_.value(n - 1);
    return o && o->shown();
}

QLabel* PTZControlPad::storeHint() const { return saving_ ? hintSaving_ : hintRecall_; }

void PTZControlPad::refreshPresets() {
    hintSaving_->setVisible(saving_);
    hintRecall_->setVisible(!saving_);
    const std::optional<qint64> active = ptz_ ? ptz_->activePreset() : std::nullopt;
    for (int i = 0; i < presets_.size(); ++i) {
        PanelButton* b = presets_[i];
        b->setColor(saving_ ? RoleColor::orange : RoleColor::blue);
        // Without an active preset the comparison is false for every key. Active preset 3 lights
        // the key at index 2, but not in store mode, where the keys are orange targets.
        b->setOn(!saving_ && active == i + 1);
        outlines_[i]->setShown(saving_);
    }
}
