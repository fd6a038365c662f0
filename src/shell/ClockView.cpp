/*
 * Paints the time, and under it the day when not compact, from two cached strings that tick()
 * alone refreshes. Construction, a new clock source, a language change, becoming visible and the
 * timer itself all lead into tick(), which arms the next single shot only while the widget is
 * visible. Painting and the size hint just read the cached strings.
 */
#include "shell/ClockView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "base/L10nSettings.h"
#include "base/Settings.h"
#include "shell/TopBarLogic.h"
#include "widgets/TabularText.h"
#include "widgets/Theme.h"

ClockView::ClockView(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ClockView::tick);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == L10nSettings::lang) tick();
    });
    // Fills both strings before the first size hint; the timer stays off, as the widget is not
    // visible yet.
    tick();
}

void ClockView::setClock(std::function<QDateTime()> now) {
    now_ = std::move(now);
    tick();
}

void ClockView::setCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    updateGeometry();
    update();
}

QFont ClockView::timeFont() const {
    QFont f = font();
    f.setPixelSize(compact_ ? 18 : 28);
    f.setWeight(QFont::DemiBold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

QFont ClockView::dayFont() const {
    QFont f = font();
    f.setPixelSize(10);
    return f;
}

QSize ClockView::sizeHint() const {
    const QFontMetricsF tf(timeFont());
    // Sized for the widest digits, so the clock never changes its width.
    qreal w = TabularText::widestDigit(tf) * 6 + tf.horizontalAdvance(QStringLiteral("::"));
    qreal h = tf.height() + 1;  // one point of shadow
    if (!compact_) {
        const QFontMetricsF df(dayFont());
        // The day text has no fixed width, so a longer one can widen the hint; tick() therefore
        // calls updateGeometry() when it changes.
        w = std::max(w, df.horizontalAdvance(day_));
        h += df.height();
    }
    return QSize(int(std::ceil(w)) + 2, int(std::ceil(h)));
}

void ClockView::tick() {
    const QDateTime now = now_ ? now_() : QDateTime::currentDateTime();
    const ClockFormat& f = ClockFormat::current();
    const QString time = f.time(now);
    const QString day = f.day(now);
    const bool dayChanged = day != day_;
    time_ = time;
    day_ = day;
    if (dayChanged) updateGeometry();
    update();
    // Starting a running single shot replaces it, so extra calls to tick() never stack timers. The
    // wait is measured on the system clock even when now_ supplies the shown time.
    if (isVisible()) timer_.start(ClockFormat::msToNextSecond(QDateTime::currentMSecsSinceEpoch()));
    emit ticked();
}

void ClockView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // isVisible() is already true here, so this catches up after a hidden spell and arms the timer
    // again.
    tick();
}

void ClockView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void ClockView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const QFontMetricsF tf(timeFont());
    const qreal timeHeight = tf.height();
    const QRectF timeRect(0, 0, width(), timeHeight);

    // A crisp shadow: black at 60 %, one point down, no blur.
    p.setFont(timeFont());
    p.setPen(QColor(0, 0, 0, 153));
    TabularText::draw(p, tf, timeRect.translated(0, 1), time_);
    p.setPen(palette().color(QPalette::WindowText));
    TabularText::draw(p, tf, timeRect, time_);

    if (!compact_) {
        p.setFont(dayFont());
        p.setPen(Theme::secondaryText(a));
        const QFontMetricsF df(dayFont());
        // With a time height of 34 the day line starts at 33, while sizeHint() reserves its room
        // from 35 on.
        p.drawText(QRectF(0, timeHeight + 1 - 2, width(), df.height()), Qt::AlignHCenter | Qt::AlignTop, day_);
    }
}
