/*
 * Keeps a push key's fields, paints the key from them and turns mouse input into either a click or
 * a text drag. The setters store a field and repaint, while look() turns the current fields into
 * the measurements that painting, title fitting and meter placement share. Two helper widgets
 * follow the key: the level column is its child, and the glow is a sibling stacked beneath it, so
 * geometry, visibility, parent and press changes must be passed on to them by hand. Mouse handlers
 * let the base button update its down state first and then call syncPressed(), which compares it
 * with the look last shown.
 */
#include "widgets/PanelButton.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MeterHub.h"
#include "widgets/KeyFace.h"
#include "widgets/LEDMeter.h"
#include "widgets/LayoutThumb.h"
#include "widgets/Theme.h"

namespace {

// Rounds to whole pixels and stays at 1 or more, because Qt rejects a pixel size of zero or less.
QFont sizedFont(double size, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(weight);
    return f;
}

// Word-wraps `text` at `width`; true when it takes at most `maxLines` lines
// and no line is wider than the room.
bool wrap(const QString& text, const QFont& font, double width, int maxLines, QStringList* lines, QList<int>* starts) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Word wrapping does not break inside a word, so one word longer than the room shows up
        // here as a natural width above `width`. The 0.01 absorbs rounding in the text
        // measurements.
        if (line.naturalTextWidth() > width + 0.01) fits = false;
        lines->append(text.mid(line.textStart(), line.textLength()).trimmed());
        // Start positions refer to the untrimmed source text, so fit() can later take everything
        // from a given line to the end.
        starts->append(line.textStart());
    }
    layout.endLayout();
    return fits && lines->size() <= maxLines;
}

// Lines laid out once for painting again and again.
QList<QStaticText> staticTexts(const QStringList& lines, const QFont& font) {
    QList<QStaticText> out;
    out.reserve(lines.size());
    for (const QString& line : lines) {
        QStaticText t(line);
        // Plain text keeps a title containing angle brackets from being read as markup.
        t.setTextFormat(Qt::PlainText);
        t.setPerformanceHint(QStaticText::AggressiveCaching);
        // The layout holds for this font only. paintFace() sets the same font on the painter
        // before drawing, otherwise Qt would lay the text out again.
        t.prepare(QTransform(), font);
        out.append(t);
    }
    return out;
}

// The companion under a key that paints its glow, reaching beyond the key.
class KeyGlow : public QWidget {
public:
    // The key is held by a QPointer, since the two widgets are siblings and the parent may destroy
    // either one first.
    KeyGlow(PanelButton* key, QWidget* parent) : QWidget(parent), key_(key) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!key_) return;
        QPainter p(this);
        const double opacity = KeyLookRules::opacity(key_->isEnabled());
        p.setOpacity(opacity);
        const QMargins m = KeyFace::glowMargins();
        // placeGlow() makes this widget the key's rectangle grown by the glow margins, so the
        // key's corner lies at (left, top) in local coordinates.
        const QRectF keyRect(m.left(), m.top(), key_->width(), key_->height());
        // The key, stacked right above, paints its cap over the glow unless
        // it is dimmed or hidden.
        const bool capFollows = opacity >= 1 && key_->isVisible() && key_->parentWidget() == parentWidget() &&
                                key_->geometry().topLeft() == geometry().topLeft() + QPoint(m.left(), m.top());
        KeyFace::paintGlow(p, keyRect, key_->look(), key_->color(), KeyLookRules::radius, Theme::appearanceOf(this),
                           capFollows);
    }

private:
    QPointer<PanelButton> key_;
};

}  // namespace

PanelButton::PanelButton(MeterHub* hub, QWidget* parent) : QAbstractButton(parent), hub_(hub) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::lround(keyHeight_)));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
    // With a parent given, the glow is created now but stays hidden, as a new widget counts as
    // hidden until shown; showEvent() places it again. Without a parent, the ParentChange event
    // creates it later.
    placeGlow();
}

PanelButton::~PanelButton() {
    // The glow belongs to the key's parent, so destroying the key would leave it behind. If the
    // parent has already deleted it, the QPointer is null and nothing happens.
    if (glow_) delete glow_.data();
}

// --- Fields ---------------------------------------------------------------------

void PanelButton::setTitle(const QString& title) {
    if (title_ == title) return;
    title_ = title;
    update();
}

void PanelButton::setHint(const std::optional<QString>& hint) {
    if (hint_ == hint) return;
    hint_ = hint;
    update();
}

void PanelButton::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    if (meterWidget_) meterWidget_->setLit(on);  // repaints the column with its backdrop
    update();
    updateGlow();
}

void PanelButton::setColor(RoleColor color) {
    if (color_ == color) return;
    color_ = color;
    update();
    updateGlow();
}

