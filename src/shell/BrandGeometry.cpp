/*
 * Computes sizes and points for an emblem with a ring of stars, and vets and labels the address of
 * a link. The functions keep no state: each result follows from the arguments or, for homepage(),
 * from a build-time macro.
 */
#include "shell/BrandGeometry.h"

#include <QUrl>
#include <cmath>
#include <numbers>

#ifndef TAVINOR_HOMEPAGE
#define TAVINOR_HOMEPAGE ""
#endif

namespace BrandGeometry {

// For h = 15 the width 22.5 becomes 23, giving 23 x 15.
QSize emblemImageSize(double h) {
    // std::round rounds halves away from zero.
    return QSize(int(std::round(h * 1.5)), int(std::round(h)));
}

double starOuterRadius(const QRectF& rect) { return rect.height() / 18.0; }

// A height of 18 gives a ring of radius 6 and, by starOuterRadius(), stars of radius 1. The first
// star lies at angle 0, right of the centre.
QList<QPointF> starCentres(const QRectF& rect) {
    const QPointF c = rect.center();
    const double r = rect.height() / 3.0;
    QList<QPointF> out;
    out.reserve(starCount);
    for (int k = 0; k < starCount; ++k) {
        const double a = k * 2.0 * std::numbers::pi / starCount;
        out.append(c + QPointF(std::cos(a), std::sin(a)) * r);
    }
    return out;
}

QList<QPointF> starPoints(QPointF centre, double outerRadius) {
    QList<QPointF> pts;
    pts.reserve(10);
    pts.append(centre + QPointF(0, outerRadius));
    // Odd steps are inner corners, even ones tips: j = 1 is inner at 126 degrees, j = 2 a tip at
    // 162. The first tip lies towards +y, so the star stands upright only where y grows upwards.
    for (int j = 1; j <= 9; ++j) {
        const double a = (90.0 + j * 36.0) * std::numbers::pi / 180.0;
        const double d = (j % 2) ? innerRatio * outerRadius : outerRadius;
        pts.append(centre + QPointF(std::cos(a), std::sin(a)) * d);
    }
    return pts;
}

MarkLayout markLayout(double size, double capHeight) {
    MarkLayout m;
    m.spacing = 0.3 * size;
    m.emblemWidth = capHeight * 1.5;
    m.emblemHeight = capHeight;
    m.emblemImageHeight = 2.0 * capHeight;
    return m;
}

}  // namespace BrandGeometry

namespace BrandLink {

QString homepage() { return QString::fromUtf8(TAVINOR_HOMEPAGE).trimmed(); }

bool mayOpen(const QString& address) {
    const QString a = address.trimmed();
    if (!a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !a.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    const QUrl url(a, QUrl::StrictMode);
    // A bare scheme passes the prefix test but has no host, so it is refused here.
    return url.isValid() && !url.host().isEmpty();
}

QString helpText(const QString& address) {
    const QUrl url(address.trimmed());
    const QString host = url.host().isEmpty() ? address.trimmed() : url.host();
    return host + QStringLiteral(" im Browser öffnen");
}

}  // namespace BrandLink
