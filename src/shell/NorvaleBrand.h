#pragma once
// The maker's word mark: "NORVALE" followed by the drawn emblem. With its link
// on, a click opens the maker's homepage in the browser.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>

namespace NorvaleBrand {
QColor blue();    // sRGB 0, 0.2, 0.6
QColor yellow();  // sRGB 1, 0.8, 0
QString homepage();
// The emblem as an image of height h (width h * 1.5, both rounded).
QImage euLogo(qreal height);
// Draws the emblem into `rect` (blue field, twelve yellow stars).
void paintEmblem(QPainter& p, const QRectF& rect);
}  // namespace NorvaleBrand

class NorvaleBrandText : public QAbstractButton {
    Q_OBJECT
public:
    NorvaleBrandText(qreal size, QFont::Weight weight, bool link, QWidget* parent = nullptr);

    void setPointSize(qreal size);  // the top bar switches between 15 and 12
    qreal pointSize() const { return size_; }
    bool hasLink() const { return link_; }
    QRectF emblemRect() const;  // where the emblem is shown (for tests)
    qreal baseline() const;     // y of the name's baseline

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // Emitted with the address when the mark asks the browser to open it.
    void openRequested(const QString& address);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont nameFont() const;
    void open();

    qreal size_;
    QFont::Weight weight_;
    bool link_;
};
