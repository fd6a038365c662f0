/*
 * Turns grey levels, accents and role colours into concrete colours for the dark or the light
 * appearance, and paints shadows, card surfaces and window backgrounds with them. Most of the
 * derived colours come from one search, pushTowards(), which walks a colour towards black or white
 * until a contrast test passes. ThemeController turns the setting into an application palette;
 * widgets then read their appearance back from their own palette's window colour when they paint,
 * so the palette is the link between the controller and the drawing code. A card goes through
 * paintPanelSurface() and paintShadow(), which draws from blurred pixmaps kept in QPixmapCache.
 * The colour caches are plain statics without locks and belong to the main thread.
 */
#include "widgets/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Settings.h"
#include "widgets/KeyGuard.h"
#include "widgets/ThemeStyle.h"

namespace {

QColor greyColor(double level, double alpha = 1.0) {
    const int v = std::clamp(int(std::lround(level * 255.0)), 0, 255);
    QColor c(v, v, v);
    c.setAlphaF(float(alpha));
    return c;
}

// Three box blurs approximate a Gaussian of standard deviation sigma.
void boxBlurAlpha(QImage& img, int radius) {
    // Each pixel is addressed as one byte, so the image has to be in an 8-bit format such as
    // Format_Alpha8.
    if (radius < 1) return;
    const int w = img.width(), h = img.height();
    // A copy of the row or column being blurred. Results are written back in place, while the
    // sliding window still has to subtract the original values behind it.
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int len = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> uchar& { return horizontal ? img.scanLine(o)[i] : img.scanLine(i)[o]; };
            for (int i = 0; i < len; ++i) line[i] = at(i);
            int sum = 0;
            const int win = 2 * radius + 1;
            // Pixels outside the image count as zero, so the blur fades out at the borders.
            for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < len) ? line[i] : 0;
            for (int i = 0; i < len; ++i) {
                at(i) = uchar(sum / win);
                const int add = i + radius + 1, drop = i - radius;
                if (add < len) sum += line[add];
                if (drop >= 0) sum -= line[drop];
            }
        }
    };
    // A horizontal and a vertical pass together make one square box blur, so the image needs only
    // one-dimensional work.
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

}  // namespace

// ---------------------------------------------------------------- DynColor

QColor DynColor::resolve(Appearance a) const { return greyColor(grey_.level(a)); }
QColor DynColor::resolve(std::optional<Appearance> a) const { return greyColor(grey_.level(a)); }
// A null widget resolves by the application's palette, through appearanceOf().
QColor DynColor::resolve(const QWidget* w) const { return resolve(Theme::appearanceOf(w)); }

// ---------------------------------------------------------------- Theme

namespace Theme {

// Reads the window colour back from the palette instead of asking the controller, and falls back
// to the application's palette for a null widget.
Appearance appearanceOf(const QWidget* w) {
    const QPalette pal = w ? w->palette() : QApplication::palette();
    return AppearanceRules::fromWindowLightness(pal.color(QPalette::Window).lightness());
}

Appearance current() { return ThemeController::shared().appearance(); }

// role() holds the same two values for RoleColor::blue as separate literals, so a change here does
// not reach it.
QColor accent(Appearance a) { return a == Appearance::dark ? QColor(10, 132, 255) : QColor(0, 122, 255); }

QColor primaryText(Appearance a) { return a == Appearance::dark ? QColor(235, 235, 235) : QColor(29, 29, 31); }

QColor secondaryText(Appearance a) {
    // Dimmed, yet 4.5:1 over every surface of its appearance.
    return a == Appearance::dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 153);
}

// Undoes the sRGB transfer curve per channel before weighting. Alpha is ignored, so a translucent
// colour such as secondaryText() has to go through over() first.
double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// The order of the arguments does not matter, as the lighter one is always the numerator. White
// against black gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The result is opaque, and the alpha of `bg` is not looked at. White at alpha 0.5 over black
// gives the middle grey 0.5.
QColor over(const QColor& fg, const QColor& bg) {
    const double t = fg.alphaF();
    auto mix = [t](double f, double b) { return f * t + b * (1 - t); };
    return QColor::fromRgbF(float(mix(fg.redF(), bg.redF())), float(mix(fg.greenF(), bg.greenF())),
                            float(mix(fg.blueF(), bg.blueF())));
}

