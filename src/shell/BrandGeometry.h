#pragma once
// Geometry of the maker's word mark and its emblem (twelve five-pointed stars
// on a circle on a blue field), and the rules of its web link. Pure maths; the
// drawing is in NorvaleBrand.h.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

namespace BrandGeometry {

inline constexpr int starCount = 12;
inline constexpr double innerRatio = 0.382;

// The emblem image of height h: width h * 1.5 and height h, each rounded to the
// nearest whole point, halves away from zero.
QSize emblemImageSize(double h);

// Star centres for the emblem drawn into `rect`, in a y-up coordinate space
// (rect.top() is the lowest y): on a circle of radius H / 3 around the centre,
// star 0 to the right, the others following anticlockwise.
QList<QPointF> starCentres(const QRectF& rect);
double starOuterRadius(const QRectF& rect);  // H / 18

// The ten points of one star around `centre` in a y-up space, starting straight
// up at distance R, then every 36 degrees anticlockwise, alternating 0.382 R and R.
QList<QPointF> starPoints(QPointF centre, double outerRadius);

// Layout of the mark for a name of font size `size` whose cap height is `capHeight`.
struct MarkLayout {
    double spacing = 0;            // between the name and the emblem: 0.3 * size
    double emblemWidth = 0;        // 1.5 * cap height
    double emblemHeight = 0;       // cap height, standing on the baseline
    double emblemImageHeight = 0;  // drawn at twice the size shown
};
MarkLayout markLayout(double size, double capHeight);

inline const char* wordMark() { return "NORVALE"; }

}  // namespace BrandGeometry

namespace BrandLink {
// The homepage address of the build (empty when none is configured).
QString homepage();
// Only plain web addresses are handed to the browser.
bool mayOpen(const QString& address);
// "<host> im Browser öffnen"; a fixed text, never translated.
QString helpText(const QString& address);
}  // namespace BrandLink
