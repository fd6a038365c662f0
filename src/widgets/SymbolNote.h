#pragma once
// A symbol in a role colour, and a note made of a symbol and a wrapping plain
// text: the small marks the camera, media and MultiSource cards share.

#include <QString>
#include <QWidget>
#include <optional>

#include "widgets/Appearance.h"

class QLabel;

// One of our symbols in a role colour (none: the secondary text colour),
// following the appearance.
class SymbolMark final : public QWidget {
    Q_OBJECT
public:
    SymbolMark(const QString& symbol, std::optional<RoleColor> role, int side, QWidget* parent = nullptr);
    QString symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    std::optional<RoleColor> role_;
};

// A symbol and a plain text beside it, caption size, in a role colour (none:
// secondary). The text is shown as it is (never as markup).
class SymbolNote final : public QWidget {
    Q_OBJECT
public:
    SymbolNote(const QString& symbol, std::optional<RoleColor> role, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    QLabel* label() const { return label_; }
    // The room its text has when the note is `width` wide.
    int textRoom(int width) const;

private:
    SymbolMark* mark_ = nullptr;
    QLabel* label_ = nullptr;
};
