/*
 * Builds the page's three cards (graphics, players, macros) and keeps them in step with the mixer.
 * User input goes out through MediaActions or MacroRules, and the widgets are redrawn when the
 * mixer reports a change, not by the click itself. Stills and players follow MixerBinding
 * callbacks, while macros follow the general stateChanged signal, filtered by key. Player blocks
 * and macro rows are made anew only when their set changes; otherwise they are updated in place.
 * Without a mixer the cards still appear, but no bindings are made and the keys do nothing.
 */
#include "media/MediaPage.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/Catalog.h"
#include "connection/MacroRules.h"
#include "connection/MeterHub.h"
#include "connection/MixerBinding.h"
#include "connection/ParamIds.h"
#include "connection/Wire.h"
#include "media/MediaActions.h"
#include "media/PlayerDropZone.h"
#include "widgets/Buttons.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"
#include "widgets/TargetSpinBox.h"
#include "widgets/WheelGuard.h"

namespace {
constexpr int labelWidth = 130;
// The layout is constructed on its host, which thereby owns it; callers only add to it.
QHBoxLayout* mediaRow(QWidget* host, int spacing = 10) {
    auto* l = new QHBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}
QLabel* leftLabel(const QString& german) {
    auto* l = new QLabel(L10n::tr(german));
    l->setFixedWidth(labelWidth);
    PageStyle::secondary(l);
    return l;
}
// The width a line edit needs to show `text` unelided: the text, the field's
// own margins and its frame.
int mediaFieldWidthFor(const QLineEdit* field, const QString& text) {
    const QMargins m = field->textMargins();
    // 2 × 2: the margin QLineEdit keeps inside its contents on each side; the
    // style adds its frame and padding around that, as for the field's own
    // size hint.
    const QSize contents(field->fontMetrics().horizontalAdvance(text) + m.left() + m.right() + 2 * 2 + 2,
                         field->fontMetrics().height());
    // The style works out the outer size from the contents, so the option must carry the field's
    // state and frame width before sizeFromContents is asked.
    QStyleOptionFrame opt;
    opt.initFrom(field);
    opt.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, field);
    opt.rect = QRect(QPoint(), contents);
    return field->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, contents, field).width();
}
// Keys carry an index after the "#", as in "macroInfos#3", so the test is on the prefix and covers
// every macro slot.
bool isMacroKey(const QString& key) {
    return key.startsWith(QLatin1String("macroInfos#")) || key.startsWith(QLatin1String("macroRunIndex#"));
}
}  // namespace

// The cards are built first and the mixer is connected last, because the callbacks write into
// playerColumn_ and macroColumn_, which must exist by then.
MediaPage::MediaPage(const AppStores& stores, QWidget* parent)
    : Page(std::nullopt, parent), mixer_(stores.mixer), uploader_(stores.uploader) {
    addWidget(gfxCard());

    auto* players = new QWidget;
    playerColumn_ = new QVBoxLayout(players);
    playerColumn_->setContentsMargins(0, 0, 0, 0);
    playerColumn_->setSpacing(6);
    playerColumn_->addWidget(PageStyle::wrappingLabel(
        L10n::tr(
            "Videodatei (mp4, mov) aus dem Dateimanager auf einen Player ziehen: Sie wird auf das Speichermedium des "
            "Mischers kopiert (Ordner player1 / player2) und geladen."),
        PageStyle::caption(), true));
    addWidget(new Card(QStringLiteral("Player"), players));

    auto* macros = new QWidget;
    auto* column = new QVBoxLayout(macros);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The macro rows get a container of their own, so rebuildMacroRows can empty macroColumn_
    // completely without touching the dividing line and the recording row below it.
    auto* list = new QWidget;
    macroColumn_ = new QVBoxLayout(list);
    macroColumn_->setContentsMargins(0, 0, 0, 0);
    macroColumn_->setSpacing(6);
    column->addWidget(list);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    auto* rec = new QWidget;
    auto* r = mediaRow(rec, 8);
    r->addWidget(new QLabel(L10n::tr("Neu aufnehmen auf Platz")));
    newIndex_ = new TargetSpinBox;
    // The field counts from 1, as the user does; startRecording subtracts the 1 for the command.
    newIndex_->setRange(1, MediaActions::macroSlots);
    newIndex_->setValue(1);
    newIndex_->setFixedWidth(90);
    r->addWidget(newIndex_);
    newName_ = new QLineEdit;
    newName_->setPlaceholderText(L10n::tr("Name"));
    newName_->setMaximumWidth(200);
    r->addWidget(newName_);
    auto* start = new QPushButton(L10n::tr("Aufnahme starten"));
    auto* stop = new QPushButton(L10n::tr("Aufnahme beenden"));
    r->addWidget(start);
    r->addWidget(stop);
    r->addStretch(1);
    connect(start, &QPushButton::clicked, this, [this] {
        if (mixer_) MediaActions::startRecording(*mixer_, newIndex_->value(), newName_->text());
    });
    connect(stop, &QPushButton::clicked, this, [this] {
        if (mixer_) MediaActions::stopRecording(*mixer_);
    });
    column->addWidget(rec);
    addWidget(new Card(QStringLiteral("Makros"), macros));

    // Everything below needs a mixer. refreshPlayers dereferences mixer_ unchecked and relies on
    // being bound only after this return.
    if (!mixer_) return;
    MixerBinding::bind(*mixer_, Id::playCount, std::nullopt, this, [this] { refreshPlayers(); });
    connect(mixer_, &MixerFace::stateChanged, this, &MediaPage::followMacros);
    // stateChanged reports only later changes, so the list is filled once by hand.
    refreshMacros();
}

