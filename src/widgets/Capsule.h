#pragma once
// A short text on a capsule, at its natural size, on one line. Four tones:
// alert (white on red: the top bar's status tags), warning (near-black on
// orange), accent (white on the accent colour) and neutral (the primary text
// on a grey that follows the appearance). Optionally clickable, and
// optionally held to a width, its text elided to fit.
//
// StatusTag: the status tag of the top bar: bold white caption text on the red
// capsule, 7 points left and right and 3 above and below.

#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <optional>

#include "widgets/Appearance.h"

class Capsule : public QWidget {
    Q_OBJECT
public:
    enum class Tone { alert, warning, accent, neutral };

    Capsule(const QString& text, Tone tone, QMargins padding, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setTone(Tone tone);
    Tone tone() const { return tone_; }
    // A clickable capsule shows the pointing hand and emits `clicked`.
    void setClickable(bool on);
    bool isClickable() const { return clickable_; }
    // At most this wide, the text elided to fit (none: its natural size).
    void setMaxWidth(std::optional<int> width);
    // The text as it is drawn: the whole text, or elided.
    QString shownText() const;
    // How wide the capsule is with `text` on it.
    int widthFor(const QString& text) const;
    // The colours of the tone: the fill and the text on it (the fill darkens
    // while a clickable capsule is pressed).
    static QColor fillOf(Tone tone, Appearance a);
    static QColor inkOf(Tone tone, Appearance a);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
    Tone tone_;
    QMargins padding_;
    std::optional<int> maxWidth_;
    bool clickable_ = false;
    bool pressed_ = false;
};

class StatusTag : public Capsule {
    Q_OBJECT
public:
    explicit StatusTag(const QString& text, QWidget* parent = nullptr);
};
