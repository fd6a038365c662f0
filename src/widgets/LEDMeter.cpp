/*
 * Turns a source's level into a number of lit segments and paints that number. A new level asks
 * for a repaint only if readLevel gives a number other than the stored one. Painting lays down the
 * optional backdrop, then a finished picture from a cache that all columns share, so segments are
 * drawn one by one only for a state not in the cache.
 */
#include "widgets/LEDMeter.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "connection/MeterHub.h"
#include "connection/MixerFace.h"
#include "widgets/Theme.h"

// A count below 1 becomes 1, since the segment height is divided by it.
LEDMeterBars::LEDMeterBars(MeterHub* hub, int source, bool lit, int count, QWidget* parent)
    : QWidget(parent), hub_(hub), source_(source), lit_(lit), count_(std::max(1, count)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (hub_) connect(hub_, &MeterHub::levelsChanged, this, &LEDMeterBars::levelsChanged);
    litSegments_ = readLevel();
}

LEDMeter::LEDMeter(MixerFace* m, int source, bool lit, QWidget* parent)
    : LEDMeter(m ? &m->meters() : nullptr, source, lit, parent) {}

int LEDMeterBars::readLevel() const {
    if (!hub_) return 0;
    return LedRules::litCount(hub_->levels().value(source_, 0.0), count_);
}

void LEDMeterBars::levelsChanged() {
    const int n = readLevel();
    if (n == litSegments_) return;
    litSegments_ = n;
    update();
}

void LEDMeterBars::setSource(int source) {
    if (source_ == source) return;
    source_ = source;
    litSegments_ = readLevel();
    update();
}

void LEDMeterBars::setLit(bool lit) {
    if (lit_ == lit) return;
    lit_ = lit;
    update();
}

void LEDMeterBars::setBackdrop(std::function<void(QPainter&)> backdrop) {
    backdrop_ = std::move(backdrop);
    syncOpaque();
    update();
}

// Qt may skip what lies beneath an opaque widget, so this must keep the same condition under which
// paintEvent paints the backdrop.
void LEDMeterBars::syncOpaque() { setAttribute(Qt::WA_OpaquePaintEvent, backdrop_ && isEnabled()); }

void LEDMeterBars::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        syncOpaque();
        update();
    }
}

namespace {

void paintSegments(QPainter& p, QSizeF size, int count, int litSegments, bool keyLit, Appearance a) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double gap = 1.0;
    const double h = (size.height() - gap * (count - 1)) / double(count);
    // A height of 28 with 8 segments leaves (28 - 7) / 8 = 2.625 each; at 7 or less the gaps use
    // it up and nothing is drawn.
    if (h <= 0) return;
    for (int pos = 0; pos < count; ++pos) {
        // Rows run from the top, segments count from the bottom: of 8, row 0 is b = 7.
        const int b = count - 1 - pos;
        const LedSegmentLook s = LedRules::segmentLook(b, b < litSegments, keyLit);
        QColor c;
        switch (s.tone) {
            case LedSegmentLook::Tone::green:
                c = Theme::role(RoleColor::green, a);
                break;
            case LedSegmentLook::Tone::yellow:
                c = Theme::role(RoleColor::yellow, a);
                break;
            case LedSegmentLook::Tone::red:
                c = Theme::role(RoleColor::red, a);
                break;
            case LedSegmentLook::Tone::black:
                c = Qt::black;
                break;
        }
        c.setAlphaF(float(s.opacity));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(0, pos * (h + gap), size.width(), h), 1, 1);
    }
}

// Holds every input of paintSegments; one left out would bring back a picture made for another
// state.
struct ColumnKey {
    QSize size;
    qreal dpr;
    int count, litSegments;
    bool keyLit;
    Appearance appearance;
    friend bool operator==(const ColumnKey&, const ColumnKey&) = default;
};

size_t qHash(const ColumnKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.size.width(), k.size.height(), k.dpr, k.count, k.litSegments, k.keyLit,
                      int(k.appearance));
}

// A column in one state, drawn once: a panel has a few column sizes and
// (count + 1) x 2 states of each per appearance.
const QPixmap& cachedColumn(const ColumnKey& key) {
    // The returned reference holds only until the next call, which may clear or regrow the hash.
    static QHash<ColumnKey, QPixmap> cache;
    const auto it = cache.constFind(key);
    if (it != cache.cend()) return *it;
    if (cache.size() > 256) cache.clear();
    // Sized in device pixels: 5 x 28 at a ratio of 2 gives 10 x 56.
    QPixmap pix(key.size * key.dpr);
    pix.setDevicePixelRatio(key.dpr);
    pix.fill(Qt::transparent);
    {
        QPainter pp(&pix);
        paintSegments(pp, QSizeF(key.size), key.count, key.litSegments, key.keyLit, key.appearance);
    }
    return *cache.insert(key, pix);
}

}  // namespace

void LEDMeterBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (backdrop_ && isEnabled()) backdrop_(p);
    p.setOpacity(KeyLookRules::opacity(isEnabled()));  // dimmed with its key
    const ColumnKey key{size(), devicePixelRatioF(), count_, litSegments_, lit_, Theme::appearanceOf(this)};
    p.drawPixmap(QPoint(0, 0), cachedColumn(key));
}
