/*
 * Builds the bar from three child rows and places them by hand, since the bar has no layout of its
 * own. Mixer signals lead to refresh(), which takes one snapshot, shows or hides the parts and
 * ends in relayout(). That step measures the widgets into a TopBarLogic::Bar, lets
 * TopBarLogic::arrange() decide what gives way, then moves the rows and the settings tag. The
 * shadow below the bar is a sibling widget, so its position, visibility and lifetime have to be
 * kept in step with the bar explicitly.
 */
#include "shell/TopBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "shell/BarShadow.h"
#include "shell/ClockView.h"
#include "shell/LinkDot.h"
#include "shell/NorvaleBrand.h"
#include "timers/TimerChip.h"
#include "timers/TimerHub.h"
#include "widgets/PlainText.h"
#include "widgets/Spinner.h"
#include "widgets/Theme.h"

// ---------------------------------------------------------------- TopBar

TopBar::TopBar(MixerFace* mixer, TimerHub* hub, QWidget* parent) : QWidget(parent), m_(mixer), hub_(hub) {
    // The bar is dark whatever the window's appearance.
    setPalette(Theme::palette(Appearance::dark));
    setAutoFillBackground(false);
    // Qt does not erase the background before painting, so paintEvent() has to cover every pixel
    // of the bar.
    setAttribute(Qt::WA_OpaquePaintEvent);

    left_ = new QWidget(this);
    middle_ = new QWidget(this);
    auto* right = new DotGlowRow(this);
    right_ = right;
    auto* leftRow = new QHBoxLayout(left_);
    auto* middleRow = new QHBoxLayout(middle_);
    auto* rightRow = new QHBoxLayout(right_);
    for (auto* row : {leftRow, middleRow, rightRow}) {
        row->setContentsMargins(0, 0, 0, 0);
        // Ties each row to its size hint, the same value barNow() measures and relayout() applies.
        row->setSizeConstraint(QLayout::SetFixedSize);
    }

    sidebarButton_ = new SymbolButton(QStringLiteral("sidebar.left"), SymbolButton::Look::plain, left_);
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
        pal.setColor(QPalette::WindowText, Theme::secondaryText(Appearance::dark));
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
    right->setDot(dot_);
    simTag_ = new StatusTag(TopBarLogic::simulatorTag(false), right_);
    simTag_->setClickable(true);
    connect(simTag_, &StatusTag::clicked, this, [this] { emit sectionRequested(Pane::setup); });
    status_ = new QLabel(right_);
    status_->setTextFormat(Qt::PlainText);
    spinner_ = new Spinner(16, right_);
    reRead_ = new SymbolButton(QStringLiteral("arrow.clockwise"), SymbolButton::Look::bordered, right_);
    reRead_->setToolTip(L10n::tr("Zustand neu vom Mischer einlesen (Strg+R)"));
    reRead_->setAccessibleName(reRead_->toolTip());
    // The link is tested again at the click, with the rule that also sets the button's enabled
    // state in refresh().
    connect(reRead_, &QAbstractButton::clicked, this, [this] {
        if (m_ && TopBarLogic::reReadEnabled(m_->link())) m_->sync();
    });
    for (QWidget* w : std::initializer_list<QWidget*>{rec_, live_, ftb_, dot_, simTag_, status_, spinner_, reRead_})
        rightRow->addWidget(w, 0, Qt::AlignVCenter);

    // In none of the groups: it stands between the middle one and a side one.
    settingsTag_ = new StatusTag(L10n::tr("Einstellungen nicht gespeichert"), this);
    settingsTag_->setTone(Capsule::Tone::warning);
    settingsTag_->hide();

    if (m_) {
        connect(m_, &MixerFace::linkChanged, this, &TopBar::refresh);
        connect(m_, &MixerFace::syncedChanged, this, &TopBar::refresh);
        connect(m_, &MixerFace::stateChanged, this, &TopBar::refreshOnPublish);
        connect(m_, &MixerFace::simulatedChanged, this, [this] {
            refresh();
            if (hub_ && m_) hub_->setDemo(m_->simulated());
        });
    }

    // Without a mixer refresh() returns at once, so the layout made by applyMetrics() is then the
    // only one.
    applyMetrics();
    refresh();
}

// The shadow belongs to the bar's parent and would outlive the bar. If the parent has already
// destroyed it, the QPointer is null and nothing is deleted twice.
TopBar::~TopBar() {
    if (shadow_) delete shadow_.data();
}

void TopBar::setCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    // Both calls are needed: applyMetrics() sets sizes and fonts, while only refresh() sets the
    // re-read button's visibility, which also depends on compact_.
    applyMetrics();
    refresh();
}

