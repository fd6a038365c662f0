/*
 * Draws the mixer's windows into a 16:9 picture and turns presses, drags and drops on it into
 * selection changes and mixer writes. The picture widget receives the events, but gesture, grab
 * and drop state live in the canvas, which it reaches as a friend. A write is not painted
 * directly: the mixer's signals call refresh(), which compares the new look with the last one and
 * repaints what differs. Painting first works out a plan of the drawn windows and then draws from
 * it. Hit testing and painting share frameOf() and the same stacking order, so the window seen on
 * top is the one grabbed.
 */
#include "multisource/MultiSourceCanvas.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/L10n.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "connection/Catalog.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"
#include "multisource/MSViewParts.h"
#include "multisource/MultiSourceBackground.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/LayoutThumb.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"
#include "widgets/Theme.h"

using namespace MSGeometry;
using MSViewParts::keyGrid;
using MSViewParts::sized;
using MSViewParts::syncKeys;
using MSViewParts::withAlpha;

// What a paint draws of each window, worked out once for all its bands.
struct MultiSourceCanvas::PicturePlan {
    struct Window {
        int index = 0;
        bool on = false, selected = false;
        QRectF frame;
        QRect reach;  // every pixel the window's fill and outline may touch
        QColor tint;
        QString number, name;
        double top = 0;    // where the labels begin
        QRect labelReach;  // every pixel the labels may touch
    };
    QList<Window> windows;  // the drawn ones, in painting order
};

namespace {
// The three fonts are created on first use and then kept. picturePlan() measures with them and
// paintPicture() draws with them; a different font in one of the two would shift the label lines
// and break the eliding.
const QFont& msCanvasNumberFont() {
    static const QFont f = sized(20, QFont::Bold);
    return f;
}
const QFont& msCanvasNameFont() {
    static const QFont f = sized(11, QFont::DemiBold);
    return f;
}
const QFont& msCanvasOffFont() {
    static const QFont f = sized(10, QFont::Normal);
    return f;
}
}  // namespace

// ---------------------------------------------------------------- the picture

class MultiSourcePicture : public QWidget {
public:
    explicit MultiSourcePicture(MultiSourceCanvas* canvas) : QWidget(canvas), c_(canvas) {
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        setAcceptDrops(true);
        setMouseTracking(false);
    }
    bool hasHeightForWidth() const override { return true; }
    // Rounded up, so the widget asks for at least the height pictureSize() works with: a width of
    // 481 gives 270.5625, so 271.
    int heightForWidth(int w) const override { return int(std::ceil(w * 9.0 / 16.0)); }
    QSize sizeHint() const override { return {480, 270}; }

    // Repaints what a change of the mixer or the selection changed: the
    // windows whose place or look changed (where they were and where they
    // are), everything when the fill, the size, the flip or the appearance
    // did, nothing when the picture looks the same.
    void refreshPicture() {
        Look now = look();
        // The first call has nothing to compare with and repaints everything. `background` gathers
        // the values that affect the whole picture, so one list comparison decides between a full
        // and a partial repaint.
        if (!shown_ || now.background != shown_->background) {
            update();
        } else {
            QRegion dirty;
            auto add = [&](const WindowLook& w) {
                // An undrawn window has no pixels to repaint. The frame is rounded outwards and
                // grown by 3, more than the 1 that picturePlan() allows for fill and outline.
                if (w.drawn) dirty += w.frame.toAlignedRect().adjusted(-3, -3, 3, 3);
            };
            for (auto it = now.windows.cbegin(); it != now.windows.cend(); ++it) {
                const auto was = shown_->windows.constFind(it.key());
                // Moving the selection flips `selected` in the old and the new window, so both
                // differ here and both get repainted, which also brings their stacking order up to
                // date.
                if (was != shown_->windows.cend() && *was == *it) continue;
                add(*it);
                if (was != shown_->windows.cend()) add(*was);
            }
            for (auto it = shown_->windows.cbegin(); it != shown_->windows.cend(); ++it)
                if (!now.windows.contains(it.key())) add(*it);
            if (!dirty.isEmpty()) update(dirty);
        }
        shown_ = std::move(now);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const QRect dirty = e->region().boundingRect();
        // Qt's raster engine hands a fill of 96 spans or more to its worker
        // threads and waits for them, which costs more than the fill on busy
        // cores. A translucent rectangle with antialiased fractional edges
        // takes up to three spans per device row, so in bands of
        // MultiSourceCanvas::bandRows rows the painting stays on this thread
        // (each band draws only the windows it meets, with the same pixels).
        const qreal dpr = devicePixelRatioF();
        const int rows = MultiSourceCanvas::bandRows;
        if (!MultiSourceCanvas::paintsInBands() || dpr != std::round(dpr) || dirty.height() * dpr <= rows) {
            c_->paintPicture(p, dirty);
            return;
        }
        // Converts device rows to widget rows: a scale of 2 gives bands of 15, a scale of 1 bands
        // of 30. The minimum of 1 keeps the loop below advancing.
        const int band = std::max(1, int(rows / dpr));
        const MultiSourceCanvas::PicturePlan plan = c_->picturePlan();
        for (int y = dirty.top(); y <= dirty.bottom(); y += band) {
            const QRect part(dirty.left(), y, dirty.width(), std::min(band, dirty.bottom() + 1 - y));
            p.save();
            p.setClipRect(part, Qt::IntersectClip);
            c_->paintPicture(p, part, plan);
            p.restore();
        }
    }
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (!e->mimeData()->hasText()) return e->ignore();
        setTargeted(true);
        e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->mimeData()->hasText()) e->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { setTargeted(false); }
    void dropEvent(QDropEvent* e) override;

