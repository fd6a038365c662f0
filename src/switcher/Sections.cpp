/*
 * Builds the movable frames of a page and carries panel drags between them. A press and move on a
 * frame's grip begins a drag in the shared PanelDrag and then blocks in the platform's drag loop;
 * meanwhile the drop targets pass their events to that same object, and its signals dim the
 * dragged frame, move the green capsule and open the end zone. A frame reports clicks and menu
 * choices through callbacks and changes its look when its setters are called. Surfaces and shadows
 * are painted by the host behind the frames, so moves, resizes and dimming must also repaint the
 * host.
 */
#include "switcher/Sections.h"

#include <QActionGroup>
#include <QApplication>
#include <QChildEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "base/L10n.h"
#include "widgets/Page.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"
#include "widgets/WheelGuard.h"

namespace {

// The smallest hit area of a header control, in points.
constexpr int sectionMinTarget = 24;

QColor secondaryOf(const QWidget* w) { return Theme::secondaryText(Theme::appearanceOf(w)); }

// A faint line or fill: white at `alpha` on the dark appearance; on the light
// one white would vanish, so black at the same strength.
QColor faint(const QWidget* w, double alpha) {
    const bool dark = Theme::appearanceOf(w) == Appearance::dark;
    QColor c = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    c.setAlphaF(float(alpha));
    return c;
}

// The chevron of the collapse button: right while collapsed, down while
// expanded, turning over 0.18 s.
class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent) {
        setFixedSize(12, 14);
        // Lets clicks on the arrow fall through to the collapse button that holds it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        anim_ = new QVariantAnimation(this);
        anim_->setDuration(180);
        anim_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toDouble();
            update();
        });
    }
    double angle() const { return angle_; }
    // Stopping first keeps the present angle, so a turn reversed at 40 degrees runs on from 40
    // instead of jumping. While the widget is not visible the angle is set at once, with no
    // animation.
    void turnTo(double angle, bool animated) {
        anim_->stop();
        if (!animated || !isVisible()) {
            angle_ = angle;
            update();
            return;
        }
        anim_->setStartValue(angle_);
        anim_->setEndValue(angle);
        anim_->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the middle first, so the rotation turns the symbol about its own
        // centre. Since y grows downwards, 90 degrees takes the right-pointing chevron to pointing
        // down.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(angle_);
        Symbols::paint(p, QRectF(-6, -6, 12, 12), QStringLiteral("chevron.right"), secondaryOf(this));
    }

private:
    double angle_ = 90;
    QVariantAnimation* anim_ = nullptr;
};

// The collapse button: chevron, title and (while collapsed) summary; its whole
// label is the hit area; drawn plain.
class CollapseButton final : public QAbstractButton {
public:
    explicit CollapseButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        row_ = new QHBoxLayout(this);
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(6);
    }
    QHBoxLayout* row() const { return row_; }
    // At least a 24-point target: the label is shorter, the hit area is not.
    QSize sizeHint() const override { return atLeastTarget(row_->sizeHint()); }
    // Both hints come from the row layout, so the button grows and shrinks with its title and
    // summary.
    QSize minimumSizeHint() const override { return atLeastTarget(row_->minimumSize()); }

protected:
    // QAbstractButton leaves painting pure, so an override must exist; it stays empty because the
    // child widgets in the row draw all there is to see.
    void paintEvent(QPaintEvent*) override {}

private:
    // Raises each side to the minimum by itself: a 90 × 14 label gives 90 × 24.
    static QSize atLeastTarget(QSize s) { return s.expandedTo(QSize(sectionMinTarget, sectionMinTarget)); }
    QHBoxLayout* row_;
};

