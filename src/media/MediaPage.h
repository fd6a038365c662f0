#pragma once
// The page "Medien & Makros": the stills of the two graphics channels, the
// media players (each a drop target for video files) and the switcher's
// macros. It reads everything from the Mixer and sends through MediaActions;
// the upload jobs belong to the application's one MediaUploader.
//
// Every row refreshes in place on the publishes that touch its keys: a still
// picker on "mediaPlayer" and the "still" titles, a player's rows on its
// "playStatus", "playList" and "playFileName", the player blocks on
// "playCount", the macro rows on "macroInfos" and "macroRunIndex".

#include <QList>
#include <QPointer>
#include <QStringList>
#include <optional>

#include "connection/MixerFace.h"
#include "widgets/AppStores.h"
#include "widgets/Page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class IndexPicker;
class MediaUploader;

class MediaPage : public Page {
    Q_OBJECT
public:
    explicit MediaPage(const AppStores& stores, QWidget* parent = nullptr);

    int playerBlocks() const { return int(players_.size()); }
    // The macro waiting for confirmation of its removal.
    const std::optional<MixerFace::Macro>& deleting() const { return deleting_; }
    void askRemove(const MixerFace::Macro& macro);
    void confirmRemove(bool confirmed);

private:
    // The widgets of one player block; they live as long as the block.
    struct PlayerBlock {
        int player = 0;
        class PanelButton* play = nullptr;
        QLabel* status = nullptr;
        QComboBox* files = nullptr;
        QLineEdit* name = nullptr;
        QPushButton* load = nullptr;
        QWidget* loadedRow = nullptr;
        QLabel* loaded = nullptr;
    };

    struct MacroRow {
        int id = 0;
        QLabel* title = nullptr;
        QLabel* note = nullptr;
        QPushButton* run = nullptr;
    };

    QWidget* gfxCard();
    QWidget* playerBlock(int player);
    void refreshStill(int channel);
    void refreshPlayers();
    void refreshPlayKey(const PlayerBlock& b);
    void refreshFileRow(const PlayerBlock& b);
    void followMacros();
    void refreshMacros();
    void rebuildMacroRows(const QList<MixerFace::Macro>& macros);
    std::optional<MixerFace::Macro> shownMacro(int id) const;

    QPointer<MixerFace> mixer_;
    MediaUploader* uploader_ = nullptr;
    IndexPicker* stills_[2] = {nullptr, nullptr};
    QStringList stillTitles_;
    // True while the still bindings are being made: their first refreshes
    // wait for the one that follows.
    bool bindingStills_ = false;
    QVBoxLayout* playerColumn_ = nullptr;
    QList<PlayerBlock> players_;
    QList<QWidget*> playerWidgets_;
    QVBoxLayout* macroColumn_ = nullptr;
    QList<MixerFace::Macro> shownMacros_;
    QList<MacroRow> macroRows_;
    bool macrosShown_ = false;
    QSpinBox* newIndex_ = nullptr;
    QLineEdit* newName_ = nullptr;
    std::optional<MixerFace::Macro> deleting_;
};
