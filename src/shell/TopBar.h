#pragma once
// The bar across the top of the window. Left: the sidebar button, the brand and
// the product title; middle: the clock and the show-timer chip; right: the red
// status tags, the link dot, the simulator tag, the status text, a spinner while
// the switcher is read and the re-read button. Always in the dark scheme.

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "base/Pane.h"
#include "shell/TopBarLogic.h"

class Mixer;
class TimerHub;
class TimerChip;
class ClockView;
class NorvaleBrandText;

// A small button of the bar, drawing one of our symbols: plain (no chrome but a
// hover wash) or bordered (the standard push button look).
class BarButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { plain, bordered };
    BarButton(const QString& symbol, Look look, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    Look look_;
    bool hover_ = false;
};

// A status tag: bold white caption text on a red capsule. Optionally clickable.
class StatusTag : public QWidget {
    Q_OBJECT
public:
    explicit StatusTag(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    void setClickable(bool on);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont tagFont() const;
    QString text_;
    bool clickable_ = false;
    bool pressed_ = false;
};

// The link dot: a 10-point circle; its glow is drawn by the group around it.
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

// A small indeterminate spinner.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

class TopBar : public QWidget {
    Q_OBJECT
public:
    TopBar(Mixer* mixer, TimerHub* hub, QWidget* parent = nullptr);
    ~TopBar() override;

    void setCompact(bool compact);
    bool isCompact() const { return compact_; }

    // What the bar currently shows (for tests and accessibility checks).
    QStringList visibleTags() const;
    QString statusText() const;
    QString statusToolTip() const;
    DotColor dotColor() const;
    bool spinnerShown() const;
    bool reReadShown() const;
    bool reReadEnabled() const;
    std::optional<QString> simulatorTagText() const;  // none while hidden
    bool productTitleShown() const;

    BarButton* sidebarButton() const { return sidebarButton_; }
    BarButton* reReadButton() const { return reRead_; }
    StatusTag* simulatorTag() const { return simTag_; }
    ClockView* clock() const { return clock_; }
    NorvaleBrandText* brand() const { return brand_; }
    QWidget* shadow() const { return shadow_; }

signals:
    void toggleSidebar();
    // The simulator tag asks for a page (the Setup page).
    void sectionRequested(std::optional<Pane> pane);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void applyMetrics();
    void relayout();
    void placeShadow();

    QPointer<Mixer> m_;
    QPointer<TimerHub> hub_;
    bool compact_ = false;

    QWidget* left_;
    QWidget* middle_;
    QWidget* right_;
    BarButton* sidebarButton_;
    NorvaleBrandText* brand_;
    QLabel* title_;
    ClockView* clock_;
    TimerChip* chip_;
    StatusTag* rec_;
    StatusTag* live_;
    StatusTag* ftb_;
    LinkDot* dot_;
    StatusTag* simTag_;
    QLabel* status_;
    BusySpinner* spinner_;
    BarButton* reRead_;
    QPointer<QWidget> shadow_;
    std::optional<QPoint> dragFrom_;
};