// The grip: "line.3.horizontal" on a faint rounded rectangle, 30 × 22; a drag
// from it drags the section.
class Grip final : public QWidget {
public:
    Grip(PanelSection* section, QWidget* parent) : QWidget(parent), section_(section) {
        setFixedSize(30, 22);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(faint(this, 0.08));
        p.drawRoundedRect(QRectF(rect()), 5, 5);
        Symbols::paint(p, QRectF(9.5, 5.5, 11, 11), QStringLiteral("line.3.horizontal"), secondaryOf(this));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            pressed_ = true;
            pressPos_ = e->position().toPoint();
        }
        // Accepted for every button, so a press on the grip does not travel on to the section
        // behind it.
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return;
        // Waits until the pointer has gone the platform's drag distance, counted as horizontal
        // plus vertical way. With a distance of 10, a move by (4, 5) counts 9 and waits, while (6,
        // 4) counts 10 and starts.
        if ((e->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
        // Cleared before the call because startDrag blocks until the drag ends, and the release
        // that ends it goes to the drag loop, not to mouseReleaseEvent here.
        pressed_ = false;
        section_->startDrag();
    }
    void mouseReleaseEvent(QMouseEvent*) override { pressed_ = false; }

private:
    PanelSection* section_;
    bool pressed_ = false;
    QPoint pressPos_;
};

}  // namespace

// ---------------------------------------------------------------- PanelSection

const QList<std::pair<const char*, double>>& PanelSection::widthOptions() {
    // These weights are multiples of one half and thus exact in binary, which lets makeWidthMenu
    // compare them with == to find the one to mark.
    static const QList<std::pair<const char*, double>> options{
        {"Schmal", 0.5}, {"Normal", 1.0}, {"Breit", 1.5}, {"Sehr breit", 2.0}, {"Extra breit", 3.0}};
    return options;
}

PanelSection::PanelSection(const QString& id, const QString& title, PanelDrag* drag, Callbacks callbacks,
                           QWidget* summary, QWidget* content, QWidget* parent)
    : QWidget(parent), id_(id), title_(title), drag_(drag), cb_(std::move(callbacks)) {
    setObjectName(QStringLiteral("section-") + id);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(margin, margin, margin, margin);
    stack_->setSpacing(gap);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);

    auto* button = new CollapseButton(this);
    collapseButton_ = button;
    chevron_ = new Chevron(button);
    button->row()->addWidget(chevron_, 0, Qt::AlignVCenter);
    titleLabel_ = new QLabel(L10n::tr(title).toUpper(), button);
    titleLabel_->setFont(PageStyle::semibold(PageStyle::caption()));
    titleLabel_->setTextFormat(Qt::PlainText);
    // The labels in the button must let the mouse through, or they would take the clicks meant for
    // it.
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    PageStyle::secondary(titleLabel_);
    button->row()->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    summary_ = summary;
    if (summary_) {
        // The summary becomes a child of the button, which from here on owns and deletes it.
        summary_->setParent(button);
        summary_->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->row()->addWidget(summary_, 0, Qt::AlignVCenter);
    }
    // A click just asks for the opposite state. collapsed_ stays as it is until setCollapsed is
    // called from outside, so without a callback a click changes nothing.
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (cb_.setCollapsed) cb_.setCollapsed(!collapsed_);
    });
    header->addWidget(button, 0, Qt::AlignVCenter);
    header->addStretch(1);

    widthButton_ = new QToolButton(this);
    widthButton_->setAutoRaise(true);
    widthButton_->setFocusPolicy(Qt::NoFocus);
    widthButton_->setPopupMode(QToolButton::InstantPopup);
    widthButton_->setStyleSheet(
        QStringLiteral("QToolButton{border:none;padding:0 2px;}"
                       "QToolButton::menu-indicator{image:none;width:0;}"));
    // The colour is baked into the icon, so changeEvent has to make it anew when the palette
    // changes.
    widthButton_->setIcon(Symbols::icon(QStringLiteral("ellipsis"), secondaryOf(this)));
    widthButton_->setIconSize(QSize(14, 14));
    // The symbol keeps its size; the button around it is a whole target.
    widthButton_->setFixedSize(sectionMinTarget, sectionMinTarget);
    widthButton_->setToolTip(L10n::tr("Breite und Zeile dieses Bereichs"));
    // The menu is made fresh each time it opens, so its marks follow the weight.
    auto* menu = new QMenu(widthButton_);
    // makeWidthMenu fills a temporary menu whose actions are then moved into the one that is
    // opening. clear() first drops the entries of the last opening, which would otherwise pile up.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        QMenu* fresh = makeWidthMenu(menu);
        for (QAction* a : fresh->actions()) {
            // The actions must change parent before the temporary menu goes, or they would be
            // deleted with it.
            a->setParent(menu);
            menu->addAction(a);
        }
        // The action group goes with the temporary menu. The marks do not depend on it, as each
        // opening sets them again from the weight.
        fresh->deleteLater();
    });
    widthButton_->setMenu(menu);
    header->addWidget(widthButton_, 0, Qt::AlignVCenter);

    grip_ = new Grip(this, this);
    grip_->setToolTip(L10n::tr("Ziehen: neben, über oder unter einen anderen Bereich setzen"));
    header->addWidget(grip_, 0, Qt::AlignVCenter);
    stack_->addLayout(header);

    // An empty widget stands in for null content, so content_ can be used without a check
    // everywhere else.
    content_ = content ? content : new QWidget;
    content_->setParent(this);
    stack_->addWidget(content_);
    WheelGuard::installTree(content_);

    // Must come after the button, chevron, summary and content are set, since it touches all four.
    setCollapsed(false);
    if (drag_) {
        // Followed by a direct call, so that a section built while its own drag is running starts
        // out dimmed.
        connect(drag_, &PanelDrag::draggingChanged, this, &PanelSection::followDrag);
        followDrag();
    }
}

