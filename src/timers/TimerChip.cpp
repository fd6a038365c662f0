/*
 * Draws the remaining show time with a symbol, a shadow and, unless compact, a title row. The
 * hub's stateChanged drives it: refresh copies the hub's values into members, sets the visibility
 * and then asks for a new layout and a repaint. sizeHint and paintEvent work from those copies and
 * must use the same fonts, spacing and rounding, or the text no longer fits the widget's fixed
 * size. The hub is held through a QPointer, so a destroyed hub reads as null and the next refresh
 * hides the chip.
 */
#include "timers/TimerChip.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "timers/TimerHub.h"
#include "widgets/PlainText.h"
#include "widgets/Symbols.h"
#include "widgets/TabularText.h"
#include "widgets/Theme.h"

namespace {
constexpr int kRowSpacing = 5;
constexpr int kTitleWidth = 160;
}  // namespace

TimerChip::TimerChip(TimerHub* hub, bool compact, QWidget* parent) : QWidget(parent), hub_(hub), compact_(compact) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (hub_) connect(hub_, &TimerHub::stateChanged, this, &TimerChip::refresh);
    refresh();
}

// The mode changes the fonts, the symbol size and whether there is a title row, so the layout must
// ask for sizeHint again before the repaint.
void TimerChip::setCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    updateGeometry();
    update();
}

QFont TimerChip::timeFont() const {
    QFont f = font();
    f.setPixelSize(compact_ ? 18 : 28);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont TimerChip::titleFont() const {
    QFont f = font();
    f.setPixelSize(10);
    return f;
}

QColor TimerChip::toneColor() const {
    // The top bar is dark whatever the window's appearance.
    switch (tone_) {
        case TimerRules::ChipTone::red:
            return Theme::role(RoleColor::red, Appearance::dark);
        case TimerRules::ChipTone::orange:
            return Theme::role(RoleColor::orange, Appearance::dark);
        case TimerRules::ChipTone::white:
            break;
    }
    return QColor(Qt::white);
}

void TimerChip::refresh() {
    const bool shown = hub_ && hub_->connected();
    // Without a hub the last values stay; the chip is hidden then anyway.
    if (hub_) {
        time_ = TimerRules::chipTime(hub_->remainingMs());
        symbol_ = TimerRules::chipSymbol(hub_->playback());
        tone_ = TimerRules::chipTone(hub_->remainingMs());
        title_ = hub_->title().isEmpty() ? QStringLiteral(" ") : hub_->title();
        // The server's message as it was sent, never read as markup.
        const QString tip = PlainText::toolTip(TimerRules::chipTooltip(hub_->message(), hub_->status()));
        if (toolTip() != tip) setToolTip(tip);
    }
    setVisible(shown);  // cheap when nothing changes
    updateGeometry();
    update();
}

QSize TimerChip::sizeHint() const {
    const QFontMetricsF tm(timeFont());
    // Symbol, gap and time, rounded up so the last digit is not cut: compact with a time 60.2 wide
    // gives 12 + 5 + 61 = 78.
    const int rowWidth = symbolSize() + kRowSpacing + int(std::ceil(TabularText::width(tm, time_)));
    const int rowHeight = std::max(int(std::ceil(tm.height())), symbolSize()) + 1;  // + the shadow
    if (compact_) return QSize(rowWidth, rowHeight);
    const QFontMetrics fm(titleFont());
    // A long title widens the chip to kTitleWidth at most; paintEvent elides it at the same limit.
    const int titleWidth = std::min(kTitleWidth, fm.horizontalAdvance(title_));
    return QSize(std::max(rowWidth, titleWidth), rowHeight + fm.height());
}

void TimerChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont tf = timeFont();
    const QFontMetricsF tm(tf);
    const qreal timeWidth = TabularText::width(tm, time_);  // digits of equal width: the time never wobbles
    const int rowWidth = symbolSize() + kRowSpacing + int(std::ceil(timeWidth));
    // Without the extra pixel for the shadow that sizeHint adds; the title row makes up for it by
    // starting at rowHeight + 1.
    const int rowHeight = std::max(int(std::ceil(tm.height())), symbolSize());
    const int x0 = (width() - rowWidth) / 2;
    const QColor ink = toneColor();
    const QColor shadow(0, 0, 0, 153);  // black at 60 %, one point down
    // Centred on the row's height: in a row 34 high the 18-pixel symbol starts at y = 8.
    const QRectF symbolRect(x0, (rowHeight - symbolSize()) / 2.0, symbolSize(), symbolSize());
    const QRectF timeRect(x0 + symbolSize() + kRowSpacing, (rowHeight - tm.height()) / 2, timeWidth, tm.height());
    // The shadow goes first, one pixel lower, so that the ink covers it.
    for (const auto& [dy, colour] : {std::pair{1, shadow}, std::pair{0, ink}}) {
        Symbols::paint(p, symbolRect.translated(0, dy), symbol_, colour);
        p.setFont(tf);
        p.setPen(colour);
        TabularText::draw(p, tm, timeRect.translated(0, dy), time_, Qt::AlignLeft);
    }
    if (compact_) return;
    const QFont ff = titleFont();
    const QFontMetrics fm(ff);
    const QString shown = fm.elidedText(title_, Qt::ElideRight, kTitleWidth);
    p.setFont(ff);
    p.setPen(Theme::secondaryText(Appearance::dark));
    p.drawText(QRect(0, rowHeight + 1, width(), fm.height()), Qt::AlignHCenter | Qt::AlignVCenter, shown);
}
