#pragma once
// NameField: a plain text field without a frame that wraps and grows to at
// most `maxLines` lines (then scrolls); no line breaks can be entered.
// `edited` follows every change the operator makes; `setText` changes
// nothing when the text is already shown, so the cursor stays put.

#include <QPlainTextEdit>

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