void PanelSection::setCollapsed(bool on) {
    // An empty tooltip marks the first call, made by the constructor. collapsed_ is already false
    // then, so without this test the call would return early and leave tooltip and visibilities
    // unset. The first call also turns the chevron without animation.
    const bool first = collapseButton_->toolTip().isEmpty();
    if (!first && on == collapsed_) return;
    collapsed_ = on;
    collapseButton_->setToolTip(L10n::tr(on ? "Aufklappen" : "Zuklappen"));
    // The header knows the chevron as a plain QWidget because its class is local to this source;
    // the cast holds because the constructor puts nothing else there.
    static_cast<Chevron*>(chevron_)->turnTo(on ? 0 : 90, !first);
    // Summary and content take turns: one shows while the other is hidden.
    if (summary_) summary_->setVisible(on);
    content_->setVisible(!on);
}

double PanelSection::chevronAngle() const { return static_cast<Chevron*>(chevron_)->angle(); }

QMenu* PanelSection::makeWidthMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addSection(L10n::tr("Breite"));
    auto* group = new QActionGroup(menu);
    // At most one width is marked, and choosing the marked one again is allowed to clear it. That
    // choice still triggers and reports its weight.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto& [label, w] : widthOptions()) {
        QAction* a = menu->addAction(L10n::tr(label));
        a->setCheckable(true);
        // An exact comparison: a weight between the options, such as 1.25, marks none of them.
        a->setChecked(w == weight_);
        a->setData(w);
        group->addAction(a);
        const double value = w;
        connect(a, &QAction::triggered, this, [this, value] {
            if (cb_.setWeight) cb_.setWeight(value);
        });
    }
    menu->addSeparator();
    connect(menu->addAction(L10n::tr("In eigene Zeile darüber setzen")), &QAction::triggered, this, [this] {
        if (cb_.isolate) cb_.isolate(false);
    });
    connect(menu->addAction(L10n::tr("In eigene Zeile darunter setzen")), &QAction::triggered, this, [this] {
        if (cb_.isolate) cb_.isolate(true);
    });
    menu->addSeparator();
    connect(menu->addAction(L10n::tr("Anordnung aller Bereiche zurücksetzen")), &QAction::triggered, this, [this] {
        if (cb_.resetAll) cb_.resetAll();
    });
    return menu;
}

