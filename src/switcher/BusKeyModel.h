#pragma once
// BusKeyModel: what one program or preview key grid shows, derived afresh from
// its sources (the mixer's inputs and buses, the MultiSource presets, the two
// shared settings "busOrder" and "busHidden") without a screen.
//
// Key strings name the keys in the order, the hidden set and the drag
// payload: "s" and a source id in decimal for an input, "p" and an upper-case
// UUID text with hyphens for a preset. The input keys "s1" to "s8" are fixed:
// they lead the grid, cannot be dragged and take no drops. All others move.
//
// The setting writers return the new setting text (or nothing when the
// setting stays as it is); the caller stores it.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

#include "base/Setting.h"
#include "connection/MSPreset.h"

class BusKeyModel {
public:
    // The sources of one derivation.
    struct Input {
        QList<int> inputs;            // MixerFace::inputs
        QList<MSPreset> presets;      // MSPresetStore::presets, in store order
        QString orderRaw;             // "busOrder"
        QString hiddenRaw;            // "busHidden"
        std::optional<int> active;    // the source on this row's bus
        std::optional<int> incoming;  // the source on the other bus
        std::optional<int> program;   // the source on program ("pgmIndex"), whatever the row
        double fade = 0;              // progress of a running mix, 0 when none
        bool hints = false;           // number the first ten shown keys
        bool programRow = false;
        std::optional<QUuid> programID, previewID, selectedID;
        std::optional<MSPreset::Values> draft;  // the mixer's edit buffer (MSEditBuffer::draft)
    };

    // One shown key, as its PanelButton shows it.
    struct Cell {
        enum class Kind { input, preset };
        QString key;
        Kind kind = Kind::input;
        int position = 0;             // among the shown keys, from 0
        QString title;                // shown through tr by the key
        std::optional<QString> hint;  // likewise
        bool on = false;
        double level = 0;
        std::optional<int> meter;  // source of the LED column
        std::optional<MSPreset::Values> thumb;
        int source = 0;               // what the key picks on its bus
        std::optional<QUuid> preset;  // the preset a preset key presses first
        bool movable = false;

        friend bool operator==(const Cell&, const Cell&) = default;
    };

    struct RestoreEntry {
        QString key;
        QString title;
        friend bool operator==(const RestoreEntry&, const RestoreEntry&) = default;
    };

    struct Lighting {
        bool on = false;
        double level = 0;
        friend bool operator==(const Lighting&, const Lighting&) = default;
    };

    // `displayName` names a source id; none: NameBook::displayName.
    explicit BusKeyModel(Input in, std::function<QString(int)> displayName = {});

    // The two settings both grids share (texts, empty meaning the default).
    static inline const Setting<QString> orderSetting{QStringLiteral("busOrder")};
    static inline const Setting<QString> hiddenSetting{QStringLiteral("busHidden")};
    // What a key's drag carries: "bus|" and the key.
    static QString dragPrefix() { return QStringLiteral("bus|"); }

    // --- Key strings --------------------------------------------------------
    static QString inputKey(int source);
    static QString presetKey(const QUuid& id);
    // The source of an input key: "s" and a decimal integer that fits an int.
    static std::optional<int> inputSource(QStringView key);
    // The id of a preset key: "p" and a valid UUID text.
    static std::optional<QUuid> presetId(QStringView key);
    // "s1" ... "s8".
    static bool isFixed(QStringView key);
    // A setting's text split at ",", empty pieces dropped.
    static QStringList splitList(const QString& raw);

    // --- Derived lists ------------------------------------------------------
    const QStringList& allKeys() const { return all_; }
    bool contains(QStringView key) const { return placeOf(key) >= 0; }
    // Every key in display order, hidden ones included.
    QStringList ordered() const;
    // `ordered` without the hidden keys.
    QStringList shown() const;
    QSet<QString> hidden() const;

    // --- Setting writers ----------------------------------------------------
    // The whole display order with `dragged` placed before `target`; nothing
    // when the two are equal, either is fixed, or `dragged` is no key of
    // `allKeys` (a foreign or damaged payload never reaches the setting).
    std::optional<QString> move(const QString& dragged, const QString& target) const;
    // "busHidden" with the key added / removed, sorted, joined with ",".
    QString hide(const QString& key) const;
    QString showOne(const QString& key) const;
    static QString showAll() { return {}; }
    // The hidden keys that still exist, in display order, with their titles.
    QList<RestoreEntry> restoreEntries() const;

    // --- One key ------------------------------------------------------------
    QString title(const QString& key) const;
    const MSPreset* preset(const QString& key) const;
    // The digit hint of a shown key's position: 1 ... 9, 0 for the first ten.
    std::optional<QString> digit(int position) const;
    Lighting lighting(int source) const;
    // Every shown key as its cell (keys that name nothing are left out).
    std::vector<Cell> cells() const;

    const Input& input() const { return in_; }

private:
    // What the model knows of each key of `allKeys`, by its place there.
    struct KeyInfo {
        int source = 0;   // input keys
        int preset = -1;  // preset keys: index in presets
        bool fixed = false;
    };

    // The first place of a key in `allKeys` (spelt exactly so), or -1.
    int placeOf(QStringView key) const;
    // Marks the places a setting's text names.
    std::vector<char> placesNamed(const QString& raw) const;
    // `ordered` as places in `allKeys` (hidden keys included).
    std::vector<int> orderedPlaces() const;
    std::vector<int> shownPlaces() const;
    Cell cellAt(int place, int position) const;
    static QString joinSorted(const QSet<QString>& keys);

    Input in_;
    std::function<QString(int)> name_;
    QStringList all_;
    std::vector<KeyInfo> info_;
};
