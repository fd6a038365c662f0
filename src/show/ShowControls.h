#pragma once
// Small controls of the show views that the widget kit does not have:
//   SegmentedPicker: two or more segments side by side, one chosen (the
//     chosen one on the kit's chosen fill); emits `picked` on a click only.
//   ClampedText: a text cut to a number of lines (the last line elided),
//     left-aligned or centred, as tall as the lines it shows.
//   StatusChip: a chip of the show page's status bar: a small coloured title
//     over a value, on the title colour at 22 %.
//   NameField: a plain text field without a frame that wraps and grows to at
//     most `maxLines` lines (then scrolls); no line breaks can be entered.
//     `edited` follows every change the operator makes; `setText` changes
//     nothing when the text is already shown, so the cursor stays put.
//   SceneMenuButton: the label of a scene menu, drawn as its label only (no
//     border, no indicator): a symbol, a colour dot, or a source text with a
//     chevron on a faint rounded plate. A click builds the menu anew and opens
//     it below the label.

#include <QFont>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "widgets/Buttons.h"

class QMenu;

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    int current() const { return current_; }
    void setCurrent(int index);  // shows it; emits nothing
    // Replaces the titles (after a language change); the choice stays.
    void setTitles(const QStringList& titles);
    QStringList titles() const { return titles_; }
    // Chooses a segment as a click does.
    void click(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int segmentAt(QPointF pos) const;

    QStringList titles_;
    int current_ = 0;
};

class ClampedText : public QWidget {
    Q_OBJECT
public:
    ClampedText(int maxLines, Qt::Alignment alignment, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(const QColor& color);  // invalid: the primary text colour
    // The lines shown at `width` (at most the limit, the last one elided).
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int maxLines_;
    Qt::Alignment alignment_;
    QColor color_;
    // The lines last laid out, for the width and font they were laid out at.
    mutable int cachedWidth_ = -1;
    mutable QString cachedFont_;
    mutable QStringList cachedLines_;
};

class StatusChip : public QWidget {
    Q_OBJECT
public:
    StatusChip(QWidget* parent = nullptr);
    void set(const QString& title, const QString& value, const QColor& tone);
    QString title() const { return title_; }
    QString value() const { return value_; }
    QColor tone() const { return tone_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_, value_;
    QColor tone_;
};

class NameField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NameField(int maxLines, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    int cursorPosition() const { return textCursor().position(); }
    // The lines the text takes at the field's width (at least one).
    int lineCount() const;

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void edited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitHeight();

    int maxLines_;
    bool updating_ = false;
};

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
