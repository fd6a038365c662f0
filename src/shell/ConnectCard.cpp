#include "shell/ConnectCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "connection/Link.h"
#include "connection/Mixer.h"
#include "base/L10n.h"
#include "widgets/Page.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {

// A small indeterminate spinner in the widget's text colour.
class SearchSpinner : public QWidget {
public:
    explicit SearchSpinner(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(14, 14);
        timer_.setInterval(80);
        connect(&timer_, &QTimer::timeout, this, [this] {
            step_ = (step_ + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        timer_.start();
    }
    void hideEvent(QHideEvent* e) override {
        QWidget::hideEvent(e);
        timer_.stop();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        const qreal outer = std::min(width(), height()) / 2.0 - 0.5;
        const qreal inner = outer * 0.45;
        const QColor base = palette().color(QPalette::WindowText);
        for (int i = 0; i < 12; ++i) {
            const int age = (step_ - i + 12) % 12;
            QColor ink = base;
            ink.setAlphaF(float(base.alphaF() * std::max(0.2, 1.0 - age * 0.075)));
            p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
            const double a = i * 2 * M_PI / 12 - M_PI / 2;
            const QPointF dir(std::cos(a), std::sin(a));
            p.drawLine(c + dir * inner, c + dir * outer);
        }
    }

private:
    QTimer timer_;
    int step_ = 0;
};

constexpr int rowHeight = 30;
constexpr int rowPadding = 8;

}  // namespace

// ---------------------------------------------------------------- FoundRow

FoundRow::FoundRow(const DeviceFinder::Device& device, QWidget* parent) : QAbstractButton(parent), device_(device) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setText(device.name);
    setToolTip(device.address);
    setAccessibleName(device.name + u' ' + device.address);
}

QSize FoundRow::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(
        2 * rowPadding + 16 + 8 + fm.horizontalAdvance(device_.name) + 24 + fm.horizontalAdvance(device_.address),
        rowHeight);
}

QSize FoundRow::minimumSizeHint() const { return QSize(120, rowHeight); }

void FoundRow::enterEvent(QEnterEvent* e) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void FoundRow::leaveEvent(QEvent* e) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void FoundRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown() || hover_) {
        QColor wash = a == Appearance::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        wash.setAlphaF(isDown() ? 0.14f : 0.07f);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(r, 6, 6);
    }
    if (Theme::showsFocusRing(this)) {
        p.setPen(QPen(Theme::accent(a), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
    }

    const QColor primary = Theme::primaryText(a);
    const QRectF icon(rowPadding, (height() - 16) / 2.0, 16, 16);
    Symbols::paint(p, icon, QStringLiteral("video.fill"), primary);

    const QFontMetrics fm(font());
    const int addressWidth = fm.horizontalAdvance(device_.address);
    const QRect addressRect(width() - rowPadding - addressWidth, 0, addressWidth, height());
    const int nameLeft = int(icon.right()) + 8;
    const QRect nameRect(nameLeft, 0, std::max(0, addressRect.left() - 12 - nameLeft), height());
    p.setPen(primary);
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(device_.name, Qt::ElideRight, nameRect.width()));
    p.setPen(Theme::secondaryText(a));
    p.drawText(addressRect, Qt::AlignVCenter | Qt::AlignLeft, device_.address);
}

// ---------------------------------------------------------------- ConnectCard

ConnectCard::ConnectCard(Mixer* m, bool searchWhenShown, QWidget* parent)
    : QWidget(parent), m_(m), searchWhenShown_(searchWhenShown), finder_(new DeviceFinder(this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    // 1. The hint.
    stack->addWidget(PageStyle::wrappingLabel(
        L10n::tr("Mac und DuRaziza müssen im selben Netzwerk sein. Die IP-Adresse steht am Mischer unter Settings → "
                 "Network."),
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
    connect(address_, &QLineEdit::textChanged, this, &ConnectCard::refreshButton);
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
    auto* spinner = new SearchSpinner(searchMark_);
    PageStyle::secondary(spinner);
    auto* searching = new QLabel(L10n::tr("Suche …"), searchMark_);
    PageStyle::secondary(searching);
    markRow->addWidget(spinner);
    markRow->addWidget(searching);
    markRow->addStretch(1);
    stack->addWidget(searchMark_);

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
        if (m_) m_->connectSimulator();
    });

    // 7. The status and the disconnect button.
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    status_ = new QLabel(this);
    PageStyle::secondary(status_);
    disconnect_ = new QPushButton(L10n::tr("Trennen"), this);
    PageStyle::destructive(disconnect_);
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    statusRow->addWidget(disconnect_);
    stack->addLayout(statusRow);
    connect(disconnect_, &QPushButton::clicked, this, [this] {
        if (m_) m_->disconnect();
    });

    if (m_) connect(m_, &Mixer::linkChanged, this, &ConnectCard::refreshLink);
    connect(finder_, &DeviceFinder::foundChanged, this, &ConnectCard::refreshFound);

    refreshButton();
    refreshLink();
    refreshFound();
}

ConnectCard::~ConnectCard() {
    if (searching_) finder_->stop();
}

QString ConnectCard::trimmedAddress(const QString& text) {
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

QList<FoundRow*> ConnectCard::foundRows() const {
    QList<FoundRow*> out;
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* row = qobject_cast<FoundRow*>(rows_->itemAt(i)->widget())) out.append(row);
    return out;
}

void ConnectCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // the window came back, the card never left it
    address_->setText(m_ ? m_->address() : QString());
    if (searchWhenShown_) {
        finder_->start();
        searching_ = true;
    }
}

void ConnectCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    if (searching_) {
        finder_->stop();
        searching_ = false;
    }
}

void ConnectCard::go() {
    const QString address = trimmedAddress(address_->text());
    if (address.isEmpty() || !m_) return;
    m_->connect(address);
}

void ConnectCard::refreshButton() { connect_->setEnabled(!trimmedAddress(address_->text()).isEmpty()); }

void ConnectCard::refreshLink() {
    const LinkState link = m_ ? m_->link() : LinkState::off();
    status_->setText(link.kind() == LinkState::Kind::connected ? L10n::tr("Verbunden") : L10n::tr("Nicht verbunden"));
    disconnect_->setVisible(link.kind() != LinkState::Kind::off);
}

void ConnectCard::refreshFound() {
    const QList<DeviceFinder::Device>& found = finder_->found();
    searchMark_->setVisible(found.isEmpty());

    // Rows are kept by the device's identity, so a row that stays keeps its focus.
    QHash<QString, FoundRow*> keep;
    for (const DeviceFinder::Device& d : found) {
        const QString id = d.id();
        if (keep.contains(id)) continue;
        FoundRow* row = rowById_.take(id);
        if (!row) {
            row = new FoundRow(d, this);
            connect(row, &FoundRow::clicked, this, [this, address = d.address] {
                address_->setText(address);
                go();
            });
        }
        keep.insert(id, row);
    }
    for (FoundRow* gone : std::as_const(rowById_)) {
        rows_->removeWidget(gone);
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
        row->show();
    }
}
