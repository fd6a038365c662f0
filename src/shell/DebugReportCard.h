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

    // How long the real desktop gives its helpers.
    struct Timing {
        // A mail launcher still running this long after its start has handed
        // the mail to a mail program that stays in the foreground.
        int composerSettleMs = 3000;
        // The desktop's answer which program opens folders comes from a small script.
        int fileManagerQueryMs = 2000;
    };

    virtual ~ReportDesktop() = default;
    // Hands the mail with its attachment to the desktop's mail composer. Calls
    // `result` on the main thread, now or later: true once a mail program took
    // the mail, false when there is none or it failed. A true may be followed
    // by one false, when the launcher that seemed to have started a mail
    // program ends with a failure after all; nothing follows a false.
    virtual void compose(const Mail& mail, std::function<void(bool taken)> result) = 0;
    // Opens the file's folder in the desktop's file manager; false when the
    // desktop has none or it could not be started (nothing is opened then).
    virtual bool reveal(const QString& path) = 0;
    // Opens the address with the desktop's handler for it (a mail program for "mailto").
    virtual void open(const QUrl& url) = 0;

    // The real desktop: "xdg-email" for the composer, judged by its exit
    // status; the folder opened with "xdg-open" when the desktop names a
    // program for folders; the address handed to "xdg-open".
    static std::shared_ptr<ReportDesktop> system();
    static std::shared_ptr<ReportDesktop> system(Timing timing);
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
    quint64 sends_ = 0;
    QPushButton* send_ = nullptr;
    QPushButton* showLog_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QLabel* pathLabel_ = nullptr;
};
