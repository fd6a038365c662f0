#pragma once
// PlayerDropZone: wraps the block of one media player and turns it into a
// target for video files. A dropped video goes to the shared MediaUploader;
// the zone shows that player's job under the block (progress, status line,
// "Abbrechen" while it runs, a clear key after) and, once uploaded, has the
// switcher open the file in the player. Anything else is refused with a hint.
//
// While a drag with links hovers, the frame is filled light green with a solid
// green outline; otherwise it has a faint dashed outline.

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class MixerFace;
class MediaUploader;
class Spinner;
class SymbolButton;

class PlayerDropZone : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 8;
    static constexpr int spacing = 6;
    static constexpr qreal radius = 8;
    static constexpr int barWidth = 160;
    static constexpr int labelWidth = 130;

    PlayerDropZone(MixerFace& mixer, MediaUploader& uploader, int player, QWidget* content, QWidget* parent = nullptr);

    int player() const { return player_; }
    bool targeted() const { return targeted_; }
    std::optional<QString> refused() const { return refused_; }

    // Handles the links of a drop; returns whether it was accepted.
    bool drop(const QList<QUrl>& urls);

    // The parts of the job row (for tests and screenshots).
    QWidget* jobRow() const { return row_; }
    QProgressBar* bar() const { return bar_; }
    Spinner* spinner() const { return spinner_; }
    QLabel* jobLabel() const { return text_; }
    QPushButton* cancelButton() const { return cancel_; }
    SymbolButton* clearButton() const { return clear_; }
    QLabel* hintLabel() const { return hint_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool on);
    void refresh();

    QPointer<MixerFace> mixer_;
    MediaUploader& uploader_;
    int player_;
    bool targeted_ = false;
    std::optional<QString> refused_;

    QWidget* row_ = nullptr;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
    SymbolButton* clear_ = nullptr;
    QLabel* hint_ = nullptr;
};
