#pragma once
// MediaUploader: copies a video file onto the storage medium in the switcher,
// into the folder of one media player, through the system's curl tool, and
// publishes per player what the copy is doing. One job per player; uploads of
// different players run side by side.
//
// The application holds one uploader for the whole process and hands it to
// every media page: a running upload survives a visit to another page, and
// the rule "one job per player" holds across page rebuilds.
//
// Threads: everything runs on the main thread. curl runs as a QProcess read
// through its signals, so the main thread never waits for it and the error
// tail needs no lock. Standard output goes to the null device and the file is
// never read here, so files of any size work.

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QUrl;
class MixerFace;

class MediaUploader : public QObject {
    Q_OBJECT
public:
    struct Job {
        QString name;                    // the file's last path component, decoded
        std::optional<double> progress;  // 0…1; absent while no amount is known
        QString message;                 // the status line, already translated
        bool failed = false;
        bool running = false;

        friend bool operator==(const Job&, const Job&) = default;
    };

    struct Config {
        QString curlPath = QStringLiteral("/usr/bin/curl");
        int listConnectTimeoutS = 4;    // the listing gives up without a connection
        int listMaxTimeS = 10;          // the listing's overall limit
        int uploadConnectTimeoutS = 5;  // the upload's connect limit
        int stallSeconds = 30;          // an upload below 1 byte/s this long fails
        // Bytes of listing read at most; past them curl is stopped and the
        // listing counts as failed. Real listings are a few lines.
        qint64 listCapBytes = 4 * 1024 * 1024;
        int renameMaxTimeS = 10;  // each rename step's overall limit
        // After a failed rename the older file is brought back under its
        // name: a step that does not reach the server is tried again this
        // long after the first try, with this pause between tries.
        int restoreDeadlineS = 60;
        int restoreRetryMs = 2000;
    };

    // The suffix of the name a file is uploaded under until it is complete.
    static constexpr const char* partSuffix = ".part";
    // The suffix an older file of the same name is moved aside under while
    // the new one takes its name, on a server that renames onto no file.
    // Each upload picks a name of its own ("<name>.<8 hex digits>.old", see
    // asideName), so a file left aside earlier never stands in its way.
    static constexpr const char* asideSuffix = ".old";
    // curl's exit code when a server refused one of the commands it was given.
    static constexpr int refusedCommand = 21;

    static constexpr int tailLimit = 2000;  // grapheme clusters kept of curl's error output

    using Done = std::function<void(const QString& name)>;

    explicit MediaUploader(QObject* parent = nullptr);
    explicit MediaUploader(Config config, QObject* parent = nullptr);
    ~MediaUploader() override;

    const QMap<int, Job>& jobs() const { return jobs_; }
    std::optional<Job> job(int player) const;
    // The running curl upload per player (none during the storage lookup).
    const QMap<int, QProcess*>& procs() const { return procs_; }
    // Lower-cased file-name extensions accepted for upload.
    static const QSet<QString>& videoTypes();
    const Config& config() const { return config_; }

    // Starts a job for the player unless one is running or the address holds no host.
    void upload(const QUrl& file, int player, const QString& address, Done done);
    // Removes the player's job unless it is running.
    void clear(int player);
    // Sends the player's upload process, when there is one, SIGTERM.
    void cancel(int player);

