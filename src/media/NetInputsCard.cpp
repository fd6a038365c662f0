/*
 * Builds one row per AUX id and keeps it in step with the Mixer. Operator actions go out through
 * the NetInputs functions and do not change the shown kind or source list directly: those change
 * when the Mixer publishes a state, `touchesCard` finds a key of interest and `refreshView` passes
 * the offered types to each row. A row builds the boxes of all kinds once and afterwards only
 * switches their visibility, so a change of kind keeps the typed texts. Without a Mixer the card
 * is still built, but its actions do nothing.
 */
#include "media/NetInputsCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"
#include "widgets/ParamViews.h"
#include "widgets/SymbolNote.h"

namespace {
constexpr int kNetLabelWidth = 130;
constexpr int kNetFieldMaxWidth = 320;

// The layout installs itself on `host`, which owns it from then on.
QHBoxLayout* hbox(QWidget* host, int spacing = 10) {
    auto* l = new QHBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}
QVBoxLayout* vbox(QWidget* host, int spacing) {
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}
}  // namespace

// --- AuxInputRow ----------------------------------------------------------------------

AuxInputRow::AuxInputRow(MixerFace* m, int aux, const NetInputs::Timing* timing, QWidget* parent)
    : QWidget(parent), m_(m), aux_(aux), timing_(timing) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 4, 0, 4);
    column_->setSpacing(6);

    auto* header = new QWidget;
    auto* h = hbox(header);
    name_ = new QLabel;
    name_->setTextFormat(Qt::PlainText);  // the switcher's name for the input
    name_->setFont(PageStyle::semibold(PageStyle::callout()));
    name_->setFixedWidth(kNetLabelWidth);
    h->addWidget(name_);
    // The picker starts empty and `refresh` fills it. `timing_` is dereferenced when a choice is
    // made, so a delay set later on the card applies here too.
    picker_ = new NamePicker(QString(), {}, [this](const QString& type) {
        if (m_) NetInputs::chooseType(*m_, aux_, type, *timing_);
    });
    h->addWidget(picker_);
    h->addStretch(1);
    column_->addWidget(header);

    ndiBox_ = new QWidget;
    auto* ndi = vbox(ndiBox_, 6);
    noSource_ = PageStyle::wrappingLabel(L10n::tr("Keine NDI-Quelle gefunden – „NDI im Netzwerk suchen“ drücken."),
                                         PageStyle::caption(), true);
    ndi->addWidget(noSource_);
    auto* list = new QWidget;
    foundColumn_ = vbox(list, 6);
    ndi->addWidget(list);
    column_->addWidget(ndiBox_);
    kindBoxes_.append({NetInputs::Kind::ndi, ndiBox_});

    // This order, after the NDI box, is both the order on screen and the order `visibleLines`
    // returns.
    for (const auto kind : {NetInputs::Kind::rtmp, NetInputs::Kind::listener, NetInputs::Kind::caller}) addLines(kind);
    refreshName();
}

// Builds the box of one kind from its field list and registers it in `kindBoxes_`, and each line
// in `lines_`. The widgets are made once, so this must run once per kind.
void AuxInputRow::addLines(NetInputs::Kind kind) {
    auto* box = new QWidget;
    auto* col = vbox(box, 6);
    for (const NetInputs::Field& f : NetInputs::fields(kind)) {
        Line line{f};
        line.row = new QWidget;
        auto* h = hbox(line.row);
        h->addWidget(rowLabel(L10n::tr(f.label)));
        line.edit = new QLineEdit;
        line.edit->setMaximumWidth(kNetFieldMaxWidth);
        line.edit->setPlaceholderText(QString::fromUtf8(f.placeholder));
        if (f.secret) line.edit->setEchoMode(QLineEdit::Password);
        h->addWidget(line.edit, 1);
        line.send = new QPushButton(L10n::tr("Senden"));
        h->addWidget(line.send);
        h->addStretch(1);
        col->addWidget(line.row);

        // The role doubles as the index into `texts_`: url 0, port 1, key 2. A further role needs
        // a larger array.
        const int slot = int(f.text);
        QLineEdit* edit = line.edit;
        // One text behind every line of the same role: what is typed here is
        // what the line of another kind shows after a change of kind.
        connect(edit, &QLineEdit::textEdited, this, [this, slot, edit](const QString& text) {
            texts_[slot] = text;
            // `setText` does not emit `textEdited`, so copying the text does not come back here. A
            // port of 9005 typed for the listener appears in the caller's port line as well.
            // `lines_` is walked at the time of typing, so lines added after this one are
            // included.
            for (auto& [k, other] : lines_)
                if (other.edit != edit && int(other.field.text) == slot) other.edit->setText(text);
        });
        const QString param = f.param;
        // Return and the button share this. It sends the stored text, not the placeholder, so an
        // untouched line passes on an empty text.
        auto send = [this, slot, param] {
            if (m_) NetInputs::sendField(*m_, aux_, param, texts_[slot], *timing_);
        };
        connect(edit, &QLineEdit::returnPressed, this, send);
        connect(line.send, &QPushButton::clicked, this, send);
        lines_.append({kind, line});
    }
    column_->addWidget(box);
    kindBoxes_.append({kind, box});
}

void AuxInputRow::refreshName() { name_->setText(NameBook::displayName(aux_)); }

// An unreported type is empty, which gives `Kind::none`. No box is registered under that kind, so
// all boxes are hidden and only the header with the picker remains.
void AuxInputRow::refresh(const QStringList& types) {
    if (!m_) return;
    const QString type = NetInputs::type(*m_, aux_);
    picker_->setState(type, types);
    const NetInputs::Kind kind = NetInputs::kindOf(type);
    for (const auto& [k, box] : kindBoxes_) box->setVisible(k == kind);
    // The source list is only brought up to date while NDI is chosen. Under another kind it keeps
    // its old lines, hidden, and is compared again on the first refresh after the return to NDI.
    if (kind == NetInputs::Kind::ndi) showFound(NetInputs::found(*m_));
}

