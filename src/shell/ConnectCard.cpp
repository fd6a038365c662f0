/*
 * Lets the operator reach a mixer by typed address, by a click on a discovered device or through
 * the simulator, and shows the link's state. The Return key, the connect button and the found rows
 * all end in go(), which hands the trimmed address to the model. In the other direction, signals
 * of the model and the finder drive the refresh methods, which read the current state afresh
 * instead of keeping a copy. Showing and hiding the card starts and stops the search, with
 * searching_ pairing the two calls.
 */
#include "shell/ConnectCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "connection/Link.h"
#include "connection/MixerFace.h"
#include "widgets/Page.h"
#include "widgets/PlainText.h"
#include "widgets/Spinner.h"

namespace {

// A found row: 8 points left and right, 30 points high, a 16-point symbol.
RowButton::Metrics foundRowMetrics() {
    RowButton::Metrics m;
    m.padding = 8;
    // 7 above and 7 below the 16-point symbol give the row its 30 points.
    m.padTopBottom = 7;
    m.symbolSize = 16;
    return m;
}

}  // namespace

// ---------------------------------------------------------------- FoundRow

FoundRow::FoundRow(const DeviceFinder::Device& device, QWidget* parent)
    : RowButton(QStringLiteral("video.fill"), device.name, device.address, foundRowMetrics(),
                RowButton::SymbolTint::text, parent),
      device_(device) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(PlainText::toolTip(device.address));
}

// ---------------------------------------------------------------- ConnectCard

ConnectCard::ConnectCard(MixerFace* m, bool searchWhenShown, QWidget* parent)
    : QWidget(parent), m_(m), searchWhenShown_(searchWhenShown), finder_(new DeviceFinder(this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    // 1. The hint.
    stack->addWidget(PageStyle::wrappingLabel(
        L10n::tr("Dieser Computer und DuRaziza müssen im selben Netzwerk sein. Die IP-Adresse steht am Mischer unter "
                 "Settings → Network."),
        PageStyle::caption(), true, this));

    // 2. The address and its button.
    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(8);
    address_ = new QLineEdit(this);
    address_->setPlaceholderText(L10n::tr("IP-Adresse, z. B. 192.168.1.80"));
    address_->setClearButtonEnabled(false);
    connect_ = new QPushButton(L10n::tr("Verbinden"), this);
    connect_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    addressRow->addWidget(address_, 1);
    addressRow->addWidget(connect_);
    stack->addLayout(addressRow);
    // textChanged also fires for setText(), so the button follows addresses filled in by code.
    // textEdited fires for the user's own edits alone, which is what typed_ has to record.
    connect(address_, &QLineEdit::textChanged, this, &ConnectCard::refreshButton);
    connect(address_, &QLineEdit::textEdited, this, [this] { typed_ = true; });
    // Return works even while the button is disabled, so go() checks for an empty address itself.
    connect(address_, &QLineEdit::returnPressed, this, &ConnectCard::go);
    connect(connect_, &QPushButton::clicked, this, &ConnectCard::go);

    // 3. The list title.
    auto* listTitle = new QLabel(L10n::tr("Im Netzwerk gefunden"), this);
    listTitle->setFont(PageStyle::semibold(PageStyle::caption()));
    PageStyle::secondary(listTitle);
    stack->addWidget(listTitle);

    // 4. The search mark, while nothing is found.
    searchMark_ = new QWidget(this);
    auto* markRow = new QHBoxLayout(searchMark_);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(6);
    auto* spinner = new Spinner(14, searchMark_);
    PageStyle::secondary(spinner);
    auto* searching = new QLabel(L10n::tr("Suche …"), searchMark_);
    PageStyle::secondary(searching);
    markRow->addWidget(spinner);
    markRow->addWidget(searching);
    markRow->addStretch(1);
    stack->addWidget(searchMark_);

    // 4b. Instead of the mark, while the network cannot be searched at all.
    unavailable_ = PageStyle::wrappingLabel(
        L10n::tr("Suche nicht möglich: mDNS-Dienst nicht erreichbar. Adresse bitte von Hand eingeben."),
        PageStyle::caption(), true, this);
    unavailable_->setObjectName(QStringLiteral("searchUnavailable"));
    stack->addWidget(unavailable_);

    // 5. The found rows.
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    stack->addLayout(rows_);

    // 6. The simulator.
    simulator_ = new QPushButton(L10n::tr("Simulator (Demo ohne Mischer)"), this);
    simulator_->setToolTip(
        L10n::tr("Verbindet mit einem eingebauten Test-Mischer – es wird nichts an echte Geräte gesendet"));
    simulator_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stack->addWidget(simulator_, 0, Qt::AlignLeft);
    connect(simulator_, &QPushButton::clicked, this, [this] {
        // m_ is a QPointer and turns null when the model is destroyed, hence the test at the time
        // of the click.
        if (m_) m_->connectSimulator();
    });

    // 7. The status and the disconnect button. The button keeps its room while
    // it is not offered, so the row never changes its height.
    statusRow_ = new QWidget(this);
    auto* statusRow = new QHBoxLayout(statusRow_);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(8);
    status_ = new QLabel(statusRow_);
    PageStyle::secondary(status_);
    disconnect_ = new QPushButton(L10n::tr("Trennen"), statusRow_);
    PageStyle::destructive(disconnect_);
    QSizePolicy keepRoom = disconnect_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    disconnect_->setSizePolicy(keepRoom);
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    statusRow->addWidget(disconnect_);
    stack->addWidget(statusRow_);
    connect(disconnect_, &QPushButton::clicked, this, [this] {
        if (m_) m_->disconnect();
    });

    if (m_) {
        connect(m_, &MixerFace::linkChanged, this, &ConnectCard::refreshLink);
        connect(m_, &MixerFace::addressChanged, this, &ConnectCard::followAddress);
    }
    // Both signals share one slot, because the search mark depends on the found list and on the
    // availability together.
    connect(finder_, &DeviceFinder::foundChanged, this, &ConnectCard::refreshFound);
    connect(finder_, &DeviceFinder::unavailableChanged, this, &ConnectCard::refreshFound);

    // Neither signal has to have fired yet, so the first state is set by hand, once all the
    // widgets exist.
    refreshButton();
    refreshLink();
    refreshFound();
}

ConnectCard::~ConnectCard() {
    // A hide during the base class's destruction no longer reaches this class's hideEvent(), so a
    // running search is ended here. The finder is a child object and still alive at this point.
    if (searching_) finder_->stop();
}

QString ConnectCard::trimmedAddress(const QString& text) {
    // Blanks and line breaks (a pasted address often brings one).
    auto blank = [](QChar c) {
        // Separator_Space covers the ordinary and the no-break space; tabs and line breaks are
        // control characters in Unicode and have to be named.
        return c == u'\t' || c == u'\n' || c == u'\r' || c.category() == QChar::Separator_Space;
    };
    // For " a b\n" (size 5) from stops at 1 and to at 4, so mid(1, 3) gives "a b"; inner blanks
    // stay. For blank text from reaches the end and the result is empty.
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

QList<FoundRow*> ConnectCard::foundRows() const {
    QList<FoundRow*> out;
    // Read from the layout and not from rowById_, since a hash has no order: the result is in the
    // order shown.
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* row = qobject_cast<FoundRow*>(rows_->itemAt(i)->widget())) out.append(row);
    return out;
}

void ConnectCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // the window came back, the card never left it
    // Each real showing starts over: text typed earlier gives way to the model's address, and the
    // field follows the model again. The setText() below does not set typed_, as it is no user
    // edit.
    typed_ = false;
    address_->setText(m_ ? m_->address() : QString());
    if (searchWhenShown_) {
        finder_->start();
        searching_ = true;
    }
}

void ConnectCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimising; the search goes
    // on through it.
    if (event->spontaneous()) return;
    if (searching_) {
        finder_->stop();
        searching_ = false;
    }
}

void ConnectCard::go() {
    const QString address = trimmedAddress(address_->text());
    if (address.isEmpty() || !m_) return;
    // Set before connect(), so that an address change signalled during that call cannot overwrite
    // the field through followAddress(). This also covers a click on a found row, whose setText()
    // leaves typed_ alone.
    typed_ = true;  // the field keeps the text as it was given
    m_->connect(address);
}

void ConnectCard::followAddress() {
    if (!typed_ && m_) address_->setText(m_->address());
}

void ConnectCard::refreshButton() { connect_->setEnabled(!trimmedAddress(address_->text()).isEmpty()); }

void ConnectCard::refreshLink() {
    const LinkState link = m_ ? m_->link() : LinkState::off();
    status_->setText(link.kind() == LinkState::Kind::connected ? L10n::tr("Verbunden") : L10n::tr("Nicht verbunden"));
    // Offered in every state but off, so also in one where the text beside it still reads "Nicht
    // verbunden".
    disconnect_->setVisible(link.kind() != LinkState::Kind::off);
}

void ConnectCard::refreshFound() {
    const QList<DeviceFinder::Device>& found = finder_->found();
    const bool blocked = finder_->unavailable();
    // With nothing found and the search possible the mark shows; when blocked, the line below
    // replaces it. Rows already found are listed in either case.
    searchMark_->setVisible(found.isEmpty() && !blocked);
    unavailable_->setVisible(blocked);

    // Rows are kept by the device's identity, so a row that stays keeps its focus.
    QHash<QString, FoundRow*> keep;
    // take() moves surviving rows out of rowById_, so what is left there afterwards has vanished
    // from the network list. With rows A and B and a found list of B, C, C: B is reused, C is
    // created once, the second C is skipped, and A remains to be removed.
    for (const DeviceFinder::Device& d : found) {
        const QString id = d.id();
        if (keep.contains(id)) continue;
        FoundRow* row = rowById_.take(id);
        if (!row) {
            row = new FoundRow(d, this);
            // The address is captured by value, because d refers into the finder's list, which can
            // change before the click.
            connect(row, &FoundRow::clicked, this, [this, address = d.address] {
                address_->setText(address);
                go();
            });
        }
        keep.insert(id, row);
    }
    for (FoundRow* gone : std::as_const(rowById_)) {
        rows_->removeWidget(gone);
        // Deleted later and not at once, as the row may be the sender of the click that is still
        // being handled.
        gone->deleteLater();
    }
    rowById_ = keep;

    while (rows_->count() > 0) delete rows_->takeAt(0);  // widgets stay; only their order is rebuilt
    QSet<QString> placed;
    for (const DeviceFinder::Device& d : found) {
        const QString id = d.id();
        if (placed.contains(id)) continue;
        placed.insert(id);
        FoundRow* row = rowById_.value(id);
        rows_->addWidget(row);
        // A child created while the card is already on screen starts out hidden.
        row->show();
    }
}
