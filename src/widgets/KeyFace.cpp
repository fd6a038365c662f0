#include "widgets/KeyFace.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "widgets/Theme.h"

namespace {

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Room a blurred shadow needs beyond its shape (as Theme::paintShadow draws it).
int blurPad(double blur) { return int(std::ceil(std::max(blur / 2.0, 0.5) * 3.0)); }

// What the cap's layers are drawn from.
struct Layers {
    QRgb baseTop, baseBottom, litTop, litBottom;
    double gloss, rimTop, rimBottom, rimWidth, radius;
    QRgb mark;
    double markWidth, markInset;
    friend bool operator==(const Layers&, const Layers&) = default;
};

// The base; the lit layer (drawn at the lit opacity by the caller); the gloss
// with the rim over it; the state mark inside the rim (drawn at the lit
// opacity too).
enum class Layer { base, lit, gloss, mark };

void paintLayer(QPainter& p, const QRectF& rect, const Layers& l, Layer which) {
    p.setPen(Qt::NoPen);
    switch (which) {
        case Layer::base: {
            QLinearGradient g(rect.topLeft(), rect.bottomLeft());
            g.setColorAt(0, QColor::fromRgba(l.baseTop));
            g.setColorAt(1, QColor::fromRgba(l.baseBottom));
            p.setBrush(g);
            p.drawRoundedRect(rect, l.radius, l.radius);
            break;
        }
        case Layer::lit: {
            QLinearGradient g(rect.topLeft(), rect.bottomLeft());
            g.setColorAt(0, QColor::fromRgba(l.litTop));
            g.setColorAt(1, QColor::fromRgba(l.litBottom));
            p.setBrush(g);
            p.drawRoundedRect(rect, l.radius, l.radius);
            break;
        }
        case Layer::gloss: {
            QLinearGradient g(rect.topLeft(), QPointF(rect.left(), rect.center().y()));
            g.setColorAt(0, QColor(255, 255, 255, int(std::lround(255 * l.gloss))));
            g.setColorAt(1, QColor(255, 255, 255, 0));
            p.setBrush(g);
            p.drawRoundedRect(rect, l.radius, l.radius);
            const double half = l.rimWidth / 2.0;
            const QRectF inner = rect.adjusted(half, half, -half, -half);
            QLinearGradient rim(rect.topLeft(), rect.bottomLeft());
            rim.setColorAt(0, QColor(255, 255, 255, int(std::lround(255 * l.rimTop))));
            rim.setColorAt(1, QColor(0, 0, 0, int(std::lround(255 * l.rimBottom))));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QBrush(rim), l.rimWidth));
            p.drawRoundedRect(inner, std::max(0.0, l.radius - half), std::max(0.0, l.radius - half));
            break;
        }
        case Layer::mark: {
            const double in = l.markInset + l.markWidth / 2.0;
            const double r = std::max(0.0, l.radius - in);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor::fromRgba(l.mark), l.markWidth));
            p.drawRoundedRect(rect.adjusted(in, in, -in, -in), r, r);
            break;
        }
    }
}

// The lowest contrast a lit key's mark keeps to every grey it must stand out
// from; a little above 3:1, so the role's glow tinting the card beside the
// key and the blend at the mark's rounded corners leave it at 3:1 or more.
constexpr double kMarkContrast = 3.3;