void AuxInputRow::showFound(const QList<NetInputs::Found>& found) {
    // An unchanged list keeps its widgets, so publishes about other values do not replace the
    // buttons. `foundShown_` is needed for the first call: an empty result equals the initial
    // `shownFound_` and would otherwise skip setting the hint.
    if (foundShown_ && found == shownFound_) return;
    foundShown_ = true;
    shownFound_ = found;
    noSource_->setVisible(found.isEmpty());
    // `takeAt` hands over the layout item, and deleting the item does not delete its widget, so
    // both are deleted. The buttons go with their line, which is why `useButtons_` has to be
    // cleared as well.
    while (QLayoutItem* item = foundColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    useButtons_.clear();
    for (const NetInputs::Found& f : found) {
        auto* line = new QWidget;
        auto* h = hbox(line, 8);
        h->addWidget(new SymbolMark(QStringLiteral("dot.radiowaves.left.and.right"), std::nullopt, 16));
        auto* name = new QLabel(f.name);
        name->setTextFormat(Qt::PlainText);
        h->addWidget(name);
        auto* url = new QLabel(f.url);
        url->setTextFormat(Qt::PlainText);
        url->setFont(PageStyle::caption());
        PageStyle::secondary(url);
        h->addWidget(url);
        h->addStretch(1);
        auto* use = new QPushButton(L10n::tr("Verwenden"));
        h->addWidget(use);
        // Each button holds its own copy of the source, independent of `found` and `shownFound_`,
        // which later reports replace.
        connect(use, &QPushButton::clicked, this, [this, f] {
            if (m_) NetInputs::useSource(*m_, aux_, f, *timing_);
        });
        useButtons_.append(use);
        foundColumn_->addWidget(line);
    }
}

QList<AuxInputRow::Line> AuxInputRow::visibleLines() const {
    QList<Line> out;
    for (const auto& [kind, box] : kindBoxes_)
        if (!box->isHidden())
            for (const auto& [k, line] : lines_)
                if (k == kind) out.append(line);
    return out;
}

// --- NetInputsCard ----------------------------------------------------------------------

NetInputsCard::NetInputsCard(MixerFace* m, QList<qint64> ids, QWidget* parent)
    : Card(QStringLiteral("Netzwerk-Eingänge (NDI / RTMP / SRT)"), nullptr, parent), m_(m), ids_(std::move(ids)) {
    auto* body = new QWidget;
    auto* column = vbox(body, Card::spacing);
    column->addWidget(PageStyle::wrappingLabel(
        L10n::tr("AUX 3 und AUX 4 können einen Netzwerk-Stream als Eingang nutzen. Typ wählen, Quelle eintragen – der "
                 "Eingang erscheint dann unter dem AUX-Namen in den Quellenlisten."),
        PageStyle::caption(), true));
    for (const qint64 id : ids_) {
        // The rows keep the address of `timing_`, which lets `setTiming` reach rows that already
        // exist.
        auto* row = new AuxInputRow(m, int(id), &timing_);
        rows_.append(row);
        column->addWidget(row);
    }
    auto* actions = new QWidget;
    auto* h = hbox(actions);
    search_ = new QPushButton(L10n::tr("NDI im Netzwerk suchen"));
    h->addWidget(search_);
    auto* note = new QLabel(L10n::tr("Gefundene Quellen erscheinen in der Auswahl."));
    note->setFont(PageStyle::caption());
    PageStyle::secondary(note);
    h->addWidget(note);
    h->addStretch(1);
    reread_ = new QPushButton(L10n::tr("Neu einlesen"));
    h->addWidget(reread_);
    column->addWidget(actions);
    setContent(body);

    connect(search_, &QPushButton::clicked, this, &NetInputsCard::search);
    connect(reread_, &QPushButton::clicked, this, &NetInputsCard::refresh);
    if (m_) {
        connect(m_, &MixerFace::stateChanged, this, [this] {
            if (touchesCard()) refreshView();
        });
        connect(m_, &MixerFace::namesChanged, this, [this] {
            for (AuxInputRow* r : rows_) r->refreshName();
        });
    }
    // Shows what the Mixer already holds. The first reads are sent when the card is shown.
    refreshView();
}

// Decides whether a publish concerns the card: the offered types, the kind of one of its ids, or
// one of the NDI slots. Whatever else `refreshView` comes to read must be added here, or the view
// stays stale until one of these keys changes. The true for a missing Mixer has no effect, since
// `refreshView` then returns at once.
bool NetInputsCard::touchesCard() const {
    if (!m_ || m_->allKeysChanged()) return true;
    if (m_->keyChanged(Id::auxTypeRange)) return true;
    for (const qint64 id : ids_)
        if (m_->keyChanged(MixerFace::key(Id::auxType, int(id)))) return true;
    for (int s = 0; s < NetInputs::ndiSlots; ++s)
        if (m_->keyChanged(MixerFace::key(Id::ndiSource, s))) return true;
    return false;
}

void NetInputsCard::refreshView() {
    if (!m_) return;
    const QStringList types = NetInputs::types(*m_);
    for (AuxInputRow* r : rows_) r->refresh(types);
}

// Only sends the reads. The rows change when the answers arrive as a publish.
void NetInputsCard::refresh() {
    if (m_) NetInputs::refresh(*m_, ids_);
}

void NetInputsCard::search() {
    if (m_) NetInputs::search(*m_);
}

void NetInputsCard::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show from within the program triggers the reads.
    if (!event->spontaneous()) refresh();
}
