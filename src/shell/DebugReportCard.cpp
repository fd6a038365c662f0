/*
 * Builds a debug report from the log and passes it to the desktop, with a fallback by hand when no
 * mail program takes it. send() makes the file and calls compose(), whose callback either confirms
 * the mail or reveals the file's folder, opens a prepared mail and shows the path. The callback
 * can come before compose() returns, long after, or twice, so it holds what it needs itself and
 * checks whether the card still exists and no newer send has begun.
 */
#include "shell/DebugReportCard.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "connection/DebugLog.h"
#include "connection/DebugReport.h"
#include "connection/Link.h"
#include "connection/MixerFace.h"
#include "widgets/Buttons.h"
#include "widgets/Page.h"

// ---------------------------------------------------------------- the real desktop

namespace {

class SystemDesktop final : public ReportDesktop {
public:
    explicit SystemDesktop(Timing timing) : timing_(timing) {}

    void compose(const Mail& mail, std::function<void(bool)> result) override {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        if (tool.isEmpty()) {
            result(false);
            return;
        }
        // Parentless: the composer may outlive the card; the process object
        // deletes itself once the launcher has ended. Its exit status says
        // whether a mail program took the mail; one still running after the
        // settle time has started one that stays in the foreground, and a
        // failure after that still counts.
        auto* proc = new QProcess;
        enum class Said { nothing, taken, ended };
        // Shared by the three callbacks below, so that the caller hears at most one true and one
        // false. A launcher that exits with 0 after one second reports true and ends the matter.
        // One still running at 3000 ms reports true as taken; a later exit with 0 is swallowed,
        // while an exit with 1 still reports false.
        auto said = std::make_shared<Said>(Said::nothing);
        auto tell = [said, result](bool taken, bool last) {
            if (*said == Said::ended || (*said == Said::taken && taken)) return;
            *said = last ? Said::ended : Said::taken;
            result(taken);
        };
        QObject::connect(proc, &QProcess::errorOccurred, proc, [proc, tell](QProcess::ProcessError e) {
            // The other errors are left to the finished handler; a process that failed to start
            // never emits finished, so it is reported and released here.
            if (e != QProcess::FailedToStart) return;
            tell(false, true);
            proc->deleteLater();
        });
        QObject::connect(proc, &QProcess::finished, proc, [proc, tell](int code, QProcess::ExitStatus status) {
            tell(status == QProcess::NormalExit && code == 0, true);
            proc->deleteLater();
        });
        // With proc as the context, the timer lapses when the process object is deleted first.
        QTimer::singleShot(timing_.composerSettleMs, proc, [tell] { tell(true, false); });
        proc->setProcessChannelMode(QProcess::ForwardedChannels);
        // Started last, because start() can already report a failure and the handlers must be in
        // place. The arguments go as a list without a shell, so quotes and line breaks in the body
        // need no escaping.
        proc->start(tool,
                    {QStringLiteral("--utf8"), QStringLiteral("--subject"), mail.subject, QStringLiteral("--body"),
                     mail.body, QStringLiteral("--attach"), mail.attachment, mail.recipient});
    }

    bool reveal(const QString& path) override {
        // Asked first, because a successful start of the opener does not tell whether anything can
        // show a folder.
        if (!hasFileManager()) return false;
        return openWithDesktop(QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString());
    }

    void open(const QUrl& url) override { openWithDesktop(url.toString(QUrl::FullyEncoded)); }

private:
    // Hands a folder or an address to the desktop's opener; false when it
    // could not be started.
    static bool openWithDesktop(const QString& target) {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        return !opener.isEmpty() && QProcess::startDetached(opener, {target});
    }

    // Whether the desktop names a program for folders (a file manager).
    bool hasFileManager() const {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (tool.isEmpty()) return false;
        QProcess query;
        query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
        // Blocks the calling thread for up to fileManagerQueryMs. After a timeout the process is
        // killed and waited for, so that the local QProcess is not destroyed while its child still
        // runs.
        if (!query.waitForFinished(timing_.fileManagerQueryMs)) {
            query.kill();
            query.waitForFinished();
            return false;
        }
        // A blank answer means no file manager, even with exit code 0.
        return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
               !query.readAllStandardOutput().trimmed().isEmpty();
    }

    Timing timing_;
};

}  // namespace

std::shared_ptr<ReportDesktop> ReportDesktop::system() { return system(Timing{}); }
std::shared_ptr<ReportDesktop> ReportDesktop::system(Timing timing) { return std::make_shared<SystemDesktop>(timing); }

// ---------------------------------------------------------------- the card