// The casts rely on the constructor giving each group a QHBoxLayout. Relayout comes last because
// it centres within the new height and measures the status text in the new font.
void TopBar::applyMetrics() {
    const auto mt = TopBarLogic::metrics(compact_);
    setFixedHeight(mt.height);
    static_cast<QHBoxLayout*>(left_->layout())->setSpacing(mt.leftSpacing);
    static_cast<QHBoxLayout*>(middle_->layout())->setSpacing(mt.middleSpacing);
    static_cast<QHBoxLayout*>(right_->layout())->setSpacing(mt.rightSpacing);
    brand_->setPointSize(mt.brandSize);
    clock_->setCompact(compact_);
    chip_->setCompact(compact_);
    simTag_->setText(TopBarLogic::simulatorTag(compact_));
    QFont f = status_->font();
    f.setPixelSize(compact_ ? 10 : 12);  // caption in the compact layout, callout otherwise
    status_->setFont(f);
    relayout();
}

void TopBar::refreshOnPublish() {
    // shown_ is empty until the first refresh(), so the first publish can't be skipped by mistake;
    // after that an equal snapshot ends here.
    if (m_ && shown_ && TopBarLogic::read(*m_) == *shown_) return;
    refresh();
}

// Without a mixer nothing is touched, and the bar keeps what it showed last.
void TopBar::refresh() {
    if (!m_) return;
    const auto s = TopBarLogic::read(*m_);
    shown_ = s;
    const QStringList tags = TopBarLogic::tags(s);
    rec_->setVisible(tags.contains(QStringLiteral("REC")));
    live_->setVisible(tags.contains(QStringLiteral("LIVE")));
    ftb_->setVisible(tags.contains(QStringLiteral("FTB")));
    dot_->setDotColor(TopBarLogic::dotColor(s.link));
    const QString tip = PlainText::toolTip(TopBarLogic::fullText(s));  // holds the switcher's name
    if (dot_->toolTip() != tip) {
        dot_->setToolTip(tip);
        status_->setToolTip(tip);
    }
    simTag_->setVisible(s.simulated);
    // Only stored here: relayout() decides how much of it fits and puts that part into the label.
    statusFull_ = TopBarLogic::statusText(s.link);
    status_->setAccessibleDescription(tip);
    spinner_->setVisible(TopBarLogic::showSpinner(s));
    reRead_->setVisible(TopBarLogic::metrics(compact_).reReadButton);
    reRead_->setEnabled(TopBarLogic::reReadEnabled(s.link));
    relayout();
}

// Measures the parts independently of the previous layout: a title or status text that is showing
// is subtracted again, so a past decision does not influence the next. With a title share of 80, a
// left row of 250 showing it and one of 170 without it both give 170. It asks isHidden(), not
// isVisible(), so the result also holds before the window is shown.
TopBarLogic::Bar TopBar::barNow() const {
    const auto mt = TopBarLogic::metrics(compact_);
    TopBarLogic::Bar b;
    b.width = width();
    b.margin = mt.margin;
    b.gap = TopBarLogic::groupGap(mt);
    b.spacing = mt.rightSpacing;
    const int title = title_->sizeHint().width() + mt.leftSpacing;
    // On the change to compact the title may still be showing; it then counts as 0 here but is
    // still taken out of b.left below.
    b.title = mt.productTitle ? title : 0;
    b.left = left_->sizeHint().width() - (title_->isHidden() ? 0 : title);
    b.middle = middle_->sizeHint().width();
    b.right = right_->sizeHint().width() - (status_->isHidden() ? 0 : status_->sizeHint().width() + mt.rightSpacing);
    // With every part that comes and goes on air shown.
    b.rightMost = b.right;
    // A hidden tag 40 wide adds 50 at a spacing of 10; a visible one is already in b.right. The
    // sum therefore stays the same as tags come and go.
    for (QWidget* w : std::initializer_list<QWidget*>{rec_, live_, ftb_, spinner_})
        if (w->isHidden()) b.rightMost += w->sizeHint().width() + mt.rightSpacing;
    if (!statusFull_.isEmpty()) {
        b.statusText = PlainText::labelWidth(*status_, statusFull_) + mt.rightSpacing;
        // Its first letters and the ellipsis, or the whole text if that is shorter.
        b.statusLeast = std::min(b.statusText,
                                 PlainText::labelWidth(*status_, PlainText::leastShown(statusFull_)) + mt.rightSpacing);
    }
    // Without a note tagWanted stays 0, which makes arrange() place no tag.
    if (!settingsNote_.isEmpty()) {
        const QString text = settingsTag_->text();
        b.tagWanted = settingsTag_->widthFor(text);
        b.tagLeast = settingsTag_->widthFor(PlainText::leastShown(text));
    }
    return b;
}