QList<QColor> surfaces(Appearance a) {
    return {DynColor(ThemeLevels::backgroundTop).resolve(a), DynColor(ThemeLevels::backgroundBottom).resolve(a),
            DynColor(ThemeLevels::surfaceTop).resolve(a), DynColor(ThemeLevels::surfaceBottom).resolve(a)};
}

namespace {
// `fg` mixed towards `to` in small steps until `enough` holds.
template <typename Enough>
QColor pushTowards(const QColor& fg, const QColor& to, Enough enough) {
    // Step 0 is `fg` itself, so a colour that already passes keeps its channels and only loses its
    // alpha. Each further step adds 2 % of `to`, and the first that passes is returned, the one
    // nearest to `fg`.
    for (int step = 0; step <= 50; ++step) {
        const double t = step / 50.0;
        const QColor c = QColor::fromRgbF(float(fg.redF() + (to.redF() - fg.redF()) * t),
                                          float(fg.greenF() + (to.greenF() - fg.greenF()) * t),
                                          float(fg.blueF() + (to.blueF() - fg.blueF()) * t));
        if (enough(c)) return c;
    }
    // Step 50 has already tried `to`, so reaching this line means that even `to` fails the test;
    // the caller gets it without the contrast it asked for.
    return to;
}
}  // namespace

QColor accentFill(Appearance a) {
    // The search runs once per appearance. Its inputs depend on nothing but the appearance, so an
    // entry never has to be dropped.
    static QHash<int, QColor> made;  // main thread only, like every view
    const int key = a == Appearance::dark ? 1 : 0;
    if (auto it = made.constFind(key); it != made.constEnd()) return *it;
    QList<QColor> grounds = surfaces(a);
    grounds.append(greyColor(1.0));  // the brightest a 90 % fill could ever stand on
    const QColor fill = pushTowards(accent(a), QColor(0, 0, 0), [&](const QColor& c) {
        // The plain accent does not pass: white on the light one reaches about 4.0:1, on the dark
        // one about 3.65:1. The opaque test comes first; the 90 % blend is then tested over each
        // ground.
        if (contrast(Qt::white, c) < textContrast) return false;
        QColor translucent = c;
        translucent.setAlphaF(0.9f);
        return std::all_of(grounds.begin(), grounds.end(),
                           [&](const QColor& g) { return contrast(Qt::white, over(translucent, g)) >= textContrast; });
    });
    made.insert(key, fill);
    return fill;
}

QColor accentFillEdge(Appearance a) {
    // An invalid QColor stands for "no edge", so callers have to check isValid() before they draw
    // with it.
    if (a == Appearance::light) return {};
    static const QColor edge = [] {
        QList<QColor> grounds = surfaces(Appearance::dark);
        grounds.append(greyColor(0.30));
        return pushTowards(accent(Appearance::dark), QColor(255, 255, 255), [&](const QColor& c) {
            return std::all_of(grounds.begin(), grounds.end(),
                               [&](const QColor& g) { return contrast(c, g) >= boundaryContrast; });
        });
    }();
    return edge;
}

QColor readableOn(const QColor& fg, const QColor& bg, double ratio) {
    // Black and white contrast equally with a background of luminance about 0.179, at roughly
    // 4.58:1. Splitting at 0.18 therefore leaves the chosen end above 4.5:1 for any background, so
    // the default ratio can be reached; a higher one may not be, and then the result is plain
    // black or white.
    const QColor to = luminance(bg) > 0.18 ? QColor(0, 0, 0) : QColor(255, 255, 255);
    // Blending first makes a translucent `fg` opaque, so the contrast is measured on the colour
    // that is seen.
    return pushTowards(over(fg, bg), to, [&](const QColor& c) { return contrast(c, bg) >= ratio; });
}

