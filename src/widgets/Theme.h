#pragma once
// The window's look: appearance-dependent greys (Color::dyn), the window
// background, the common surface of cards and panel sections, the
// palettes for dark and light, and the controller that follows the setting
// "appearance" ("dark" by default, "light", "system").

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "widgets/Appearance.h"

class QPainter;

// A grey whose level depends on the appearance it is drawn in.
class DynColor {
public:
    constexpr DynColor(double dark, double light) : grey_{dark, light} {}
    constexpr explicit DynColor(DynGrey grey) : grey_(grey) {}

    QColor resolve(Appearance a) const;
    QColor resolve(std::optional<Appearance> a) const;  // none: light
    QColor resolve(const QWidget* w) const;             // by the widget's palette
    DynGrey grey() const { return grey_; }

private:
    DynGrey grey_;
};

namespace Color {
// One grey level for the dark appearance, one for the light one.
inline DynColor dyn(double dark, double light) { return DynColor(dark, light); }
}  // namespace Color

namespace Theme {

// The appearance a widget draws in: decided by its palette's window colour, so
// a subtree with a dark palette (the top bar) is dark whatever the window is.
Appearance appearanceOf(const QWidget* w);
// The appearance the application currently shows.
Appearance current();

QPalette palette(Appearance a);
QColor accent(Appearance a);
// The accent as the fill of anything that carries white text or a white
// symbol (a prominent button, a chosen row or segment): the accent deepened
// just far enough that white reads at 4.5:1 on it, opaque or at 90 % over any
// surface of the appearance.
QColor accentFill(Appearance a);
// The edge of that fill in the dark appearance, where a fill deep enough for
// white text cannot also stand out from the dark greys around it: the accent
// lightened until it reads at 3:1 on every surface and on the lightest grey a
// choice sits among (Color::dyn level 0.30). Invalid in the light appearance,
// where the fill itself stands out.
QColor accentFillEdge(Appearance a);
QColor primaryText(Appearance a);
QColor secondaryText(Appearance a);
QColor separator(Appearance a);
// The standard colour of a role, opaque, for the dark or the light appearance.
QColor role(RoleColor r, Appearance a);

// Contrast as the usual accessibility rule measures it: the relative
// luminance of an opaque colour and the ratio of two (1 to 21).
double luminance(const QColor& c);
double contrast(const QColor& a, const QColor& b);
// `fg` with its alpha blended over the opaque `bg`.
QColor over(const QColor& fg, const QColor& bg);
// The opaque surfaces text and controls stand on: the window background (top,
// bottom) and the card surface (top, bottom).
QList<QColor> surfaces(Appearance a);
// Text reads at 4.5:1 at least, large text and control boundaries at 3:1.
inline constexpr double textContrast = 4.5;
inline constexpr double boundaryContrast = 3.0;
// `fg` moved towards black over a light `bg`, towards white over a dark one,
// just far enough to read at `ratio` over it.
QColor readableOn(const QColor& fg, const QColor& bg, double ratio = textContrast);
// A role colour used as text: the role's hue, darker in the light appearance
// and lighter in the dark one, as far as it takes to read on every surface.
QColor roleText(RoleColor r, Appearance a);
// The boundary of a control the kit draws itself (a switch's track, a drop
// zone's or an empty tile's outline): 3:1 over every surface.
QColor controlBorder(Appearance a);
// The fill of a switch's track when it is off: 3:1 over every surface, the
// white knob at 3:1 on it.
QColor switchTrackOff(Appearance a);
// The fill of a switch's track when it is on: the accent deepened until it
// stands out from the off track at 3:1 (by more than hue), the knob reading on
// it the better.
QColor switchTrackOn(Appearance a);
// The edge of the on track in the dark appearance, where a fill that deep
// sinks into the card: the accent edge of a chosen fill (3:1 over every
// surface). Invalid in the light appearance.
QColor switchTrackOnEdge(Appearance a);
// `from` mixed towards `to` in small steps until it reads at `ratio` against
// every colour of `grounds`; `to` when no step does.
QColor standingOut(const QColor& from, const QColor& to, const QList<QColor>& grounds, double ratio);

// The window background: top to bottom, Color::dyn(0.135, 0.94575) to
// Color::dyn(0.085, 0.97325).
QLinearGradient background(const QRectF& rect, Appearance a);
void paintBackground(QPainter& p, const QRectF& rect, Appearance a);

// A blurred shadow of a rounded rectangle (blur radius in points, offset
// applied to the shape). Cached per size, radius, blur and colour.
// `covered`: rectangles that the caller paints opaque right after, in the
// painter's coordinates; the shadow's stretched middle leaves out what falls
// inside them (the same picture for less work; a large card's shadow lies
// mostly under the card).
void paintShadow(QPainter& p, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal blur, QPointF offset,
                 const QList<QRect>& covered = {});
// How far a blurred edge has faded at `x` standard deviations past it (the
// normal distribution up to x): near 0 well inside, 0.5 on the edge, near 1
// well outside. Soft shadows and glows drawn as gradients use it.
double blurFade(double x);
// Room a card needs around it for its shadow.
QMargins surfaceShadowMargins();
// The card surface on `rect` (shadow, gradient fill, inner border), drawn
// behind content of exactly that rectangle. The shadow under the opaque fill
// is left out where the painter lets the fill cover it.
void paintPanelSurface(QPainter& p, const QRectF& rect, qreal radius, Appearance a);
// Whether card surfaces and key glows leave out the shadow under what covers
// it opaque (on by default); off, the whole shadow is drawn (for comparison).
void setShadowTrim(bool on);
bool shadowTrim();

// Whether a widget should show its focus ring: it has the focus and the focus
// came by keyboard (never after a mouse click or at start).
bool showsFocusRing(const QWidget* w);

// Sets the style (Fusion with themed control outlines, ThemeStyle) and our
// palettes, and follows "appearance" live.
void install();

}  // namespace Theme

// Applies the setting "appearance" to the application and keeps it applied:
// when the setting changes, and in "system" mode when the platform palette or
// theme changes (its lightness decides dark or light).
class ThemeController : public QObject {
    Q_OBJECT
public:
    static ThemeController& shared();

    Appearance appearance() const { return appearance_; }
    // The platform's own appearance, read from its palette.
    Appearance platformAppearance() const;
    void apply();

signals:
    void appearanceChanged(Appearance a);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemeController();
    void scheduleRecheck();

    Appearance appearance_ = Appearance::dark;
    bool applying_ = false;
    bool recheckQueued_ = false;
    bool filtering_ = false;
};

// A card or panel section: draws the common surface behind its content. The
// widget keeps transparent room for the shadow around the surface; its layout's
// contents margins are exactly that room, so the content gets the surface's
// rectangle and is neither clipped nor padded.
class PanelSurface : public QWidget {
    Q_OBJECT
public:
    explicit PanelSurface(qreal radius = ThemeLevels::cardRadius, QWidget* parent = nullptr);

    // Puts `content` on a new surface (the view modifier of the same name).
    static PanelSurface* wrap(QWidget* content, qreal radius = ThemeLevels::cardRadius, QWidget* parent = nullptr);

    qreal radius() const { return radius_; }
    QRectF surfaceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
};

// Paints Theme::background over its whole area (the page area, the drawer).
class ThemeBackground : public QWidget {
    Q_OBJECT
public:
    explicit ThemeBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