// The mark of a lit key in this role: the role colour mixed towards white
// (dark) or black (light) until it stands out from the unlit cap (at rest and
// pressed, with the gloss over its top) and from every surface by
// kMarkContrast. Worked out once per role and appearance.
QColor markShade(RoleColor color, Appearance a) {
    static QHash<int, QColor> made;  // main thread only, like every view
    const int key = int(color) * 2 + (a == Appearance::dark ? 1 : 0);
    if (auto it = made.constFind(key); it != made.constEnd()) return *it;
    QList<QColor> grounds = Theme::surfaces(a);
    for (const bool pressed : {false, true}) {
        KeyLookInput in;
        in.pressed = pressed;
        const KeyLook unlit = KeyLookRules::look(in);
        const QColor top = DynColor(unlit.baseTop).resolve(a);
        grounds << top << DynColor(unlit.baseBottom).resolve(a)
                << Theme::over(QColor(255, 255, 255, int(std::lround(255 * unlit.glossAlpha))), top);
    }
    const QColor from = Theme::role(color, a);
    const QColor to = a == Appearance::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    QColor shade = to;
    for (int step = 0; step <= 100; ++step) {
        const double t = step / 100.0;
        const QColor c = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                          float(from.blueF() + (to.blueF() - from.blueF()) * t));
        if (std::all_of(grounds.begin(), grounds.end(),
                        [&](const QColor& g) { return Theme::contrast(c, g) >= kMarkContrast; })) {
            shade = c;
            break;
        }
    }
    made.insert(key, shade);
    return shade;
}

struct LayerKey {
    QSize size;
    qreal dpr;
    Layers layers;
    Layer which;
    friend bool operator==(const LayerKey& a, const LayerKey& b) {
        return a.size == b.size && a.dpr == b.dpr && a.which == b.which && a.layers == b.layers;
    }
};

size_t qHash(const LayerKey& k, size_t seed = 0) {
    const Layers& l = k.layers;
    // Only what a layer is drawn from counts (the others are equal anyway).
    return qHashMulti(seed, k.size.width(), k.size.height(), k.dpr, int(k.which), l.baseTop, l.baseBottom, l.litTop,
                      l.litBottom, l.gloss, l.rimTop, l.radius, l.mark, l.markWidth);
}

// One layer of a key of this size, drawn once. The cache holds the few sizes
// and states of a panel; it is emptied when it grows past them.
const QPixmap& cachedLayer(QSize size, qreal dpr, const Layers& l, Layer which) {
    static QHash<LayerKey, QPixmap> cache;
    LayerKey key{size, dpr, l, which};
    // A layer depends only on its own inputs: blank out the others so that
    // states that differ elsewhere share it.
    if (which != Layer::base) key.layers.baseTop = key.layers.baseBottom = 0;
    if (which != Layer::lit) key.layers.litTop = key.layers.litBottom = 0;
    if (which != Layer::gloss) key.layers.gloss = key.layers.rimTop = key.layers.rimBottom = key.layers.rimWidth = 0;
    if (which != Layer::mark) {
        key.layers.mark = 0;
        key.layers.markWidth = key.layers.markInset = 0;
    }
    const auto it = cache.constFind(key);
    if (it != cache.cend()) return *it;
    if (cache.size() > 512) cache.clear();
    QPixmap pix(size * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    {
        QPainter pp(&pix);
        pp.setRenderHint(QPainter::Antialiasing);
        paintLayer(pp, QRectF(QPointF(0, 0), QSizeF(size)), l, which);
    }
    return *cache.insert(key, pix);
}

}  // namespace

