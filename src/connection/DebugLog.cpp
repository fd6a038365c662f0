// DebugLog: the writer. Lines are queued by any thread and formatted and
// written in call order by the writer thread; rotation, the read-out filter,
// start and the clean quit. The report is made in DebugReportFile.cpp, the
// crash capture lives in CrashCapture.cpp.
#include "connection/DebugLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "connection/DebugLogDetail.h"

namespace {

constexpr int flushTimeoutMs = 10'000;
// How long the writer lets lines gather after being woken.
constexpr std::chrono::microseconds gatherTime{1000};

QByteArray encodePath(const QString& path) { return QFile::encodeName(path); }

// Appends "yyyy-MM-dd HH:mm:ss.SSS" for a moment in milliseconds since the
// epoch, local time. The part up to the seconds is cached per thread, so a
// busy logger converts to local time once per second. The C library converts,
// not Qt's date classes: those keep their calendars in the library's globals,
// which the process's end destroys while a line may still be on its way.
void appendStamp(QByteArray& out, qint64 ms) {
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local char cachedPrefix[48];
    thread_local int cachedLength = 0;
    qint64 second = ms / 1000;
    if (ms % 1000 < 0) --second;
    if (second != cachedSecond) {
        const std::time_t t = std::time_t(second);
        std::tm tm{};
        ::tzset();  // follows a change of the time zone, as the date classes do
        if (!::localtime_r(&t, &tm) && !::gmtime_r(&t, &tm)) tm = std::tm{};
        cachedLength = std::snprintf(cachedPrefix, sizeof cachedPrefix, "%04d-%02d-%02d %02d:%02d:%02d",
                                     tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        cachedLength = std::clamp(cachedLength, 0, int(sizeof cachedPrefix) - 1);
        cachedSecond = second;
    }
    const int milli = int(ms - second * 1000);
    const char tail[4] = {'.', char('0' + milli / 100), char('0' + milli / 10 % 10), char('0' + milli % 10)};
    out.append(cachedPrefix, cachedLength);
    out.append(tail, 4);
}

QByteArray utf8(QStringView text) {
    QByteArray out(3 * text.size(), Qt::Uninitialized);
    out.truncate(LogText::putUtf8(out.data(), text) - out.constData());
    return out;
}

// Appends one complete line from UTF-8 parts: stamp, category, message (line
// feeds become " ⏎ "), "\n".
void appendLine(QByteArray& out, qint64 ms, std::string_view category, std::string_view message) {
    appendStamp(out, ms);
    out.append(" [", 2);
    out.append(category.data(), qsizetype(category.size()));
    out.append("] ", 2);
    for (;;) {
        const size_t feed = message.find('\n');
        if (feed == std::string_view::npos) break;
        out.append(message.data(), qsizetype(feed));
        out.append(" \xE2\x8F\x8E ", 5);
        message.remove_prefix(feed + 1);
    }
    out.append(message.data(), qsizetype(message.size()));
    out.append('\n');
}

}  // namespace

namespace debuglog {

void writeAll(int fd, const char* data, qsizetype len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, size_t(len));
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // full disk and the like: the bytes are dropped
        }
        data += n;
        len -= n;
    }
}

QByteArray formatLine(qint64 atMs, const QString& category, const QString& message) {
    const QByteArray cat = utf8(category), msg = utf8(message);
    QByteArray line;
    appendLine(line, atMs, std::string_view(cat.constData(), size_t(cat.size())),
               std::string_view(msg.constData(), size_t(msg.size())));
    return line;
}

}  // namespace debuglog

// ---- the writer -------------------------------------------------------------

struct DebugLog::Impl {
    // The queue is a list of blocks holding records one after another, so
    // that it grows without moving what it holds, and blocks the writer has
    // emptied are used again. A record is a Head, the category as UTF-8 and
    // the message in LogText's packed form; the writer formats it. The caller
    // thus pays for no time-zone lookup, no formatting and (once the blocks
    // exist) no allocation per line, and shares no data with the writer.
    enum class Kind : quint8 { line, task, commands };
    struct Head {
        qint64 ms;
        quint32 categoryBytes;
        quint32 messageBytes;  // for a task or commands: sizeof the pointer
        Kind kind;
    };
    using Task = std::function<void()>;  // control work: flush, reset
    // The lines of a run of received commands: the list is shared with the
    // caller (one reference for the whole run); the writer formats each.
    struct Commands {
        QList<Cmd> list;
        qsizetype from = 0, to = 0;
    };
    struct Block {
        std::unique_ptr<char[]> data;
        size_t size = 0;
        size_t capacity = 0;
    };
    static constexpr size_t blockSize = 64 * 1024;
    static constexpr size_t spareBlocks = 16;  // kept for reuse beyond the ones in use