void PanelButton::setLevel(double level) {
    if (level_ == level) return;
    level_ = level;
    if (!on_) return;  // the level shows only on a lit key
    update();
    updateGlow();
}

void PanelButton::setKeyHeight(double height) {
    if (keyHeight_ == height) return;
    keyHeight_ = height;
    setFixedHeight(int(std::lround(height)));
    // look() takes the unrounded height, so going from 46 to 46.3 keeps the widget at 46 and sends
    // no resize event. The column is therefore placed here explicitly.
    placeMeter();
    update();
}

// Handles three changes: no source removes the column, a new source on an existing column only
// redirects it, and a first source creates it. The title is affected too, because contentWidth()
// sets room aside for the column.
void PanelButton::setMeter(const std::optional<int>& source) {
    if (meter_ == source) return;
    meter_ = source;
    if (!source) {
        delete meterWidget_;
        meterWidget_ = nullptr;
    } else if (meterWidget_) {
        meterWidget_->setSource(*source);
    } else {
        meterWidget_ = new LEDMeter(hub_.data(), *source, on_, this);
        // The column stands on the flat middle of the cap, clear of the rim
        // and the corners: it paints its piece of the cap itself.
        meterWidget_->setBackdrop([this](QPainter& p) {
            p.save();
            // Shifts the painter from the column's coordinates to the key's: for a column at x =
            // 86 the cap starts at -86, so the painted piece lines up with the cap around it.
            p.translate(-QPointF(meterWidget_->pos()));
            KeyFace::paintCap(p, QRectF(rect()), look(), color_, KeyLookRules::radius, Theme::appearanceOf(this));
            p.restore();
        });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        meterWidget_->show();
    }
    placeMeter();
    update();
}

void PanelButton::setThumb(const std::optional<Thumb>& thumb) {
    if (thumb_ == thumb) return;
    thumb_ = thumb;
    update();
}

KeyLook PanelButton::look() const {
    KeyLookInput in;
    in.on = on_;
    in.color = color_;
    in.level = level_;
    // A drag counts as released even if the base button still reports itself down.
    in.pressed = isDown() && !dragging_;
    in.thumb = thumb_.has_value();
    in.height = keyHeight_;
    return KeyLookRules::look(in);
}

QSize PanelButton::sizeHint() const { return QSize(100, int(std::lround(keyHeight_))); }
QSize PanelButton::minimumSizeHint() const { return QSize(40, int(std::lround(keyHeight_))); }

// --- Title --------------------------------------------------------------------

double PanelButton::contentWidth() const {
    // For example, a 100 wide key with padding 8, a column of 6 and spacing 6 leaves 100 - 16 - 12
    // = 72. A key narrower than its trimmings gives 0, never a negative width.
    const KeyLook k = look();
    double w = width() - 2 * k.padding;
    if (meter_) w -= k.meterWidth + k.spacing;
    return std::max(0.0, w);
}

// Returns the cached fit while the translated text, the whole-pixel width and the presence of a
// thumbnail are unchanged. Comparing the translated text means a language change causes a new fit.
// The result refers to the one cache entry, which the next miss overwrites. The initial width of
// -1 can't match, since contentWidth() is at least 0.
const PanelButton::TitleFit& PanelButton::fit() const {
    const QString text = L10n::tr(title_);
    const int width = int(contentWidth());
    const bool thumb = thumb_.has_value();
    if (fit_.width == width && fit_.thumb == thumb && fit_.text == text) return fit_;
    fit_ = TitleFit{text, width, thumb, {}, {}, {}};

    const KeyLook k = look();
    const int largest = int(std::lround(k.titleSize));
    // The subtraction keeps a product that lands a hair above a whole number from being rounded up
    // a full pixel. With size 15 and scale 0.7 the limit is 10.5, so sizes 15 down to 11 are
    // tried.
    const int smallest = int(std::ceil(k.titleSize * k.titleMinScale - 1e-9));
    for (int px = largest; px >= smallest; --px) {
        QFont f = sizedFont(px, QFont::DemiBold);
        QStringList lines;
        QList<int> starts;
        if (wrap(text, f, width, k.titleLines, &lines, &starts)) {
            fit_.font = f;
            fit_.lines = lines;
            fit_.texts = staticTexts(lines, f);
            return fit_;
        }
    }
    // Still too long at the smallest size: keep the lines that fit, elide the last.
    QFont f = sizedFont(smallest, QFont::DemiBold);
    QStringList lines;
    QList<int> starts;
    // The result is already known to be a misfit; only the lines and their starts are needed.
    wrap(text, f, width, k.titleLines, &lines, &starts);
    const QFontMetricsF fm(f);
    QStringList out;
    for (int i = 0; i < k.titleLines && i < lines.size(); ++i) {
        const bool last = i == k.titleLines - 1;
        const QString piece = last ? text.mid(starts[i]).simplified() : lines[i];
        out.append(fm.elidedText(piece, Qt::ElideRight, width));
    }
    fit_.font = f;
    fit_.lines = out;
    fit_.texts = staticTexts(out, f);
    return fit_;
}