QColor roleText(RoleColor r, Appearance a) {
    static QHash<int, QColor> made;  // main thread only, like every view
    // Two keys per role, the even one for light and the odd one for dark, so no two combinations
    // share an entry.
    const int key = int(r) * 2 + (a == Appearance::dark ? 1 : 0);
    if (auto it = made.constFind(key); it != made.constEnd()) return *it;
    const QList<QColor> under = surfaces(a);
    const QColor to = a == Appearance::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const QColor text = pushTowards(role(r, a), to, [&](const QColor& c) {
        return std::all_of(under.begin(), under.end(), [&](const QColor& s) { return contrast(c, s) >= textContrast; });
    });
    made.insert(key, text);
    return text;
}

// Fixed levels, not searched for like roleText(): if the surface levels change, these have to be
// checked again by hand.
QColor controlBorder(Appearance a) { return a == Appearance::dark ? greyColor(0.53) : greyColor(0.5); }

// The track itself stands out from the card at 3:1 (a pale track was found
// only by its outline, a dark one sank into the dark card); the white knob
// still reads on it.
QColor switchTrackOff(Appearance a) { return controlBorder(a); }

// With no grounds the test holds at once and `from` comes back unchanged.
QColor standingOut(const QColor& from, const QColor& to, const QList<QColor>& grounds, double ratio) {
    return pushTowards(from, to, [&](const QColor& c) {
        return std::all_of(grounds.begin(), grounds.end(), [&](const QColor& g) { return contrast(c, g) >= ratio; });
    });
}

// The accent is nearly as bright as the off track in both appearances, with a contrast close to
// 1:1, so it has to be darkened a good deal before the two states differ by lightness. Both
// colours are computed on the first call, whichever appearance is asked for.
QColor switchTrackOn(Appearance a) {
    // A little above 3:1, so the blend at the knob's and the track's rounded
    // edges leaves the tracks' middles at 3:1 or more.
    static const QColor dark =
        standingOut(accent(Appearance::dark), QColor(0, 0, 0), {switchTrackOff(Appearance::dark)}, 3.3);
    static const QColor light =
        standingOut(accent(Appearance::light), QColor(0, 0, 0), {switchTrackOff(Appearance::light)}, 3.3);
    return a == Appearance::dark ? dark : light;
}

QColor switchTrackOnEdge(Appearance a) { return accentFillEdge(a); }

QColor separator(Appearance a) { return a == Appearance::dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26); }

QColor role(RoleColor r, Appearance a) {
    const bool dark = a == Appearance::dark;
    switch (r) {
        case RoleColor::red:
            return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
        case RoleColor::green:
            return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
        case RoleColor::yellow:
            return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
        case RoleColor::blue:
            return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
        case RoleColor::orange:
            return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
        case RoleColor::gray:
            return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
        case RoleColor::purple:
            return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
        case RoleColor::teal:
            return dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
        case RoleColor::pink:
            return dark ? QColor(255, 55, 95) : QColor(255, 45, 85);
        case RoleColor::mint:
            return dark ? QColor(99, 230, 226) : QColor(0, 199, 190);
        case RoleColor::indigo:
            return dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
    }
    // A value that matches no case gets the gray pair, so the result is a valid colour for any
    // input.
    return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
}

