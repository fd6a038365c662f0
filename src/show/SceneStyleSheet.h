#pragma once
// SceneStyleSheet: the small modal sheet in which the operator renames a scene
// and gives it one of the eight scene colours and one of the twenty symbols.
// It shows the scene whose id it was given, looked up in the store on every
// change, and nothing when no scene has that id. Every edit goes to the store
// at once (`ShowStore::update`); there is no cancel. "Fertig" is the default
// button (Return) and closes the sheet; the page that opened it clears the
// store's `editing` whenever it closes, however it was closed.
//
// The sheet refreshes in place: its widgets stay, and the name field is set
// only when the stored name differs from what it shows, so typing keeps the
// focus and the cursor.

#include <QDialog>
#include <QList>
#include <QUuid>
#include <functional>

#include "show/ShowScene.h"
#include "widgets/Buttons.h"

class QLabel;
class QLineEdit;
class QPushButton;
class ShowStore;
class StyleSwatch;
class SymbolTile;

class SceneStyleSheet : public QDialog {
    Q_OBJECT
public:
    SceneStyleSheet(ShowStore* store, const QUuid& id, QWidget* parent = nullptr);

    QUuid id() const { return id_; }
    void setId(const QUuid& id);
    // Whether a scene with the id exists (the sheet shows nothing otherwise).
    bool showsScene() const;

    QLineEdit* nameField() const { return name_; }
    QPushButton* doneButton() const { return done_; }
    const QList<StyleSwatch*>& swatches() const { return swatches_; }
    const QList<SymbolTile*>& symbolTiles() const { return symbols_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window's own ground with a frame: an edge that stands out at 3:1
    // from every surface (the cards it lies over included), in both
    // appearances.
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void placeSymbols();
    void edit(const std::function<void(ShowScene&)>& change);

    ShowStore* store_ = nullptr;
    QUuid id_;
    QWidget* content_ = nullptr;
    QLineEdit* name_ = nullptr;
    QWidget* symbolGrid_ = nullptr;
    QList<StyleSwatch*> swatches_;
    QList<SymbolTile*> symbols_;
    QPushButton* done_ = nullptr;
};

// One colour circle of the sheet (30 points), the chosen one with a white
// ring 3 points wide inside its edge.
class StyleSwatch : public KitButton {
    Q_OBJECT
public:
    StyleSwatch(int index, QWidget* parent = nullptr);
    int index() const { return index_; }
    void setChosen(bool on);
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int index_;
    bool chosen_ = false;
};

// One symbol of the sheet's grid (44 by 40 points), on the accent colour at
// 70 % when chosen, else on white at 10 %.
class SymbolTile : public KitButton {
    Q_OBJECT
public:
    SymbolTile(const QString& symbol, QWidget* parent = nullptr);
    QString symbol() const { return symbol_; }
    void setChosen(bool on);
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override { return {44, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    bool chosen_ = false;
};