QFont PanelButton::titleFont() const { return fit().font; }
QStringList PanelButton::titleLines() const { return fit().lines; }

// --- Painting -----------------------------------------------------------------

void PanelButton::paintEvent(QPaintEvent*) {
    // Pressed from code (setDown) rather than by the mouse: move the meter
    // and redraw the glow once this paint is done.
    if ((isDown() && !dragging_) != pressedLook_)
        QMetaObject::invokeMethod(this, &PanelButton::syncPressed, Qt::QueuedConnection);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(KeyLookRules::opacity(isEnabled()));
    paintFace(p, look(), Theme::appearanceOf(this));
}

void PanelButton::paintFace(QPainter& p, const KeyLook& k, Appearance a) const {
    KeyFace::paintCap(p, QRectF(rect()), k, color_, KeyLookRules::radius, a);

    const QColor ink = KeyFace::ink(k, a);

    // The text column: thumbnail, title lines, hint; centred, 1 point apart.
    const TitleFit& t = fit();
    const QFontMetricsF titleMetrics(t.font);
    const QFont hintFont = sizedFont(k.hintSize, QFont::Normal);
    const QFontMetricsF hintMetrics(hintFont);
    const double thumbHeight = thumb_ ? LayoutThumb::height(k.thumbWidth) : 0;
    const double titleHeight = t.lines.size() * titleMetrics.height();
    const double hintHeight = hint_ ? hintMetrics.height() : 0;
    const int items = (thumb_ ? 1 : 0) + (t.lines.isEmpty() ? 0 : 1) + (hint_ ? 1 : 0);
    // One point for each gap: three items have two, a lone title none. The max covers an empty
    // key, which would otherwise count -1.
    const double total = thumbHeight + titleHeight + hintHeight + std::max(0, items - 1) * 1.0;
    const double left = k.padding;
    const double columnWidth = contentWidth();
    double y = (height() - total) / 2.0 + k.labelOffsetY;

    if (thumb_) {
        const QRectF box(left + (columnWidth - k.thumbWidth) / 2.0, y, k.thumbWidth, thumbHeight);
        LayoutThumb::paint(p, box, *thumb_, Settings::shared().get(LayoutThumb::yDown));
        y += thumbHeight + 1;
    }
    if (!t.texts.isEmpty()) {
        p.setFont(t.font);
        for (const QStaticText& line : t.texts) {
            const QSizeF size = line.size();
            // Centres each line in the title font's line height, as the laid-out text may have a
            // different height of its own.
            const QPointF at(left + (columnWidth - size.width()) / 2.0,
                             y + (titleMetrics.height() - size.height()) / 2.0);
            if (k.textShadowOpacity > 0) {
                p.setPen(QColor(0, 0, 0, int(std::lround(255 * k.textShadowOpacity))));
                // The shadow goes down first so that the ink covers it where they overlap.
                p.drawStaticText(at + QPointF(0, k.textShadowOffsetY), line);
            }
            p.setPen(ink);
            p.drawStaticText(at, line);
            y += titleMetrics.height();
        }
        y += 1;
    }
    if (hint_) {
        QColor dim = ink;
        // Scales the ink's own alpha instead of replacing it, so ink that is already translucent
        // stays proportionally fainter.
        dim.setAlphaF(float(dim.alphaF() * k.hintOpacity));
        p.setFont(hintFont);
        p.setPen(dim);
        const QString text = hintMetrics.elidedText(L10n::tr(*hint_), Qt::ElideRight, columnWidth);
        // Compares the text after eliding, so a width change that cuts the hint elsewhere also
        // lays it out again.
        if (text != hintShown_) {
            hintShown_ = text;
            hintText_ = staticTexts({text}, hintFont).first();
        }
        const QSizeF size = hintText_.size();
        p.drawStaticText(
            QPointF(left + (columnWidth - size.width()) / 2.0, y + (hintMetrics.height() - size.height()) / 2.0),
            hintText_);
    }
}

// --- Mouse --------------------------------------------------------------------

void PanelButton::mousePressEvent(QMouseEvent* event) {
    // A new press clears a drag whose release never reached this key.
    dragging_ = false;
    // Pressing another button while the left one is held ends the tracking too, so no drag starts
    // from that hold.
    tracking_ = event->button() == Qt::LeftButton;
    if (tracking_) pressPos_ = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
    syncPressed();
}

