#include "media/MediaUploader.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>
#include <chrono>

#include "base/L10n.h"
#include "connection/Json.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"

namespace {

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// curl's error output as it comes: only its last `limit` bytes are kept (the
// detail shown is its last line), however much it writes.
void appendCurlErrTail(QByteArray& err, QProcess* proc, qsizetype limit) {
    err.append(proc->readAllStandardError());
    if (err.size() > limit) err.remove(0, err.size() - limit);
}

const QString lookupText = QStringLiteral("Suche Speichermedium am Mischer …");
const QString uploadingText = QStringLiteral("Lade hoch …");

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

bool isListingSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Tabs and every space character (no-break and wide spaces too) removed at
// both ends of a listing line.
QString trimListingSpaces(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && isListingSpace(s.at(a))) ++a;
    while (b > a && isListingSpace(s.at(b - 1))) --b;
    return s.mid(a, b - a);
}

}  // namespace

MediaUploader::MediaUploader(QObject* parent) : MediaUploader(Config{}, parent) {}

MediaUploader::MediaUploader(Config config, QObject* parent) : QObject(parent), config_(std::move(config)) {}

MediaUploader::~MediaUploader() {
    // The store lives as long as the application, so this is its end: curl
    // goes with it. Nothing may report into a store being destroyed.
    for (QProcess* p : findChildren<QProcess*>()) {
        p->disconnect(this);
        p->kill();
        p->waitForFinished(2000);
    }
}

const QSet<QString>& MediaUploader::videoTypes() {
    static const QSet<QString> types{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                     QStringLiteral("mkv"), QStringLiteral("ts"),  QStringLiteral("avi")};
    return types;
}

std::optional<MediaUploader::Job> MediaUploader::job(int player) const {
    const auto it = jobs_.constFind(player);
    if (it == jobs_.cend()) return std::nullopt;
    return *it;
}

// ---- rules ----

QString MediaUploader::hostOf(const QString& address) {
    // An address of colons alone has no host (no piece), like the empty one.
    const QStringList pieces = address.split(u':', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

QStringList MediaUploader::splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text.at(i))) continue;
        if (i > start) lines.append(text.mid(start, i - start));
        start = i + 1;  // CR LF: the LF then ends an empty piece, which is dropped
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

QStringList MediaUploader::listingLines(const QString& output) {
    QStringList lines;
    for (const QString& raw : splitLines(output)) {
        const QString line = trimListingSpaces(raw);
        if (!plainName(line)) continue;
        lines.append(line);
    }
    return lines;
}

bool MediaUploader::plainName(const QString& name) {
    // "." and ".." name no medium, and a name holding a separator would make
    // the upload's path leave the medium ("../../etc"): curl decodes an
    // encoded "/" back into one inside the path it sends.
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) return false;
    }
    return true;
}

QString MediaUploader::percentEncode(const QString& text) {
    QString out;
    out.reserve(text.size());
    static const char hex[] = "0123456789ABCDEF";
    for (const char32_t cp : text.toUcs4()) {
        const auto cat = QChar::category(cp);
        const bool letterMarkNumber = (cat >= QChar::Mark_NonSpacing && cat <= QChar::Number_Other) ||
                                      (cat >= QChar::Letter_Uppercase && cat <= QChar::Letter_Other);
        if (letterMarkNumber || cp == U'-' || cp == U'.' || cp == U'_' || cp == U'~') {
            out.append(QString::fromUcs4(&cp, 1));
            continue;
        }
        const QByteArray utf8 = QString::fromUcs4(&cp, 1).toUtf8();
        for (const char b : utf8) {
            const auto u = static_cast<unsigned char>(b);
            out.append(u'%');
            out.append(QLatin1Char(hex[u >> 4]));
            out.append(QLatin1Char(hex[u & 0x0F]));
        }
    }
    return out;
}

QString MediaUploader::targetUrl(const QString& host, const QString& medium, int player, const QString& file) {
    return QStringLiteral("ftp://") + host + u'/' + percentEncode(medium) + QStringLiteral("/player") +
           QString::number(player + 1) + u'/' + percentEncode(file);
}

QStringList MediaUploader::listArgs(const QString& host, const Config& c) {
    // "-q" first: a user's curl configuration never changes the command.
    // "--globoff": brackets and braces are names, not patterns.
    return {QStringLiteral("-q"),
            QStringLiteral("-sS"),
            QStringLiteral("--globoff"),
            QStringLiteral("--list-only"),
            QStringLiteral("--connect-timeout"),
            QString::number(c.listConnectTimeoutS),
            QStringLiteral("-m"),
            QString::number(c.listMaxTimeS),
            QStringLiteral("ftp://") + host + u'/'};
}

