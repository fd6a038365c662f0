#pragma once
// The kit's painted buttons. They share one look for the pointer: a wash under
// a flat button while the pointer is over it (stronger while pressed), the
// chosen fill (the accent at 90 %) and one keyboard focus ring. Qt itself
// follows the pointer (WA_Hover, underMouse()), so no button keeps its own
// hover flag.
//
// SymbolButton: one of our symbols, plain (only the wash) or bordered (a small
// push button).
// RowButton: a flat row across its width: symbol, title and an optional detail
// at the trailing edge in the secondary colour; "active" puts it on the
// chosen fill with white text.
// ProminentButton: a push button in the prominent style: accent fill, white
// text, the size of a standard push button.

#include <QAbstractButton>
#include <QColor>
#include <QPushButton>
#include <QRectF>
#include <QString>

#include "widgets/Appearance.h"

class QPainter;

namespace ButtonLook {
inline constexpr qreal radius = 6;
// The wash under a flat button while the pointer is over it, stronger while pressed.
QColor wash(Appearance a, bool down);
// The fill of a chosen row or button, with white text on it: the deepened
// accent at 90 %.
QColor chosenFill(Appearance a);
// A rounded `r` on `fill` (by default the chosen fill) that carries white
// text; in the dark appearance with a 2-px light accent edge inside it, so the
// chosen state stands out from the dark greys around it at 3:1.
void paintChosen(QPainter& p, const QRectF& r, qreal radius, Appearance a, const QColor& fill);
void paintChosen(QPainter& p, const QRectF& r, qreal radius, Appearance a);
// The keyboard focus ring of a flat button, drawn inside `r`.
void paintFocusRing(QPainter& p, const QRectF& r, Appearance a);
// A switch's track (the knob is the caller's): off, the grey track with its
// outline; on, the deepened accent (in the dark appearance inside a 2-px
// accent edge). Either state stands out from the other and from the card at
// 3:1. `opacity` dims a disabled switch.
void paintSwitchTrack(QPainter& p, const QRectF& track, bool on, Appearance a, qreal opacity = 1);
}  // namespace ButtonLook

// A button that paints its own face: repainted when the pointer enters or leaves.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KitButton(QWidget* parent = nullptr);
    // Whether the pointer is over the button.
    bool hovered() const { return underMouse(); }

protected:
    // The wash while hovered or pressed (nothing otherwise) on a rounded `r`.
    void paintWash(QPainter& p, const QRectF& r, Appearance a) const;
    // The focus ring when the focus came by keyboard.
    void paintFocus(QPainter& p, const QRectF& r, Appearance a) const;
};

class SymbolButton : public KitButton {
    Q_OBJECT
public:
    enum class Look { plain, bordered };
    SymbolButton(const QString& symbol, Look look, QWidget* parent = nullptr);
    QString symbol() const { return symbol_; }
    Look look() const { return look_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    Look look_;
};

class RowButton : public KitButton {
    Q_OBJECT
public:
    struct Metrics {
        int padding = 12;       // left and right
        int padTopBottom = 10;  // above and below the taller of text and symbol
        int symbolSize = 17;
        int gap = 8;         // between symbol and title
        int detailGap = 12;  // at least between title and detail
    };
    enum class SymbolTint { accent, text };

    RowButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);
    RowButton(const QString& symbol, const QString& title, const QString& detail, const Metrics& metrics,
              SymbolTint tint, QWidget* parent = nullptr);

    QString detail() const { return detail_; }
    const Metrics& metrics() const { return metrics_; }
    // On the chosen fill with white text and symbol; no focus ring while active.
    void setActive(bool active);
    bool isActive() const { return active_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QString detail_;
    Metrics metrics_;
    SymbolTint tint_;
    bool active_ = false;
};

class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The kit's on/off switch: a track with a round knob, the accent colour when
// on. setOn() changes it without a signal; a click toggles and signals.
class ToggleSwitch : public KitButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    void setOn(bool on);  // no signal
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