    class Writer : public QThread {
    public:
        explicit Writer(Impl* impl) : impl_(impl) { setObjectName(QStringLiteral("tavinor.debuglog")); }

    protected:
        void run() override { impl_->runLoop(); }

    private:
        Impl* impl_;
    };

    // Locations; read on any thread, changed only by the test hook.
    mutable QMutex pathMutex;
    QString dir, file, old, marker;

    // Read-out filter; driven from the main thread.
    std::atomic<bool> quietRX{false};
    std::atomic<qint64> quietCount{0};

    // The queue.
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Block> queued;
    std::vector<Block> spare;
    Writer* writer = nullptr;
    // Set by the writer's last task: it ends after the batch at hand.
    std::atomic<bool> endAfterBatch{false};
    // The writer has ended (at the application's end): a caller then writes
    // what it queued itself, one caller at a time.
    std::atomic<bool> ended{false};
    std::mutex writingHere;

    // Owned by the writer thread only; once it has ended, by the caller
    // holding `writingHere`.
    int fd = -1;
    qint64 size = 0;
    QByteArray chunk;      // formatted lines not yet written
    std::string unpacked;  // the message being formatted

    void setPaths(const QString& folder) {
        QMutexLocker lock(&pathMutex);
        dir = folder;
        file = folder + QStringLiteral("/debug.log");
        old = folder + QStringLiteral("/debug-old.log");
        marker = folder + QStringLiteral("/.running");
    }

    bool onWriter() const { return QThread::currentThread() == writer; }

    // Room for `bytes` at the end of the queue; the mutex is held.
    char* room(size_t bytes) {
        if (queued.empty() || queued.back().capacity - queued.back().size < bytes) {
            if (!spare.empty() && bytes <= blockSize) {
                queued.push_back(std::move(spare.back()));
                spare.pop_back();
            } else {
                Block b;
                b.capacity = std::max(blockSize, bytes);
                b.data.reset(new char[b.capacity]);
                queued.push_back(std::move(b));
            }
        }
        return queued.back().data.get() + queued.back().size;
    }

    void pushLine(qint64 ms, QStringView category, const LogText& message) {
        const size_t most = sizeof(Head) + 3 * size_t(category.size()) + message.packedSize();
        bool wasEmpty;
        {
            std::lock_guard lock(mutex);
            wasEmpty = queued.empty();
            char* const start = room(most);
            char* const text = start + sizeof(Head);
            char* const middle = LogText::putUtf8(text, category);
            char* const end = message.pack(middle);
            const Head head{ms, quint32(middle - text), quint32(end - middle), Kind::line};
            std::memcpy(start, &head, sizeof head);
            queued.back().size += size_t(end - start);
        }
        handOver(wasEmpty);
    }

    void pushTask(Task* task) {
        bool wasEmpty;
        {
            std::lock_guard lock(mutex);
            wasEmpty = queued.empty();
            char* const start = room(sizeof(Head) + sizeof task);
            const Head head{0, 0, quint32(sizeof task), Kind::task};
            std::memcpy(start, &head, sizeof head);
            std::memcpy(start + sizeof head, &task, sizeof task);
            queued.back().size += sizeof head + sizeof task;
        }
        handOver(wasEmpty);
    }

    void pushCommands(qint64 ms, QStringView category, Commands* commands) {
        bool wasEmpty;
        {
            std::lock_guard lock(mutex);
            wasEmpty = queued.empty();
            char* const start = room(sizeof(Head) + 3 * size_t(category.size()) + sizeof commands);
            char* const text = start + sizeof(Head);
            char* const middle = LogText::putUtf8(text, category);
            std::memcpy(middle, &commands, sizeof commands);
            const Head head{ms, quint32(middle - text), quint32(sizeof commands), Kind::commands};
            std::memcpy(start, &head, sizeof head);
            queued.back().size += size_t(middle + sizeof commands - start);
        }
        handOver(wasEmpty);
    }

