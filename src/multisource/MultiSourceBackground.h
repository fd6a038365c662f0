#pragma once
// MultiSourceBackground: the card "Hintergrund" (fill keys, the place-in row,
// the colour note) and the fill preview that canvas and miniature draw under
// their windows.
// Redraws on the mixer's state and buffer publishes and on the setting
// "multiSourceYDown"; never rebuilds its widgets on a publish.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "connection/MSGeometry.h"
#include "widgets/Appearance.h"
#include "widgets/Page.h"

class MixerFace;
class PanelButton;
class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;

class MultiSourceBackground : public Card {
    Q_OBJECT
public:
    explicit MultiSourceBackground(MixerFace& m, QWidget* parent = nullptr);

    // The fill under the windows, drawn over the whole of `rect`.
    static void preview(QPainter& p, const QRectF& rect, const MixerFace& m);

    const QList<PanelButton*>& fillKeys() const { return keys_; }
    QLabel* emptyText() const { return empty_; }
    QLabel* colourNote() const { return note_; }

private:
    void refresh();

    QPointer<MixerFace> m_;
    QWidget* grid_ = nullptr;
    QList<PanelButton*> keys_;
    QList<qint64> ids_;
    QLabel* empty_ = nullptr;
    QLabel* note_ = nullptr;
};