QPixmap PanelSection::dragPreview() const {
    QFont f = PageStyle::caption();
    f.setBold(true);
    const QString text = L10n::tr(title_).toUpper();
    const QFontMetricsF fm(f);
    const QSizeF size(fm.horizontalAdvance(text) + 24, fm.height() + 16);
    const qreal dpr = devicePixelRatioF();
    // The size is in points and the pixmap in device pixels: a pill of 100 × 30 points at ratio 2
    // gets 200 × 60 pixels. Setting the ratio on the pixmap lets the painting below go on in
    // points.
    QPixmap pix((size * dpr).toSize());
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::role(RoleColor::blue, Theme::appearanceOf(this)));
    p.drawRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, text);
    return pix;
}

void PanelSection::startDrag() {
    if (!drag_) return;
    // The shared state must know the dragged section before exec, because the drop targets ask it,
    // not the mime text, what is being dragged.
    drag_->begin(id_);
    // A guarded local copy, since other code runs inside the drag loop and could destroy the
    // section or the state. After exec no member of this section is read.
    QPointer<PanelDrag> state(drag_);
    auto* d = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(payload());
    d->setMimeData(mime);
    const QPixmap pill = dragPreview();
    d->setPixmap(pill);
    // The hot spot is in points, so the pixel width is divided by the ratio first: 200 pixels at
    // ratio 2 give 50, the middle of a 100-point pill.
    d->setHotSpot(
        QPoint(int(pill.width() / pill.devicePixelRatio() / 2), int(pill.height() / pill.devicePixelRatio() / 2)));
    d->exec(Qt::MoveAction);
    // The platform's drag loop has returned: the drag is over, dropped or not.
    if (state) state->end();
}

DropZone PanelSection::zoneAt(QPointF p) const { return dropZone(p, QSizeF(size())); }

void PanelSection::dragEnterEvent(QDragEnterEvent* event) {
    if (!drag_ || !drag_->validate(id_)) {
        event->ignore();
        return;
    }
    // The zone is handed over on entry too, so the state has a target before the first move event.
    drag_->entered(id_, zoneAt(event->position()));
    event->acceptProposedAction();
}