// Makes one still picker per graphics channel. Both pickers offer the same titles, kept in
// stillTitles_, and differ only in the selected slot.
QWidget* MediaPage::gfxCard() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (int g = 0; g < 2; ++g) {
        auto* line = new QWidget;
        auto* r = mediaRow(line);
        r->addWidget(leftLabel(L10n::trFormat("GFX {0}", g + 1)));
        stills_[g] = new IndexPicker(std::nullopt, {}, [this, g](int slot) {
            if (mixer_) MediaActions::pickStill(*mixer_, g, slot);
        });
        stills_[g]->setMaximumWidth(320);
        r->addWidget(stills_[g]);
        r->addStretch(1);
        column->addWidget(line);
    }
    if (mixer_) {
        // One binding per slot title and per channel; the first refreshes are
        // gathered into one.
        bindingStills_ = true;
        // Binding refreshes at once. Without bindingStills_ the 32 titles would each refresh both
        // pickers and the two channels one each, 66 refreshes in all; the flag holds them back and
        // the two calls after the loops do the work.
        for (int s = 0; s < MediaActions::stillSlots; ++s) {
            // The entry is appended before its binding is made, because the callback writes to
            // stillTitles_[s] and may run during bind.
            stillTitles_.append(QString());
            MixerBinding::bind(*mixer_, Id::still, s, this, [this, s] {
                stillTitles_[s] = MediaActions::stillTitle(*mixer_, s);
                // A changed title concerns both channels, whichever still they show, since it
                // stands in both lists.
                refreshStill(0);
                refreshStill(1);
            });
        }
        for (int g = 0; g < 2; ++g)
            MixerBinding::bind(*mixer_, Id::mediaPlayer, g, this, [this, g] { refreshStill(g); });
        bindingStills_ = false;
        refreshStill(0);
        refreshStill(1);
    }
    column->addWidget(PageStyle::wrappingLabel(
        L10n::tr("Die Grafik wird aus dem Bildspeicher des Mischers (Plätze 1–32) geladen. Neue Bilder kommen über "
                 "den Ordner „images“ auf der Speicherkarte und am Mischer über Graphics → Still Upload in den "
                 "Speicher."),
        PageStyle::caption(), true));
    return new Card(QStringLiteral("Grafik (GFX)"), body);
}