    // ---- the rules, as plain functions ----
    // The host of a switcher address: the first non-empty piece between ":".
    static QString hostOf(const QString& address);
    // Lines of curl's output, split at every line break; empty pieces dropped.
    static QStringList splitLines(const QString& text);
    // The listing's lines: trimmed of spaces and tabs; empty ones and names
    // that are not plain (see plainName) dropped.
    static QStringList listingLines(const QString& output);
    // Whether a listed name names an entry of the storage root itself: not
    // empty, not "." or "..", no "/" or "\\", no control character.
    static bool plainName(const QString& name);
    // Percent-encodes by code point, keeping letters, marks, numbers and "-._~".
    static QString percentEncode(const QString& text);
    // "ftp://host/<medium>/player<N>/<file>"
    static QString targetUrl(const QString& host, const QString& medium, int player, const QString& file);
    static QStringList listArgs(const QString& host, const Config& config);
    // The upload goes to `target` + partSuffix; only a complete file is
    // renamed to `fileName` (the last part of `target`, unencoded), so a cancelled or failed upload never
    // leaves a cut-off file under a name a player would load, and an older
    // file of that name stays loadable until the new one replaces it.
    static QStringList uploadArgs(const QString& localPath, const QString& target, const QString& fileName,
                                  const Config& config);
    // One step after a refused rename: in `folder` ("ftp://host/<medium>/playerN/"),
    // no transfer, the commands `commands` (such as "RNFR a", "RNTO b") in order.
    static QStringList stepArgs(const QString& folder, const QStringList& commands, const Config& config);
    // A fresh name to move an older `fileName` aside under.
    static QString asideName(const QString& fileName);
    // The last percentage of one chunk of curl's error output, as 0…1.
    static std::optional<double> progressIn(const QString& chunk);
    // The same over a stream of chunks: a figure cut off at the end of one
    // chunk ("…12" then ".5%") is read whole with the next. `pending` keeps
    // the digits at the end of what was read so far.
    static std::optional<double> progressIn(const QString& chunk, QString& pending);
    // Appends to the error tail and keeps its last `limit` grapheme clusters.
    static void appendTail(QString& tail, const QString& chunk, int limit = tailLimit);
    // The same, cut only once the tail holds more than `tailSlack` times the
    // limit in UTF-16 units: a chunk costs the same all through a long
    // upload. `appendTail(tail, {})` then gives the exact tail.
    static constexpr int tailSlack = 4;
    static void feedTail(QString& tail, const QString& chunk, int limit = tailLimit);
    // The failure detail: the tail's last line holding "curl:", from there on; else "Fehler N".
    static QString failureDetail(const QString& tail, int exitCode);

    // The `done` action of a player's drop zone: 1.5 s later, "playOpen" with
    // the player and the file name, and re-reads of its file name and status.
    static Done loadAction(MixerFace* mixer, int player, int delayMs = 1500);

signals:
    void jobsChanged();

private:
    struct Listing {
        static constexpr qsizetype errLimit = 16384;  // bytes of curl's error output kept
        QStringDecoder decoder{QStringDecoder::Utf8};
        QString partial;  // text after the last line break, until the first name is known
        std::optional<QString> medium;
        qint64 bytes = 0;
        bool tooLong = false;
        QByteArray err;
    };
    // After the transfer, on a server that refused to rename the finished
    // file onto an older one: the older one moves aside, the new one takes
    // its name, the older one goes. A failure puts the older one back.
    enum class Step { aside, in, back, drop };
    struct Upload {
        QString tail;
        QString pendingFigure;  // digits at the end of the last chunk
        QStringDecoder decoder{QStringDecoder::Utf8};
        QString medium;
        QString folder;
        QString folderUrl;  // "ftp://host/<medium>/playerN/"
        QString name;
        QString aside;    // the name the older file is moved aside under
        QString failure;  // the detail of the step that failed
        bool movedAside = false;  // the older file may be under `aside`
        qint64 restoreSince = -1;  // when bringing it back began (steady ms)
        Done done;
    };

    static void readListing(QProcess* lister, Listing& listing, qint64 cap);
    void setJob(int player, const Job& job);
    void fail(int player, const QString& message);
    void listed(int player, const QString& localPath, const QString& host, const Listing& listing, int exitCode,
                bool crashed, Done done);
    void start(const QString& localPath, const QString& name, int player, const QString& host, const QString& medium,
               Done done);
    void readErr(int player, QProcess* proc);
    void ended(int player, QProcess* proc, int exitCode, bool crashed);
    void uploaded(int player, const std::shared_ptr<Upload>& up);
    void runStep(int player, const std::shared_ptr<Upload>& up, Step step);
    void stepEnded(int player, const std::shared_ptr<Upload>& up, Step step, int code, const QString& detail);

    Config config_;
    QMap<int, Job> jobs_;
    QMap<int, QProcess*> procs_;
    QHash<QProcess*, std::shared_ptr<Upload>> uploads_;
};