private:
    // What a window looks like on the picture.
    struct WindowLook {
        bool drawn = false;
        QRectF frame;
        bool on = false, selected = false;
        QList<JV> source;
        QRgb tint = 0;
        friend bool operator==(const WindowLook&, const WindowLook&) = default;
    };
    struct Look {
        // The fill, its colour and source, the size, the flip, the drop target, the appearance.
        QList<qreal> background;
        QHash<int, WindowLook> windows;
    };
    Look look() const {
        Look l;
        if (!c_->m_) return l;
        const MixerFace& m = *c_->m_;
        const FillPreview f = fillPreview(m);
        const Appearance a = Theme::appearanceOf(this);
        l.background = {qreal(int(f.kind)),   f.hue,          f.saturation,    f.brightness,
                        qreal(f.source),      qreal(width()), qreal(height()), qreal(MultiSourceLook::yDown()),
                        qreal(c_->targeted_), qreal(int(a))};
        const int sel = c_->selection();
        for (int i : m.indices(Scope::window)) {
            WindowLook w;
            w.on = isOn(m, i);
            w.selected = i == sel;
            w.drawn = w.on || w.selected;
            // Frame, source and tint of a hidden window stay at their defaults, so changes to them
            // in the mixer compare as equal and cause no repaint.
            if (w.drawn) {
                w.frame = c_->frameOf(i);
                w.source = m.val(Id::multiSourceWindowSource, i);
                w.tint = Theme::role(MultiSourceLook::tint(i), a).rgba();
            }
            l.windows.insert(i, w);
        }
        return l;
    }
    void setTargeted(bool on) {
        if (c_->targeted_ == on) return;
        c_->targeted_ = on;
        update();
    }
    MultiSourceCanvas* c_;
    std::optional<Look> shown_;  // the look the last repaint asked for
};

void MultiSourcePicture::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    const QPointF at = e->position();
    c_->grab_.reset();
    c_->pressPos_ = at;
    c_->pressOnHandle_ = c_->onHandle(at);
    // The handle is tested first because its grown area reaches past the window's frame and may
    // lie over other windows. Only the selected window has a handle, so that is the one pressed.
    const std::optional<int> w = c_->pressOnHandle_ ? std::optional<int>(c_->selection()) : c_->windowAt(at);
    if (!w) {
        c_->gesture_ = MultiSourceCanvas::Gesture::none;
        return;
    }
    c_->pressWindow_ = *w;
    // Nothing is selected or written yet: mouseMoveEvent() turns this into a drag, or
    // mouseReleaseEvent() into a click.
    c_->gesture_ = MultiSourceCanvas::Gesture::pending;
}

