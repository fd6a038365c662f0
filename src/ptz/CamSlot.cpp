/*
 * Paints one numbered camera tile and turns mouse input into calls on the PTZStore. The tile keeps
 * no copy of its camera: painting, dragging and the menu each look it up by slot number, and the
 * store's change signals trigger the repaint. A left press only arms the tile; the following move
 * or release decides between a drag and a selection. A dropped text passes the origin check, then
 * CamDrag, and only then reaches PTZStore::assign.
 */
#include "ptz/CamSlot.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include "base/L10n.h"
#include "ptz/CamDrag.h"
#include "ptz/PTZStore.h"
#include "ptz/Visca.h"
#include "widgets/KeyFace.h"
#include "widgets/PlainText.h"
#include "widgets/Theme.h"

namespace {

constexpr double kFaceRadius = 7;
constexpr double kBorderRadius = 6;
constexpr double kTallySide = 9;
constexpr double kTallyMargin = 5;

// The mark on the data of drags this process starts.
const char* const kLocalMark = "tavinor.localDrag";

}  // namespace

// Both store signals lead to the same refresh. The last call sets the tooltip for the state at
// construction, and it also runs when there is no store, in which case the tile stays free.
CamSlot::CamSlot(PTZStore* ptz, int slot, std::optional<QColor> tally, QWidget* parent)
    : QWidget(parent), ptz_(ptz), slot_(slot), tally_(tally) {
    setFixedHeight(tileHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    if (ptz_) {
        connect(ptz_, &PTZStore::camerasChanged, this, &CamSlot::refresh);
        connect(ptz_, &PTZStore::selectedChanged, this, &CamSlot::refresh);
    }
    refresh();
}

void CamSlot::setTally(const std::optional<QColor>& tally) {
    // Setting the same colour again costs no repaint.
    if (tally == tally_) return;
    tally_ = tally;
    update();
}

std::optional<PTZCamera> CamSlot::camera() const { return ptz_ ? ptz_->camera(slot_) : std::nullopt; }

bool CamSlot::selected() const {
    const auto cam = camera();
    // A camera is found only while the store exists, so testing cam first also guards the access
    // through ptz_.
    return cam && ptz_->selected() == cam->id;
}

QString CamSlot::dragText() const {
    const auto cam = camera();
    return cam ? CamDrag::payloadFor(*cam) : QString();
}

void CamSlot::refresh() {
    // The tooltip depends on whether the number is taken, so it has to be renewed along with the
    // picture.
    setToolTip(camera()
                   ? L10n::tr("Anklicken zum Steuern, ziehen zum Umsortieren, Rechtsklick für Fokus, Helligkeit und "
                              "Weißabgleich")
                   : L10n::tr("Kamera aus der Suche oder aus der Mischer-Liste hierher ziehen"));
    update();
}

QSize CamSlot::sizeHint() const { return QSize(96, tileHeight); }
QSize CamSlot::minimumSizeHint() const { return QSize(40, tileHeight); }

void CamSlot::setTargeted(bool on) {
    if (on == targeted_) return;
    targeted_ = on;
    update();
}

// --- Painting -------------------------------------------------------------------

void CamSlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const QRectF r(rect());
    const auto cam = camera();
    // Uses the camera fetched above instead of calling selected(), so the whole picture is drawn
    // from one lookup.
    const bool lit = cam && ptz_->selected() == cam->id;

    QColor ink = Theme::primaryText(a);
    if (cam) {
        KeyLookInput in;
        in.on = lit;
        in.color = RoleColor::blue;
        in.level = 1;
        in.height = tileHeight;
        const KeyLook look = KeyLookRules::look(in);
        KeyFace::paintCap(p, r, look, RoleColor::blue, kFaceRadius, a);
        ink = KeyFace::ink(look, a);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.28f));
        p.drawRoundedRect(r, kFaceRadius, kFaceRadius);
    }

    // Border.
    QPen border;
    // A hovering drag takes precedence over the free and occupied borders, so its green edge is
    // solid even on a free tile.
    if (targeted_) {
        border = QPen(Theme::role(RoleColor::green, a), 2.5);
    } else {
        // An empty slot's dashed edge is the kit's boundary colour, so it shows in both appearances.
        border = QPen(cam ? QColor::fromRgbF(1, 1, 1, 0.14f) : Theme::controlBorder(a), 1);
        if (!cam) border.setDashPattern({4.0, 3.0});  // in line widths: 4 on, 3 off at width 1
    }
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half its width is taken off each side to keep the line
    // inside the tile: 1.25 for the green border, 0.5 for the others.
    const double inset = border.widthF() / 2;
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), kBorderRadius, kBorderRadius);

    // Two lines, centred, 2 points apart.
    QFont title = font();
    title.setPointSizeF(12);
    title.setWeight(QFont::DemiBold);
    QFont detail = font();
    detail.setPointSizeF(10);
    const QFontMetricsF tm(title), dm(detail);
    // The two line heights and the gap of 2 are centred as one block; y is then moved down by the
    // first line and the gap to reach the second.
    const double total = tm.height() + 2 + dm.height();
    double y = (r.height() - total) / 2;
    p.setFont(title);
    p.setPen(ink);
    p.drawText(QRectF(2, y, r.width() - 4, tm.height()), Qt::AlignCenter,
               tm.elidedText(L10n::trFormat("CAM {0}", slot_), Qt::ElideRight, r.width() - 4));
    y += tm.height() + 2;
    QColor second = ink;
    // The second line takes the ink of the first and only fades it, so it follows the key cap's
    // colour when the tile is lit.
    second.setAlphaF(cam ? 0.8f : 0.45f);
    p.setFont(detail);
    p.setPen(second);
    const QString line = cam ? cam->ip : QStringLiteral("frei");
    p.drawText(QRectF(4, y, r.width() - 8, dm.height()), Qt::AlignCenter | Qt::TextSingleLine,
               dm.elidedText(line, Qt::ElideRight, r.width() - 8));

    // Drawn last so that it lies on top of the face and the text. On a tile 96 wide the dot spans
    // x from 82 to 91.
    if (tally_) {
        p.setPen(Qt::NoPen);
        p.setBrush(*tally_);
        p.drawEllipse(QRectF(r.right() - kTallyMargin - kTallySide, r.top() + kTallyMargin, kTallySide, kTallySide));
    }
}

