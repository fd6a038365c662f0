#include "connection/DebugLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The descriptor of the open log file for the signal handler; -1 while none is open.
std::atomic<int> crashFD{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int flushTimeoutMs = 10'000;
// How long the writer lets lines gather after being woken.
constexpr std::chrono::microseconds gatherTime{1000};

QByteArray encodePath(const QString& path) { return QFile::encodeName(path); }

// Appends "yyyy-MM-dd HH:mm:ss.SSS" for a moment in milliseconds since the
// epoch, local time. The part up to the seconds is cached per thread, so a
// busy logger converts to local time once per second.
void appendStamp(QByteArray& out, qint64 ms) {
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QByteArray cachedPrefix;
    qint64 second = ms / 1000;
    if (ms % 1000 < 0) --second;
    if (second != cachedSecond) {
        cachedPrefix = QDateTime::fromMSecsSinceEpoch(second * 1000)
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                           .toLatin1();
        cachedSecond = second;
    }
    const int milli = int(ms - second * 1000);
    const char tail[4] = {'.', char('0' + milli / 100), char('0' + milli / 10 % 10), char('0' + milli % 10)};
    out.append(cachedPrefix);
    out.append(tail, 4);
}

QByteArray stampBytes(qint64 ms) {
    QByteArray out;
    appendStamp(out, ms);
    return out;
}

// Appends `text` as UTF-8 without a temporary buffer.
void appendUtf8(std::string& out, QStringView text) {
    if (text.isEmpty()) return;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const size_t at = out.size();
    out.resize(at + size_t(encoder.requiredSpace(text.size())));
    char* end = encoder.appendToBuffer(out.data() + at, text);
    out.resize(size_t(end - out.data()));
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

QByteArray formatLine(qint64 ms, const QString& category, const QString& message) {
    std::string cat, msg;
    appendUtf8(cat, category);
    appendUtf8(msg, message);
    QByteArray line;
    appendLine(line, ms, cat, msg);
    return line;
}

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

}  // namespace

// ---- the writer -------------------------------------------------------------

struct DebugLog::Impl {
    // A queued line is the moment of the call and the UTF-8 lengths of its
    // category and message, whose bytes follow one another in the queue's
    // text buffer; the writer formats it. The caller thus pays for no
    // time-zone lookup and no allocation of its own per line.
    struct Item {
        qint64 ms = 0;
        size_t categoryBytes = 0;
        size_t messageBytes = 0;
        std::function<void()> task;  // set for control work (flush, reset)
    };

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
    std::vector<Item> items;
    std::string text;  // the queued lines' category and message bytes
    Writer* writer = nullptr;

    // Owned by the writer thread only.
    int fd = -1;
    qint64 size = 0;

    void setPaths(const QString& folder) {
        QMutexLocker lock(&pathMutex);
        dir = folder;
        file = folder + QStringLiteral("/debug.log");
        old = folder + QStringLiteral("/debug-old.log");
        marker = folder + QStringLiteral("/.running");
    }

    bool onWriter() const { return QThread::currentThread() == writer; }

    void push(Item item) {
        bool wasEmpty;
        {
            std::lock_guard lock(mutex);
            wasEmpty = items.empty();
            items.push_back(std::move(item));
        }
        if (wasEmpty) wake.notify_one();
    }

    void pushLine(qint64 ms, QStringView category, QStringView message) {
        bool wasEmpty;
        {
            std::lock_guard lock(mutex);
            wasEmpty = items.empty();
            const size_t start = text.size();
            appendUtf8(text, category);
            const size_t middle = text.size();
            appendUtf8(text, message);
            items.push_back(Item{ms, middle - start, text.size() - middle, {}});
        }
        if (wasEmpty) wake.notify_one();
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
        push(Item{0, 0, 0, [task = std::move(task), done] {
                      task();
                      done->set_value();
                  }});
        return finished.wait_for(std::chrono::milliseconds(flushTimeoutMs)) == std::future_status::ready;
    }

    void runLoop() {
        std::vector<Item> batch;
        std::string batchText;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !items.empty(); });
            }
            // Let a burst gather before taking it: a caller then wakes the
            // writer once per burst instead of once per line, and seldom
            // meets it at the lock.
            std::this_thread::sleep_for(gatherTime);
            {
                std::lock_guard lock(mutex);
                batch.swap(items);
                batchText.swap(text);
            }
            process(batch, batchText);
            batch.clear();
            batchText.clear();
            // The buffers are reused; one taken by a rare flood is let go.
            constexpr size_t keepBytes = 1 << 20;
            if (batchText.capacity() > keepBytes) std::string().swap(batchText);
            if (batch.capacity() > keepBytes / sizeof(Item)) std::vector<Item>().swap(batch);
        }
    }

    void process(std::vector<Item>& batch, const std::string& bytes) {
        QByteArray chunk;
        size_t at = 0;
        for (Item& item : batch) {
            if (item.task) {
                writeChunk(chunk);
                item.task();
                continue;
            }
            const std::string_view category(bytes.data() + at, item.categoryBytes);
            at += item.categoryBytes;
            const std::string_view message(bytes.data() + at, item.messageBytes);
            at += item.messageBytes;
            if (fd < 0) {
                writeChunk(chunk);
                open();
            }
            if (fd < 0) continue;  // no file: the line is dropped
            const qsizetype before = chunk.size();
            appendLine(chunk, item.ms, category, message);
            size += chunk.size() - before;
            if (size > DebugLog::rotateAbove) {
                writeChunk(chunk);
                rotate();
            }
        }
        writeChunk(chunk);
    }

    void writeChunk(QByteArray& chunk) {
        if (chunk.isEmpty()) return;
        if (fd >= 0) {
            // A log file deleted behind our back is created afresh.
            struct stat st;
            if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
                closeFile();
                open();
            }
        }
        if (fd >= 0) writeAll(fd, chunk.constData(), chunk.size());
        chunk.clear();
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
        crashFD.store(fd);
    }

    void closeFile() {
        crashFD.store(-1);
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
        QByteArray line = stampBytes(QDateTime::currentMSecsSinceEpoch()) + " [app] (log rotated)\n";
        if (fd >= 0) {
            writeAll(fd, line.constData(), line.size());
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

DebugLog::DebugLog() : d(new Impl) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = base + QStringLiteral("/Tavinor");
    d->setPaths(folder);
    QDir().mkpath(folder);
    d->writer = new Impl::Writer(d);
    d->writer->start();
}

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
    if (filtered(category, message)) return;
    enqueueLine(category, message, QDateTime::currentMSecsSinceEpoch());
}

