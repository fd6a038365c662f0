#pragma once
// StatusChip: a chip of the show page's status bar: a small coloured title
// over a value, on the title colour at 22 %.

#include <QWidget>

class StatusChip : public QWidget {
    Q_OBJECT
public:
    StatusChip(QWidget* parent = nullptr);
    void set(const QString& title, const QString& value, const QColor& tone);
    QString title() const { return title_; }
    QString value() const { return value_; }
    QColor tone() const { return tone_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_, value_;
    QColor tone_;
};