void MultiSourcePicture::mouseMoveEvent(QMouseEvent* e) {
    using G = MultiSourceCanvas::Gesture;
    if (c_->gesture_ == G::none || !(e->buttons() & Qt::LeftButton)) return;
    // Measured from the press, not from the last move event, because it is combined below with the
    // values the window had when the drag began.
    const QPointF t = e->position() - c_->pressPos_;
    const double travel = std::hypot(t.x(), t.y());
    if (c_->gesture_ == G::pending) {
        // Below the threshold the press stays pending and can still end as a click. A press on a
        // window body that travelled (1, 1) has gone 1.41 points and waits; at (2, 0) it starts to
        // move, while on the handle (1, 0) is enough.
        if (c_->pressOnHandle_ && travel >= MultiSourceCanvas::resizeStart)
            c_->gesture_ = G::resizing;
        else if (!c_->pressOnHandle_ && travel >= MultiSourceCanvas::moveStart)
            c_->gesture_ = G::moving;
        else
            return;
    }
    MixerFace* m = c_->m_;
    if (!m) return;
    const int i = c_->pressWindow_;
    const bool down = MultiSourceLook::yDown();
    const QSizeF pic = c_->pictureSize();
    if (c_->gesture_ == G::moving) {
        // A drag may begin on an unselected window, so it is selected first. Resizing needs no
        // such step, since the handle belongs to the selected window.
        if (c_->selection_) c_->selection_->set(i);
        const Grab g = c_->start(i);
        // An empty result means that nothing is written for this event.
        if (const auto at = moved(g, t, pic, down)) {
            m->set(Id::multiSourceWindowXPosition, i, {JV(at->x())}, true);
            m->set(Id::multiSourceWindowYPosition, i, {JV(at->y())}, true);
        }
    } else if (c_->gesture_ == G::resizing) {
        const Grab g = c_->start(i);
        if (const auto size = resized(g, t, pic, c_->minSize_)) m->set(Id::multiSourceWindowSize, i, {JV(*size)}, true);
    }
}

void MultiSourcePicture::mouseReleaseEvent(QMouseEvent* e) {
    using G = MultiSourceCanvas::Gesture;
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    // A press that never became a drag is a click: it selects the window.
    if (c_->gesture_ == G::pending && c_->selection_) c_->selection_->set(c_->pressWindow_);
    c_->gesture_ = G::none;
    c_->grab_.reset();  // the last live value is the final one: nothing is sent
}

void MultiSourcePicture::dropEvent(QDropEvent* e) {
    // Qt sends no leave event after a drop, so the green edge has to be cleared here.
    setTargeted(false);
    std::optional<qint64> id;
    // The dragged text may hold several lines; the first one that parses as a source wins and the
    // rest is not looked at.
    for (const QString& item : e->mimeData()->text().split(u'\n'))
        if ((id = parseSourcePayload(item))) break;
    if (!id || !c_->m_) return e->ignore();
    const QList<int> wins = c_->m_->indices(Scope::window);
    // The choice of window is left to place(), which is given the drop point, the selection and
    // the flip. Without a target the selection stays as it was, but the drop still counts as
    // accepted.
    const auto target =
        place(*c_->m_, *id, e->position(), c_->pictureSize(), wins, c_->selection(), MultiSourceLook::yDown());
    if (target && c_->selection_) c_->selection_->set(*target);
    e->acceptProposedAction();
}

// ---------------------------------------------------------------- MultiSourceCanvas

namespace {
bool multiSourceCanvasBands = true;
}  // namespace

void MultiSourceCanvas::setPaintsInBands(bool on) { multiSourceCanvasBands = on; }
bool MultiSourceCanvas::paintsInBands() { return multiSourceCanvasBands; }