QPalette palette(Appearance a) {
    QPalette p;
    const bool dark = a == Appearance::dark;
    // appearanceOf() decides dark or light from the lightness of this very colour, so the two
    // background levels have to stay on their own sides of the threshold in AppearanceRules.
    const QColor window = DynColor(ThemeLevels::backgroundTop).resolve(a);
    const QColor text = primaryText(a);
    const QColor base = dark ? greyColor(0.105) : greyColor(1.0);
    const QColor alt = dark ? greyColor(0.14) : greyColor(0.96);
    const QColor button = dark ? greyColor(0.27) : greyColor(0.985);
    const QColor disabledText = dark ? greyColor(0.45) : greyColor(0.62);
    const QColor acc = accent(a);

    // setColor() without a group writes the active, inactive and disabled groups together. The
    // overrides for single groups therefore have to stay below these calls, or they would be
    // overwritten.
    auto all = [&](QPalette::ColorRole role, const QColor& c) { p.setColor(role, c); };
    all(QPalette::Window, window);
    all(QPalette::WindowText, text);
    all(QPalette::Base, base);
    all(QPalette::AlternateBase, alt);
    all(QPalette::Text, text);
    all(QPalette::Button, button);
    all(QPalette::ButtonText, text);
    all(QPalette::BrightText, QColor(255, 69, 58));
    all(QPalette::Highlight, acc);
    all(QPalette::HighlightedText, Qt::white);
    all(QPalette::Link, dark ? QColor(100, 175, 255) : QColor(0, 88, 190));
    all(QPalette::LinkVisited, dark ? QColor(172, 132, 255) : QColor(120, 80, 200));
    all(QPalette::ToolTipBase, dark ? greyColor(0.17) : greyColor(0.98));
    all(QPalette::ToolTipText, text);
    all(QPalette::PlaceholderText, dark ? greyColor(0.53) : greyColor(0.45));
    all(QPalette::Light, dark ? greyColor(0.36) : greyColor(1.0));
    all(QPalette::Midlight, dark ? greyColor(0.3) : greyColor(0.92));
    all(QPalette::Mid, dark ? greyColor(0.2) : greyColor(0.78));
    all(QPalette::Dark, dark ? greyColor(0.08) : greyColor(0.62));
    all(QPalette::Shadow, greyColor(0.0));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, dark ? greyColor(0.35) : greyColor(0.75));
    p.setColor(QPalette::Disabled, QPalette::Button, dark ? greyColor(0.22) : greyColor(0.95));
    p.setColor(QPalette::Inactive, QPalette::Highlight, acc);
    return p;
}

// The gradient spans exactly `rect`, so pass the whole area even for a partial repaint; a smaller
// rectangle would squeeze the full run of greys into it.
QLinearGradient background(const QRectF& rect, Appearance a) {
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0.0, DynColor(ThemeLevels::backgroundTop).resolve(a));
    g.setColorAt(1.0, DynColor(ThemeLevels::backgroundBottom).resolve(a));
    return g;
}

void paintBackground(QPainter& p, const QRectF& rect, Appearance a) { p.fillRect(rect, background(rect, a)); }

namespace {
// The blurred, tinted shadow of a rounded rectangle of `size`, `pad` of room
// around it; cached.
QPixmap shadowPixmap(QSize size, int pad, qreal cornerRadius, const QColor& color, qreal blur, qreal sigma) {
    // `pad` and `sigma` are not part of the key because paintShadow() derives both from `blur`. A
    // caller that chose them independently would get a pixmap made for other values. The offset is
    // missing too, as it only moves the drawing.
    const QString key = QStringLiteral("tavinor-shadow-%1x%2-%3-%4-%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(color.rgba(), 8, 16);
    QPixmap pix;
    if (QPixmapCache::find(key, &pix)) return pix;
    QImage mask(size + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
    // A new QImage holds uninitialised memory; the padding has to start out fully transparent.
    mask.fill(0);
    {
        // The scope ends the painter before boxBlurAlpha() reads and writes the pixels directly.
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.setPen(Qt::NoPen);
        mp.setBrush(Qt::black);
        mp.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), cornerRadius, cornerRadius);
    }
    // Box radius for one of three passes: sigma^2 = 3 * ((2r+1)^2 - 1) / 12.
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    // For blur 6, sigma is 3 and (sqrt(37) - 1) / 2 = 2.54 rounds to a radius of 3. Three passes
    // then reach 9 pixels, just the padding of ceil(3 * 3).
    boxBlurAlpha(mask, r);
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter tp(&tinted);
        // DestinationIn keeps the filled colour and multiplies it by the mask's alpha, so the
        // final strength is the colour's own alpha times the blurred coverage.
        tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tp.drawImage(0, 0, mask);
    }
    pix = QPixmap::fromImage(tinted);
    QPixmapCache::insert(key, pix);
    return pix;
}
}  // namespace

