#pragma once
// The card that sends the debug log to support: an explanation, the button
// that builds the report and hands it to the desktop's mail composer (or, with
// none, shows the file and opens a prepared mail), a button that shows the log
// file, and a note with the outcome of the last send. Whenever the card sends
// the user to a file by hand, it also shows that file's full path, selectable,
// since the desktop may have no file manager to show it in.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class MixerFace;
class QLabel;
class QPushButton;

// The desktop services the card hands the report to.
class ReportDesktop {
public:
    struct Mail {
        QString recipient;
        QString subject;
        QString body;
        QString attachment;  // absolute path
    };

    virtual ~ReportDesktop() = default;
    // Hands the mail with its attachment to the desktop's mail composer. Calls
    // `result` exactly once, now or later on the main thread: true once the
    // composer took the mail, false when there is none or it refused.
    virtual void compose(const Mail& mail, std::function<void(bool taken)> result) = 0;
    // Opens the file's folder in the desktop's file manager; false when the
    // desktop has none (nothing is opened then).
    virtual bool reveal(const QString& path) = 0;
    // Opens the address with the desktop's handler for it (a mail program for "mailto").
    virtual void open(const QUrl& url) = 0;

    // The real desktop: "xdg-email" for the composer, the folder opened in the
    // file manager registered for folders, the address handed to the desktop's
    // URL handler.
    static std::shared_ptr<ReportDesktop> system();
};

class DebugReportCard : public QWidget {
    Q_OBJECT
public:
    // `desktop` null: the real desktop.
    explicit DebugReportCard(MixerFace* m, std::shared_ptr<ReportDesktop> desktop = {}, QWidget* parent = nullptr);

    // The outcome of the last send; empty until the first one.
    QString note() const { return note_; }
    // The file the note sends the user to (selectable); empty while none.
    QString shownPath() const;
    QLabel* noteLabel() const { return noteLabel_; }
    QLabel* pathLabel() const { return pathLabel_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* showLogButton() const { return showLog_; }

    // What the first button does.
    void send();

signals:
    void noteChanged();

private:
    void setNote(const QString& text, const QString& path = {});
    void showLog();

    QPointer<MixerFace> m_;
    std::shared_ptr<ReportDesktop> desktop_;
    QString note_;
    QPushButton* send_ = nullptr;
    QPushButton* showLog_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QLabel* pathLabel_ = nullptr;
};