void DebugLog::log(const QString& category, const QString& message, qint64 atMs) {
    if (filtered(category, message)) return;
    enqueueLine(category, message, atMs);
}

bool DebugLog::filtered(const QString& category, const QString& message) {
    if (category == QLatin1String("rx") && d->quietRX.load(std::memory_order_relaxed)) {
        d->quietCount.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    if (category == QLatin1String("mixer") && message.startsWith(QStringLiteral("Zustand wird eingelesen"))) {
        d->quietCount.store(0, std::memory_order_relaxed);
        d->quietRX.store(true, std::memory_order_relaxed);
    } else if (category == QLatin1String("synced")) {
        d->quietRX.store(false, std::memory_order_relaxed);
        enqueueLine(QStringLiteral("mixer"),
                    QStringLiteral("state read complete (") +
                        QString::number(d->quietCount.load(std::memory_order_relaxed)) +
                        QStringLiteral(" answers not listed)"),
                    QDateTime::currentMSecsSinceEpoch());
        return true;
    }
    return false;
}

void DebugLog::enqueueLine(const QString& category, const QString& message, qint64 atMs) {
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

    static std::atomic<bool> observing{false};
    if (auto* app = QCoreApplication::instance(); app && !observing.exchange(true)) {
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, app, [] { DebugLog::shared().quitNormally(); },
            Qt::DirectConnection);
    }
}

void DebugLog::quitNormally() {
    log(QStringLiteral("app"), QStringLiteral("quit normally"));
    flush();
    QFile::remove(marker());
}