void paintShadow(QPainter& p, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal blur, QPointF offset,
                 const QList<QRect>& covered) {
    if (shape.isEmpty() || color.alpha() == 0) return;
    // The blur radius counts as two standard deviations. The lower limit keeps sigma above zero
    // when no blur is asked for.
    const qreal sigma = std::max<qreal>(blur / 2.0, 0.5);
    const int pad = int(std::ceil(sigma * 3.0));
    // Sizes are rounded up to whole pixels for the pixmap, while the origin keeps its fraction.
    const QSize size(int(std::ceil(shape.width())), int(std::ceil(shape.height())));
    const QPointF origin(shape.left() - pad + offset.x(), shape.top() - pad + offset.y());
    // Beyond its corners and the blur's reach the shadow is the same along each
    // edge: a large shape is drawn in nine pieces from the shadow of a small
    // one, its middle row and column stretched, so a new size (a resize of the
    // window) costs no new blur.
    const int tmpl = 2 * (int(std::ceil(cornerRadius)) + pad) + 2;
    // With corner radius 10 and pad 9 the limit is 2 * (10 + 9) + 2 = 40: up to 40 x 40 the shadow
    // is drawn whole, from a pixmap of its own size.
    if (size.width() <= tmpl && size.height() <= tmpl) {
        p.drawPixmap(origin, shadowPixmap(size, pad, cornerRadius, color, blur, sigma));
        return;
    }
    // Each axis is limited separately, so a wide, low shape is stretched only sideways.
    const QSize small(std::min(size.width(), tmpl), std::min(size.height(), tmpl));
    const QPixmap pix = shadowPixmap(small, pad, cornerRadius, color, blur, sigma);
    // Cuts of the template and of the target, per axis: [0, m) as is, the
    // middle line [m, m + 1) stretched, the rest as is at the far end.
    auto cuts = [](int templ, int target, int pad) {
        struct Cut {
            int m, tail, stretch;
        };
        // An axis that already fits becomes one head piece over its full length; the empty middle
        // and tail are skipped in piece().
        if (templ == target) return Cut{templ + 2 * pad, 0, 0};
        const int m = pad + templ / 2;
        const int tail = templ + 2 * pad - m - 1;
        // For a template of 40, a target of 300 and pad 9: m = 29, tail = 28 and the middle covers
        // 318 - 29 - 28 = 261. Corner and blur reach up to 28 from the left and down to 30 from
        // the right, so column 29 is free of both and can be stretched.
        return Cut{m, tail, target + 2 * pad - m - tail};
    };
    const auto cx = cuts(small.width(), size.width(), pad);
    const auto cy = cuts(small.height(), size.height(), pad);
    // The source rectangle counts in the pixmap's own pixels, the target in the painter's units.
    const qreal dpr = pix.devicePixelRatio();
    auto draw = [&](int sx, int sw, int tx, int tw, int sy, int sh, int ty, int th) {
        p.drawPixmap(QRectF(origin.x() + tx, origin.y() + ty, tw, th), pix,
                     QRectF(sx * dpr, sy * dpr, sw * dpr, sh * dpr));
    };
    // Leaving out covered parts keeps every other pixel only where pieces
    // start on whole device pixels and a stretched piece is cut across its
    // stretch (where each line of it is the same).
    const QTransform d = p.deviceTransform();
    const auto whole = [](qreal v) { return v == std::round(v); };
    // Small shapes can produce inverted covers: with radius 10, paintPanelSurface() takes 11 off
    // each side, which leaves nothing of a width of 20. Those are dropped here.
    QList<QRect> covers;
    for (const QRect& c : covered)
        if (c.isValid()) covers.append(c);
    // A rotated, sheared or mirrored painter, or a fractional scale such as 1.5, turns trimming
    // off, and the whole shadow is drawn.
    const bool trim = !covers.isEmpty() && whole(origin.x()) && whole(origin.y()) && d.type() <= QTransform::TxScale &&
                      d.m11() > 0 && d.m22() > 0 && whole(d.m11()) && whole(d.m22()) && whole(d.dx()) && whole(d.dy());
    const int ox = trim ? int(origin.x()) : 0, oy = trim ? int(origin.y()) : 0;
    // The parts of [from, to) that no cover spanning [across0, across1) hides.
    auto open = [&](int from, int to, int across0, int across1, bool rows) {
        // Starts with the full range and cuts each cover out of what is left: [0, 100) with a
        // cover over [30, 60) leaves [0, 30) and [60, 100).
        QList<std::pair<int, int>> parts{{from, to}};
        for (const QRect& c : covers) {
            // a0 and a1 bound the cover across the cut, c0 and c1 along it; `rows` swaps the axes.
            const int a0 = rows ? c.left() : c.top(), a1 = a0 + (rows ? c.width() : c.height());
            const int c0 = rows ? c.top() : c.left(), c1 = c0 + (rows ? c.height() : c.width());
            // A cover that spans only part of the width hides no complete line, so it is ignored.
            // That may draw more than needed, but never leaves a gap.
            if (a0 > across0 || a1 < across1) continue;
            QList<std::pair<int, int>> next;
            for (const auto& [f, t] : parts) {
                // A cover beside the part leaves it whole through one of these two tests, and one
                // over all of it adds nothing. No empty range is ever appended.
                if (c0 > f) next.append({f, std::min(t, c0)});
                if (c1 < t) next.append({std::max(f, c1), t});
            }
            parts = next;
        }
        return parts;
    };
    auto piece = [&](int sx, int sw, int tx, int tw, int sy, int sh, int ty, int th) {
        if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
        // A stretched axis has a source of one line and a target of at least two, so unequal
        // lengths identify it reliably.
        const bool stretchX = sw != tw, stretchY = sh != th;
        // Corners are stretched on neither axis and the centre on both, so they are not cut: they
        // are drawn whole, or left out when a single cover contains them.
        if (!trim || stretchX == stretchY) {
            if (trim) {
                const QRect t(ox + tx, oy + ty, tw, th);
                for (const QRect& c : covers)
                    if (c.contains(t)) return;
            }
            draw(sx, sw, tx, tw, sy, sh, ty, th);
            return;
        }
        if (stretchX) {  // the same in every column: keep the rows no cover hides
            // The rows are not stretched here, so source and target move by the same number of
            // lines. `oy` is subtracted because draw() adds the origin again.
            for (const auto& [f, t] : open(oy + ty, oy + ty + th, ox + tx, ox + tx + tw, true))
                draw(sx, sw, tx, tw, sy + (f - oy - ty), t - f, f - oy, t - f);
        } else {  // the same in every row: keep the columns
            for (const auto& [f, t] : open(ox + tx, ox + tx + tw, oy + ty, oy + ty + th, false))
                draw(sx + (f - ox - tx), t - f, f - ox, t - f, sy, sh, ty, th);
        }
    };
    // Each entry is source start, source length, target start, target length. In the example of
    // 300 that is {0, 29, 0, 29}, {29, 1, 29, 261}, {30, 28, 290, 28}, ending at 318 without gap
    // or overlap.
    const int xs[3][4] = {{0, cx.m, 0, cx.m},
                          {cx.m, cx.stretch ? 1 : 0, cx.m, cx.stretch},
                          {cx.m + (cx.stretch ? 1 : 0), cx.tail, cx.m + cx.stretch, cx.tail}};
    const int ys[3][4] = {{0, cy.m, 0, cy.m},
                          {cy.m, cy.stretch ? 1 : 0, cy.m, cy.stretch},
                          {cy.m + (cy.stretch ? 1 : 0), cy.tail, cy.m + cy.stretch, cy.tail}};
    for (const auto& y : ys)
        for (const auto& x : xs) piece(x[0], x[1], x[2], x[3], y[0], y[1], y[2], y[3]);
}

