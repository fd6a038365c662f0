#pragma once
// BusGrid: the source-key grid of one bus (program or preview). One
// PanelButton per shown input and per MultiSource preset, in the shared order
// "busOrder" without the shared hidden set "busHidden"; what each key shows
// comes from BusKeyModel.
//
// - A click picks the key's source on the bus (a preset key first presses its
//   preset, then picks 5001). A drag or a right click never picks.
// - Every key has the context menu "Ausblenden"; the grid's background has the
//   restore menu. The background always keeps at least one key row of height,
//   so the restore menu stays reachable when every key is hidden.
// - Movable keys drag the text "bus|<key>" and take drops of exactly one key
//   of the grid from either row; a drop rewrites "busOrder". Fixed keys
//   (s1 ... s8) neither drag nor take drops; other payloads are refused.
// - The grid refreshes in place: key widgets are kept by key string and only
//   the fields that changed repaint. `refresh` is the one place that reads the
//   sources; `bind` the one place that decides when it runs.
// - The host disables the grid while the link is down (dimmed, no clicks).

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "switcher/BusKeyModel.h"
#include "widgets/Appearance.h"
#include "widgets/GridMetrics.h"

class AdaptiveGridLayout;
class MixerFace;
class MSPresetStore;
class PanelButton;
class QMenu;
class QMimeData;

class BusGrid : public QWidget {
    Q_OBJECT
public:
    // What the panel hands one row.
    struct Row {
        RoleColor color = RoleColor::red;
        bool hints = false;                            // digit hints on the first ten shown keys
        bool program = false;                          // the program row
        std::function<std::optional<int>()> active;    // the source on this bus
        std::function<std::optional<int>()> incoming;  // the source on the other bus
        std::function<void(int)> pick;                 // selects a source on this bus
    };

    // Keys and rows low enough that both buses and the transition's keys
    // share the first view of the smallest window.
    static constexpr double keyHeight = 40;
    static GridSpec gridSpec() { return GridSpec{84, 130, 6, 6}; }

    BusGrid(MixerFace* m, MSPresetStore* presets, Row row, QWidget* parent = nullptr);

    // The AUTO light: progress of a running mix, 0 when none.
    double fade() const { return fade_; }
    void setFade(double fade);

    // The model of the grid's current sources.
    BusKeyModel model() const;
    // Reads the sources and brings every key up to date.
    void refresh();

    // The shown input key whose hint is `digit` ("1" ... "9", "0"), or
    // nothing: the page's digit keys select exactly what the hints name.
    std::optional<QString> keyForDigit(const QString& digit) const;
    // What a click on a shown key does; nothing for a key not shown.
    void press(const QString& key);

    // The key widget of a shown key, or null.
    PanelButton* keyButton(const QString& key) const { return keys_.value(key); }
    const QStringList& shownKeys() const { return shown_; }
    AdaptiveGridLayout* gridLayout() const { return layout_; }

    // Opens the background's menu / a key's menu at a global position (as a
    // right click does); the menu deletes itself when closed.
    QMenu* openRestoreMenu(const QPoint& globalPos);
    QMenu* openKeyMenu(const QString& key, const QPoint& globalPos);

signals:
    // The shown keys were brought up to date (titles, hints, order).
    void refreshed();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind();
    PanelButton* makeKey(const QString& key);
    // The key a drag payload names, when it is exactly one key of this grid.
    std::optional<QString> payloadKey(const QMimeData* mime) const;
    // A movable target and a payload of one movable key of this grid.
    bool takesDrop(const QString& target, const QMimeData* mime) const;
    void refreshThumbs();

    QPointer<MixerFace> m_;
    QPointer<MSPresetStore> presets_;
    Row row_;
    double fade_ = 0;
    AdaptiveGridLayout* layout_ = nullptr;
    QHash<QString, PanelButton*> keys_;
    QHash<QString, BusKeyModel::Cell> cells_;
    QStringList shown_;
};