MultiSourceCanvas::MultiSourceCanvas(MixerFace& m, WindowSelection& selection, double minSize, QWidget* parent)
    : QWidget(parent), m_(&m), selection_(&selection), minSize_(minSize) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    picture_ = new MultiSourcePicture(this);
    col->addWidget(picture_);

    auto* header = new QLabel(L10n::tr(utf8("Quellen")), this);
    header->setFont(PageStyle::semibold(PageStyle::caption()));
    PageStyle::secondary(header);
    col->addWidget(header);
    keyGrid_ = keyGrid(this);
    col->addWidget(keyGrid_);

    auto* hint = new QWidget(this);
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(10);
    hintRow->addWidget(PageStyle::wrappingLabel(
                           L10n::tr(utf8("Quelle in den Bildschirm ziehen (oder anklicken für das gewählte Fenster). "
                                         "Fenster verschieben: ziehen. Größe: an der Ecke ziehen.")),
                           PageStyle::caption(), true, hint),
                       1);
    yDownBox_ = new QCheckBox(L10n::tr(utf8("Oben/unten tauschen")), hint);
    yDownBox_->setFont(PageStyle::caption());
    yDownBox_->setToolTip(L10n::tr(utf8("Falls ein Fenster hier oben liegt, im Bild des Mischers aber unten.")));
    yDownBox_->setChecked(MultiSourceLook::yDown());
    // The box writes only the setting. The repaint comes from the Settings::changed handler below,
    // so a change made elsewhere has the same effect.
    connect(yDownBox_, &QCheckBox::toggled, this, [](bool on) { Settings::shared().set(LayoutThumb::yDown, on); });
    hintRow->addWidget(yDownBox_, 0, Qt::AlignTop);
    col->addWidget(hint);

    auto* row = new QWidget(this);
    auto* windowRow = new QHBoxLayout(row);
    windowRow->setContentsMargins(0, 0, 0, 0);
    windowRow->setSpacing(6);
    windowLabel_ = new QLabel(row);
    windowLabel_->setFont(PageStyle::semibold(PageStyle::callout()));
    windowRow->addWidget(windowLabel_);
    show_ = new QPushButton(row);
    centre_ = new QPushButton(L10n::tr(utf8("Zentrieren")), row);
    uncrop_ = new QPushButton(L10n::tr(utf8("Beschnitt entfernen")), row);
    for (QPushButton* b : {show_, centre_, uncrop_}) {
        b->setFocusPolicy(Qt::TabFocus);
        windowRow->addWidget(b);
    }
    windowRow->addStretch(1);
    col->addWidget(row);

    connect(show_, &QPushButton::clicked, this, [this] {
        // The constructor's parameter `selection` hides the method of that name, hence this->. The
        // window is read at the moment of the click, not when the connection is made.
        if (m_) m_->toggle(Id::multiSourceWindowEnable, this->selection());
    });
    connect(centre_, &QPushButton::clicked, this, [this] {
        if (!m_) return;
        const int w = this->selection();
        m_->set(Id::multiSourceWindowXPosition, w, {JV(0)}, false);
        m_->set(Id::multiSourceWindowYPosition, w, {JV(0)}, false);
    });
    connect(uncrop_, &QPushButton::clicked, this, [this] {
        if (!m_) return;
        const int w = this->selection();
        for (const QString& id : {Id::multiSourceWindowCropLeft, Id::multiSourceWindowCropRight,
                                  Id::multiSourceWindowCropTop, Id::multiSourceWindowCropBottom})
            m_->set(id, w, {JV(0)}, false);
    });

    connect(&m, &MixerFace::stateChanged, this, &MultiSourceCanvas::refresh);
    connect(&m, &MixerFace::draftChanged, this, &MultiSourceCanvas::refresh);
    connect(&m, &MixerFace::namesChanged, this, [this] {
        // keys_ and keyIds_ run in parallel. Look holds no names, so refreshPicture() would see no
        // difference and the picture has to be repainted directly.
        for (int k = 0; k < keys_.size(); ++k) keys_[k]->setTitle(NameBook::displayName(keyIds_[k]));
        picture_->update();
    });
    connect(&selection, &WindowSelection::changed, this, &MultiSourceCanvas::refresh);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key != LayoutThumb::yDown) return;
        // Without the blocker, setChecked() would emit toggled and write the setting again from
        // within its own change signal.
        const QSignalBlocker quiet(yDownBox_);
        yDownBox_->setChecked(MultiSourceLook::yDown());
        picture_->update();
    });
    // Has to come last: it fills the keys and the texts of the widgets created above.
    refresh();
}

