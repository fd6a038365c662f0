/*
 * Paints a small, click-through picture of the mixer's windows with a shadow around it and an
 * adjustable fade. The widget's fixed size includes a margin for the shadow, and pictureRect()
 * places the picture inside that margin. Publishes of the mixer and a change of the flip setting
 * repaint the whole widget. Unlike the canvas it draws only windows that are on, in ascending
 * order, and knows no selection.
 */
#include "multisource/MultiSourceMini.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/L10n.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "connection/Catalog.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "multisource/MSViewParts.h"
#include "multisource/MultiSourceBackground.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/LayoutThumb.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"
#include "widgets/Theme.h"

using namespace MSGeometry;
using MSViewParts::keyGrid;
using MSViewParts::sized;
using MSViewParts::syncKeys;
using MSViewParts::withAlpha;

// ---------------------------------------------------------------- MultiSourceMini

MultiSourceMini::MultiSourceMini(MixerFace& m, double width, QWidget* parent) : QWidget(parent), m_(&m), width_(width) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSizeF pic = pictureSize();
    // Room for the blur on each side; the shadow also lies shadowDown lower, so the height grows
    // by that too. pictureRect() uses the same rounded-up margin, and the two must agree.
    const int side = int(std::ceil(shadowBlur));
    setFixedSize(int(std::ceil(pic.width())) + 2 * side, int(std::ceil(pic.height() + shadowDown)) + 2 * side);
    connect(&m, &MixerFace::stateChanged, this, qOverload<>(&QWidget::update));
    connect(&m, &MixerFace::draftChanged, this, qOverload<>(&QWidget::update));
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == LayoutThumb::yDown) update();
    });
}

QRectF MultiSourceMini::pictureRect() const {
    const double side = std::ceil(shadowBlur);
    return QRectF(QPointF(side, side), pictureSize());
}

void MultiSourceMini::setFade(double f) {
    if (fade_ == f) return;
    fade_ = f;
    update();
}

void MultiSourceMini::paintEvent(QPaintEvent*) {
    // Fully faded out, nothing is painted, not even the shadow.
    if (!m_ || fade_ <= 0) return;
    const MixerFace& m = *m_;
    QPainter p(this);
    p.setOpacity(fade_);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pic = pictureRect();
    const Appearance a = Theme::appearanceOf(this);
    Theme::paintShadow(p, pic, 0, withAlpha(Qt::black, 0.45), shadowBlur, QPointF(0, shadowDown));
    p.save();
    p.setClipRect(pic);
    MultiSourceBackground::preview(p, pic, m);
    QList<int> wins = m.indices(Scope::window);
    std::sort(wins.begin(), wins.end());
    const bool down = MultiSourceLook::yDown();
    static const QFont f = sized(12, QFont::Bold);
    for (int i : wins) {
        if (!isOn(m, i)) continue;
        // rects() is given only the picture's size, not its place in the widget, so the result is
        // moved by the margin.
        const QRectF box = rects(m, i, pic.size(), down).vis.translated(pic.topLeft());
        p.fillRect(box, withAlpha(Theme::role(MultiSourceLook::tint(i), a), 0.8));
        p.setPen(Qt::white);
        LayoutThumb::drawCentred(p, box, QString::number(i + 1), f);
        const double line = miniOutline(m, i);
        if (line > 0) {
            p.setPen(QPen(withAlpha(Qt::white, 0.9), line));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
        }
    }
    p.restore();
    p.setPen(QPen(withAlpha(Qt::white, 0.5), 1));
    p.setBrush(Qt::NoBrush);
    // The half-point inset puts the line, 1 wide, wholly inside the picture's border.
    p.drawRect(pic.adjusted(0.5, 0.5, -0.5, -0.5));
}
