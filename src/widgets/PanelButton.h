#pragma once
// PanelButton: the lit push key of the panel and of most pages. A key cap
// (KeyFace) with a title, an optional dimmed hint line, an optional LED level
// column of one source at the right edge and an optional MultiSource layout
// thumbnail above the title. Every field can be set again after construction,
// so a host refreshes its keys in place; a field set to its current value
// repaints nothing.
//
// - Titles and hints are German source texts (or final names) shown through
//   L10n::tr; the title shrinks to 70 % of its size before it elides.
// - The whole rectangle is the hit area; the thumbnail and the meter take no
//   clicks. A right click never runs the action. Keys take no keyboard focus.
// - `enabled` is the widget's own: a disabled ancestor dims the key (glow,
//   cap, label and meter) to 0.45 and stops its clicks.
// - The glow reaches beyond the key; a companion widget under the key, beside
//   it in the same parent and transparent to the mouse, paints it from a cached
//   blurred shape.
// - With a drag text set, moving the held mouse beyond the platform's drag
//   distance starts a text drag instead of a click: the key lets go of its
//   pressed look, and the release that follows, wherever it happens, runs no
//   action. Only a press and release within the drag distance clicks.
// - Every paint draws the face (cap, thumbnail, title, hint) anew: the cap
//   comes from KeyFace's cached layers and the title lines are laid out once,
//   so a paint costs less than a blit of a cached face would with its corners.

#include <QAbstractButton>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStaticText>
#include <QStringList>
#include <functional>
#include <optional>

#include "connection/MSPreset.h"
#include "widgets/KeyLook.h"

class LEDMeterBars;
class MeterHub;
class QPainter;

class PanelButton : public QAbstractButton {
    Q_OBJECT
public:
    using Thumb = MSPreset::Values;

    // `hub` feeds the LED column once `setMeter` names a source.
    explicit PanelButton(MeterHub* hub = nullptr, QWidget* parent = nullptr);
    ~PanelButton() override;

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    const std::optional<QString>& hint() const { return hint_; }
    void setHint(const std::optional<QString>& hint);
    bool on() const { return on_; }
    void setOn(bool on);
    RoleColor color() const { return color_; }
    void setColor(RoleColor color);
    double level() const { return level_; }
    void setLevel(double level);
    double keyHeight() const { return keyHeight_; }
    void setKeyHeight(double height);
    const std::optional<int>& meter() const { return meter_; }
    void setMeter(const std::optional<int>& source);
    const std::optional<Thumb>& thumb() const { return thumb_; }
    void setThumb(const std::optional<Thumb>& thumb);
    // Run on a click (after `clicked`).
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // The text a drag of this key carries; none: the key does not drag.
    const std::optional<QString>& dragText() const { return dragText_; }
    void setDragText(const std::optional<QString>& text) { dragText_ = text; }

    // The key's look in its current state.
    KeyLook look() const;
    // The title as drawn: the font it fits in and its lines.
    QFont titleFont() const;
    QStringList titleLines() const;
    LEDMeterBars* meterWidget() const { return meterWidget_; }
    // Whether the drag that the last press started is still to be released.
    bool dragging() const { return dragging_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A drag of this key is about to run.
    void dragStarted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct TitleFit {
        QString text;
        int width = -1;
        bool thumb = false;
        QFont font;
        QStringList lines;
        QList<QStaticText> texts;  // the lines, laid out once
    };

    void paintFace(QPainter& p, const KeyLook& k, Appearance a) const;
    void startDrag();
    // The pressed look follows the button's down state; repaints what it moves.
    void syncPressed();
    void placeMeter();
    void placeGlow();
    void updateGlow();
    const TitleFit& fit() const;
    double contentWidth() const;

    QString title_;
    std::optional<QString> hint_;
    bool on_ = false;
    RoleColor color_ = RoleColor::gray;
    double level_ = 1;
    double keyHeight_ = 46;
    std::optional<int> meter_;
    std::optional<Thumb> thumb_;
    std::function<void()> action_;
    std::optional<QString> dragText_;

    QPointer<MeterHub> hub_;
    LEDMeterBars* meterWidget_ = nullptr;
    QPointer<QWidget> glow_;
    bool pressedLook_ = false;
    bool tracking_ = false;  // left button pressed on this key
    bool dragging_ = false;
    QPoint pressPos_;
    mutable TitleFit fit_;
    mutable QString hintShown_;  // the hint as last laid out
    mutable QStaticText hintText_;
};