    // Wakes the writer for a queue that was empty, or, once it has ended,
    // writes the queue on the calling thread.
    void handOver(bool wasEmpty) {
        if (ended.load())
            writeQueueHere();
        else if (wasEmpty)
            wake.notify_one();
    }

    void writeQueueHere() {
        std::lock_guard here(writingHere);
        std::vector<Block> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(queued);
        }
        for (const Block& b : batch) {
            process(b);
            writeChunk();
        }
    }

    // Ends the writer thread once it has written everything queued before
    // the call; what is queued later is written by its caller. Nothing of the
    // writer then runs while the process's end destroys the libraries'
    // globals. A writer stuck on the disk is left running.
    void endWriter() {
        if (ended.load() || onWriter()) return;
        if (!runAndWait([this] { endAfterBatch.store(true); })) return;
        if (!writer->wait(QDeadlineTimer(flushTimeoutMs))) return;
        ended.store(true);
        writeQueueHere();  // what came after the last task
    }

    // Runs `task` on the writer after everything queued before it; waits for it.
    // Never waits on the writer thread itself (the task then runs at once).
    bool runAndWait(std::function<void()> task) {
        if (onWriter()) {
            task();
            return true;
        }
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        pushTask(new Task([task = std::move(task), done] {
            task();
            done->set_value();
        }));
        return finished.wait_for(std::chrono::milliseconds(flushTimeoutMs)) == std::future_status::ready;
    }

    void runLoop() {
        std::vector<Block> batch;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !queued.empty(); });
            }
            // Let a burst gather before taking it: a caller then wakes the
            // writer once per burst instead of once per line, and seldom
            // meets it at the lock.
            std::this_thread::sleep_for(gatherTime);
            {
                std::lock_guard lock(mutex);
                batch.swap(queued);
            }
            for (const Block& b : batch) {
                process(b);
                writeChunk();
            }
            // The blocks go back for reuse; those beyond the spare count
            // (taken by a rare flood) and those made for one long line are
            // let go, outside the lock.
            {
                std::lock_guard lock(mutex);
                for (Block& b : batch) {
                    if (spare.size() >= spareBlocks) break;
                    if (b.capacity != blockSize) continue;
                    b.size = 0;
                    spare.push_back(std::move(b));
                }
            }
            batch.clear();
            if (chunk.capacity() > qsizetype(spareBlocks * blockSize)) chunk = QByteArray();
            if (endAfterBatch.load()) return;
        }
    }

    void process(const Block& block) {
        const char* p = block.data.get();
        const char* const end = p + block.size;
        while (p < end) {
            Head head;
            std::memcpy(&head, p, sizeof head);
            p += sizeof head;
            const std::string_view category(p, head.categoryBytes);
            p += head.categoryBytes;
            const std::string_view message(p, head.messageBytes);
            p += head.messageBytes;
            if (head.kind == Kind::task) {
                Task* task = nullptr;
                std::memcpy(&task, message.data(), sizeof task);
                writeChunk();
                (*task)();
                delete task;
                continue;
            }
            if (head.kind == Kind::commands) {
                Commands* commands = nullptr;
                std::memcpy(&commands, message.data(), sizeof commands);
                for (qsizetype i = commands->from; i < commands->to; ++i) {
                    unpacked.clear();
                    const QString text = LogText::command(commands->list[i], true).text();
                    const size_t at = unpacked.size();
                    unpacked.resize(at + 3 * size_t(text.size()));
                    unpacked.resize(size_t(LogText::putUtf8(unpacked.data() + at, text) - unpacked.data()));
                    appendFormatted(head.ms, category, unpacked);
                }
                delete commands;
                continue;
            }
            unpacked.clear();
            LogText::appendUnpacked(message, unpacked);
            appendFormatted(head.ms, category, unpacked);
        }
    }

    // Adds one line to the chunk (opening the file first, rotating after).
    void appendFormatted(qint64 ms, std::string_view category, std::string_view message) {
        if (fd < 0) {
            writeChunk();
            open();
        }
        if (fd < 0) return;  // no file: the line is dropped
        const qsizetype before = chunk.size();
        appendLine(chunk, ms, category, message);
        size += chunk.size() - before;
        if (size > DebugLog::rotateAbove) {
            writeChunk();
            rotate();
        }
    }

    void writeChunk() {
        if (chunk.isEmpty()) return;
        if (fd >= 0) {
            // A log file deleted behind our back is created afresh.
            struct stat st;
            if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
                closeFile();
                open();
            }
        }
        if (fd >= 0) debuglog::writeAll(fd, chunk.constData(), chunk.size());
        chunk.resize(0);  // keeps the buffer
    }

    QString currentFile() const {
        QMutexLocker lock(&pathMutex);
        return file;
    }

    void open() {
        const QByteArray path = encodePath(currentFile());
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        struct stat st;
        size = (fd >= 0 && ::fstat(fd, &st) == 0) ? qint64(st.st_size) : 0;
        debuglog::setCrashFile(fd);
    }

    void closeFile() {
        debuglog::setCrashFile(-1);
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    void rotate() {
        closeFile();
        QString from, to;
        {
            QMutexLocker lock(&pathMutex);
            from = file;
            to = old;
        }
        ::unlink(encodePath(to).constData());
        ::rename(encodePath(from).constData(), encodePath(to).constData());
        open();
        QByteArray line;
        appendStamp(line, QDateTime::currentMSecsSinceEpoch());
        line += " [app] (log rotated)\n";
        if (fd >= 0) {
            debuglog::writeAll(fd, line.constData(), line.size());
            size += line.size();
        }
    }

    void sync() {
        if (fd >= 0) ::fsync(fd);
    }
};

