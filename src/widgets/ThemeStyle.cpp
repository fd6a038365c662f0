#include "widgets/ThemeStyle.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <optional>

#include "widgets/Theme.h"

namespace {

// How far Fusion darkens the window colour for each kind of outline: the
// outline is the window colour divided by this factor, channel by channel.
double themeStyleDarkening(ThemeStyle::Outline kind) {
    switch (kind) {
        case ThemeStyle::Outline::frame:
            return 1.4;
        case ThemeStyle::Outline::checkBox:
            return 1.4 / 1.1;  // the frame's outline, lightened a tenth
        case ThemeStyle::Outline::slider:
            return 1.455;
        case ThemeStyle::Outline::menu:
            return 1.6;
    }
    return 1.4;
}

std::optional<ThemeStyle::Outline> themeStyleOutlineOf(QStyle::PrimitiveElement element) {
    switch (element) {
        case QStyle::PE_FrameLineEdit:
        case QStyle::PE_PanelLineEdit:
        case QStyle::PE_PanelButtonCommand:
        case QStyle::PE_PanelButtonBevel:
        case QStyle::PE_FrameButtonBevel:
        case QStyle::PE_PanelButtonTool:
        case QStyle::PE_FrameButtonTool:
            return ThemeStyle::Outline::frame;
        case QStyle::PE_IndicatorCheckBox:
            return ThemeStyle::Outline::checkBox;
        case QStyle::PE_FrameMenu:
        case QStyle::PE_PanelMenu:
            return ThemeStyle::Outline::menu;
        default:
            return std::nullopt;
    }
}

std::optional<ThemeStyle::Outline> themeStyleOutlineOf(QStyle::ComplexControl control) {
    switch (control) {
        case QStyle::CC_ComboBox:
        case QStyle::CC_SpinBox:
        case QStyle::CC_ToolButton:
            return ThemeStyle::Outline::frame;
        case QStyle::CC_Slider:
            return ThemeStyle::Outline::slider;
        default:
            return std::nullopt;
    }
}

// The appearance an option is drawn in. A window colour this style made
// itself (a control drawing its parts through the style again) tells its
// appearance; any other decides by its lightness, as Theme::appearanceOf does.
Appearance themeStyleAppearance(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    for (Appearance a : {Appearance::dark, Appearance::light})
        for (auto kind : {ThemeStyle::Outline::frame, ThemeStyle::Outline::checkBox, ThemeStyle::Outline::slider,
                          ThemeStyle::Outline::menu})
            if (window == ThemeStyle::windowFor(kind, a)) return a;
    return AppearanceRules::fromWindowLightness(window.lightness());
}

// Calls `draw` with a copy of `option` that carries `palette`; with `option`
// itself when it is of a type not known here.
template <typename Draw>
void themeStyleDrawWithPalette(const QPalette& palette, const QStyleOption* option, Draw draw) {
    auto with = [&](auto* typed) {
        if (!typed) return false;
        auto copy = *typed;
        copy.palette = palette;
        draw(&copy);
        return true;
    };
    if (with(qstyleoption_cast<const QStyleOptionButton*>(option))) return;
    if (with(qstyleoption_cast<const QStyleOptionFrame*>(option))) return;
    if (with(qstyleoption_cast<const QStyleOptionMenuItem*>(option))) return;
    if (with(qstyleoption_cast<const QStyleOptionToolButton*>(option))) return;
    if (with(qstyleoption_cast<const QStyleOptionComboBox*>(option))) return;
    if (with(qstyleoption_cast<const QStyleOptionSpinBox*>(option))) return;
    if (with(qstyleoption_cast<const QStyleOptionSlider*>(option))) return;
    if (option->type == QStyleOption::SO_Default && with(option)) return;
    draw(option);
}

// A push button that stays pressed, drawn while it is on.
bool themeStyleToggleOn(const QStyleOption* option, const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const auto* o = qstyleoption_cast<const QStyleOptionButton*>(option);
    return button && o && button->isCheckable() && (o->state & QStyle::State_On) &&
           !(o->features & QStyleOptionButton::Flat);
}

}  // namespace

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

ThemeStyle::~ThemeStyle() = default;

QPalette ThemeStyle::outlinePalette(Outline kind, const QPalette& from) const {
    // The colour group in use is the copy's own, not part of the colours.
    const int slot = int(kind) * QPalette::NColorGroups + int(from.currentColorGroup());
    const QPair<qint64, int> key(from.cacheKey(), slot);
    if (const auto it = outlineByKey_.constFind(key); it != outlineByKey_.cend()) return *it;
    // Widgets hold palettes of the same colours under keys of their own (each
    // resolved from its parent's): those share one palette, so that a widget
    // made anew draws from the pictures of the one before it.
    QPalette made;
    bool found = false;
    for (const OutlineMade& m : std::as_const(outlineMade_))
        if (m.slot == slot && m.from == from) {
            made = m.made;
            found = true;
            break;
        }
    if (!found) {
        // The colours in use are few; a bound for palettes that keep changing.
        if (outlineMade_.size() >= maxOutlineColours) outlineMade_.clear();
        const Appearance a = themeStyleAppearance(from);
        made = from;
        made.setColor(QPalette::Window, windowFor(kind, a));
        // A frame's focus ring comes from the highlight; the slider's
        // highlight also fills its groove and stays.
        if (kind == Outline::frame) made.setColor(QPalette::Highlight, highlightFor(a));
        outlineMade_.append({from, slot, made});
    }
    if (outlineByKey_.size() >= maxOutlineKeys) outlineByKey_.clear();
    outlineByKey_.insert(key, made);
    return made;
}