void PanelButton::mouseMoveEvent(QMouseEvent* event) {
    // Swallows moves during a drag, because the base button would otherwise set itself down again
    // when the pointer returns.
    if (dragging_) {
        event->accept();
        return;
    }
    // The distance is the sum of both axes: 6 across and 4 down count as 10.
    if (tracking_ && dragText_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        event->accept();
        startDrag();
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
    // The base button changes its down state as the held pointer leaves or re-enters the key, and
    // the look must follow.
    syncPressed();
}

void PanelButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) tracking_ = false;
    if (dragging_ && event->button() == Qt::LeftButton) {
        // The release that ends a drag is never a click.
        dragging_ = false;
        setDown(false);
        QAbstractButton::mouseReleaseEvent(event);  // not down: clears the press, clicks nothing
        syncPressed();
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
    syncPressed();
}

// Requires a drag text, which mouseMoveEvent() has checked. The flag is set and the look synced
// before grab(), so the drag picture shows a released key. `dragging_` outlasts this call until a
// release, a new press or disabling clears it.
void PanelButton::startDrag() {
    dragging_ = true;
    tracking_ = false;
    setDown(false);
    syncPressed();
    // exec() runs its own event loop, in which the key may be deleted; members must not be touched
    // afterwards without this check.
    QPointer<PanelButton> self(this);
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(*dragText_);
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    drag->setHotSpot(pressPos_);
    emit dragStarted();
    drag->exec(Qt::MoveAction);
    if (!self) return;
    // Whatever became of the drag, the key stands released.
    setDown(false);
    syncPressed();
}

// `pressedLook_` remembers the state last applied, so repeated calls cost nothing. The column is
// placed again because the look's vertical label offset can change with the press.
void PanelButton::syncPressed() {
    const bool pressed = isDown() && !dragging_;
    if (pressed == pressedLook_) return;
    pressedLook_ = pressed;
    placeMeter();
    update();
    updateGlow();
}

// --- Geometry, glow, meter ------------------------------------------------------

void PanelButton::placeMeter() {
    if (!meterWidget_) return;
    const KeyLook k = look();
    const int w = int(std::lround(k.meterWidth));
    const int h = int(std::lround(k.meterHeight));
    // Measured from the right edge: width 100, padding 8 and a column of 6 give x = 86.
    const int x = width() - int(std::lround(k.padding)) - w;
    const int y = int(std::lround((height() - h) / 2.0 + k.labelOffsetY));
    meterWidget_->setGeometry(x, y, w, h);
}

// Creates, reparents, sizes and stacks the glow, and can be called at any time. A key without a
// parent has nowhere to put a sibling, so an existing glow is just hidden.
void PanelButton::placeGlow() {
    QWidget* parent = parentWidget();
    if (!parent) {
        if (glow_) glow_->hide();
        return;
    }
    if (!glow_) {
        glow_ = new KeyGlow(this, parent);
    } else if (glow_->parentWidget() != parent) {
        glow_->setParent(parent);
    }
    glow_->setGeometry(geometry().marginsAdded(KeyFace::glowMargins()));
    // Needed after setParent() too, which hides a widget. isHidden() reports the key's own state,
    // not that of its ancestors.
    glow_->setVisible(!isHidden());
    glow_->stackUnder(this);
}

void PanelButton::updateGlow() {
    if (glow_) glow_->update();
}

void PanelButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeMeter();
    placeGlow();
}

void PanelButton::moveEvent(QMoveEvent* event) {
    QAbstractButton::moveEvent(event);
    // A move leaves the size alone, so only the corner is shifted.
    if (glow_) glow_->move(geometry().marginsAdded(KeyFace::glowMargins()).topLeft());
}

void PanelButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    placeGlow();
}

void PanelButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    // This event also arrives when an ancestor is hidden. The key's own flag is then still shown,
    // so the glow keeps its flag and returns together with the ancestor.
    if (glow_) glow_->setVisible(!isHidden());
}

void PanelButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling drops a press or drag in progress, since a disabled key gets no mouse release
        // to end it.
        if (!isEnabled()) {
            tracking_ = false;
            dragging_ = false;
            setDown(false);
            syncPressed();
        }
        update();
        updateGlow();
        if (meterWidget_) meterWidget_->update();
    }
}

bool PanelButton::event(QEvent* event) {
    const bool handled = QAbstractButton::event(event);
    // A new parent means the old glow sits among the wrong siblings, so it has to move along.
    if (event->type() == QEvent::ParentChange) placeGlow();
    return handled;
}