// ---- DebugLog ---------------------------------------------------------------

DebugLog& DebugLog::shared() {
    static DebugLog* instance = new DebugLog;
    return *instance;
}

namespace {

void endDebugLogWriter() { DebugLog::shared().endWriter(); }

// The writer ends with the application object, while everything it may use
// still exists; without one, at the process's end.
void endDebugLogWriterAtTheEnd() {
    static std::atomic<bool> atExit{false}, withApp{false};
    if (!atExit.exchange(true)) std::atexit(endDebugLogWriter);
    if (QCoreApplication::instance() && !withApp.exchange(true)) qAddPostRoutine(endDebugLogWriter);
}

}  // namespace

DebugLog::DebugLog() : d(new Impl) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = base + QStringLiteral("/Tavinor");
    d->setPaths(folder);
    QDir().mkpath(folder);
    d->writer = new Impl::Writer(d);
    d->writer->start();
    endDebugLogWriterAtTheEnd();
    // The settings writer's problems (a folder it cannot write, a lock that
    // does not free) and their end.
    Settings::setLogSink([this](const QString& line) { log(QStringLiteral("settings"), line); });
}

void DebugLog::endWriter() { d->endWriter(); }

QString DebugLog::dir() const {
    QMutexLocker lock(&d->pathMutex);
    return d->dir;
}
QString DebugLog::file() const {
    QMutexLocker lock(&d->pathMutex);
    return d->file;
}
QString DebugLog::old() const {
    QMutexLocker lock(&d->pathMutex);
    return d->old;
}
QString DebugLog::marker() const {
    QMutexLocker lock(&d->pathMutex);
    return d->marker;
}

