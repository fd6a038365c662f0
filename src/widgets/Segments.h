#pragma once
// Segments: a segmented strip of checkable buttons managed by hand, so that it
// can show one segment chosen or none at all (a tab bar and an exclusive
// button group always keep one). Setting the items or the chosen row never
// emits; only a click by the operator emits `chosen`.

#include <QStringList>
#include <QWidget>

#include "widgets/Buttons.h"

class QHBoxLayout;

// One segment: its text centred, the chosen fill while checked.
class SegmentButton : public KitButton {
    Q_OBJECT
public:
    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class Segments : public QWidget {
    Q_OBJECT
public:
    explicit Segments(QWidget* parent = nullptr);

    // Replaces the segments (shown as given); keeps nothing chosen unless
    // `setChosen` names a row. Unchanged texts leave the buttons alone.
    void setItems(const QStringList& texts);
    const QStringList& items() const { return texts_; }
    // The highlighted row, -1 for none; a row outside the items highlights nothing.
    void setChosen(int row);
    int chosenRow() const { return chosen_; }
    int count() const { return int(buttons_.size()); }
    SegmentButton* button(int row) const { return buttons_.value(row); }

signals:
    // The operator clicked the segment at `row`.
    void chosen(int row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row_ = nullptr;
    QStringList texts_;
    QList<SegmentButton*> buttons_;
    int chosen_ = -1;
};
