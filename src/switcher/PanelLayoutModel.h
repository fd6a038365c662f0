#pragma once
// The arrangement of the Master page's sections, kept in three text settings:
// "panelLayout" (rows "|", columns ";", ids ","), "panelWeights" ("id:w,...")
// and "panelCollapsed" ("id,..."). Empty means the default, and defaults are
// never written. Reading repairs whatever it finds; every edit writes one
// setting. The text functions are pure; the model binds them to the settings
// store, parses each setting once per change (the store's change signal drops
// the parsed form) and reads at most maxText characters of it: of a longer
// text the whole entries that fit are taken, the stored text stays as it is,
// and the debug log notes it once per change; the first edit that replaces
// such a text keeps a copy of it first ("<key>-cut-<time>.txt" beside the
// debug log).

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "switcher/PanelFlowMath.h"

class Settings;

namespace PanelLayout {

using Column = QStringList;
using Row = QList<Column>;
using Rows = QList<Row>;

// One placed section: its id, the index of its row and of its column.
struct Item {
    QString id;
    int row = 0;
    int col = 0;
    friend bool operator==(const Item&, const Item&) = default;
};

inline constexpr double weightMin = 0.3;
inline constexpr double weightMax = 4.0;

// The ten section ids in default order.
const QStringList& sectionIds();
// pgm,pvw;trans|rec;stream|out|key|ptz|macro|return
const Rows& defaultRows();

Rows parseRows(const QString& text);
QString formatRows(const Rows& rows);
Rows without(Rows rows, const QString& id);
// The layout after the edit, or none when the edit changes nothing.
std::optional<Rows> place(const Rows& rows, const QString& dragged, const QString& target, DropZone zone);
std::optional<Rows> isolate(const Rows& rows, const QString& id, bool below);
Rows placeLast(const Rows& rows, const QString& id);

QMap<QString, double> parseWeights(const QString& text);
// Shortest text that reads back as the same number, always with a fraction.
QString weightText(double w);
QString formatWeights(const QMap<QString, double>& weights);
double effectiveWeight(const QMap<QString, double>& weights, const QString& id);

QSet<QString> parseCollapsed(const QString& text);
QString formatCollapsed(const QSet<QString>& ids);

// Every id in layout order; "macro" left out when `withMacros` is false,
// the indices staying those of `rows`.
QList<Item> flatSections(const Rows& rows, bool withMacros);

}  // namespace PanelLayout

// The layout bound to the settings store.
class PanelLayoutModel {
public:
    static inline const QString layoutKey = QStringLiteral("panelLayout");
    static inline const QString weightsKey = QStringLiteral("panelWeights");
    static inline const QString collapsedKey = QStringLiteral("panelCollapsed");

    // Real layouts take well under 1 kB.
    static constexpr qsizetype maxText = 256 * 1024;

    explicit PanelLayoutModel(Settings& settings);
    PanelLayoutModel(const PanelLayoutModel&) = delete;
    PanelLayoutModel& operator=(const PanelLayoutModel&) = delete;

    PanelLayout::Rows rows() const;
    void saveRows(const PanelLayout::Rows& rows);
    void place(const QString& dragged, const QString& target, DropZone zone);
    void isolate(const QString& id, bool below);
    void placeLast(const QString& id);

    QMap<QString, double> weights() const;
    double weight(const QString& id) const;
    void setWeight(const QString& id, double w);

    bool collapsed(const QString& id) const;
    QSet<QString> collapsedIds() const;
    void setCollapsed(const QString& id, bool on);

    void resetLayout();
    QList<PanelLayout::Item> flatSections(bool withMacros) const;

private:
    QString boundedText(const QString& key, QStringView separators) const;
    // Writes `text` under `key`, after a copy of a stored text that was cut on reading.
    void store(const QString& key, const QString& text);

    Settings& settings_;
    mutable std::optional<PanelLayout::Rows> rows_;
    mutable std::optional<QMap<QString, double>> weights_;
    mutable std::optional<QSet<QString>> collapsed_;
    mutable QSet<QString> cut_;  // keys whose stored text was read only in part
    QObject watch_;              // ends the change connection with the model
};