QColor ThemeStyle::windowFor(Outline kind, Appearance a) {
    const QColor border = Theme::controlBorder(a);
    const double f = themeStyleDarkening(kind);
    auto up = [f](int v) { return std::clamp(int(std::lround(v * f)), 0, 255); };
    return QColor(up(border.red()), up(border.green()), up(border.blue()));
}

QColor ThemeStyle::highlightFor(Appearance a) {
    const QColor accent = Theme::accent(a);
    if (a == Appearance::dark) return accent;
    // Brightness 200: Fusion darkens it by a fifth to 160 for the ring and
    // keeps it there (from a brighter colour it lifts the ring to a pale 160
    // lightness, too faint on a light card).
    const QColor hsv = accent.toHsv();
    return QColor::fromHsv(hsv.hsvHue(), hsv.hsvSaturation(), 200).toRgb();
}

QColor ThemeStyle::focusRingFrom(const QColor& highlight) {
    const QColor ring = highlight.darker(125);
    if (ring.value() <= 160) return ring;
    const QColor hsl = ring.toHsl();
    return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), 160).toRgb();
}

QColor ThemeStyle::outlineFrom(Outline kind, const QColor& window) {
    const double f = themeStyleDarkening(kind);
    auto down = [f](int v) { return std::clamp(int(std::lround(v / f)), 0, 255); };
    return QColor(down(window.red()), down(window.green()), down(window.blue()));
}

QColor ThemeStyle::pushButtonFaceTop(Appearance a) {
    // Fusion's button colour: the palette's, lighter the darker it is, its
    // saturation cut to three quarters; the face is a gradient from that
    // colour lightened by 24 % (under the pointer) down to 2 %.
    QColor button = Theme::palette(a).color(QPalette::Button);
    const int grey = qGray(button.rgb());
    button = button.lighter(100 + std::max(1, (180 - grey) / 6));
    button.setHsv(button.hue(), int(button.saturation() * 0.75), button.value());
    return button.lighter(124);
}

QColor ThemeStyle::toggleOnFill(Appearance a) {
    // Dark: a light blue, 3:1 over the brightest face of a button that is
    // off; light: the accent deepened, 3:1 under the face and with white
    // text at 4.5:1.
    return a == Appearance::dark ? QColor(140, 195, 255) : QColor(0, 100, 220);
}

QColor ThemeStyle::toggleOnText(Appearance a) {
    return a == Appearance::dark ? Theme::primaryText(Appearance::light) : QColor(Qt::white);
}

QColor ThemeStyle::scrollTrack(Appearance a) {
    return a == Appearance::dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 14);
}

QColor ThemeStyle::scrollThumb(Appearance a) {
    // The control border, moved towards the text colour until it reads at
    // 3:1 over every surface and over the track laid on each.
    const QList<QColor> under = Theme::surfaces(a);
    QList<QColor> grounds = under;
    for (const QColor& s : under) grounds.append(Theme::over(scrollTrack(a), s));
    const QColor from = Theme::controlBorder(a);
    const QColor to = a == Appearance::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    for (int step = 0; step <= 50; ++step) {
        const double t = step / 50.0;
        const QColor c = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                          float(from.blueF() + (to.blueF() - from.blueF()) * t));
        if (std::all_of(grounds.begin(), grounds.end(),
                        [&](const QColor& g) { return Theme::contrast(c, g) >= Theme::boundaryContrast + 0.1; }))
            return c;
    }
    return to;
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                   const QWidget* widget) const {
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    if (type == CT_PushButton) size.setWidth(std::max(size.width(), contents.width() + 2 * pushButtonPadding));
    // Every field and button is a target of at least 24 × 24 points.
    if (type == CT_PushButton || type == CT_ComboBox || type == CT_LineEdit || type == CT_SpinBox)
        size.setHeight(std::max(size.height(), minTarget));
    return size;
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    const auto kind = themeStyleOutlineOf(element);
    if (!kind || !option) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    themeStyleDrawWithPalette(outlinePalette(*kind, option->palette), option,
                              [&](const QStyleOption* o) { QProxyStyle::drawPrimitive(element, o, painter, widget); });
}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if ((element == CE_PushButtonBevel || element == CE_PushButtonLabel) && themeStyleToggleOn(option, widget)) {
        const Appearance a = themeStyleAppearance(option->palette);
        const bool enabled = option->state & State_Enabled;
        if (element == CE_PushButtonBevel) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            QColor fill = toggleOnFill(a);
            QColor edge = fill.darker(a == Appearance::dark ? 125 : 115);
            if (!enabled) {
                fill.setAlphaF(0.45f);
                edge.setAlphaF(0.45f);
            }
            painter->setPen(QPen(edge, 1));
            painter->setBrush(fill);
            // Where Fusion draws the face of a button that is off.
            const QRectF face = QRectF(option->rect).adjusted(0.5, 1.5, -0.5, -0.5);
            painter->drawRoundedRect(face, 2, 2);
            if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
                painter->setPen(QPen(focusRingFrom(highlightFor(a)), 1));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(face.adjusted(1, 1, -1, -1), 2, 2);
            }
            painter->restore();
            return;
        }
        QStyleOptionButton copy = *qstyleoption_cast<const QStyleOptionButton*>(option);
        QColor text = toggleOnText(a);
        if (!enabled) text.setAlphaF(0.6f);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            copy.palette.setColor(group, QPalette::ButtonText, text);
        QProxyStyle::drawControl(element, &copy, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const {
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            drawScrollBar(*bar, painter, widget);
            return;
        }
    }
    if (control == CC_Slider && option && themeStyleAppearance(option->palette) == Appearance::light) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
            slider && (slider->subControls & SC_SliderGroove)) {
            drawLightGroove(*slider, painter, widget);
            QStyleOptionSlider rest = *slider;
            rest.subControls &= ~SC_SliderGroove;
            drawComplexControl(control, &rest, painter, widget);
            return;
        }
    }
    const auto kind = themeStyleOutlineOf(control);
    if (!kind || !option) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    themeStyleDrawWithPalette(outlinePalette(*kind, option->palette), option, [&](const QStyleOption* o) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(o), painter, widget);
    });
}