DebugReportCard::DebugReportCard(MixerFace* m, std::shared_ptr<ReportDesktop> desktop, QWidget* parent)
    : QWidget(parent), m_(m), desktop_(desktop ? std::move(desktop) : ReportDesktop::system()) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    stack->addWidget(PageStyle::wrappingLabel(
        L10n::tr("Tavinor schreibt im Hintergrund ein Protokoll mit (Verbindungen, Befehle an den Mischer, Fehler, "
                 "Abstürze). Bei einem Problem schicken Sie es mit einem Klick per E-Mail. Es enthält keinen Namen "
                 "und keine E-Mail-Adresse – wohl aber die IP-Adresse des Mischers."),
        PageStyle::callout(), true, this));

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    send_ = new ProminentButton(L10n::tr("Debug-Bericht senden"), this);
    showLog_ = new QPushButton(L10n::tr("Protokolldatei zeigen"), this);
    row->addWidget(send_);
    row->addWidget(showLog_);
    row->addStretch(1);
    stack->addLayout(row);

    noteLabel_ = PageStyle::wrappingLabel(QString(), PageStyle::caption(), true, this);
    noteLabel_->hide();
    stack->addWidget(noteLabel_);

    // The file the note names, to be copied or selected by hand.
    pathLabel_ = new QLabel(this);
    // Keeps a path containing markup characters from being read as rich text.
    pathLabel_->setTextFormat(Qt::PlainText);
    pathLabel_->setFont(PageStyle::caption());
    pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pathLabel_->setCursor(Qt::IBeamCursor);
    pathLabel_->hide();
    stack->addWidget(pathLabel_);

    connect(send_, &QPushButton::clicked, this, &DebugReportCard::send);
    connect(showLog_, &QPushButton::clicked, this, &DebugReportCard::showLog);
}

// isHidden() tests the label's own flag, so the path is also returned while the card as a whole is
// off screen.
QString DebugReportCard::shownPath() const { return pathLabel_->isHidden() ? QString() : pathLabel_->text(); }

void DebugReportCard::showLog() {
    const QString file = DebugLog::shared().file();
    // When the folder opens, the note stays as it was; only a failure has something to tell.
    if (desktop_->reveal(file)) return;
    setNote(L10n::tr("Kein Dateimanager gefunden – die Protokolldatei liegt hier:"), QDir::toNativeSeparators(file));
}

void DebugReportCard::send() {
    const QString version = DebugReport::version();
    const bool connected = m_ && m_->link().kind() == LinkState::Kind::connected;
    const QString extra = DebugReport::facts(version, m_ ? m_->address() : QString(), connected, m_ && m_->simulated());
    // Logged before makeReport(), so that this entry can be part of the report.
    DebugLog::shared().log(QStringLiteral("report"), QStringLiteral("debug report requested (") + extra + u')');
    const QString path = DebugLog::shared().makeReport(extra);
    const QString subject = DebugReport::subject(version);

    const ReportDesktop::Mail mail{DebugReport::supportAddress(), subject, DebugReport::mailText(), path};
    // The card may be gone when the result arrives; the pointer then reads null, and the copied
    // shared pointer keeps the desktop usable for the fallback.
    QPointer<DebugReportCard> self(this);
    std::shared_ptr<ReportDesktop> desktop = desktop_;
    // Counted before compose(), as the result may come within that call. After two clicks the
    // serials are 1 and 2: a late result of the first no longer matches sends_ and leaves the note
    // alone.
    const quint64 serial = ++sends_;
    // Only the newest send's outcome stands in the note.
    auto current = [self, serial] { return self && self->sends_ == serial; };
    desktop_->compose(mail, [current, self, desktop, mail](bool taken) {
        if (taken) {
            if (current()) self->setNote(L10n::tr("Die E-Mail mit dem Bericht wurde vorbereitet – bitte absenden."));
            return;
        }
        // No composer, or one that failed after all (the note it may have set
        // is corrected): the file's folder in the file manager, when there is
        // one, and a prepared mail to attach the file to; the path either way.
        const bool shown = desktop->reveal(mail.attachment);
        // Runs even for an outdated send or a destroyed card, since the user still needs a way to
        // mail that report; only the note is held back by the check below.
        if (const auto url = DebugReport::mailtoUrl(mail.recipient, mail.subject, DebugReport::fallbackMailText()))
            desktop->open(*url);
        if (!current()) return;
        self->setNote(shown ? L10n::tr("Kein Mailprogramm gefunden – die Berichtsdatei liegt im Dateimanager, bitte "
                                       "an die vorbereitete E-Mail anhängen.")
                            : L10n::tr("Kein Mailprogramm gefunden – bitte die Berichtsdatei an die vorbereitete "
                                       "E-Mail anhängen."),
                      QDir::toNativeSeparators(mail.attachment));
    });
}

void DebugReportCard::setNote(const QString& text, const QString& path) {
    // The path is updated before the early return, because two failed sends give the same text but
    // can name different files. In that case noteChanged() is not emitted. Without a path the
    // label is hidden, which clears the one left by an earlier failure.
    pathLabel_->setText(path);
    pathLabel_->setVisible(!path.isEmpty());
    if (note_ == text) return;
    note_ = text;
    noteLabel_->setText(text);
    noteLabel_->setVisible(!text.isEmpty());
    emit noteChanged();
}
