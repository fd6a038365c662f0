#pragma once
// ClampedText: a text cut to a number of lines (the last line elided),
// left-aligned or centred, as tall as the lines it shows.

#include <QStringList>
#include <QWidget>

class ClampedText : public QWidget {
    Q_OBJECT
public:
    ClampedText(int maxLines, Qt::Alignment alignment, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(const QColor& color);  // invalid: the primary text colour
    // The lines shown at `width` (at most the limit, the last one elided).
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int maxLines_;
    Qt::Alignment alignment_;
    QColor color_;
    // The lines last laid out, for the width and font they were laid out at.
    mutable int cachedWidth_ = -1;
    mutable QString cachedFont_;
    mutable QStringList cachedLines_;
};