// The values at x = -1, 0 and 1 are about 0.16, 0.5 and 0.84.
double blurFade(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

QMargins surfaceShadowMargins() {
    // Three standard deviations of the blur around the shape, plus the offset below.
    const int spread = int(std::ceil(ThemeLevels::shadowRadius / 2.0 * 3.0));
    // The shadow is shifted down, so the room above shrinks by the offset and the room below grows
    // by it; the top margin stops at zero.
    return QMargins(spread, std::max(0, spread - int(ThemeLevels::shadowOffsetY)), spread,
                    spread + int(ThemeLevels::shadowOffsetY));
}

namespace {
// One switch for the whole process. Setting it repaints nothing, so it takes effect with the next
// paint.
bool themeShadowTrim = true;
}  // namespace

void setShadowTrim(bool on) { themeShadowTrim = on; }
bool shadowTrim() { return themeShadowTrim; }

// The order matters: the shadow goes first, the opaque fill hides its middle, and the border lies
// on top. The painter's state is restored at the end.
void paintPanelSurface(QPainter& p, const QRectF& rect, qreal radius, Appearance a) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor top = DynColor(ThemeLevels::surfaceTop).resolve(a);
    const QColor bottom = DynColor(ThemeLevels::surfaceBottom).resolve(a);
    // Where the fill covers whole pixels with an opaque colour (a whole
    // rectangle, clear of the rounded corners, by a pixel more), nothing under
    // it shows: the shadow leaves that out.
    QList<QRect> covered;
    if (themeShadowTrim && p.opacity() >= 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
        top.alpha() == 255 && bottom.alpha() == 255 && rect.toRect() == rect) {
        const QRect r = rect.toRect();
        const int c = int(std::ceil(radius)) + 1;
        // Two overlapping rectangles form a cross that leaves out the corners. For radius 10 and a
        // card of 300 x 200, c is 11 and they measure 278 x 198 and 298 x 178.
        covered = {r.adjusted(c, 1, -c, -1), r.adjusted(1, c, -1, -c)};
    }
    paintShadow(p, rect, radius, QColor(0, 0, 0, int(255 * ThemeLevels::shadowAlpha)), ThemeLevels::shadowRadius,
                QPointF(0, ThemeLevels::shadowOffsetY), covered);

    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);

    const qreal half = ThemeLevels::borderWidth / 2.0;
    // A pen is centred on its path, so moving the path in by half the width keeps the stroke
    // inside `rect`. The corner radius shrinks by the same amount to stay concentric with the
    // fill, and stops at zero.
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    QLinearGradient stroke(rect.topLeft(), rect.bottomLeft());
    stroke.setColorAt(0.0, QColor(255, 255, 255, int(std::lround(255 * ThemeLevels::borderTopWhiteAlpha))));
    stroke.setColorAt(1.0, QColor(0, 0, 0, int(std::lround(255 * ThemeLevels::borderBottomBlackAlpha))));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(stroke), ThemeLevels::borderWidth));
    p.drawRoundedRect(inner, std::max<qreal>(0, radius - half), std::max<qreal>(0, radius - half));
    p.restore();
}

