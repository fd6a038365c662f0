#pragma once
// The content of the setup card "Fernsteuerung per QR-Code": the operator's
// only control of the web remote. It switches the service on and off, shows
// the link as text and as a QR code, copies or opens the link, makes a new
// access key and reads the local address again. It reads the shared
// WebRemote and keeps one state of its own, `copied`.
//
// Three arrangements follow the store: off (switch, explanation); running
// with a link (QR code, help, link, buttons); running without an address
// (switch only). A problem text shows below, as the service stored it, in
// every arrangement; so does the note on where the key is kept.

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
#include "webremote/WebRemote.h"

// The switch of a setting: its label, then a small capsule switch. It shows
// `on` as it is told; a click only reports (`clicked`).
class WebRemoteSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit WebRemoteSwitch(const QString& text, QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    QSize sizeHint() const override;
    // Where the track is drawn, beside the text.
    QRectF trackRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
};

// The QR code on its white plate, drawn without smoothing.
class QrPlate : public QWidget {
    Q_OBJECT
public:
    static constexpr int codeSize = 124;
    static constexpr int margin = 6;
    static constexpr double radius = 6.0;

    explicit QrPlate(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

class WebRemoteCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int copiedMs = 1500;                    // "Kopiert" shows this long after a copy
        std::function<void(const QUrl&)> open;  // null: the desktop's browser
    };

    explicit WebRemoteCard(WebRemote* web, QWidget* parent = nullptr);
    WebRemoteCard(WebRemote* web, Options options, QWidget* parent = nullptr);

    // The QR code of a text, each module 8 x 8 pixels, with its quiet zone;
    // null when the text cannot be encoded.
    static QImage qr(const QString& text);

    WebRemote* web() const { return web_; }
    bool copied() const { return copied_; }

    WebRemoteSwitch* enableSwitch() const { return switch_; }
    QrPlate* qrPlate() const { return qr_; }
    QLabel* linkLabel() const { return link_; }
    QLabel* helpRunning() const { return helpOn_; }
    QLabel* helpOff() const { return helpOff_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* renewButton() const { return renew_; }
    QPushButton* refreshButton() const { return refresh_; }
    QWidget* problemLine() const { return problem_; }
    QLabel* problemLabel() const { return problemText_; }
    QLabel* noteLabel() const { return note_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshIcon();
    void copyLink();
    void setCopied(bool on);

    QPointer<WebRemote> web_;
    Options options_;
    bool copied_ = false;
    QString shownUrl_;

    WebRemoteSwitch* switch_ = nullptr;
    QrPlate* qr_ = nullptr;
    QLabel* helpOn_ = nullptr;
    QLabel* link_ = nullptr;
    QWidget* buttons_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* renew_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QLabel* helpOff_ = nullptr;
    QWidget* problem_ = nullptr;
    QLabel* problemText_ = nullptr;
    QLabel* note_ = nullptr;
};
