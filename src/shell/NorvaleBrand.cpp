/*
 * Draws a word mark with a star emblem behind it and, if wanted, makes the pair a clickable link.
 * Size, baseline and emblem frame are all derived from the same font and the same mark layout, so
 * a change to one calculation must be carried into the others. The emblem is painted as vectors
 * into an image, which the widget then scales into its frame. Whether the widget is a link is
 * settled once in the constructor, and the address is checked again at each click.
 */
#include "shell/NorvaleBrand.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <cmath>

#include "shell/BrandGeometry.h"
#include "widgets/Theme.h"

namespace NorvaleBrand {

QColor blue() {
    static const QColor c = QColor::fromRgbF(0.0f, 0.2f, 0.6f, 1.0f);
    return c;
}

QColor yellow() {
    static const QColor c = QColor::fromRgbF(1.0f, 0.8f, 0.0f, 1.0f);
    return c;
}

QString homepage() {
    static const QString address = BrandLink::homepage();
    return address;
}

void paintEmblem(QPainter& p, const QRectF& rect) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, blue());
    // The star geometry is y-up; flip around the rectangle.
    p.translate(0, rect.top() + rect.bottom());
    // Together with the translation, y becomes top + bottom - y, so the rectangle maps onto
    // itself: in one from 0 to 20, a star point at 5 lands at 15. The field is filled before the
    // flip, and restore() undoes it for the caller.
    p.scale(1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(yellow());
    const double outer = BrandGeometry::starOuterRadius(rect);
    for (const QPointF& centre : BrandGeometry::starCentres(rect)) {
        const QList<QPointF> pts = BrandGeometry::starPoints(centre, outer);
        QPainterPath path;
        path.moveTo(pts.first());
        for (qsizetype i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
        path.closeSubpath();
        p.drawPath(path);
    }
    p.restore();
}

QImage euLogo(qreal height) {
    const QSize size = BrandGeometry::emblemImageSize(height);
    // At least one pixel each way, because a painter cannot begin on an empty image.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintEmblem(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return img;
}

}  // namespace NorvaleBrand

// The mark becomes a link only if the caller asks for one and the homepage may be opened.
// Otherwise it takes no focus and lets mouse events through to the widget beneath.
NorvaleBrandText::NorvaleBrandText(qreal size, QFont::Weight weight, bool link, QWidget* parent)
    : QAbstractButton(parent),
      size_(size),
      weight_(weight),
      link_(link && BrandLink::mayOpen(NorvaleBrand::homepage())) {
    setAccessibleName(QString::fromLatin1(BrandGeometry::wordMark()));
    setFocusPolicy(link_ ? Qt::TabFocus : Qt::NoFocus);
    if (link_) {
        const QString address = NorvaleBrand::homepage();
        setToolTip(BrandLink::helpText(address));
        setAccessibleDescription(BrandLink::helpText(address));
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, &NorvaleBrandText::open);
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NorvaleBrandText::setPointSize(qreal size) {
    if (qFuzzyCompare(size, size_)) return;
    size_ = size;
    // The size hint depends on the point size, so the layout has to ask for it again; update()
    // alone would repaint in the old frame.
    updateGeometry();
    update();
}

QFont NorvaleBrandText::nameFont() const {
    QFont f = font();
    // Pixel sizes are whole and must be above zero: 12.4 becomes 12, and 0.3 is raised to 1.
    f.setPixelSize(std::max(1, int(std::lround(size_))));
    f.setWeight(weight_);
    return f;
}

QSize NorvaleBrandText::sizeHint() const {
    const QFontMetricsF fm(nameFont());
    const auto m = BrandGeometry::markLayout(size_, fm.capHeight());
    const qreal w = fm.horizontalAdvance(QString::fromLatin1(BrandGeometry::wordMark())) + m.spacing + m.emblemWidth;
    // As a link it is a target: at least 24 high, the mark centred in it.
    const int h = int(std::ceil(fm.height())) + 2;
    return QSize(int(std::ceil(w)) + 2, link_ ? std::max(h, 24) : h);
}

// Centres the line of text in the widget's height: with height 24, line height 18 and ascent 14,
// the baseline lies at 3 + 14 = 17.
qreal NorvaleBrandText::baseline() const {
    const QFontMetricsF fm(nameFont());
    return (height() - fm.height()) / 2.0 + fm.ascent();
}

QRectF NorvaleBrandText::emblemRect() const {
    const QFontMetricsF fm(nameFont());
    const auto m = BrandGeometry::markLayout(size_, fm.capHeight());
    // The leading 1 matches the x at which paintEvent draws the name; change both together, along
    // with the 2 extra pixels in sizeHint.
    const qreal x = 1 + fm.horizontalAdvance(QString::fromLatin1(BrandGeometry::wordMark())) + m.spacing;
    const qreal base = baseline();
    return QRectF(x, base - m.emblemHeight, m.emblemWidth, m.emblemHeight);
}

void NorvaleBrandText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFontMetricsF fm(nameFont());
    QColor ink = palette().color(QPalette::WindowText);
    if (link_ && isDown()) ink.setAlphaF(0.7f);
    p.setFont(nameFont());
    p.setPen(ink);
    p.drawText(QPointF(1, baseline()), QString::fromLatin1(BrandGeometry::wordMark()));

    const auto m = BrandGeometry::markLayout(size_, fm.capHeight());
    // Drawn at twice the size it is shown, then scaled into its frame, so it
    // stays crisp; on screens with a higher pixel ratio draw larger still.
    const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
    const QImage emblem = NorvaleBrand::euLogo(m.emblemImageHeight * dpr);
    p.drawImage(emblemRect(), emblem);

    if (Theme::showsFocusRing(this)) {
        QPen focus(palette().color(QPalette::Highlight), 1.5);
        // Insetting by half the pen's width of 1.5 keeps the whole stroke inside the widget.
        p.setPen(focus);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
}

// Listeners get the address before the browser is asked to open it, and get it as stored; only the
// URL is trimmed.
void NorvaleBrandText::open() {
    const QString address = NorvaleBrand::homepage();
    if (!BrandLink::mayOpen(address)) return;
    emit openRequested(address);
    QDesktopServices::openUrl(QUrl(address.trimmed()));
}