QStringList MediaUploader::uploadArgs(const QString& localPath, const QString& target, const QString& fileName,
                                      const Config& c) {
    // "-S -#" without "-s": silent mode would hide the progress bar as well.
    // The speed limit ends an upload whose data connection has stalled.
    // The file travels under a temporary name; the commands after a
    // successful transfer (leading "-") rename it onto its own name in the
    // same folder, which replaces an older file of that name in one step on
    // most servers (a server that refuses it ends curl with
    // `refusedCommand`, and the steps of `stepArgs` follow). curl sends them
    // only when the transfer succeeded, so a cut-off file keeps the
    // temporary name.
    const QString part = fileName + QLatin1String(partSuffix);
    return {QStringLiteral("-q"),
            QStringLiteral("-S"),
            QStringLiteral("-#"),
            QStringLiteral("--globoff"),
            QStringLiteral("--connect-timeout"),
            QString::number(c.uploadConnectTimeoutS),
            QStringLiteral("--speed-limit"),
            QStringLiteral("1"),
            QStringLiteral("--speed-time"),
            QString::number(c.stallSeconds),
            QStringLiteral("--ftp-create-dirs"),
            QStringLiteral("-Q"),
            QStringLiteral("-RNFR ") + part,
            QStringLiteral("-Q"),
            QStringLiteral("-RNTO ") + fileName,
            QStringLiteral("-T"),
            localPath,
            target + QLatin1String(partSuffix)};
}

QStringList MediaUploader::stepArgs(const QString& folder, const QStringList& commands, const Config& c) {
    // "-I" on a folder: curl changes into it and transfers nothing; the
    // commands (leading "-") run there, in order, each ending curl when refused.
    QStringList args{QStringLiteral("-q"),
                     QStringLiteral("-sS"),
                     QStringLiteral("--globoff"),
                     QStringLiteral("-I"),
                     QStringLiteral("--connect-timeout"),
                     QString::number(c.uploadConnectTimeoutS),
                     QStringLiteral("-m"),
                     QString::number(c.renameMaxTimeS)};
    for (const QString& command : commands) args << QStringLiteral("-Q") << u'-' + command;
    args << folder;
    return args;
}

QString MediaUploader::asideName(const QString& fileName) {
    return fileName + u'.' + QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0') +
           QLatin1String(asideSuffix);
}

std::optional<double> MediaUploader::progressIn(const QString& chunk) {
    static const QRegularExpression percent(QStringLiteral("[0-9]+(\\.[0-9]+)?%"));
    QRegularExpressionMatch last;
    auto it = percent.globalMatch(chunk);
    while (it.hasNext()) last = it.next();
    if (!last.hasMatch()) return std::nullopt;
    const QString number = last.captured(0).chopped(1);
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok) return std::nullopt;
    return std::min(value / 100.0, 1.0);
}

std::optional<double> MediaUploader::progressIn(const QString& chunk, QString& pending) {
    const QString text = pending + chunk;
    qsizetype start = text.size();
    while (start > 0 && ((text[start - 1] >= u'0' && text[start - 1] <= u'9') || text[start - 1] == u'.')) --start;
    // A run longer than any figure is no figure's beginning.
    pending = text.size() - start <= 32 ? text.mid(start) : QString();
    return progressIn(text);
}

void MediaUploader::appendTail(QString& tail, const QString& chunk, int limit) {
    tail.append(chunk);
    if (tail.size() <= limit) return;  // never more clusters than UTF-16 units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail);
    finder.toEnd();
    int clusters = 0;
    qsizetype cut = 0;
    while (clusters < limit) {
        const qsizetype at = finder.toPreviousBoundary();
        if (at <= 0) return;  // the whole text fits
        cut = at;
        ++clusters;
    }
    tail.remove(0, cut);
}

void MediaUploader::feedTail(QString& tail, const QString& chunk, int limit) {
    // Cutting at a cluster boundary leaves the clusters after it as they
    // were, so the early cuts change nothing of the last `limit` ones.
    tail.append(chunk);
    if (tail.size() > qsizetype(tailSlack) * limit) appendTail(tail, QString(), limit);
}

