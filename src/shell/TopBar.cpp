#include "shell/TopBar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWindow>
#include <cmath>

#include "connection/Mixer.h"
#include "shell/ClockView.h"
#include "base/L10n.h"
#include "shell/NorvaleBrand.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"
#include "timers/TimerChip.h"
#include "timers/TimerHub.h"

namespace {

// Normal cumulative distribution, for soft shadow fall-offs.
double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// The right group also draws the glow of the link dot, which reaches beyond
// the dot's own ten points.
class RightGroup : public QWidget {
public:
    explicit RightGroup(QWidget* parent) : QWidget(parent) {}
    LinkDot* dot = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!dot || !dot->isVisible()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(dot->geometry()).center();
        // Shadow of the dot's own colour at 80 %, blur radius 4, no offset.
        const double r = 5.0, sigma = 2.0, reach = r + 3 * sigma;
        QRadialGradient g(c, reach);
        const QColor base = LinkDot::colorOf(dot->dotColor());
        for (int i = 0; i <= 12; ++i) {
            const double d = reach * i / 12.0;
            g.setColorAt(d / reach, withAlpha(base, 0.8 * (1.0 - phi((d - r) / sigma))));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, reach, reach);
    }
};

// The bar's shadow on the page area below: black at 40 %, blur radius 5, two
// points down. A sibling above the page area that takes no input.
class BarShadow : public QWidget {
public:
    static constexpr int depth = 10;
    explicit BarShadow(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        const double offset = 2.0, sigma = 2.5;
        for (int i = 0; i <= 10; ++i) {
            const double y = height() * i / 10.0;
            g.setColorAt(i / 10.0, QColor(0, 0, 0, int(std::lround(255 * 0.4 * (1.0 - phi((y - offset) / sigma))))));
        }
        p.fillRect(rect(), g);
    }
};

QColor barSecondary() { return QColor(255, 255, 255, 140); }

}  // namespace

// ---------------------------------------------------------------- BarButton

BarButton::BarButton(const QString& symbol, Look look, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), look_(look) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BarButton::sizeHint() const { return look_ == Look::plain ? QSize(26, 24) : QSize(30, 24); }

void BarButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BarButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();
    QColor ink = look_ == Look::plain ? barSecondary() : QColor(235, 235, 235);
    if (look_ == Look::bordered) {
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        const double lift = !enabled ? -0.03 : isDown() ? -0.04 : hover_ ? 0.03 : 0.0;
        fill.setColorAt(0, DynColor(0.36 + lift, 0.36 + lift).resolve(Appearance::dark));
        fill.setColorAt(1, DynColor(0.31 + lift, 0.31 + lift).resolve(Appearance::dark));
        p.setPen(QPen(QColor(0, 0, 0, 120), 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, 6, 6);
        // A faint light upper edge.
        p.setPen(QPen(QColor(255, 255, 255, 28), 1));
        p.drawLine(QPointF(r.left() + 5, r.top() + 1), QPointF(r.right() - 5, r.top() + 1));
    } else if (enabled && (hover_ || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isDown() ? 34 : 20));
        p.drawRoundedRect(r, 6, 6);
        ink = QColor(255, 255, 255, 210);
    }
    if (!enabled) ink.setAlphaF(ink.alphaF() * 0.35f);
    const qreal side = 16;
    Symbols::paint(p, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), symbol_, ink);
    if (Theme::showsFocusRing(this)) {
        p.setPen(QPen(Theme::accent(Appearance::dark), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
}

// ---------------------------------------------------------------- StatusTag

StatusTag::StatusTag(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void StatusTag::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void StatusTag::setClickable(bool on) {
    clickable_ = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QFont StatusTag::tagFont() const {
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(QFont::Bold);
    return f;
}

QSize StatusTag::sizeHint() const {
    const QFontMetrics fm(tagFont());
    // 7 points left and right, 3 above and below.
    return QSize(fm.horizontalAdvance(text_) + 14, fm.height() + 6);
}

void StatusTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QColor red(255, 59, 48);
    if (pressed_) red = red.darker(120);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(tagFont());
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text_);
}

void StatusTag::mousePressEvent(QMouseEvent* event) {
    if (!clickable_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
    event->accept();
}

void StatusTag::mouseReleaseEvent(QMouseEvent* event) {
    if (!clickable_ || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    update();
    event->accept();
    if (rect().contains(event->position().toPoint())) emit clicked();
}

// ---------------------------------------------------------------- LinkDot

LinkDot::LinkDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }

QColor LinkDot::colorOf(DotColor c) {
    switch (c) {
    case DotColor::yellow: return QColor(255, 214, 10);
    case DotColor::green: return QColor(48, 209, 88);
    case DotColor::orange: return QColor(255, 159, 10);
    case DotColor::gray: return QColor(142, 142, 147);
    }
    return QColor(142, 142, 147);
}

void LinkDot::setDotColor(DotColor c) {
    if (color_ == c) return;
    color_ = c;
    update();
    if (parentWidget()) parentWidget()->update();  // the glow
}

void LinkDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colorOf(color_));
    p.drawEllipse(QRectF(rect()));
}

// ---------------------------------------------------------------- BusySpinner

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const qreal outer = std::min(width(), height()) / 2.0 - 0.5;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 12; ++i) {
        const int age = (step_ - i + 12) % 12;  // 0: the newest spoke
        QColor ink(255, 255, 255);
        ink.setAlphaF(float(std::max(0.18, 0.95 - age * 0.08)));
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        const double a = i * 2 * M_PI / 12 - M_PI / 2;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * inner, c + QPointF(std::cos(a), std::sin(a)) * outer);
    }
}

