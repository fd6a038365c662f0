#pragma once
// A short text on a capsule, at its natural size, on one line. Three tones:
// alert (white on red: the top bar's status tags), accent (white on the
// accent colour) and neutral (the primary text on a grey that follows the
// appearance). Optionally clickable.
//
// StatusTag: the status tag of the top bar: bold white caption text on the red
// capsule, 7 points left and right and 3 above and below.

#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>

class Capsule : public QWidget {
    Q_OBJECT
public:
    enum class Tone { alert, accent, neutral };

    Capsule(const QString& text, Tone tone, QMargins padding, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setTone(Tone tone);
    Tone tone() const { return tone_; }
    // A clickable capsule shows the pointing hand and emits `clicked`.
    void setClickable(bool on);
    bool isClickable() const { return clickable_; }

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
    bool clickable_ = false;
    bool pressed_ = false;
};

class StatusTag : public Capsule {
    Q_OBJECT
public:
    explicit StatusTag(const QString& text, QWidget* parent = nullptr);
};