QString MediaUploader::failureDetail(const QString& tail, int exitCode) {
    const QStringList lines = splitLines(tail);
    // curl writes its error right after the last state of its progress bar,
    // without a line break: the detail starts at "curl:", not at the bar.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const qsizetype at = it->indexOf(QStringLiteral("curl:"));
        if (at >= 0) return it->mid(at);
    }
    return L10n::trFormat("Fehler {0}", exitCode);
}

MediaUploader::Done MediaUploader::loadAction(MixerFace* mixer, int player, int delayMs) {
    QPointer<MixerFace> m(mixer);
    return [m, player, delayMs](const QString& name) {
        if (!m) return;
        QTimer::singleShot(delayMs, m.data(), [m, player, name] {
            if (!m) return;
            m->fire(Command::playOpen, {JV(player), JV(name)},
                    {Cmd(Id::playFileName, Verb::get, {JV(player)}),
                     Cmd(Id::playStatus, Verb::get, {JV(player)})});
        });
    };
}

// ---- jobs ----

void MediaUploader::setJob(int player, const Job& job) {
    const auto it = jobs_.constFind(player);
    if (it != jobs_.cend() && *it == job) return;
    jobs_.insert(player, job);
    emit jobsChanged();
}

void MediaUploader::fail(int player, const QString& message) {
    const auto it = jobs_.constFind(player);
    if (it == jobs_.cend()) return;
    setJob(player, Job{it->name, std::nullopt, message, true, false});
}

void MediaUploader::clear(int player) {
    const auto it = jobs_.constFind(player);
    if (it == jobs_.cend() || it->running) return;
    jobs_.remove(player);
    emit jobsChanged();
}

void MediaUploader::cancel(int player) {
    if (QProcess* p = procs_.value(player)) p->terminate();
}

void MediaUploader::upload(const QUrl& file, int player, const QString& address, Done done) {
    if (const auto j = job(player); j && j->running) return;
    const QString host = hostOf(address);
    if (host.isEmpty()) return;
    const QString name = file.fileName();
    setJob(player, Job{name, std::nullopt, L10n::tr(lookupText), false, true});

    auto* lister = new QProcess(this);
    lister->setProgram(config_.curlPath);
    lister->setArguments(listArgs(host, config_));
    lister->setStandardInputFile(QProcess::nullDevice());
    auto listing = std::make_shared<Listing>();
    // The listing is read as it comes: only its first usable name is kept,
    // and a listing past the cap stops curl and fails.
    connect(lister, &QProcess::readyReadStandardOutput, this,
            [this, lister, listing] { readListing(lister, *listing, config_.listCapBytes); });
    connect(lister, &QProcess::readyReadStandardError, this, [lister, listing] {
        appendCurlErrTail(listing->err, lister, Listing::errLimit);
    });
    connect(lister, &QProcess::finished, this,
            [this, lister, listing, player, file, host, done](int code, QProcess::ExitStatus status) {
                readListing(lister, *listing, config_.listCapBytes);
                appendCurlErrTail(listing->err, lister, Listing::errLimit);
                lister->disconnect(this);
                lister->deleteLater();
                listed(player, file.toLocalFile(), host, *listing, code, status == QProcess::CrashExit, done);
            });
    connect(lister, &QProcess::errorOccurred, this, [this, lister, player](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        lister->disconnect(this);
        lister->deleteLater();
        fail(player, L10n::trFormat("Der Mischer ist per FTP nicht erreichbar ({0}).",
                                    L10n::tr("curl konnte nicht gestartet werden")));
    });
    lister->start();
}

void MediaUploader::readListing(QProcess* lister, Listing& l, qint64 cap) {
    if (l.tooLong) return;
    const QByteArray bytes = lister->readAllStandardOutput();
    l.bytes += bytes.size();
    if (l.bytes > cap) {
        l.tooLong = true;
        l.partial.clear();
        lister->kill();
        return;
    }
    if (l.medium || bytes.isEmpty()) return;
    // Only whole lines count; the rest waits for its line break or the end.
    // `partial` holds no line break, so only the new text is searched.
    const qsizetype from = l.partial.size();
    l.partial.append(l.decoder.decode(bytes));
    qsizetype last = l.partial.size() - 1;
    while (last >= from && !isLineBreak(l.partial.at(last))) --last;
    if (last < from) return;
    const QStringList lines = listingLines(l.partial.left(last + 1));
    l.partial.remove(0, last + 1);
    if (!lines.isEmpty()) {
        l.medium = lines.first();
        l.partial.clear();
    }
}