// ---------------------------------------------------------------- TopBar

TopBar::TopBar(Mixer* mixer, TimerHub* hub, QWidget* parent) : QWidget(parent), m_(mixer), hub_(hub) {
    // The bar is dark whatever the window's appearance.
    setPalette(Theme::palette(Appearance::dark));
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);

    left_ = new QWidget(this);
    middle_ = new QWidget(this);
    auto* right = new RightGroup(this);
    right_ = right;
    auto* leftRow = new QHBoxLayout(left_);
    auto* middleRow = new QHBoxLayout(middle_);
    auto* rightRow = new QHBoxLayout(right_);
    for (auto* row : {leftRow, middleRow, rightRow}) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSizeConstraint(QLayout::SetFixedSize);
    }

    sidebarButton_ = new BarButton(QStringLiteral("sidebar.left"), BarButton::Look::plain, left_);
    sidebarButton_->setToolTip(L10n::tr("Seitenleiste ein-/ausblenden"));
    sidebarButton_->setAccessibleName(sidebarButton_->toolTip());
    connect(sidebarButton_, &QAbstractButton::clicked, this, &TopBar::toggleSidebar);
    brand_ = new NorvaleBrandText(15, QFont::Bold, true, left_);
    title_ = new QLabel(L10n::tr("Tavinor 12"), left_);
    {
        QFont f = title_->font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        title_->setFont(f);
        QPalette pal = title_->palette();
        pal.setColor(QPalette::WindowText, barSecondary());
        title_->setPalette(pal);
    }
    leftRow->addWidget(sidebarButton_, 0, Qt::AlignVCenter);
    leftRow->addWidget(brand_, 0, Qt::AlignVCenter);
    leftRow->addWidget(title_, 0, Qt::AlignVCenter);

    clock_ = new ClockView(false, middle_);
    chip_ = new TimerChip(hub_, false, middle_);
    middleRow->addWidget(clock_, 0, Qt::AlignVCenter);
    middleRow->addWidget(chip_, 0, Qt::AlignVCenter);

    rec_ = new StatusTag(QStringLiteral("REC"), right_);
    live_ = new StatusTag(QStringLiteral("LIVE"), right_);
    ftb_ = new StatusTag(QStringLiteral("FTB"), right_);
    dot_ = new LinkDot(right_);
    right->dot = dot_;
    simTag_ = new StatusTag(TopBarLogic::simulatorTag(false), right_);
    simTag_->setClickable(true);
    connect(simTag_, &StatusTag::clicked, this, [this] { emit sectionRequested(Pane::setup); });
    status_ = new QLabel(right_);
    status_->setTextFormat(Qt::PlainText);
    spinner_ = new BusySpinner(right_);
    reRead_ = new BarButton(QStringLiteral("arrow.clockwise"), BarButton::Look::bordered, right_);
    {
        // The shortcut in the help text as this platform writes it.
        QString help = L10n::tr("Zustand neu vom Mischer einlesen (⌘R)");
        help.replace(QStringLiteral("⌘R"), QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText));
        reRead_->setToolTip(help);
        reRead_->setAccessibleName(help);
    }
    connect(reRead_, &QAbstractButton::clicked, this, [this] {
        if (m_ && TopBarLogic::reReadEnabled(m_->link())) m_->sync();
    });
    for (QWidget* w : std::initializer_list<QWidget*>{rec_, live_, ftb_, dot_, simTag_, status_, spinner_, reRead_})
        rightRow->addWidget(w, 0, Qt::AlignVCenter);

    if (m_) {
        connect(m_, &Mixer::linkChanged, this, &TopBar::refresh);
        connect(m_, &Mixer::syncedChanged, this, &TopBar::refresh);
        connect(m_, &Mixer::stateChanged, this, &TopBar::refresh);
        connect(m_, &Mixer::simulatedChanged, this, [this] {
            refresh();
            if (hub_ && m_) hub_->setDemo(m_->simulated());
        });
    }

    applyMetrics();
    refresh();
}

TopBar::~TopBar() {
    if (shadow_) delete shadow_.data();
}

void TopBar::setCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    applyMetrics();
    refresh();
}