QString DebugLog::makeReport(const QString& extra) {
    flush();

    QString text = QStringLiteral("Tavinor debug report – ") + stamp(QDateTime::currentDateTime()) +
                   QLatin1Char('\n') + extra + QStringLiteral("\n\n");
    for (const QString& path : {old(), file()}) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString content = decoder.decode(bytes);
        if (decoder.hasError()) continue;
        text += content;
    }

    // Keep the last reportLimit user-perceived characters. UTF-16 units are
    // never fewer than grapheme clusters, so a short text needs no count.
    if (text.size() > reportLimit) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.toEnd();
        qsizetype kept = 0;
        qsizetype cut = text.size();
        while (kept < reportLimit) {
            const qsizetype p = finder.toPreviousBoundary();
            if (p < 0) break;
            cut = p;
            ++kept;
        }
        if (kept == reportLimit && cut > 0) text.remove(0, cut);
    }

    const QString path = QDir::tempPath() + QStringLiteral("/Tavinor-Debug-") +
                         QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".txt");
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(text.toUtf8());
        (void)out.commit();
    }
    return path;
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

// ---- crash capture ----------------------------------------------------------

namespace {

const int fatalSignals[] = {SIGSEGV, SIGABRT, SIGILL, SIGTRAP, SIGBUS, SIGFPE};

// Async-signal-safe: a fixed buffer on the stack, write(2), backtrace_symbols_fd.
void onFatalSignal(int sig) {
    const int fd = crashFD.load(std::memory_order_relaxed);
    if (fd >= 0) {
        char buf[96];
        size_t n = 0;
        auto put = [&](const char* s) {
            while (*s && n < sizeof buf) buf[n++] = *s++;
        };
        put("\n!!! CRASH: signal ");
        char digits[12];
        int k = 0;
        unsigned v = unsigned(sig);
        do {
            digits[k++] = char('0' + v % 10);
            v /= 10;
        } while (v && k < 11);
        while (k > 0 && n < sizeof buf) buf[n++] = digits[--k];
        put(" \xE2\x80\x93 call stack follows\n");
        writeAll(fd, buf, qsizetype(n));
        void* frames[40];
        const int count = ::backtrace(frames, 40);
        ::backtrace_symbols_fd(frames, count, fd);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

std::terminate_handler previousTerminate = nullptr;

QString demangled(const char* name) {
    int status = 0;
    char* real = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString out = QString::fromUtf8(status == 0 && real ? real : name);
    std::free(real);
    return out;
}

void onTerminate() {
    static std::atomic<bool> entered{false};
    if (!entered.exchange(true)) {
        QString name, reason;
        bool active = false;
        if (std::exception_ptr current = std::current_exception()) {
            active = true;
            if (const std::type_info* type = abi::__cxa_current_exception_type()) name = demangled(type->name());
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                reason = QString::fromUtf8(e.what());
            } catch (...) {
            }
        }
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        QStringList symbols;
        if (char** names = ::backtrace_symbols(frames, count)) {
            for (int i = 0; i < count && i < 25; ++i) symbols << QString::fromUtf8(names[i]);
            std::free(names);
        }
        const QString message =
            (active ? QStringLiteral("uncaught exception ") + name + QStringLiteral(": ") + reason
                    : QStringLiteral("terminate called without an active exception")) +
            QLatin1Char(' ') + symbols.join(QStringLiteral(" | "));
        DebugLog& log = DebugLog::shared();
        if (QThread::currentThread()->objectName() == QLatin1String("tavinor.debuglog")) {
            // The writer cannot wait for itself: write straight to the file.
            const int fd = crashFD.load();
            if (fd >= 0) {
                const QByteArray line = formatLine(QDateTime::currentMSecsSinceEpoch(), QStringLiteral("CRASH"),
                                                   message);
                writeAll(fd, line.constData(), line.size());
                ::fsync(fd);
            }
        } else {
            log.log(QStringLiteral("CRASH"), message);
            log.flush();
        }
    }
    if (previousTerminate) previousTerminate();
    std::abort();
}

}  // namespace

void DebugLog::installCrashHandlers() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;

    // Load the unwinder now: the first backtrace() may allocate, which a
    // signal handler must not.
    void* prime[2];
    (void)::backtrace(prime, 2);

    previousTerminate = std::set_terminate(onTerminate);

    // An alternate stack for the installing thread, so a stack overflow can
    // still be reported.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ss.ss_flags = 0;
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa{};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    for (int sig : fatalSignals) ::sigaction(sig, &sa, nullptr);
}
