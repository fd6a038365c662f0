#pragma once
// The scene table of a scene card: which source each output of the switcher
// gets when the scene fires, then the scene's Reelmark cue.
//
//   EINGANG                      AUSGANG
//   ───────────────────────────────────────
//   [Kamera 1 ▾]            →   HDMI 1
//   [– ▾]                   →   HDMI 2        (the scene leaves it alone)
//   ┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄
//   [Intro ▾]               →   Reelmark
//
// One SceneRow per output id the switcher lists ("outSourceList", each once,
// at most 64), in its order. Every choice goes to the store at once through
// `ShowStore::update`; the table keeps no state and refreshes its rows in
// place (the widgets stay, their values change).

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "show/ShowScene.h"

class MixerFace;
class QMenu;
class SceneMenuButton;
class ShowStore;

// One line of the table: the menu label on the left, a flexible space, an
// arrow and the title in a column 60 to 110 points wide.
class SceneRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int minHeight = 30;
    static constexpr int spacing = 8;
    static constexpr int titleMin = 60;
    static constexpr int titleMax = 110;
    static constexpr int labelMin = 56;  // the menu label keeps at least this much

    // The title column of a row `rowWidth` wide.
    static int titleWidthFor(int rowWidth);

    explicit SceneRow(QWidget* parent = nullptr);

    // The menu label: a text, bold and in the primary colour when `chosen`.
    void setLabel(const QString& text, bool chosen);
    void setTitle(const QString& title, const QColor& color);  // invalid colour: secondary
    void setSeparatorAbove(bool on);
    // The scene colour of the card the row stands on: a coloured title is
    // drawn dark or light enough to read on that card's fill.
    void setBackdrop(std::optional<qint64> sceneColor);
    // The row's output id (none for the cue row).
    void setOutput(std::optional<int> output) { output_ = output; }
    std::optional<int> output() const { return output_; }

    SceneMenuButton* menuButton() const { return menu_; }
    QString title() const { return title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int titleWidth() const;
    void place();

    SceneMenuButton* menu_ = nullptr;
    std::optional<int> output_;
    QString title_;
    QColor titleColor_;
    std::optional<qint64> backdrop_;
    bool separatorAbove_ = false;
};

class SceneTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int inset = 12;

    SceneTable(MixerFace* mixer, ShowStore* store, QWidget* parent = nullptr);

    void setScene(const ShowScene& scene);
    const ShowScene& scene() const { return scene_; }

    // The source rows, in order, and the cue row.
    const QList<SceneRow*>& rows() const { return rows_; }
    SceneRow* cueRow() const { return cue_; }

    // The menus as a click opens them (the caller owns them): a source row's,
    // and the cue row's.
    QMenu* buildSourceMenu(int row);
    QMenu* buildCueMenu();

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshRows();  // the outputs the switcher lists, their names and the scene's choices
    void refreshCue();
    void fillSourceMenu(QMenu& menu, int output);
    void fillCueMenu(QMenu& menu);
    void setOutput(int output, std::optional<qint64> source);
    int headingHeight() const;
    void place();

    MixerFace* mixer_ = nullptr;
    ShowStore* store_ = nullptr;
    ShowScene scene_;
    QList<SceneRow*> rows_;
    SceneRow* cue_ = nullptr;
};