// Builds the controls of one player (counted from 0) and returns the widget to put into the
// column: the bare content, or a drop zone around it when both mixer and uploader exist. The
// PlayerBlock collects the widgets that the refresh methods later write to.
QWidget* MediaPage::playerBlock(int player) {
    PlayerBlock b;
    b.player = player;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* head = new QWidget;
    auto* h = mediaRow(head);
    auto* title = new QLabel(L10n::trFormat("Player {0}", player + 1));
    title->setFont(PageStyle::semibold(PageStyle::callout()));
    title->setFixedWidth(labelWidth);
    h->addWidget(title);
    b.play = new PanelButton(mixer_ ? &mixer_->meters() : nullptr);
    b.play->setColor(RoleColor::green);
    b.play->setLevel(1);
    b.play->setKeyHeight(30);
    b.play->setFixedWidth(110);
    b.play->setAction([this, player] {
        if (mixer_) MediaActions::playPause(*mixer_, player);
    });
    h->addWidget(b.play);
    b.status = new QLabel;
    PageStyle::secondary(b.status);
    h->addWidget(b.status);
    h->addStretch(1);
    column->addWidget(head);

    auto* fileRow = new QWidget;
    auto* f = mediaRow(fileRow);
    f->addWidget(leftLabel(QStringLiteral("Video")));
    b.files = new QComboBox;
    b.files->setMaximumWidth(240);
    // Its items come after it is first shown: it follows them, up to its maximum.
    b.files->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    WheelGuard::install(b.files);  // a wheel over it must never load a file into a player
    f->addWidget(b.files);
    b.name = new QLineEdit;
    b.name->setPlaceholderText(L10n::tr("Dateiname, z. B. intro.mp4"));
    // The field takes the row's free room, up to what its placeholder needs in
    // full in every language (and never less than 220).
    b.name->setMaximumWidth(std::max(220, mediaFieldWidthFor(b.name, b.name->placeholderText())));
    f->addWidget(b.name, 1);
    b.load = new QPushButton(L10n::tr("Laden"));
    // Starts disabled because the field starts empty and textChanged fires only on an edit.
    b.load->setEnabled(false);
    f->addWidget(b.load);
    // What the field leaves: it takes the free room first, up to its maximum.
    f->addStretch(0);
    column->addWidget(fileRow);
    QLineEdit* name = b.name;
    QPushButton* load = b.load;
    // Shared by the button and the Return key. Return is not held back by the disabled button, but
    // loadFile refuses a blank name itself.
    auto loadTyped = [this, player, name] {
        if (mixer_) MediaActions::loadFile(*mixer_, player, name->text());
    };
    connect(b.name, &QLineEdit::textChanged, load,
            [load](const QString& t) { load->setEnabled(!trimBlanks(t).isEmpty()); });
    connect(b.name, &QLineEdit::returnPressed, this, loadTyped);
    connect(b.load, &QPushButton::clicked, this, loadTyped);
    QComboBox* files = b.files;
    // activated fires for a choice by the user and not for setCurrentIndex, so refreshFileRow can
    // select the loaded file without loading it again. The prompt at index 0 carries empty data
    // and loads nothing.
    connect(b.files, &QComboBox::activated, this, [this, player, files](int i) {
        const QString file = files->itemData(i).toString();
        if (mixer_ && !file.isEmpty()) MediaActions::loadFile(*mixer_, player, file);
    });

    b.loadedRow = new QWidget;
    auto* lr = mediaRow(b.loadedRow);
    lr->addWidget(leftLabel(QStringLiteral("Geladen")));
    b.loaded = new QLabel;
    b.loaded->setTextFormat(Qt::PlainText);  // the switcher's file name
    b.loaded->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lr->addWidget(b.loaded);
    lr->addStretch(1);
    column->addWidget(b.loadedRow);

    if (mixer_) {
        for (const Param& p : Catalog::player()) column->addWidget(new ParamRow(*mixer_, p, player));
        // The bindings end with the block's content.
        MixerBinding::bind(*mixer_, Id::playStatus, player, content, [this, b] { refreshPlayKey(b); });
        // The callbacks hold a copy of b, so every widget pointer they use must be set before this
        // point; a field filled in later would be missing from the copy. List and file name share
        // one refresh, as the selection depends on both.
        for (const QString& id : {Id::playList, Id::playFileName})
            MixerBinding::bind(*mixer_, id, player, content, [this, b] { refreshFileRow(b); });
    }

    players_.append(b);
    if (!mixer_ || !uploader_) return content;
    return new PlayerDropZone(*mixer_, *uploader_, player, content);
}

// Shows the channel's current slot together with all titles; a channel that reports no usable slot
// is shown without a selection.
void MediaPage::refreshStill(int channel) {
    if (bindingStills_ || !mixer_) return;
    const std::optional<int> slot = MediaActions::currentStill(*mixer_, channel);
    stills_[channel]->setState(slot ? std::optional<qint64>(*slot) : std::nullopt, stillTitles_);
}

