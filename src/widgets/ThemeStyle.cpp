#include "widgets/ThemeStyle.h"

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

// Calls `draw` with a copy of `option` whose window colour gives the outline
// of `kind`; with `option` itself when it is of a type not known here.
template <typename Draw>
void themeStyleDrawWithOutline(ThemeStyle::Outline kind, const QStyleOption* option, Draw draw) {
    const Appearance a = themeStyleAppearance(option->palette);
    const QColor window = ThemeStyle::windowFor(kind, a);
    // A frame's focus ring comes from the highlight; the slider's highlight
    // also fills its groove and stays.
    const std::optional<QColor> highlight =
        kind == ThemeStyle::Outline::frame ? std::optional(ThemeStyle::highlightFor(a)) : std::nullopt;
    auto with = [&](auto* typed) {
        if (!typed) return false;
        auto copy = *typed;
        copy.palette.setColor(QPalette::Window, window);
        if (highlight) copy.palette.setColor(QPalette::Highlight, *highlight);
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

}  // namespace

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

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
    themeStyleDrawWithOutline(*kind, option,
                              [&](const QStyleOption* o) { QProxyStyle::drawPrimitive(element, o, painter, widget); });
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const {
    const auto kind = themeStyleOutlineOf(control);
    if (!kind || !option) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    themeStyleDrawWithOutline(*kind, option, [&](const QStyleOption* o) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(o), painter, widget);
    });
}
