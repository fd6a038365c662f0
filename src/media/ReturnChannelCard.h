#pragma once
// The return-channel card: the whole content of the Master page's section
// "return" (titled "Rückkanal" by the page). The operator drops, pastes or
// types the live stream's link; the card keeps it in the setting "returnURL"
// and shows it in a web view, else the demo picture while the simulator runs,
// else a drop zone. The whole card takes dropped links and texts.
//
// The web view is made by a factory: the engine's PlatformWeb by default in a
// program that links it (tavinor_web), a plain box in one that does not, a
// stand-in in tests that must not start the engine.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/Setting.h"
#include "media/ReturnLink.h"

class MixerFace;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class DemoStreamView;
class ReturnAspectBox;
class ReturnDropZone;
class ElidedText;

class ReturnChannelCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxPictureWidth = 560;
    static inline const Setting<QString> returnURL{QStringLiteral("returnURL")};
    static inline const char* refusal = "Das ist kein Web-Link (http/https).";

    // Makes the web view of a link and shows a source in it.
    struct WebFactory {
        std::function<QWidget*(QWidget* parent)> make;
        std::function<void(QWidget* view, const ReturnLink::Source& source)> show;
        // The engine's view where it is linked in, else a plain box that
        // shows nothing.
        static WebFactory engine();
    };
    // For every card made afterwards; an empty factory restores the engine's.
    static void setWebFactory(WebFactory factory);
    // Called once by the web view's own code when it is linked in: the
    // factory `engine` returns from then on.
    static void provideEngine(WebFactory factory);

    explicit ReturnChannelCard(MixerFace* m, QWidget* parent = nullptr);

    // Takes `text` as the new link, or records the refusal.
    void set(const QString& text);
    // The stored link ("returnURL").
    static QString link();

    ReturnPicture picture() const { return picture_; }
    const std::optional<QString>& problem() const { return problem_; }
    bool targeted() const { return targeted_; }
    QWidget* webView() const { return web_; }
    DemoStreamView* demo() const { return demo_; }
    ReturnDropZone* dropZone() const { return dropZone_; }
    QLineEdit* field() const { return field_; }
    QPushButton* showButton() const { return show_; }
    QPushButton* removeButton() const { return remove_; }
    QLabel* problemLabel() const { return problemLabel_; }
    ElidedText* linkText() const { return linkText_; }

    // Re-reads the link and the simulator and shows the picture; an unchanged
    // source reaches the web view without a reload.
    void refreshPicture();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool on);
    void submitField();
    void refreshProblem();

    QPointer<MixerFace> m_;
    ReturnPicture picture_ = ReturnPicture::dropZone;
    std::optional<QString> problem_;
    bool targeted_ = false;
    QString resolvedLink_;
    std::optional<ReturnLink::Source> resolved_;

    QWidget* webBlock_ = nullptr;
    ReturnAspectBox* webBox_ = nullptr;
    QWidget* web_ = nullptr;
    ElidedText* linkText_ = nullptr;
    QPushButton* remove_ = nullptr;
    ReturnAspectBox* demoBox_ = nullptr;
    DemoStreamView* demo_ = nullptr;
    ReturnDropZone* dropZone_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* show_ = nullptr;
    QLabel* problemLabel_ = nullptr;
};

// A box that keeps its child at 16:9, at most ReturnChannelCard::maxPictureWidth
// wide, at its leading edge.
class ReturnAspectBox : public QWidget {
    Q_OBJECT
public:
    explicit ReturnAspectBox(QWidget* parent = nullptr);
    void setChild(QWidget* child);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QPointer<QWidget> child_;
};

// The dashed drop zone shown while there is no link and no simulator.
class ReturnDropZone : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 130;
    explicit ReturnDropZone(QWidget* parent = nullptr);
    void setTargeted(bool on);
    bool targeted() const { return targeted_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool targeted_ = false;
    QLabel* text_ = nullptr;
};

// One line of text shortened in the middle when it does not fit.
class ElidedText : public QWidget {
    Q_OBJECT
public:
    explicit ElidedText(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