void TopBar::relayout() {
    // The tag is the last child the constructor creates and its pointer starts as null, so it
    // stands for all the others.
    if (!settingsTag_) return;  // still being built
    const auto mt = TopBarLogic::metrics(compact_);
    const TopBarLogic::Bar bar = barNow();
    const TopBarLogic::Arrangement a = TopBarLogic::arrange(bar);
    arranged_ = {bar, a};
    title_->setVisible(mt.productTitle && a.title);
    // The granted room includes the spacing before the label: 60 at a spacing of 10 leaves 50 for
    // the text itself.
    if (a.statusText > 0) {
        const QString shown = PlainText::elided(statusFull_, a.statusText - mt.rightSpacing,
                                                [this](const QString& t) { return PlainText::labelWidth(*status_, t); });
        // A new text changes the row's size hint and can bring another LayoutRequest, so an
        // unchanged one is not set again.
        if (status_->text() != shown) status_->setText(shown);
    }
    status_->setVisible(a.statusText > 0);
    // Visibility and text may just have changed, so the rows are recalculated and resized before
    // the moves below use their sizes.
    for (QWidget* g : {left_, middle_, right_}) {
        g->layout()->activate();
        g->resize(g->sizeHint());
    }
    const int h = height();
    left_->move(mt.margin, (h - left_->height()) / 2);
    middle_->move(a.middleX, (h - middle_->height()) / 2);
    // Uses the row's real width, which keeps its right edge exactly one margin from the bar's end.
    right_->move(width() - mt.margin - right_->width(), (h - right_->height()) / 2);
    if (a.tag.side == TopBarLogic::TagPlacement::Side::none) {
        settingsTag_->hide();
    } else {
        settingsTag_->setMaxWidth(a.tag.width);
        const QSize size = settingsTag_->sizeHint();
        // The tag can turn out narrower than its slot and must still touch its side group. For a
        // slot at 400, 120 wide, and a tag of 110, the right side gives x = 410, the left side
        // 400.
        const int x =
            a.tag.side == TopBarLogic::TagPlacement::Side::right ? a.tag.x + a.tag.width - size.width() : a.tag.x;
        settingsTag_->setGeometry(x, (h - size.height()) / 2, size.width(), size.height());
        settingsTag_->show();
    }
    placeShadow();
}

void TopBar::setSettingsNote(const QString& note, bool quitting) {
    const QString text =
        quitting ? L10n::tr("Letzte Änderungen gehen verloren") : L10n::tr("Einstellungen nicht gespeichert");
    // The text is compared too, because quitting changes it while the note stays the same.
    if (note == settingsNote_ && text == settingsTag_->text()) return;
    settingsNote_ = note;
    // The text has to be set before relayout(), which measures it. An empty note leaves the text
    // in place but hides the tag.
    settingsTag_->setText(text);
    settingsTag_->setToolTip(PlainText::toolTip(note));
    settingsTag_->setAccessibleDescription(note);
    relayout();
}

// Creates the shadow on first use, once there is a parent to hold it. Its geometry is in the
// parent's coordinates: a bar at y = 0 and 52 high puts it at y = 52. It is raised so that sibling
// widgets don't cover it, and shown only with the bar; showEvent() gets here through relayout().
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
        // Qt sends this when a row's size hint changes, for instance because its contents grew;
        // nothing else would place the rows again.
        case QEvent::LayoutRequest:
            relayout();
            break;
        case QEvent::ParentChange:
            // The old shadow lies in the former parent. Deleting it clears the QPointer, so
            // placeShadow() makes a new one in the new parent.
            if (shadow_) delete shadow_.data();
            placeShadow();
            break;
        default:
            break;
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

// The rows move along as children; only the shadow needs placing.
void TopBar::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeShadow();
}

void TopBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The constructor does not pass the simulated state to the hub, so it is handed over here;
    // later changes arrive through simulatedChanged.
    if (hub_ && m_) hub_->setDemo(m_->simulated());
    relayout();
}

void TopBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding the bar does not hide a sibling.
    if (shadow_) shadow_->hide();
}

void TopBar::mousePressEvent(QMouseEvent* event) {
    // A press on a bare part of the bar may start moving the window.
    if (event->button() == Qt::LeftButton) dragFrom_ = event->globalPosition().toPoint();
    event->accept();
}

void TopBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_ || !(event->buttons() & Qt::LeftButton)) return;
    // With a start distance of 10, a shift of 6 by 3 counts as 9 and does nothing yet; 7 by 3
    // reaches 10 and starts the move.
    if ((event->globalPosition().toPoint() - *dragFrom_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared first, so further move events can't start a second move even if the window system
    // keeps the release to itself.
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

QString TopBar::statusText() const { return statusFull_; }
// The label keeps its last text while it gives way, so its hidden state has to be checked first.
QString TopBar::statusShownText() const { return status_->isHidden() ? QString() : status_->text(); }
QString TopBar::statusToolTip() const { return status_->toolTip(); }
DotColor TopBar::dotColor() const { return dot_->dotColor(); }
bool TopBar::spinnerShown() const { return !spinner_->isHidden(); }
bool TopBar::reReadShown() const { return !reRead_->isHidden(); }
bool TopBar::reReadEnabled() const { return reRead_->isEnabled(); }
bool TopBar::productTitleShown() const { return !title_->isHidden(); }
bool TopBar::statusTextShown() const { return !status_->isHidden(); }

std::optional<QString> TopBar::simulatorTagText() const {
    if (simTag_->isHidden()) return std::nullopt;
    return simTag_->text();
}