// --- Click and drag ---------------------------------------------------------------

void CamSlot::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class and leave tracking_ alone, so a right click neither
    // selects nor starts a drag.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    tracking_ = true;
    // Kept for two uses: measuring the drag distance and placing the drag picture under the
    // pointer.
    pressPos_ = event->position().toPoint();
}

void CamSlot::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_ || !(event->buttons() & Qt::LeftButton)) return;
    // Small movements of the hand stay a click until the platform's drag distance is reached.
    if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag begins, because exec() runs until the drop and a release arriving
    // afterwards must not count as a click.
    tracking_ = false;
    startDrag();
}

void CamSlot::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tracking_) return;
    tracking_ = false;
    event->accept();
    // Letting go outside the tile cancels the click.
    if (!rect().contains(event->position().toPoint())) return;
    if (const auto cam = camera()) ptz_->setSelected(cam->id);
}

void CamSlot::startDrag() {
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data object, and Qt disposes of the drag itself once it has
    // ended.
    drag->setMimeData(dragData(dragText()));
    drag->setPixmap(grab());
    drag->setHotSpot(pressPos_);
    // The resulting action is not evaluated: this tile removes nothing after a move, and any
    // change of numbers comes from the assign call of the tile that receives the drop.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

// --- Drops ------------------------------------------------------------------------

QStringList CamSlot::dropTexts(const QMimeData* mime) {
    QStringList out;
    if (!mime) return out;
    // The standard text comes first, so firstParsed prefers it to the variants gathered below.
    if (mime->hasText()) out.append(mime->text());
    for (const QString& format : mime->formats()) {
        // Picks up variants with parameters, such as "text/plain;charset=utf-8", and skips the
        // plain format already covered by text().
        if (!format.startsWith(QLatin1String("text/plain")) || format == QLatin1String("text/plain")) continue;
        const QString text = QString::fromUtf8(mime->data(format));
        if (!out.contains(text)) out.append(text);
    }
    return out;
}

QMimeData* CamSlot::dragData(const QString& text) {
    auto* mime = new QMimeData;
    mime->setText(text);
    // The mark is a property of the object and not one of its formats, so it does not travel with
    // the data to another process.
    mime->setProperty(kLocalMark, true);
    return mime;
}

bool CamSlot::fromThisApp(const QDropEvent* event) {
    if (event->source()) return true;
    const QMimeData* mime = event->mimeData();
    return mime && mime->property(kLocalMark).toBool();
}

void CamSlot::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags from this program, and only with text.
    if (!fromThisApp(event) || !event->mimeData() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Set only once the drag is accepted; dragLeaveEvent or dropEvent takes it back.
    setTargeted(true);
    event->acceptProposedAction();
}

void CamSlot::dragMoveEvent(QDragMoveEvent* event) {
    if (!fromThisApp(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CamSlot::dragLeaveEvent(QDragLeaveEvent* event) {
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void CamSlot::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight is cleared here, before any early
    // return.
    setTargeted(false);
    if (!fromThisApp(event) || !ptz_) {
        event->ignore();
        return;
    }
    const auto parsed = CamDrag::firstParsed(dropTexts(event->mimeData()));
    if (!parsed) {
        event->ignore();
        return;
    }
    // The tile supplies the name itself: a camera dropped on number 3 is assigned as "CAM 3", and
    // the name in the drag text is not used.
    ptz_->assign(slot_, L10n::trFormat("CAM {0}", slot_), parsed->ip, parsed->proto, parsed->port);
    event->acceptProposedAction();
}

// --- Context menu -------------------------------------------------------------------

QMenu* CamSlot::buildMenu(QWidget* parent) const {
    // Without a store camera() finds nothing either, so both cases end in a null menu that the
    // caller has to check for.
    const auto found = camera();
    if (!found || !ptz_) return nullptr;
    const PTZCamera cam = *found;  // the commands go to this camera, whatever happens later
    // The menu can outlive the store, so each command tests this guarded pointer when it is
    // triggered.
    QPointer<PTZStore> ptz = ptz_;
    auto* menu = new QMenu(parent);
    // Both helpers return a handler that holds its own copies: send is for fixed Visca bytes, with
    // is for commands that are methods of the store.
    auto send = [ptz, cam](const QByteArray& bytes) {
        return [ptz, cam, bytes] {
            if (ptz) ptz->send(bytes, cam);
        };
    };
    auto with = [ptz, cam](std::function<void(PTZStore&, const PTZCamera&)> f) {
        return [ptz, cam, f] {
            if (ptz) f(*ptz, cam);
        };
    };

    QAction* header = menu->addAction(PlainText::menuText(L10n::trFormat("CAM {0} · {1}", cam.slot, cam.ip)));
    // Disabled because it serves only as a title.
    header->setEnabled(false);
    menu->addSeparator();

    QMenu* focus = menu->addMenu(L10n::tr("Fokus"));
    // The menu is passed as context object, so the connections end when it is destroyed.
    focus->addAction(L10n::tr("Automatik"), menu, send(Visca::focusAuto()));
    focus->addAction(L10n::tr("Manuell"), menu, send(Visca::focusManual()));
    focus->addSeparator();
    focus->addAction(L10n::tr("Einmal scharfstellen"), menu, send(Visca::focusOnePush()));

    QMenu* bright = menu->addMenu(L10n::tr("Helligkeit"));
    bright->addAction(L10n::tr("Heller"), menu, with([](PTZStore& s, const PTZCamera& c) { s.brightness(1, c); }));
    bright->addAction(L10n::tr("Dunkler"), menu, with([](PTZStore& s, const PTZCamera& c) { s.brightness(-1, c); }));
    bright->addAction(L10n::tr("Zurücksetzen"), menu, send(Visca::exposureCompReset()));
    bright->addSeparator();
    bright->addAction(L10n::tr("Belichtung: Automatik"), menu,
                      with([](PTZStore& s, const PTZCamera& c) { s.exposureAuto(c); }));

    using WB = PTZStore::WhiteBalance;
    QMenu* white = menu->addMenu(L10n::tr("Weißabgleich"));
    // Capturing by reference is limited to this helper, which runs only while the menu is being
    // built; the stored handler copies m.
    auto mode = [&](const QString& text, WB m) {
        white->addAction(text, menu, with([m](PTZStore& s, const PTZCamera& c) { s.whiteBalance(m, c); }));
    };
    mode(L10n::tr("Automatik"), WB::autoMode);
    mode(L10n::tr("Innen (3200 K)"), WB::indoor);
    mode(L10n::tr("Außen (5600 K)"), WB::outdoor);
    mode(L10n::tr("Auto-Tracking (ATW)"), WB::autoTracking);
    mode(L10n::tr("Einmal abgleichen (auf Weiß richten)"), WB::onePush);
    white->addSeparator();
    mode(L10n::tr("Manuell"), WB::manual);
    auto gain = [&](const QString& text, bool red, bool up) {
        white->addAction(text, menu, with([red, up](PTZStore& s, const PTZCamera& c) { s.whiteGain(red, up, c); }));
    };
    // The first flag chooses red over blue and the second raises over lowers, so "Blau −" is
    // false, false.
    gain(L10n::tr("Rot +"), true, true);
    gain(L10n::tr("Rot −"), true, false);
    gain(L10n::tr("Blau +"), false, true);
    gain(L10n::tr("Blau −"), false, false);
    return menu;
}

void CamSlot::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildMenu(this);
    // On a free tile the event is ignored, which lets the parent widget handle it.
    if (!menu) {
        event->ignore();
        return;
    }
    event->accept();
    // popup() returns at once, so the menu has to delete itself when it closes; otherwise each
    // right click would leave one behind as a child of the tile.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