void PanelSection::dragMoveEvent(QDragMoveEvent* event) {
    // Refuses the spot when no panel drag is running or the state turns down this zone; a later
    // move may still be accepted.
    if (!drag_ || !drag_->dragging() || !drag_->updated(id_, zoneAt(event->position()))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void PanelSection::dragLeaveEvent(QDragLeaveEvent*) {
    if (drag_) drag_->exited(id_);
}

void PanelSection::dropEvent(QDropEvent* event) {
    // The zone is worked out again from the drop position, and the state receives the apply
    // callback to run. The drop counts as accepted just when perform returns true.
    if (drag_ && drag_->perform(id_, zoneAt(event->position()), cb_.apply))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PanelSection::followDrag() {
    const bool dimmed = drag_ && drag_->dragging() == id_;
    // The effect is made once and kept while the section is dragged. The widget owns it, so
    // setting null below also deletes it.
    if (dimmed && !graphicsEffect()) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.4);
        setGraphicsEffect(effect);
    } else if (!dimmed && graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    // The surface behind this section belongs to the parent's painting, so the parent must repaint
    // too, with room for the shadow that reaches past the section.
    if (parentWidget()) parentWidget()->update(geometry().marginsAdded(Theme::surfaceShadowMargins()));
}

void PanelSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        widthButton_->setIcon(Symbols::icon(QStringLiteral("ellipsis"), secondaryOf(this)));
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- SectionHost

SectionHost::SectionHost(PanelDrag* drag, QWidget* parent) : QWidget(parent), drag_(drag) {
    setAutoFillBackground(false);
}

void SectionHost::childEvent(QChildEvent* event) {
    // The event can arrive while the child is still being constructed, so it is asked whether it
    // is a widget and not yet cast to PanelSection.
    if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
    QWidget::childEvent(event);
}

bool SectionHost::eventFilter(QObject* watched, QEvent* event) {
    // The surfaces lie behind the sections: repaint where a section was and is.
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter stays on a widget that later moves to another parent; this test ignores its
    // events from then on.
    if (w && w->parentWidget() == this) {
        const QMargins room = Theme::surfaceShadowMargins();
        switch (event->type()) {
            case QEvent::Move:
                // By the time a move event arrives the geometry is already the new one, so the old
                // place comes from the event. Without this repaint the old surface and shadow
                // would stay behind.
                update(QRect(static_cast<QMoveEvent*>(event)->oldPos(), w->size()).marginsAdded(room));
                update(w->geometry().marginsAdded(room));
                break;
            case QEvent::Resize:
                update(QRect(w->pos(), static_cast<QResizeEvent*>(event)->oldSize()).marginsAdded(room));
                update(w->geometry().marginsAdded(room));
                break;
            case QEvent::Show:
            case QEvent::Hide:
                update(w->geometry().marginsAdded(room));
                break;
            default:
                break;
        }
    }
    // The filter just watches; returning false lets the section handle its own events as usual.
    return false;
}

void SectionHost::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setClipRegion(event->region());
    const Appearance a = Theme::appearanceOf(this);
    for (auto* s : findChildren<PanelSection*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (s->isHidden()) continue;
        const QRect shape = s->geometry();
        // Tested with the shadow margins added, since a damaged strip beside a section may hold
        // just its shadow.
        if (!event->region().intersects(shape.marginsAdded(Theme::surfaceShadowMargins()))) continue;
        // The same 0.4 as the effect in followDrag, so surface and content of the dragged section
        // fade alike.
        p.setOpacity(drag_ && drag_->dragging() == s->id() ? 0.4 : 1.0);
        Theme::paintPanelSurface(p, QRectF(shape), PanelSection::radius, a);
    }
}

// ---------------------------------------------------------------- DropCapsule

DropCapsule::DropCapsule(PanelDrag* drag, std::function<PanelSection*(const QString&)> find, QWidget* parent)
    : QWidget(parent), drag_(drag), find_(std::move(find)) {
    // The layer covers the whole parent, so without this it would catch the mouse for all that
    // lies below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Laid at the parent's origin, which makes parent coordinates and layer coordinates the same;
    // capsuleRect relies on this. The parent must not be null.
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    raise();
    if (drag_) {
        connect(drag_, &PanelDrag::hoverChanged, this, [this] {
            const QRectF next = capsuleRect();
            // Pointer moves within one zone leave the rectangle unchanged and cause no repaint.
            if (next == shown_) return;
            // The old place is marked for repaint before shown_ is replaced, then the new one. The
            // 2 extra points take in the smoothed edges.
            update(shown_.toAlignedRect().adjusted(-2, -2, 2, 2));
            shown_ = next;
            update(shown_.toAlignedRect().adjusted(-2, -2, 2, 2));
        });
    }
}

// The capsule's middle lies `offset` outside the chosen edge. For a frame at x 100, 200 wide, the
// right zone gives 300 + 5 - 3 = 302, so the capsule spans 302 to 308 around 305. Left and right
// take the frame's height, above and below its width.
QRectF DropCapsule::capsuleFor(const QRectF& f, DropZone zone) {
    constexpr double thick = thickness, out = offset;
    switch (zone) {
        case DropZone::Left:
            return QRectF(f.left() - out - thick / 2, f.top(), thick, f.height());
        case DropZone::Right:
            return QRectF(f.right() + out - thick / 2, f.top(), thick, f.height());
        case DropZone::Above:
            return QRectF(f.left(), f.top() - out - thick / 2, f.width(), thick);
        case DropZone::Below:
            return QRectF(f.left(), f.bottom() + out - thick / 2, f.width(), thick);
    }
    return {};
}

QRectF DropCapsule::capsuleRect() const {
    if (!drag_ || !drag_->hover() || !find_) return {};
    PanelSection* s = find_(drag_->hover()->target);
    // A target that is gone or not visible yields an empty rectangle, which paintEvent takes as
    // nothing to draw.
    if (!s || !s->isVisible()) return {};
    const QRectF frame(QRectF(s->mapTo(parentWidget(), QPoint(0, 0)), QSizeF(s->size())));
    return capsuleFor(frame, drag_->hover()->zone);
}

bool DropCapsule::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Raised again at each resize, so it also comes to lie above siblings added since the last
        // time.
        raise();
    }
    return false;
}