void MediaUploader::listed(int player, const QString& localPath, const QString& host, const Listing& listing,
                           int exitCode, bool crashed, Done done) {
    if (listing.tooLong) {
        fail(player, L10n::trFormat("Der Mischer ist per FTP nicht erreichbar ({0}).",
                                    L10n::tr("Liste des Speichers zu lang")));
        return;
    }
    if (exitCode != 0 || crashed) {
        const QString detail = QString::fromUtf8(listing.err).trimmed();
        fail(player, L10n::trFormat("Der Mischer ist per FTP nicht erreichbar ({0}).", detail));
        return;
    }
    std::optional<QString> medium = listing.medium;
    if (!medium) {
        const QStringList lines = listingLines(listing.partial);
        if (!lines.isEmpty()) medium = lines.first();
    }
    if (!medium) {
        fail(player, L10n::tr("Am Mischer steckt kein Speichermedium (SSD / CFexpress)."));
        return;
    }
    const auto j = job(player);
    start(localPath, j ? j->name : QFileInfo(localPath).fileName(), player, host, *medium, std::move(done));
}

void MediaUploader::start(const QString& localPath, const QString& name, int player, const QString& host,
                          const QString& medium, Done done) {
    const QString folder = QStringLiteral("player") + QString::number(player + 1);
    auto* proc = new QProcess(this);
    proc->setProgram(config_.curlPath);
    proc->setArguments(uploadArgs(localPath, targetUrl(host, medium, player, name), name, config_));
    proc->setStandardInputFile(QProcess::nullDevice());
    proc->setStandardOutputFile(QProcess::nullDevice());
    auto up = std::make_shared<Upload>();
    up->medium = medium;
    up->folder = folder;
    up->folderUrl = QStringLiteral("ftp://") + host + u'/' + percentEncode(medium) + u'/' + folder + u'/';
    up->name = name;
    up->done = std::move(done);
    uploads_.insert(proc, up);

    connect(proc, &QProcess::readyReadStandardError, this, [this, player, proc] { readErr(player, proc); });
    connect(proc, &QProcess::finished, this, [this, player, proc](int code, QProcess::ExitStatus status) {
        ended(player, proc, code, status == QProcess::CrashExit);
    });
    connect(proc, &QProcess::errorOccurred, this, [this, player, proc](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        uploads_.remove(proc);
        procs_.remove(player);
        proc->deleteLater();
        fail(player, L10n::tr("curl konnte nicht gestartet werden."));
    });
    proc->start();
    if (proc->state() == QProcess::NotRunning) return;  // the launch failure was reported
    procs_.insert(player, proc);
    setJob(player, Job{name, 0.0, L10n::tr(uploadingText), false, true});
}

void MediaUploader::readErr(int player, QProcess* proc) {
    const QByteArray bytes = proc->readAllStandardError();
    if (bytes.isEmpty()) return;
    const auto u = uploads_.value(proc);
    if (!u) return;
    const QString chunk = u->decoder.decode(bytes);
    feedTail(u->tail, chunk);
    const auto p = progressIn(chunk, u->pendingFigure);
    if (!p) return;
    const auto j = job(player);
    if (!j || !j->running) return;  // a value after the end changes nothing
    setJob(player, Job{j->name, *p, L10n::tr(uploadingText), j->failed, true});
}

void MediaUploader::ended(int player, QProcess* proc, int exitCode, bool crashed) {
    readErr(player, proc);  // what curl wrote last belongs to the tail
    proc->disconnect(this);
    const auto u = uploads_.take(proc);
    procs_.remove(player);
    proc->deleteLater();
    const auto j = job(player);
    if (!j || !u) return;
    appendTail(u->tail, QString());  // the exact tail
    if (crashed) {
        fail(player, L10n::tr("Abgebrochen."));
        return;
    }
    if (exitCode == refusedCommand) {
        // The whole file is there under its temporary name; the server
        // would not rename it onto the older file.
        u->failure = failureDetail(u->tail, exitCode);
        u->aside = asideName(u->name);
        runStep(player, u, Step::aside);
        return;
    }
    if (exitCode != 0) {
        fail(player, L10n::trFormat("Hochladen fehlgeschlagen: {0}", failureDetail(u->tail, exitCode)));
        return;
    }
    uploaded(player, u);
}

