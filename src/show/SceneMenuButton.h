#pragma once
// SceneMenuButton: the label of a scene menu, drawn as its label only (no
// border, no indicator): a symbol, a colour dot, or a source text with a
// chevron on a faint rounded plate. A click builds the menu anew and opens
// it below the label.

#include <QFont>
#include <functional>

#include "widgets/Buttons.h"

class QMenu;

class SceneMenuButton : public KitButton {
    Q_OBJECT
public:
    using Builder = std::function<void(QMenu&)>;

    SceneMenuButton(QWidget* parent = nullptr);

    // The faces.
    void showSymbol(const QString& symbol, int side, int frameWidth);
    void showDot(const QColor& color, int side);
    void showSource(const QString& text, bool chosen);

    void setBuilder(Builder builder) { builder_ = std::move(builder); }
    // A new menu as a click would open it (the caller owns it).
    QMenu* buildMenu();

    QString faceText() const { return text_; }
    bool chosen() const { return chosen_; }
    QString faceSymbol() const { return symbol_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Face { symbol, dot, source };
    void openMenu();
    static QFont sourceFont(bool chosen);

    Face face_ = Face::source;
    QString symbol_;
    int side_ = 18;
    int frameWidth_ = 30;
    QColor dot_;
    QString text_;
    bool chosen_ = false;
    Builder builder_;
};
