#pragma once
// The output and keyer sections of the Master page and the keyer header.
//
// - OutputGrid: one cell per output the switcher lists (its name over a source
//   menu that routes "outSource"), or a line saying there are none yet.
// - KeyerBlock: one cell per upstream key and per DSK ("k0" …, "d0" …), each
//   with its title, key type and the ON AIR and TIE keys.
// - KeyerSummary: a red tag per key or DSK on air, for the collapsed header;
//   it shows the last known state also while the link is down.
//
// None keeps switcher state: cells are kept per output id or cell id and
// refresh in place from the Mixer keys they show, so an output menu whose
// entries did not change keeps its items, its selection and an open popup.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AdaptiveGridLayout;
class Capsule;
class MixerFace;
class PanelButton;
class QHBoxLayout;
class QLabel;
class SourcePicker;

class OutputCellView final : public QWidget {
    Q_OBJECT
public:
    OutputCellView(MixerFace& mixer, int output, QWidget* parent = nullptr);
    int output() const { return output_; }
    QLabel* nameLabel() const { return name_; }
    SourcePicker* picker() const { return picker_; }
    void refresh();

private:
    QPointer<MixerFace> m_;
    int output_;
    QLabel* name_;
    SourcePicker* picker_;
};

class OutputGrid final : public QWidget {
    Q_OBJECT
public:
    explicit OutputGrid(MixerFace& mixer, QWidget* parent = nullptr);
    QLabel* emptyText() const { return empty_; }
    // The cells in the order shown.
    QList<int> outputs() const { return order_; }
    OutputCellView* cell(int output) const { return cells_.value(output); }

private:
    void reshape();

    QPointer<MixerFace> m_;
    QLabel* empty_;
    QWidget* grid_;
    AdaptiveGridLayout* layout_;
    QHash<int, OutputCellView*> cells_;
    QList<int> order_;
};

class KeyCell final : public QWidget {
    Q_OBJECT
public:
    KeyCell(MixerFace& mixer, const QString& id, QWidget* parent = nullptr);
    const QString& id() const { return id_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subLabel() const { return sub_; }
    PanelButton* airKey() const { return air_; }
    PanelButton* tieKey() const { return tie_; }
    void refresh();

private:
    QPointer<MixerFace> m_;
    QString id_;
    QLabel* title_;
    QLabel* sub_;
    PanelButton* air_;
    PanelButton* tie_;
};

class KeyerBlock final : public QWidget {
    Q_OBJECT
public:
    explicit KeyerBlock(MixerFace& mixer, QWidget* parent = nullptr);
    QStringList ids() const { return order_; }
    KeyCell* cell(const QString& id) const { return cells_.value(id); }

private:
    void reshape();

    QPointer<MixerFace> m_;
    AdaptiveGridLayout* layout_;
    QHash<QString, KeyCell*> cells_;
    QStringList order_;
};

class KeyerSummary final : public QWidget {
    Q_OBJECT
public:
    explicit KeyerSummary(MixerFace& mixer, QWidget* parent = nullptr);
    // The tags' texts, in order.
    QStringList tags() const { return shown_; }
    const QList<Capsule*>& tagWidgets() const { return tags_; }

private:
    void refresh();

    QPointer<MixerFace> m_;
    QHBoxLayout* row_;
    QList<Capsule*> tags_;
    QList<Capsule*> spare_;  // hidden tags kept for the next ones: no widget made or ended per change
    QStringList shown_;
};

// One red on-air tag: bold white caption text on a red capsule.
Capsule* airTag(const QString& text, QWidget* parent = nullptr);
