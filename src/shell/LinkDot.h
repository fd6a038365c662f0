#pragma once
// The link dot of the top bar: a 10-point circle in the colour of the link's
// state. Its glow (a shadow of its own colour at 80 %, blur radius 4, no
// offset) reaches beyond the dot's ten points, so the row that holds the dot
// draws it: DotGlowRow.

#include <QColor>
#include <QWidget>

#include "shell/TopBarLogic.h"

class LinkDot : public QWidget {
    Q_OBJECT
public:
    explicit LinkDot(QWidget* parent = nullptr);
    void setDotColor(DotColor c);
    DotColor dotColor() const { return color_; }
    static QColor colorOf(DotColor c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DotColor color_ = DotColor::gray;
};

// A plain container that paints the glow of its link dot behind its children.
class DotGlowRow : public QWidget {
    Q_OBJECT
public:
    explicit DotGlowRow(QWidget* parent = nullptr) : QWidget(parent) {}
    void setDot(LinkDot* dot) { dot_ = dot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LinkDot* dot_ = nullptr;
};
