#pragma once
// HoldButton: the momentary camera key. `down` runs the moment the left
// button goes down on it, `up` the moment it comes up (wherever the pointer
// is then), so a camera moves exactly as long as the key is held. Leaving the
// key while holding keeps it held.
//
// A plain QWidget, not a QAbstractButton (which reports a release when the
// pointer leaves and a new press when it returns). Every `down` is followed by
// exactly one `up`, also when Qt never delivers the release: see HoldWatch for
// the cases (hidden, disabled, window deactivated, a popup or modal dialog, a
// second button, a move with the button already up); a key destroyed while
// held calls `up` too.
//
// Exactly 44 high, the full width it is given; the face is the panel key cap,
// lit and pushed in while held. With `system` it shows that symbol, else the
// translated title. Takes no focus; the accessible name is `title` unchanged.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class HoldWatch;

class HoldButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr int keyHeight = 44;

    HoldButton(const QString& title, const std::optional<QString>& system, std::function<void()> down,
               std::function<void()> up, QWidget* parent = nullptr);
    ~HoldButton() override;

    const QString& title() const { return title_; }
    const std::optional<QString>& system() const { return system_; }
    bool pressed() const { return pressed_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void press();
    void release();

    QString title_;
    std::optional<QString> system_;
    std::function<void()> down_;
    std::function<void()> up_;
    bool pressed_ = false;
    HoldWatch* watch_ = nullptr;
};