void TopBar::applyMetrics() {
    const auto mt = TopBarLogic::metrics(compact_);
    setFixedHeight(mt.height);
    static_cast<QHBoxLayout*>(left_->layout())->setSpacing(mt.leftSpacing);
    static_cast<QHBoxLayout*>(middle_->layout())->setSpacing(mt.middleSpacing);
    static_cast<QHBoxLayout*>(right_->layout())->setSpacing(mt.rightSpacing);
    brand_->setPointSize(mt.brandSize);
    title_->setVisible(mt.productTitle);
    clock_->setCompact(compact_);
    chip_->setCompact(compact_);
    simTag_->setText(TopBarLogic::simulatorTag(compact_));
    QFont f = status_->font();
    f.setPixelSize(compact_ ? 10 : 12);  // caption in the compact layout, callout otherwise
    status_->setFont(f);
    relayout();
}

void TopBar::refresh() {
    if (!m_) return;
    const auto s = TopBarLogic::read(*m_);
    const QStringList tags = TopBarLogic::tags(s);
    rec_->setVisible(tags.contains(QStringLiteral("REC")));
    live_->setVisible(tags.contains(QStringLiteral("LIVE")));
    ftb_->setVisible(tags.contains(QStringLiteral("FTB")));
    dot_->setDotColor(TopBarLogic::dotColor(s.link));
    const QString tip = TopBarLogic::fullText(s);
    if (dot_->toolTip() != tip) {
        dot_->setToolTip(tip);
        status_->setToolTip(tip);
    }
    simTag_->setVisible(s.simulated);
    const QString text = TopBarLogic::statusText(s.link);
    if (status_->text() != text) status_->setText(text);
    status_->setAccessibleDescription(tip);
    spinner_->setVisible(TopBarLogic::showSpinner(s));
    reRead_->setVisible(TopBarLogic::metrics(compact_).reReadButton);
    reRead_->setEnabled(TopBarLogic::reReadEnabled(s.link));
    relayout();
}

void TopBar::relayout() {
    const auto mt = TopBarLogic::metrics(compact_);
    for (QWidget* g : {left_, middle_, right_}) {
        g->layout()->activate();
        g->resize(g->sizeHint());
    }
    const auto p = TopBarLogic::place(width(), mt.margin, left_->width(), middle_->width(), right_->width());
    const int h = height();
    left_->move(p.leftX, (h - left_->height()) / 2);
    middle_->move(p.middleX, (h - middle_->height()) / 2);
    right_->move(p.rightX, (h - right_->height()) / 2);
    placeShadow();
}

void TopBar::placeShadow() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    if (!shadow_) shadow_ = new BarShadow(parent);
    shadow_->setGeometry(x(), y() + height(), width(), BarShadow::depth);
    if (isVisible()) {
        shadow_->show();
        shadow_->raise();
    }
}

bool TopBar::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest: relayout(); break;
    case QEvent::ParentChange:
        if (shadow_) delete shadow_.data();
        placeShadow();
        break;
    default: break;
    }
    return QWidget::event(event);
}

void TopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, DynColor(0.24, 0.24).resolve(Appearance::dark));
    g.setColorAt(1, DynColor(0.15, 0.15).resolve(Appearance::dark));
    p.fillRect(r, g);
    // A hairline along the bottom edge.
    p.fillRect(QRectF(0, r.height() - 1, r.width(), 1), QColor(0, 0, 0, 153));
}

void TopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void TopBar::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeShadow();
}

void TopBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hub_ && m_) hub_->setDemo(m_->simulated());
    relayout();
}

void TopBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (shadow_) shadow_->hide();
}

void TopBar::mousePressEvent(QMouseEvent* event) {
    // A press on a bare part of the bar may start moving the window.
    if (event->button() == Qt::LeftButton) dragFrom_ = event->globalPosition().toPoint();
    event->accept();
}

void TopBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_ || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->globalPosition().toPoint() - *dragFrom_).manhattanLength() < QApplication::startDragDistance()) return;
    dragFrom_.reset();
    if (QWindow* w = window()->windowHandle()) w->startSystemMove();
}

void TopBar::mouseReleaseEvent(QMouseEvent* event) {
    dragFrom_.reset();
    QWidget::mouseReleaseEvent(event);
}

QStringList TopBar::visibleTags() const {
    QStringList out;
    for (StatusTag* t : {rec_, live_, ftb_})
        if (!t->isHidden()) out << t->text();
    return out;
}

QString TopBar::statusText() const { return status_->text(); }
QString TopBar::statusToolTip() const { return status_->toolTip(); }
DotColor TopBar::dotColor() const { return dot_->dotColor(); }
bool TopBar::spinnerShown() const { return !spinner_->isHidden(); }
bool TopBar::reReadShown() const { return !reRead_->isHidden(); }
bool TopBar::reReadEnabled() const { return reRead_->isEnabled(); }
bool TopBar::productTitleShown() const { return !title_->isHidden(); }

std::optional<QString> TopBar::simulatorTagText() const {
    if (simTag_->isHidden()) return std::nullopt;
    return simTag_->text();
}
