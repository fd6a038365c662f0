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
// A cell whose id leaves the list is parked (hidden) and shown again when its
// id comes back, or taken for another output (CellPool): a list that keeps
// changing makes and ends no widgets.

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "switcher/CellPool.h"

class AdaptiveGridLayout;
class Capsule;
class MixerFace;
class PanelButton;
class QHBoxLayout;
class QLabel;
class QTimer;
class SourcePicker;

class OutputCellView final : public QWidget {
    Q_OBJECT
public:
    OutputCellView(MixerFace& mixer, int output, QWidget* parent = nullptr);
    int output() const { return output_; }
    QLabel* nameLabel() const { return name_; }
    SourcePicker* picker() const { return picker_; }
    void refresh();
    // Shows another output from now on (a kept cell taken for a new one).
    void setOutput(int output);
    // A parked cell is hidden and refreshes only when shown again.
    void park();
    void unpark();

private:
    void bindOutput();

    QPointer<MixerFace> m_;
    int output_;
    QLabel* name_;
    SourcePicker* picker_;
    QList<QObject*> bindings_;
    bool parked_ = false;
    bool stale_ = false;  // a refresh came while parked
};

class OutputGrid final : public QWidget {
    Q_OBJECT
public:
    // At most one reshape per this many milliseconds: list changes between
    // two frames are coalesced into one.
    static constexpr int frameMs = 16;

    explicit OutputGrid(MixerFace& mixer, QWidget* parent = nullptr);
    ~OutputGrid() override;
    QLabel* emptyText() const { return empty_; }
    // The cells in the order shown.
    QList<int> outputs() const { return pool_.order(); }
    OutputCellView* cell(int output) const { return pool_.cell(output); }
    // A list change waits for the next frame.
    bool reshapePending() const;
    // How often the cells were placed for a changed list, and what the pool
    // did over all of them.
    int reshapes() const { return reshapes_; }
    const CellPool<int, OutputCellView>::Counts& cellCounts() const { return pool_.total(); }

private:
    void scheduleReshape();
    void reshape();

    QPointer<MixerFace> m_;
    QLabel* empty_;
    QWidget* grid_;
    AdaptiveGridLayout* layout_;
    CellPool<int, OutputCellView> pool_;
    QTimer* reshapeTimer_;
    QElapsedTimer sinceReshape_;
    int reshapes_ = 0;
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
    ~KeyerBlock() override;
    QStringList ids() const { return pool_.order(); }
    KeyCell* cell(const QString& id) const { return pool_.cell(id); }

private:
    void reshape();

    QPointer<MixerFace> m_;
    AdaptiveGridLayout* layout_;
    CellPool<QString, KeyCell> pool_;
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