QString DebugLog::stamp(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void DebugLog::log(const QString& category, const QString& message) {
    log(category, LogText::plain(message), QDateTime::currentMSecsSinceEpoch());
}

void DebugLog::log(const QString& category, const QString& message, qint64 atMs) {
    log(category, LogText::plain(message), atMs);
}

void DebugLog::log(const QString& category, const LogText& message, qint64 atMs) {
    if (filtered(category, message)) return;
    enqueueLine(category, message, atMs);
}

bool DebugLog::filtered(const QString& category, const LogText& message) {
    // Only three categories touch the filter; most lines are told by their size.
    switch (category.size()) {
        case 2:
            if (category[0] == u'r' && category[1] == u'x' && d->quietRX.load(std::memory_order_relaxed)) {
                d->quietCount.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
            break;
        case 5:
            if (category == QLatin1String("mixer") &&
                message.text().startsWith(QStringLiteral("Zustand wird eingelesen"))) {
                d->quietCount.store(0, std::memory_order_relaxed);
                d->quietRX.store(true, std::memory_order_relaxed);
            }
            break;
        case 6:
            if (category == QLatin1String("synced")) {
                d->quietRX.store(false, std::memory_order_relaxed);
                enqueueLine(QStringLiteral("mixer"),
                            LogText::plain(QStringLiteral("state read complete (") +
                                           QString::number(d->quietCount.load(std::memory_order_relaxed)) +
                                           QStringLiteral(" answers not listed)")),
                            QDateTime::currentMSecsSinceEpoch());
                return true;
            }
            break;
    }
    return false;
}

void DebugLog::logCommands(const QString& category, const QList<Cmd>& cmds, qsizetype from, qsizetype to, qint64 atMs) {
    if (from >= to) return;
    // Only the read-out filter's "rx" lines are told apart in a run; any
    // other filtered category takes the lines one by one.
    if (category.size() == 2 && category[0] == u'r' && category[1] == u'x') {
        if (d->quietRX.load(std::memory_order_relaxed)) {
            d->quietCount.fetch_add(to - from, std::memory_order_relaxed);
            return;
        }
    } else if (category.size() == 5 || category.size() == 6) {
        for (qsizetype i = from; i < to; ++i) log(category, LogText::command(cmds[i], true), atMs);
        return;
    }
    d->pushCommands(atMs, category, new Impl::Commands{cmds, from, to});
}

void DebugLog::enqueueLine(const QString& category, const LogText& message, qint64 atMs) {
    d->pushLine(atMs, category, message);
}

void DebugLog::flush() {
    d->runAndWait([this] { d->sync(); });
}

QString DebugLog::machine() {
    for (const char* path : {"/sys/class/dmi/id/product_name", "/sys/firmware/devicetree/base/model"}) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QString model = QString::fromUtf8(f.readAll());
        model.remove(QChar(0));
        model = model.trimmed();
        if (!model.isEmpty()) return model;
    }
    return QString();
}

void DebugLog::start(const QString& language) {
    const QString markerPath = marker();
    const bool hadMarker = QFileInfo::exists(markerPath);

    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) version = QStringLiteral("?");
    QString build;
    if (auto* app = QCoreApplication::instance()) {
        const QVariant v = app->property("buildVersion");
        if (v.typeId() == QMetaType::QString) build = v.toString();
    }
    if (build.isEmpty()) build = QStringLiteral("?");

    log(QStringLiteral("app"),
        QStringLiteral("==== Tavinor ") + version + QStringLiteral(" (") + build + QStringLiteral(") started ===="));

    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const qint64 memory = (pages > 0 && pageSize > 0) ? qint64(pages) * qint64(pageSize) : 0;
    log(QStringLiteral("system"), QSysInfo::prettyProductName() + QStringLiteral(", ") + machine() +
                                      QStringLiteral(", ") + QString::number(memory / 1'000'000'000) +
                                      QStringLiteral(" GB RAM, language ") + language + QStringLiteral(", locale ") +
                                      QLocale::system().name());

    if (hadMarker)
        log(QStringLiteral("app"),
            QStringLiteral("!! the previous session did not end normally (crash or force quit) – see the end of the "
                           "older log"));

    {
        QFile f(markerPath);
        (void)f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }

    installCrashHandlers();
    endDebugLogWriterAtTheEnd();  // the log may have been made before the application

    static std::atomic<bool> observing{false};
    if (auto* app = QCoreApplication::instance(); app && !observing.exchange(true)) {
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, app, [] { DebugLog::shared().quitNormally(); }, Qt::DirectConnection);
    }
}

void DebugLog::quitNormally() {
    log(QStringLiteral("app"), QStringLiteral("quit normally"));
    flush();
    QFile::remove(marker());
}

void DebugLog::resetForTesting(const QString& folder) {
    d->runAndWait([this, folder] {
        d->closeFile();
        d->size = 0;
        d->setPaths(folder);
    });
    QDir().mkpath(folder);
    d->quietRX.store(false);
    d->quietCount.store(0);
}
