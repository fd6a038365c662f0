#pragma once
// The card of the MultiSource presets.
//
// Stand-in with its final constructor: lists the stored presets by name (or
// says that there are none). Opening the selected preset for editing when the
// card comes on screen, and closing the edit when it leaves, arrive with the
// MultiSource subsystem.

#include <QUuid>
#include <optional>

#include "widgets/Page.h"

class Mixer;
class MSPresetStore;
class QVBoxLayout;

class MultiSourcePresetsCard : public Card {
    Q_OBJECT
public:
    MultiSourcePresetsCard(Mixer& m, MSPresetStore& store, std::optional<QUuid> pending = std::nullopt,
                           QWidget* parent = nullptr);

private:
    void refresh();
    MSPresetStore& store_;
    QWidget* list_ = nullptr;
};
