#pragma once
// The application's style: Fusion, with the outline of every control it draws
// (text fields, combo boxes and their menus, push and tool buttons, spin
// boxes, check boxes, sliders) in the theme's control border, so that each
// control stands out at 3:1 from the card or window it sits on, in both
// appearances; push buttons with room beside their text; a push button that
// stays pressed (a toggle) on a fill of its own while it is on; and, on the
// light appearance, a slider groove that stands out by itself. Fusion's own
// outline is the window colour darkened, about 1.8:1 on a light card and
// darker than a dark one.
//
// Fusion takes those outlines from the palette's window colour alone, each
// kind of control darkening it by its own factor. The style hands Fusion a
// window colour that darkens to the border, and for a frame a highlight whose
// focus ring reads as well; every other role stays, so fills and texts are
// Fusion's.

#include <QHash>
#include <QList>
#include <QPalette>
#include <QProxyStyle>

#include "widgets/Appearance.h"

class QStyleOptionSlider;

class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();
    ~ThemeStyle() override;

    // The kinds of outline Fusion draws, by how it darkens the window colour.
    enum class Outline { frame, checkBox, slider, menu };
    // The window colour that makes Fusion draw the outline of `kind` in the
    // control border of `a`.
    static QColor windowFor(Outline kind, Appearance a);
    // The outline Fusion draws for `kind` from the window colour `window`.
    static QColor outlineFrom(Outline kind, const QColor& window);
    // The highlight handed to Fusion for a frame, and the focus ring Fusion
    // draws from a highlight: the accent's hue, 3:1 over every surface.
    static QColor highlightFor(Appearance a);
    static QColor focusRingFrom(const QColor& highlight);

    // Room beside a push button's text, so that a label never runs up to
    // the button's edge (Fusion leaves about 4 points).
    static constexpr int pushButtonPadding = 12;
    // The least height of a push button, combo box, text field and spin box:
    // every clickable target is at least 24 points high.
    static constexpr int minTarget = 24;

    // The brightest colour of a push button's face as Fusion fills it (its
    // gradient's top while the pointer is over it): what a button's text must
    // read on.
    static QColor pushButtonFaceTop(Appearance a);
    // A push button that stays pressed, while it is on: a fill that differs
    // from the face of one that is off by 3:1 at least, and the text on it.
    static QColor toggleOnFill(Appearance a);
    static QColor toggleOnText(Appearance a);

    // A scroll bar: a faint track over the page, and a thumb that stands out
    // at 3:1 from the track and from every surface; the thumb is thinner
    // until the pointer is over it or drags it.
    static QColor scrollTrack(Appearance a);  // translucent, laid over the page
    static QColor scrollThumb(Appearance a);
    static constexpr int scrollThumbInset = 2;  // on either side while at rest

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    // The palette handed to Fusion for an outline of `kind` on a control
    // whose option carries `from`: one palette for all of the same colours.
    // Fusion keeps the pictures of frames, buttons and menus in the pixmap
    // cache under the palette's cache key; a palette made anew for every
    // paint, or for every widget, would fill it with pictures never drawn
    // from again.
    QPalette outlinePalette(Outline kind, const QPalette& from) const;
    static constexpr int maxOutlineKeys = 1024;
    static constexpr int maxOutlineColours = 256;

    void drawLightGroove(const QStyleOptionSlider& option, QPainter* painter, const QWidget* widget) const;
    void drawScrollBar(const QStyleOptionSlider& option, QPainter* painter, const QWidget* widget) const;

    // The palettes handed to Fusion: by the colours drawn from with the
    // outline kind and colour group in use (`slot`), and by the cache key of
    // the palette drawn from, for the palettes seen.
    struct OutlineMade {
        QPalette from;
        int slot;
        QPalette made;
    };
    mutable QList<OutlineMade> outlineMade_;
    mutable QHash<QPair<qint64, int>, QPalette> outlineByKey_;
};