// Rebuilds all player blocks when the number of players changes. An equal number leaves them
// alone, and with them any file name half typed into a field.
void MediaPage::refreshPlayers() {
    const QList<int> wanted = mixer_->indices(Scope::player);
    if (wanted.size() == players_.size()) return;
    // Deleting a widget also takes it out of the layout. players_ is cleared along with the list
    // of widgets because its entries point to children of the deleted ones.
    for (QWidget* w : playerWidgets_) delete w;
    playerWidgets_.clear();
    players_.clear();
    for (int p : wanted) {
        QWidget* w = playerBlock(p);
        playerWidgets_.append(w);
        playerColumn_->addWidget(w);
    }
}

// Only status 1 counts as playing; stopped and paused both offer Play, matching what playPause
// would send.
void MediaPage::refreshPlayKey(const PlayerBlock& b) {
    if (!mixer_) return;
    const int status = MediaActions::playStatus(*mixer_, b.player);
    b.play->setTitle(status == 1 ? QStringLiteral("❚❚ Pause") : QStringLiteral("▶ Play"));
    b.play->setOn(status == 1);
    b.status->setText(L10n::tr(MediaActions::statusText(status)));
}

// Brings the file picker and the "Geladen" row up to date. The picker is hidden when the player
// reports no files, the row when nothing is loaded.
void MediaPage::refreshFileRow(const PlayerBlock& b) {
    if (!mixer_) return;
    const QStringList list = Wire::strings(mixer_->val(Id::playList, b.player));
    const QString loaded = MediaActions::loadedFile(*mixer_, b.player);
    b.files->setVisible(!list.isEmpty());
    QStringList shown;
    // Starts at 1 to leave out the prompt, so that shown can be compared with the reported list
    // directly.
    for (int i = 1; i < b.files->count(); ++i) shown.append(b.files->itemData(i).toString());
    // The count test matters on the first run with an empty list: shown and list are then equal,
    // yet the prompt is still missing. An unchanged list is not refilled.
    if (shown != list || b.files->count() == 0) {
        b.files->clear();
        b.files->addItem(L10n::tr("Datei wählen …"), QString());
        for (const QString& f : list) b.files->addItem(f, f);
    }
    const int at = list.indexOf(loaded);
    // The prompt shifts the entries by one: with "a.mp4" and "b.mp4" listed and "b.mp4" loaded, at
    // is 1 and index 2 is selected. A loaded file that is not in the list selects the prompt.
    b.files->setCurrentIndex(loaded.isEmpty() || at < 0 ? 0 : at + 1);
    b.loadedRow->setVisible(!loaded.isEmpty());
    b.loaded->setText(loaded);
}

// stateChanged covers all of the mixer's values, so the macro list is read again only when a macro
// key is among the changed ones or when everything counts as changed. The loop stops at the first
// match.
void MediaPage::followMacros() {
    if (!mixer_) return;
    bool touched = mixer_->allKeysChanged();
    for (auto it = mixer_->changedKeys().begin(); !touched && it != mixer_->changedKeys().end(); ++it)
        touched = isMacroKey(*it);
    if (touched) refreshMacros();
}

// Takes one of three ways: nothing to do when the list equals the shown one, new texts when the
// same ids stand in the same order, and a full rebuild otherwise.
void MediaPage::refreshMacros() {
    if (!mixer_) return;
    const QList<MixerFace::Macro> macros = mixer_->macros();
    // macrosShown_ tells a first call from a repeat. Without it an empty first list would equal
    // the empty shownMacros_, and the note that there are no macros would never appear.
    if (macrosShown_ && macros == shownMacros_) return;
    bool sameRows = macrosShown_ && macros.size() == macroRows_.size() && !macros.isEmpty();
    // Rows are matched by position: ids 0, 2 followed by 0, 2 with a new name are updated, while
    // 0, 3 or 2, 0 are rebuilt.
    for (qsizetype i = 0; sameRows && i < macros.size(); ++i) sameRows = macros[i].id == macroRows_[i].id;
    macrosShown_ = true;
    // Stored for both ways below, since the row keys look up their macro in shownMacros_ when
    // pressed.
    shownMacros_ = macros;
    if (!sameRows) {
        rebuildMacroRows(macros);
        return;
    }
    // Writing into the existing widgets keeps the buttons alive, so a change of name or running
    // state does not take the focus from them.
    for (qsizetype i = 0; i < macros.size(); ++i) {
        const MixerFace::Macro& macro = macros[i];
        const MacroRow& r = macroRows_[i];
        r.title->setText(MacroRules::macroTitle(macro));
        r.note->setText(macro.note);
        r.run->setText(L10n::tr(macro.running ? "Stopp" : "Start"));
    }
}