// Qt keeps WA_KeyboardFocusChange on the top-level window, not on the focused widget, hence the
// call to window(). A null widget gives false.
bool showsFocusRing(const QWidget* w) {
    // No ring where Space does not press the control (the page takes it);
    // a text input keeps its keys.
    return w && w->hasFocus() && w->window()->testAttribute(Qt::WA_KeyboardFocusChange) &&
           (!PageSpace::taken(w) || PageSpace::keepsKeys(w));
}

void install() {
    // The application takes ownership of the style. It is set before apply(), so our palette is
    // the last one put in place. The QApplication has to exist already, as apply() may install a
    // filter on it.
    QApplication::setStyle(new ThemeStyle);
    ThemeController::shared().apply();
}

}  // namespace Theme

// ---------------------------------------------------------------- ThemeController

ThemeController& ThemeController::shared() {
    // Created on first use and never deleted, so no destructor runs at exit. Creating it only
    // connects to the settings; nothing is applied until apply() is called.
    static ThemeController* instance = new ThemeController();
    return *instance;
}

ThemeController::ThemeController() {
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == AppearanceRules::appearance) apply();
    });
}

Appearance ThemeController::platformAppearance() const {
    // An application palette without any role of its own resolves to the
    // platform's palette (or the style's when the platform has none).
    QPalette probe;
    // The application's palette is swapped for a moment to read the platform's, which can send
    // palette events. apply() calls this with applying_ set, so eventFilter() does not take them
    // for a change of the platform.
    probe.setResolveMask(0);
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(probe);
    const Appearance a =
        AppearanceRules::fromWindowLightness(QApplication::palette().color(QPalette::Window).lightness());
    QApplication::setPalette(saved);
    return a;
}

