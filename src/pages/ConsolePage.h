#pragma once
// "Protokoll": the protocol log of the shared Mixer and a command row to send
// any switcher command by hand.
//
// The log list is a LogListView over a LogListModel (rows inserted and
// trimmed as the book changes, uniform monospaced rows: local time, the
// direction mark in its colour, the text; selected rows copy with the
// standard copy key). It scrolls to a new last line unless the log is
// paused, never just because the page opens. The command row sends a "get" or "set" through
// MixerFace::sendRaw with the values read by consoleValues; only the "Senden"
// button and Ctrl+Return send, Return in a field does not. The page works
// while the link is down; only sending is blocked then.

#include <QWidget>

class LogBook;
class LogListModel;
class MixerFace;
class QComboBox;
class QLabel;
class QLineEdit;
class LogListView;
class QPushButton;

class ConsolePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int fontPt = 11;
    // While lines arrive faster, the list shows them at most this often; a
    // line after a quiet spell shows at the end of its turn of the event
    // loop. 0 shows them every turn.
    static constexpr int paintEveryMs = 40;

    ConsolePage(MixerFace* m, LogBook* log, QWidget* parent = nullptr);

    // Reads the fields and sends; a value text that is no JSON list sets the
    // problem line and sends nothing.
    void send();

    // The pace of the list's painting (paintEveryMs unless changed).
    void setPaintPace(int ms);
    int paintPace() const;

    LogListView* list() const { return list_; }
    LogListModel* model() const { return model_; }
    QComboBox* typePicker() const { return type_; }
    QLineEdit* idField() const { return id_; }
    QLineEdit* valuesField() const { return value_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* metersToggle() const { return meters_; }
    QPushButton* pauseToggle() const { return pause_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* problemLine() const { return problem_; }

private:
    void refreshSend();
    void followLastLine();

    MixerFace* m_ = nullptr;
    LogBook* log_ = nullptr;
    LogListModel* model_ = nullptr;
    LogListView* list_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* id_ = nullptr;
    QLineEdit* value_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* meters_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* problem_ = nullptr;
    int lastId_ = 0;
};