// A new set of macros: the rows are made anew (the keys read the shown macro
// when pressed).
void MediaPage::rebuildMacroRows(const QList<MixerFace::Macro>& macros) {
    // Cleared first, as its entries point to labels and buttons that the loop deletes.
    macroRows_.clear();
    // takeAt hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted here.
    while (QLayoutItem* item = macroColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (macros.isEmpty()) {
        auto* none = new QLabel(L10n::tr("Keine Makros gespeichert."));
        PageStyle::secondary(none);
        macroColumn_->addWidget(none);
    }
    for (const MixerFace::Macro& macro : macros) {
        MacroRow m;
        m.id = macro.id;
        auto* line = new QWidget;
        auto* r = mediaRow(line, 8);
        // Ids count from 0 and are shown from 1, like the recording slot: id 4 appears as 5.
        auto* number = new QLabel(QString::number(macro.id + 1));
        number->setFixedWidth(28);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        PageStyle::secondary(number);
        r->addWidget(number);
        m.title = new QLabel(MacroRules::macroTitle(macro));
        m.title->setTextFormat(Qt::PlainText);
        r->addWidget(m.title);
        m.note = new QLabel(macro.note);
        m.note->setTextFormat(Qt::PlainText);
        PageStyle::secondary(m.note);
        r->addWidget(m.note);
        r->addStretch(1);
        m.run = new QPushButton(L10n::tr(macro.running ? "Stopp" : "Start"));
        // The keys capture the id and not the macro, whose name and running state may change while
        // the row stays.
        const int id = macro.id;
        connect(m.run, &QPushButton::clicked, this, [this, id] {
            // Looking the macro up now means the toggle acts on the latest running state, not on
            // that from when the row was made.
            const std::optional<MixerFace::Macro> now = shownMacro(id);
            if (mixer_ && now) MacroRules::toggleMacro(*mixer_, *now);
        });
        r->addWidget(m.run);
        auto* trash = new SymbolButton(QStringLiteral("trash"), SymbolButton::Look::plain);
        PageStyle::destructive(trash);
        connect(trash, &QAbstractButton::clicked, this, [this, id] {
            if (const std::optional<MixerFace::Macro> now = shownMacro(id)) askRemove(*now);
        });
        r->addWidget(trash);
        macroColumn_->addWidget(line);
        macroRows_.append(m);
    }
}

// Returns a copy of the macro last shown under this id, or nothing when it has since gone, in
// which case the key press has no effect.
std::optional<MixerFace::Macro> MediaPage::shownMacro(int id) const {
    for (const MixerFace::Macro& m : shownMacros_)
        if (m.id == id) return m;
    return std::nullopt;
}

// Asks before removing, without blocking: open() returns at once and the answer arrives through
// finished. Until then deleting_ keeps its own copy, which a refresh of the list cannot change.
void MediaPage::askRemove(const MixerFace::Macro& macro) {
    deleting_ = macro;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);  // the name is the switcher's text
    box->setText(L10n::trFormat("Makro „{0}“ auf dem Mischer löschen?", macro.name));
    QPushButton* remove = box->addButton(L10n::tr("Löschen"), QMessageBox::DestructiveRole);
    // Return does not remove: the safe key is the default one.
    QPushButton* keep = box->addButton(L10n::tr("Abbrechen"), QMessageBox::RejectRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // finished comes however the box is closed, so deleting_ is cleared each time. Only a click on
    // the remove button counts as consent; Escape reports the keep button.
    connect(box, &QMessageBox::finished, this, [this, box, remove] { confirmRemove(box->clickedButton() == remove); });
    box->open();
}

// Ends the question opened by askRemove. A call with no question pending does nothing.
void MediaPage::confirmRemove(bool confirmed) {
    if (!deleting_) return;
    // Copied out before the reset, which destroys the stored macro. Resetting before the removal
    // is sent means one question can remove at most one macro, and a refusal leaves nothing
    // pending.
    const MixerFace::Macro macro = *deleting_;
    deleting_.reset();
    if (confirmed && mixer_) MediaActions::removeMacro(*mixer_, macro);
}