// Derived from the width alone, so a widget height that was rounded up or changed by the layout
// does not distort the picture. A width of 480 gives 480 × 270.
QSizeF MultiSourceCanvas::pictureSize() const {
    const double w = picture_->width();
    return {w, w * 9.0 / 16.0};
}

// Returns the stored values while the same window is dragged, so the drag's own writes do not feed
// back into it. With x at 3 on the first call, later calls still give 3 although the mixer has
// moved on. A different window or a reset grab_ causes a new read.
MSGeometry::Grab MultiSourceCanvas::start(int i) {
    if (grab_ && grab_->i == i) return *grab_;
    Grab g{i, 0, 0, 50};
    if (m_) {
        g.x = num(*m_, Id::multiSourceWindowXPosition, i, 0);
        g.y = num(*m_, Id::multiSourceWindowYPosition, i, 0);
        g.size = num(*m_, Id::multiSourceWindowSize, i, 50);
    }
    grab_ = g;
    return g;
}

// The selected window counts as drawn even when off, so that it can be seen, moved and resized
// before it is shown.
bool MultiSourceCanvas::drawn(int window) const { return m_ && (isOn(*m_, window) || window == selection()); }

// Widens a small frame about its centre, so it stays visible and can be hit: a visible part 4 wide
// and 20 high around (100, 50) becomes 8 wide, from 96 to 104, and keeps its height. Painting, hit
// testing and the repaint comparison take the frame from here.
QRectF MultiSourceCanvas::frameOf(int window) const {
    if (!m_) return {};
    const QRectF vis = rects(*m_, window, pictureSize(), MultiSourceLook::yDown()).vis;
    const double w = std::max(vis.width(), smallestFrame), h = std::max(vis.height(), smallestFrame);
    return QRectF(vis.center().x() - w / 2, vis.center().y() - h / 2, w, h);
}

// A square set into the lower right corner: a frame from (0, 0) to (160, 90) has its handle at
// (148, 78), 12 wide and high. paintPicture() repeats this calculation, so both must change
// together.
QRectF MultiSourceCanvas::handleOf(int window) const {
    const QRectF f = frameOf(window);
    return QRectF(f.right() - handleSide, f.bottom() - handleSide, handleSide, handleSide);
}

bool MultiSourceCanvas::onHandle(QPointF p) const {
    if (!m_) return false;
    const int sel = selection();
    // The selection is kept outside the mixer and may name a window the mixer does not list.
    if (!m_->indices(Scope::window).contains(sel) || !drawn(sel)) return false;
    return handleOf(sel).adjusted(-handleReach, -handleReach, handleReach, handleReach).contains(p);
}

std::optional<int> MultiSourceCanvas::windowAt(QPointF p) const {
    if (!m_) return std::nullopt;
    const int sel = selection();
    QList<int> wins = m_->indices(Scope::window);
    std::sort(wins.begin(), wins.end());
    // The picture clips every window: a point outside it hits nothing.
    if (!QRectF(QPointF(0, 0), pictureSize()).contains(p)) return std::nullopt;
    // Searches in the reverse of the painting order. With windows 0 to 3 drawn and 1 selected,
    // picturePlan() paints 0, 2, 3, 1 and this tests 1, 3, 2, 0.
    if (wins.contains(sel) && drawn(sel) && frameOf(sel).contains(p)) return sel;
    for (auto it = wins.crbegin(); it != wins.crend(); ++it)
        if (*it != sel && drawn(*it) && frameOf(*it).contains(p)) return *it;
    return std::nullopt;
}

void MultiSourceCanvas::refresh() {
    static_cast<MultiSourcePicture*>(picture_)->refreshPicture();
    refreshKeys();
    refreshWindowRow();
}