namespace KeyFace {

QMargins glowMargins() {
    const int pad = blurPad(7.0);
    return QMargins(pad, pad, pad, pad + 2);
}

void paintGlow(QPainter& p, const QRectF& rect, const KeyLook& look, RoleColor color, double radius, Appearance a,
               bool capFollows) {
    if (!(look.glowOpacity > 0) || rect.isEmpty()) return;
    const QColor tint = look.glowInRole ? Theme::role(color, a) : QColor(Qt::black);
    // Under the cap's base layer, where it covers whole pixels opaque (clear
    // of the rounded corners by a pixel more), the glow never shows.
    QList<QRect> covered;
    if (capFollows && Theme::shadowTrim() && rect.toRect() == rect &&
        DynColor(look.baseTop).resolve(a).alpha() == 255 && DynColor(look.baseBottom).resolve(a).alpha() == 255) {
        const QRect r = rect.toRect();
        const int c = int(std::ceil(radius)) + 1;
        covered = {r.adjusted(c, 1, -c, -1), r.adjusted(1, c, -1, -c)};
    }
    p.save();
    // The cached shape is opaque; the glow's strength is the painter's
    // opacity, so a fade does not fill the cache with one shape per level.
    p.setOpacity(p.opacity() * std::min(1.0, look.glowOpacity));
    Theme::paintShadow(p, rect, radius, tint, look.glowBlur, QPointF(0, look.glowOffsetY), covered);
    p.restore();
}

void paintCap(QPainter& p, const QRectF& rect, const KeyLook& look, RoleColor color, double radius, Appearance a) {
    if (rect.isEmpty()) return;
    const QColor lit = Theme::role(color, a);
    const Layers layers{DynColor(look.baseTop).resolve(a).rgba(),
                        DynColor(look.baseBottom).resolve(a).rgba(),
                        withAlpha(lit, look.litTopAlpha).rgba(),
                        withAlpha(lit, look.litBottomAlpha).rgba(),
                        look.glossAlpha,
                        look.rimTopWhiteAlpha,
                        look.rimBottomBlackAlpha,
                        look.rimWidth,
                        radius,
                        look.markWidth > 0 ? markShade(color, a).rgba() : 0u,
                        look.markWidth,
                        look.rimWidth};
    const bool drawLit = look.litLayer && look.litOpacity > 0;
    const double litOpacity = std::min(1.0, look.litOpacity);
    const bool drawMark = drawLit && look.markWidth > 0;

    // Keys are laid out on whole points; those are drawn from cached layers
    // (a fade then only changes the opacity of one of them). Anything else is
    // drawn directly.
    const QTransform& t = p.worldTransform();
    const bool whole = rect.toRect() == rect && t.type() <= QTransform::TxTranslate;
    if (!whole) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        paintLayer(p, rect, layers, Layer::base);
        if (drawLit) {
            const qreal saved = p.opacity();
            p.setOpacity(saved * litOpacity);
            paintLayer(p, rect, layers, Layer::lit);
            p.setOpacity(saved);
        }
        paintLayer(p, rect, layers, Layer::gloss);
        if (drawMark) {
            p.setOpacity(p.opacity() * litOpacity);
            paintLayer(p, rect, layers, Layer::mark);
        }
        p.restore();
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPointF at = rect.topLeft();
    p.drawPixmap(at, cachedLayer(rect.size().toSize(), dpr, layers, Layer::base));
    if (drawLit) {
        const qreal saved = p.opacity();
        p.setOpacity(saved * litOpacity);
        p.drawPixmap(at, cachedLayer(rect.size().toSize(), dpr, layers, Layer::lit));
        p.setOpacity(saved);
    }
    p.drawPixmap(at, cachedLayer(rect.size().toSize(), dpr, layers, Layer::gloss));
    if (drawMark) {
        const qreal saved = p.opacity();
        p.setOpacity(saved * litOpacity);
        p.drawPixmap(at, cachedLayer(rect.size().toSize(), dpr, layers, Layer::mark));
        p.setOpacity(saved);
    }
}

void paint(QPainter& p, const QRectF& rect, bool on, RoleColor color, double level, bool pressed, double radius,
           Appearance a) {
    KeyLookInput in;
    in.on = on;
    in.color = color;
    in.level = level;
    in.pressed = pressed;
    in.height = rect.height();
    const KeyLook look = KeyLookRules::look(in);
    paintGlow(p, rect, look, color, radius, a);
    paintCap(p, rect, look, color, radius, a);
}

QColor ink(const KeyLook& look, Appearance a) {
    switch (look.ink) {
        case KeyLook::Ink::primary:
            return Theme::primaryText(a);
        case KeyLook::Ink::white:
            return Qt::white;
        case KeyLook::Ink::black:
            return Qt::black;
    }
    return Theme::primaryText(a);
}

}  // namespace KeyFace
