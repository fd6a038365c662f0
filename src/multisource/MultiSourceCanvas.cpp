#include "multisource/MultiSourceCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "connection/Catalog.h"
#include "connection/Mixer.h"
#include "multisource/LayoutThumb.h"
#include "pages/PageKit.h"
#include "widgets/Theme.h"

namespace {
double num(const Mixer& m, const char* id, int i, double fallback) {
    const QList<JV> v = m.val(QString::fromLatin1(id), i);
    return v.isEmpty() ? fallback : v.first().asDouble().value_or(fallback);
}

MSPreset::Values backgroundValues(const Mixer& m) {
    MSPreset::Values out;
    for (const QString& id : {QStringLiteral("multiSourceFillSource")}) out.insert(id, m.val(id));
    for (int c : {0, 1})
        for (const char* id : {"colorHue", "colorSaturation", "colorBrightness"})
            out.insert(Mixer::key(QString::fromLatin1(id), c), m.val(QString::fromLatin1(id), c));
    return out;
}
}  // namespace

namespace MultiSourceDraw {

QList<std::pair<int, QRectF>> windows(const Mixer& m, const QRectF& frame, bool yDown) {
    QList<std::pair<int, QRectF>> out;
    for (int i : m.indices(Scope::window)) {
        const QList<JV> on = m.val(QStringLiteral("multiSourceWindowEnable"), i);
        if (!on.isEmpty() && !on.first().asBool()) continue;
        const double size = std::clamp(num(m, "multiSourceWindowSize", i, 50), 1.0, 100.0) / 100.0;
        const double x = num(m, "multiSourceWindowXPosition", i, 0) / 16.0;
        const double y = num(m, "multiSourceWindowYPosition", i, 0) / 9.0;
        const double w = frame.width() * size, h = frame.height() * size;
        const double cx = frame.center().x() + x * frame.width() / 2;
        const double cy = frame.center().y() + (yDown ? y : -y) * frame.height() / 2;
        out.append({i, QRectF(cx - w / 2, cy - h / 2, w, h)});
    }
    return out;
}

void paint(QPainter& p, const QRectF& frame, const Mixer& m, bool yDown, std::optional<int> selected) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    LayoutThumb::paint(p, frame, backgroundValues(m), yDown);
    p.setClipRect(frame);
    QFont f = p.font();
    f.setPixelSize(std::max(9, int(frame.height() / 12)));
    p.setFont(f);
    for (const auto& [i, r] : windows(m, frame, yDown)) {
        const bool sel = selected == i;
        p.setPen(QPen(sel ? QColor(255, 204, 0) : QColor(255, 255, 255, 150), sel ? 2.5 : 1));
        p.setBrush(QColor(70, 110, 160, 170));
        p.drawRect(r);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QString::number(i + 1));
    }
    p.restore();
}

}  // namespace MultiSourceDraw

// ---------------------------------------------------------------- MultiSourceCanvas

MultiSourceCanvas::MultiSourceCanvas(Mixer& m, IntBinding selection, bool yDown, bool, bool, double minSize,
                                     QWidget* parent)
    : QWidget(parent), m_(m), selection_(std::move(selection)), yDown_(yDown), minSize_(minSize) {
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setMinimumHeight(120);
    connect(&m, &Mixer::stateChanged, this, qOverload<>(&QWidget::update));
    connect(&m, &Mixer::draftChanged, this, qOverload<>(&QWidget::update));
}

int MultiSourceCanvas::heightForWidth(int w) const { return int(LayoutThumb::height(w)); }
QSize MultiSourceCanvas::sizeHint() const { return {480, 270}; }

QRectF MultiSourceCanvas::frame() const {
    const double w = std::min<double>(width(), height() * 16.0 / 9.0);
    return QRectF(0, 0, w, LayoutThumb::height(w)).adjusted(0.5, 0.5, -0.5, -0.5);
}

void MultiSourceCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    MultiSourceDraw::paint(p, frame(), m_, yDown_, selection_.get ? std::optional<int>(selection_.get()) : std::nullopt);
}

void MultiSourceCanvas::mousePressEvent(QMouseEvent* event) {
    const auto wins = MultiSourceDraw::windows(m_, frame(), yDown_);
    // The topmost window under the pointer: the last drawn.
    for (auto it = wins.crbegin(); it != wins.crend(); ++it)
        if (it->second.contains(event->position())) {
            if (selection_.set) selection_.set(it->first);
            update();
            return;
        }
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------- MultiSourceBackground

MultiSourceBackground::MultiSourceBackground(Mixer& m, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new GroupsView(m, Catalog::multiSourceBackground(), std::nullopt, this));
}

// ---------------------------------------------------------------- MultiSourceMini

MultiSourceMini::MultiSourceMini(Mixer& m, bool yDown, double width, QWidget* parent)
    : QWidget(parent), m_(m), yDown_(yDown) {
    setFixedSize(int(width), int(LayoutThumb::height(width)));
    connect(&m, &Mixer::stateChanged, this, qOverload<>(&QWidget::update));
    connect(&m, &Mixer::draftChanged, this, qOverload<>(&QWidget::update));
}

void MultiSourceMini::paintEvent(QPaintEvent*) {
    QPainter p(this);
    MultiSourceDraw::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_, yDown_, std::nullopt);
}