void ThemeStyle::drawScrollBar(const QStyleOptionSlider& option, QPainter* painter, const QWidget* widget) const {
    // Fusion's thumb is a shade of its pale groove (1.1:1); this one is the
    // theme's own, on a faint track that lets the page show through.
    const Appearance a = themeStyleAppearance(option.palette);
    const bool enabled = option.state & State_Enabled;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(option.rect, scrollTrack(a));
    // The arrows at either end, as Fusion draws them.
    QStyleOptionSlider ends = option;
    ends.subControls &= (SC_ScrollBarAddLine | SC_ScrollBarSubLine);
    if (ends.subControls) QProxyStyle::drawComplexControl(CC_ScrollBar, &ends, painter, widget);
    const QRect slider = subControlRect(CC_ScrollBar, &option, SC_ScrollBarSlider, widget);
    // A bar with nothing to scroll shows its thumb along the whole track, as Fusion does.
    if (slider.isValid()) {
        const bool horizontal = option.orientation == Qt::Horizontal;
        // The bar names the thumb as its active part while the pointer is over it or drags it.
        const bool near = option.activeSubControls & SC_ScrollBarSlider;
        const qreal in = near ? 1 : scrollThumbInset;
        QRectF thumb = QRectF(slider).adjusted(horizontal ? 1 : in, horizontal ? in : 1, horizontal ? -1 : -in,
                                               horizontal ? -in : -1);
        const qreal r = std::min(thumb.width(), thumb.height()) / 2;
        QColor fill = scrollThumb(a);
        if (!enabled) fill.setAlphaF(0.45f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(thumb, r, r);
    }
    painter->restore();
}

void ThemeStyle::drawLightGroove(const QStyleOptionSlider& option, QPainter* painter, const QWidget* widget) const {
    // Fusion's groove is a pale channel found only by its thin outline on a
    // light card; this one is filled in the control border (3:1 over the
    // card), with the accent from the start to the handle.
    const QRect groove = subControlRect(CC_Slider, &option, SC_SliderGroove, widget);
    const QRect handle = subControlRect(CC_Slider, &option, SC_SliderHandle, widget);
    if (!groove.isValid()) return;
    const bool horizontal = option.orientation == Qt::Horizontal;
    constexpr qreal thickness = 4;
    const QRectF track =
        horizontal
            ? QRectF(groove.left() + 1, groove.center().y() + 0.5 - thickness / 2, groove.width() - 2, thickness)
            : QRectF(groove.center().x() + 0.5 - thickness / 2, groove.top() + 1, thickness, groove.height() - 2);
    const bool enabled = option.state & State_Enabled;
    QColor base = Theme::controlBorder(Appearance::light);
    QColor done = option.palette.color(QPalette::Highlight);
    if (!enabled) {
        base.setAlphaF(0.45f);
        done = base;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(base);
    painter->drawRoundedRect(track, thickness / 2, thickness / 2);
    // The part up to the handle, from the slider's minimum (the far end for
    // an inverted or vertical one).
    const bool fromEnd = horizontal ? option.upsideDown : !option.upsideDown;
    QRectF part = track;
    if (horizontal) {
        if (fromEnd)
            part.setLeft(handle.center().x());
        else
            part.setRight(handle.center().x());
    } else {
        if (fromEnd)
            part.setTop(handle.center().y());
        else
            part.setBottom(handle.center().y());
    }
    if (part.isValid()) {
        painter->setBrush(done);
        painter->drawRoundedRect(part, thickness / 2, thickness / 2);
    }
    painter->restore();
}