void DropCapsule::paintEvent(QPaintEvent*) {
    const QRectF r = capsuleRect();
    if (r.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::role(RoleColor::green, Theme::appearanceOf(this)));
    // Half the shorter side, 3 for a thickness of 6, makes the ends fully round in either
    // direction.
    const double radius = std::min(r.width(), r.height()) / 2;
    p.drawRoundedRect(r, radius, radius);
}

// ---------------------------------------------------------------- EndDropZone

EndDropZone::EndDropZone(PanelDrag* drag, std::function<void(const QString&)> apply, QWidget* parent)
    : QWidget(parent), drag_(drag), apply_(std::move(apply)) {
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (drag_) connect(drag_, &PanelDrag::draggingChanged, this, &EndDropZone::follow);
    follow();
}

void EndDropZone::follow() {
    const bool on = drag_ && drag_->dragging();
    // Open it is 46 + 14 = 60 high; closed it has no height, so it takes none of the page and
    // paintEvent returns early.
    setFixedHeight(on ? zoneHeight + gapAbove : 0);
    // The mark is cleared whenever no drag is running, so a drag that ends without a leave event
    // here cannot leave it set for the next one.
    if (!on) setTargeted(false);
    update();
}

void EndDropZone::setTargeted(bool on) {
    if (targeted_ == on) return;
    targeted_ = on;
    update();
}

void EndDropZone::paintEvent(QPaintEvent*) {
    if (height() < zoneHeight) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const double w = targeted_ ? 3 : 1;
    const QRectF zone(0, gapAbove, width(), zoneHeight);
    QPen pen(targeted_ ? Theme::role(RoleColor::green, a) : faint(this, 0.2), w);
    // Dash lengths count in pen widths, so they are divided by the width. At width 3 the pattern 2
    // and 1.33 still draws dashes of 6 and gaps of 4 points, as at width 1.
    pen.setDashPattern({6 / w, 4 / w});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Drawn inward by half the pen width, 1.5 at width 3, so the thicker line stays inside the
    // zone and is not cut off at the widget's edge.
    p.drawRoundedRect(zone.adjusted(w / 2, w / 2, -w / 2, -w / 2), 10, 10);
    p.setPen(Theme::secondaryText(a));
    p.setFont(PageStyle::caption());
    p.drawText(zone, Qt::AlignCenter, L10n::tr("Hier ablegen: eigene Zeile am Ende"));
}

void EndDropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (!drag_ || !drag_->validateEnd()) {
        event->ignore();
        return;
    }
    setTargeted(true);
    // Tells the shared state that the pointer is now over the end zone, while the green look is
    // kept here in targeted_.
    drag_->enteredEnd();
    event->acceptProposedAction();
}

void EndDropZone::dragMoveEvent(QDragMoveEvent* event) {
    if (drag_ && drag_->validateEnd())
        event->acceptProposedAction();
    else
        event->ignore();
}

void EndDropZone::dragLeaveEvent(QDragLeaveEvent*) { setTargeted(false); }

void EndDropZone::dropEvent(QDropEvent* event) {
    if (!drag_ || !drag_->dragging()) {
        event->ignore();
        return;
    }
    // Unmarked before the drop is carried out, since a drop is not followed by a leave event.
    setTargeted(false);
    drag_->performEnd(apply_);
    event->acceptProposedAction();
}