void MultiSourceCanvas::refreshKeys() {
    if (!m_) return;
    // The lambda builds the key for one source. Its action captures the id but looks up the
    // selection at each click, so a key stays valid when another window is selected.
    syncKeys(keyGrid_, keys_, keyIds_, sources(*m_), [this](qint64 id) {
        auto* k = new PanelButton(nullptr, keyGrid_);
        k->setTitle(NameBook::displayName(id));
        k->setLevel(1);
        k->setKeyHeight(30);
        k->setDragText(sourcePayload(id));
        k->setAction([this, id] {
            if (!m_) return;
            const int w = selection();
            // Read before the writes, so they cannot influence it. The source goes out first and
            // the enable second, so a hidden window is not switched on while still set to its old
            // source.
            const bool wasOn = isOn(*m_, w);
            m_->set(Id::multiSourceWindowSource, w, {JV(double(id))}, false);
            if (!wasOn) m_->set(Id::multiSourceWindowEnable, w, {JV(1)}, false);
        });
        return k;
    });
    const int w = selection();
    const QList<JV> src = m_->val(Id::multiSourceWindowSource, w);
    std::optional<qint64> current;
    if (!src.isEmpty()) current = src.first().asInt();
    for (int k = 0; k < keys_.size(); ++k) {
        // Without a source `current` is empty and equals no id, so no key lights up.
        keys_[k]->setOn(current == keyIds_[k]);
        keys_[k]->setColor(MultiSourceLook::tint(w));
    }
}

void MultiSourceCanvas::refreshWindowRow() {
    if (!m_) return;
    const int w = selection();
    const QString label = L10n::trFormat("Fenster {0}", w + 1);
    if (windowLabel_->text() != label) windowLabel_->setText(label);
    const QString toggle = L10n::tr(isOn(*m_, w) ? utf8("Ausblenden") : utf8("Einblenden"));
    if (show_->text() != toggle) show_->setText(toggle);
}

MultiSourceCanvas::PicturePlan MultiSourceCanvas::picturePlan() const {
    PicturePlan plan;
    if (!m_) return plan;
    const MixerFace& m = *m_;
    const QRectF pic(QPointF(0, 0), pictureSize());
    const Appearance a = Theme::appearanceOf(this);
    // The windows: ascending, the selected one last (on top).
    const int sel = selection();
    QList<int> order = m.indices(Scope::window);
    std::sort(order.begin(), order.end());
    // removeOne() returns false for a selection the mixer does not list, and then nothing is
    // appended.
    if (order.removeOne(sel)) order.append(sel);
    static const QFontMetricsF fmNum(msCanvasNumberFont()), fmName(msCanvasNameFont()), fmOff(msCanvasOffFont());
    for (int i : order) {
        PicturePlan::Window w;
        w.index = i;
        w.on = isOn(m, i);
        w.selected = i == sel;
        if (!w.on && !w.selected) continue;
        w.frame = frameOf(i);
        w.reach = w.frame.toAlignedRect().adjusted(-1, -1, 1, 1);
        w.tint = Theme::role(MultiSourceLook::tint(i), a);
        const QList<JV> src = m.val(Id::multiSourceWindowSource, i);
        std::optional<qint64> id;
        if (!src.isEmpty()) id = src.first().asInt();
        const QString name = id ? NameBook::displayName(*id) : utf8("–");
        const double textWidth = std::max(0.0, w.frame.width() - 4);
        // Number, a gap of 2, name, and for an off window another gap and the "aus" line. With
        // line heights of 24, 14 and 12 that makes 40, or 54 when off, and the block then starts
        // 27 above the frame's centre. paintPicture() steps down by the same amounts.
        double total = fmNum.height() + 2 + fmName.height();
        if (!w.on) total += 2 + fmOff.height();
        w.number = QString::number(i + 1);
        w.name =
            fmName.horizontalAdvance(name) <= textWidth ? name : fmName.elidedText(name, Qt::ElideRight, textWidth);
        w.top = w.frame.center().y() - total / 2;
        // The labels are clipped to the frame; a glyph may stand out of its
        // line by less than a line's height.
        const double slack = fmNum.height();
        w.labelReach = QRectF(w.frame.left(), w.top - slack, w.frame.width(), total + 2 * slack)
                           .intersected(w.frame)
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1);
        plan.windows.append(w);
    }
    return plan;
}

void MultiSourceCanvas::paintPicture(QPainter& p, const QRect& dirty) { paintPicture(p, dirty, picturePlan()); }

