#pragma once
// The common frame of every page and the titled card that pages are built of.
//
// Page: a vertical scroll view holding one column of content, 14 px between
// its children, 16 px inner margin, at most 900 px wide and kept at the leading
// edge of the full width. The page is transparent: it sits on the window
// background that the root view paints.
//
// Card: a column with 6 px spacing and 12 px inner margin on the common card
// surface (radius 10): first the upper-cased, translated title in the caption
// font (semibold, secondary colour), then the content. The surface and its
// shadow are painted by the card's parent widget, behind the card, so the
// shadow takes no room in the layout and the cards stand 14 px apart as drawn;
// the parent must be a container that paints nothing itself (a plain QWidget,
// the page's column), which every page layout is.
//
// PageStyle: the text styles and button looks the pages share (the painted
// buttons themselves are in Buttons.h).

#include <QFont>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <optional>

#include "widgets/Appearance.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace PageStyle {
// Fonts by role, derived from the application font.
QFont body();
QFont callout();  // one step smaller than body
QFont caption();  // the smallest text
QFont title3();   // page titles (semibold)
QFont semibold(QFont font);

// Keeps the widget's text in the secondary colour of the appearance it is drawn
// in, also after the appearance changes.
void secondary(QWidget* widget);
// Keeps the widget's text in the standard colour of a role (orange notes,
// green labels), following the appearance.
void roleText(QWidget* widget, RoleColor role);
// The destructive look of a button (red text), following the appearance.
void destructive(QAbstractButton* button);

// A label in the given font and colour role, wrapping over as many lines as it needs.
QLabel* wrappingLabel(const QString& text, const QFont& font, bool secondaryColour, QWidget* parent = nullptr);
}  // namespace PageStyle

class Page : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int spacing = 14;
    static constexpr int margin = 16;
    static constexpr int maxWidth = 900;

    // `space`: the name of the page's coordinate space; none gives "page".
    explicit Page(QWidget* parent = nullptr);
    explicit Page(const std::optional<QString>& space, QWidget* parent = nullptr);

    QString space() const { return space_; }

    // Appends a child to the column.
    void addWidget(QWidget* widget);
    QVBoxLayout* column() const { return column_; }
    QWidget* columnWidget() const { return columnWidget_; }

private:
    QString space_;
    QWidget* columnWidget_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

class Card : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 6;
    static constexpr int margin = 12;
    static constexpr double radius = 10.0;

    // `title` is the German translation key; `content` may be null and set later.
    explicit Card(const QString& title, QWidget* content = nullptr, QWidget* parent = nullptr);

    QString title() const { return title_; }  // the German key
    QLabel* titleLabel() const { return titleLabel_; }
    QWidget* content() const { return content_; }
    void setContent(QWidget* content);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void watchParent();
    void refreshBehind(const QRect& geometry);

    QString title_;
    QLabel* titleLabel_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    QPointer<QWidget> watched_;
};