void MediaUploader::uploaded(int player, const std::shared_ptr<Upload>& u) {
    const auto j = job(player);
    if (!j) return;
    setJob(player, Job{j->name, 1.0, L10n::trFormat("Hochgeladen nach {0}/{1} – wird geladen.", u->medium, u->folder),
                       false, false});
    if (u->done) u->done(j->name);
}

// Each step is a curl of its own, so the next one is chosen by how the last
// ended. The steps are short (each within `renameMaxTimeS`) and cannot be
// cancelled: ending one halfway could leave the older file aside.
void MediaUploader::runStep(int player, const std::shared_ptr<Upload>& up, Step step) {
    const QString name = up->name;
    const QString part = name + QLatin1String(partSuffix);
    QStringList commands;
    switch (step) {
        case Step::aside:
            commands = {QStringLiteral("RNFR ") + name, QStringLiteral("RNTO ") + up->aside};
            break;
        case Step::in:
            commands = {QStringLiteral("RNFR ") + part, QStringLiteral("RNTO ") + name};
            break;
        case Step::back:
            if (up->restoreSince < 0) up->restoreSince = steadyMs();
            commands = {QStringLiteral("RNFR ") + up->aside, QStringLiteral("RNTO ") + name};
            break;
        case Step::drop:
            commands = {QStringLiteral("DELE ") + up->aside};
            break;
    }
    auto* proc = new QProcess(this);
    proc->setProgram(config_.curlPath);
    proc->setArguments(stepArgs(up->folderUrl, commands, config_));
    proc->setStandardInputFile(QProcess::nullDevice());
    proc->setStandardOutputFile(QProcess::nullDevice());
    auto err = std::make_shared<QByteArray>();
    connect(proc, &QProcess::readyReadStandardError, this, [proc, err] {
        appendCurlErrTail(*err, proc, Listing::errLimit);
    });
    connect(proc, &QProcess::finished, this, [this, player, up, step, proc, err](int code, QProcess::ExitStatus st) {
        appendCurlErrTail(*err, proc, Listing::errLimit);
        proc->disconnect(this);
        proc->deleteLater();
        const int result = st == QProcess::NormalExit ? code : -1;
        stepEnded(player, up, step, result, failureDetail(QString::fromUtf8(*err), code));
    });
    connect(proc, &QProcess::errorOccurred, this, [this, player, up, step, proc](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        proc->disconnect(this);
        proc->deleteLater();
        stepEnded(player, up, step, -1, L10n::tr("curl konnte nicht gestartet werden."));
    });
    proc->start();
}

// `code`: curl's exit code, -1 when it did not run to its end.
void MediaUploader::stepEnded(int player, const std::shared_ptr<Upload>& up, Step step, int code,
                              const QString& detail) {
    const bool ok = code == 0;
    switch (step) {
        case Step::aside:
            if (ok) {
                up->movedAside = true;
                runStep(player, up, Step::in);
                return;
            }
            // Refused: the older file was not moved and keeps its name.
            if (code == refusedCommand) break;
            // Cut off (the server or the connection gone): the move may have
            // happened without its answer reaching curl.
            up->movedAside = true;
            up->failure = detail;
            runStep(player, up, Step::back);
            return;
        case Step::in:
            if (ok) {
                runStep(player, up, Step::drop);
                return;
            }
            up->failure = detail;
            runStep(player, up, Step::back);
            return;
        case Step::back:
            if (ok) {
                fail(player, L10n::trFormat("Hochladen fehlgeschlagen: {0}", up->failure));
                return;
            }
            // Not answered: the older file is tried again until the deadline.
            if (code != refusedCommand && steadyMs() - up->restoreSince < qint64(config_.restoreDeadlineS) * 1000) {
                QTimer::singleShot(config_.restoreRetryMs, this, [this, player, up] { runStep(player, up, Step::back); });
                return;
            }
            // The operator is told where the older file may be.
            fail(player, L10n::trFormat("Hochladen fehlgeschlagen: {0}", up->failure) + u' ' +
                             L10n::trFormat("Fehlt der alte Clip, liegt er unter {0}.",
                                            up->medium + u'/' + up->folder + u'/' + up->aside));
            return;
        case Step::drop:
            // The new file has its name whether or not the older one could go.
            uploaded(player, up);
            return;
    }
    // The refusal of the new file's rename is what the operator is told.
    fail(player, L10n::trFormat("Hochladen fehlgeschlagen: {0}", up->failure));
}
