#pragma once
// The page "Medien & Makros": the stills of the two graphics channels, the
// media players (each a drop target for video files) and the switcher's
// macros. It reads everything from the Mixer and sends through MediaActions;
// the upload jobs belong to the application's one MediaUploader.

#include <QList>
#include <QPointer>
#include <optional>

#include "base/AppStores.h"
#include "connection/Mixer.h"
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
    const std::optional<Mixer::Macro>& deleting() const { return deleting_; }
    void askRemove(const Mixer::Macro& macro);
    void confirmRemove(bool confirmed);

private:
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

    QWidget* gfxCard();
    QWidget* playerBlock(int player);
    void refresh();
    void refreshPlayers();
    void refreshPlayer(PlayerBlock& b);
    void refreshMacros();

    QPointer<Mixer> mixer_;
    MediaUploader* uploader_ = nullptr;
    IndexPicker* stills_[2] = {nullptr, nullptr};
    QVBoxLayout* playerColumn_ = nullptr;
    QList<PlayerBlock> players_;
    QList<QWidget*> playerWidgets_;
    QVBoxLayout* macroColumn_ = nullptr;
    QList<Mixer::Macro> shownMacros_;
    bool macrosShown_ = false;
    QSpinBox* newIndex_ = nullptr;
    QLineEdit* newName_ = nullptr;
    std::optional<Mixer::Macro> deleting_;
};