void ThemeController::apply() {
    // Setting palettes below can lead back here through events; the flag stops the nested call.
    if (applying_) return;
    applying_ = true;
    const QString setting = Settings::shared().get(AppearanceRules::appearance);
    const auto preferred = AppearanceRules::preferredScheme(setting);
    const Appearance a = preferred ? *preferred : platformAppearance();
    QApplication::setPalette(Theme::palette(a));

    // Only "system" needs to hear about the platform changing its look.
    const bool follow = !preferred.has_value();
    // A filter on the application sees the events of every object, so it is installed only while
    // following the platform, and filtering_ keeps install and removal paired.
    if (follow != filtering_) {
        if (follow)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
        filtering_ = follow;
    }
    // Cleared before the signal, so a slot that changes the setting can run apply() again.
    applying_ = false;
    // The palette is set on every call, but the signal goes out only on a real change. appearance_
    // starts as dark, so a first apply() that lands on dark emits nothing.
    if (a != appearance_) {
        appearance_ = a;
        emit appearanceChanged(a);
    }
}

void ThemeController::scheduleRecheck() {
    if (recheckQueued_) return;
    recheckQueued_ = true;
    // The zero timer runs after the current event has been handled and folds a burst of theme
    // events into one apply(). The flag is cleared first, so a later change can queue a new check.
    QTimer::singleShot(0, this, [this] {
        recheckQueued_ = false;
        apply();
    });
}

bool ThemeController::eventFilter(QObject* watched, QEvent* event) {
    // Events that our own setPalette() causes arrive with applying_ set and are ignored. A
    // ThemeChange counts from any object, a palette change only from the application itself. No
    // event is swallowed.
    if (!applying_ && (event->type() == QEvent::ThemeChange ||
                       (event->type() == QEvent::ApplicationPaletteChange && watched == qApp)))
        scheduleRecheck();
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- PanelSurface

PanelSurface::PanelSurface(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    auto* layout = new QVBoxLayout(this);
    // surfaceRect() removes the same margins, so the content and the painted surface match only as
    // long as both use surfaceShadowMargins().
    layout->setContentsMargins(Theme::surfaceShadowMargins());
    layout->setSpacing(0);
}

PanelSurface* PanelSurface::wrap(QWidget* content, qreal radius, QWidget* parent) {
    auto* surface = new PanelSurface(radius, parent);
    // The layout makes the new surface the parent of `content`. The surface itself belongs to
    // `parent`, or to the caller when that is null.
    surface->layout()->addWidget(content);
    return surface;
}

QRectF PanelSurface::surfaceRect() const { return QRectF(rect().marginsRemoved(Theme::surfaceShadowMargins())); }

void PanelSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Theme::paintPanelSurface(p, surfaceRect(), radius_, Theme::appearanceOf(this));
}

// ---------------------------------------------------------------- ThemeBackground

ThemeBackground::ThemeBackground(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

void ThemeBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fills the full rect(), not just the exposed part, so the gradient stays continuous across
    // partial repaints.
    Theme::paintBackground(p, rect(), Theme::appearanceOf(this));
}
