#pragma once
// SegmentedPicker: two or more segments side by side, one chosen (the
// chosen one on the kit's chosen fill); emits `picked` on a click only.

#include <QStringList>
#include <QWidget>

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    int current() const { return current_; }
    void setCurrent(int index);  // shows it; emits nothing
    // Replaces the titles (after a language change); the choice stays.
    void setTitles(const QStringList& titles);
    QStringList titles() const { return titles_; }
    // Chooses a segment as a click does.
    void click(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int segmentAt(QPointF pos) const;

    QStringList titles_;
    int current_ = 0;
};