void MultiSourceCanvas::paintPicture(QPainter& p, const QRect& dirty, const PicturePlan& plan) {
    if (!m_) return;
    const MixerFace& m = *m_;
    const QSizeF size = pictureSize();
    const QRectF pic(QPointF(0, 0), size);
    const Appearance a = Theme::appearanceOf(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    p.setClipRect(pic, Qt::IntersectClip);
    MultiSourceBackground::preview(p, pic, m);

    // The quarter grid (a line beside the painted part changes none of its pixels).
    p.setPen(QPen(withAlpha(Qt::white, 0.08), 1));
    for (double f : {0.25, 0.5, 0.75}) {
        p.drawLine(QPointF(size.width() * f, 0), QPointF(size.width() * f, size.height()));
        const double y = size.height() * f;
        // The vertical lines cross the full height and are left to the clip. A horizontal one is
        // skipped unless its rows are touched: at height 270 the first lies at 67.5 and is tested
        // against rows 65 to 69.
        if (dirty.intersects(QRect(0, int(std::floor(y)) - 2, int(std::ceil(size.width())) + 1, 5)))
            p.drawLine(QPointF(0, y), QPointF(size.width(), y));
    }

    static const QFontMetricsF fmNum(msCanvasNumberFont()), fmName(msCanvasNameFont()), fmOff(msCanvasOffFont());
    for (const PicturePlan::Window& w : plan.windows) {
        // A window wholly outside the part being painted changes no pixel of it.
        if (!dirty.intersects(w.reach)) continue;
        const QRectF& frame = w.frame;
        // Off comes first: such a window is here only because it is selected, and it gets the
        // faintest fill. Among windows that are on, the selected one is denser than the others.
        p.fillRect(frame, withAlpha(w.tint, !w.on ? 0.10 : w.selected ? 0.55 : 0.38));
        QPen outline(w.selected ? QColor(Qt::white) : w.tint, w.selected ? 2.0 : 1.0);
        // Qt counts dashes in pen widths, so dividing gives dashes of 5 and gaps of 4 points
        // whatever the width: for width 2 the pattern is 2.5 and 2.
        if (!w.on) outline.setDashPattern({5 / outline.widthF(), 4 / outline.widthF()});
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        // A pen straddles its path. Moving the path in by half the width keeps the outline inside
        // the frame, by 1 point for the selected window and 0.5 for the others.
        const double inset = outline.widthF() / 2;
        p.drawRect(frame.adjusted(inset, inset, -inset, -inset));

        // Labels: number, source name, and "aus" while off, centred.
        if (dirty.intersects(w.labelReach)) {
            const double textWidth = std::max(0.0, frame.width() - 4);
            p.save();
            p.setClipRect(frame.intersected(pic), Qt::IntersectClip);
            double y = w.top;
            p.setPen(Qt::white);
            LayoutThumb::drawCentred(p, QRectF(frame.left() + 2, y, textWidth, fmNum.height()), w.number,
                                     msCanvasNumberFont());
            y += fmNum.height() + 2;
            LayoutThumb::drawCentred(p, QRectF(frame.left() + 2, y, textWidth, fmName.height()), w.name,
                                     msCanvasNameFont());
            y += fmName.height() + 2;
            if (!w.on) {
                p.setPen(withAlpha(Qt::white, 0.7));
                LayoutThumb::drawCentred(p, QRectF(frame.left() + 2, y, textWidth, fmOff.height()),
                                         L10n::tr(utf8("aus")), msCanvasOffFont());
            }
            p.restore();
        }
        // Drawn after the labels' clip is undone and on top of them, so the text cannot cover the
        // handle in a small window.
        if (w.selected)
            p.fillRect(QRectF(frame.right() - handleSide, frame.bottom() - handleSide, handleSide, handleSide),
                       Qt::white);
    }
    p.restore();

    // The picture's edge: green while a drag hovers over it.
    if (targeted_)
        p.setPen(QPen(Theme::role(RoleColor::green, a), 2.5));
    else
        p.setPen(QPen(withAlpha(Qt::white, 0.30), 1));
    p.setBrush(Qt::NoBrush);
    // Half the pen width again, so that the green edge, 2.5 wide and inset by 1.25, is not cut off
    // at the widget's border.
    const double half = p.pen().widthF() / 2;
    p.drawRect(pic.adjusted(half, half, -half, -half));
}
