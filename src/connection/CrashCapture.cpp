// DebugLog: the crash capture. A fatal signal writes its number and the call
// stack straight to the open log file (async-signal-safe); an uncaught C++
// exception logs its type, reason and stack as a "CRASH" line and waits until
// the line is on disk.
#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <QStringList>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "connection/DebugLog.h"
#include "connection/DebugLogDetail.h"

namespace {

// The descriptor of the open log file for the signal handler; -1 while none is open.
std::atomic<int> crashFD{-1};
static_assert(std::atomic<int>::is_always_lock_free);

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
        debuglog::writeAll(fd, buf, qsizetype(n));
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
        const QString message = (active ? QStringLiteral("uncaught exception ") + name + QStringLiteral(": ") + reason
                                        : QStringLiteral("terminate called without an active exception")) +
                                QLatin1Char(' ') + symbols.join(QStringLiteral(" | "));
        DebugLog& log = DebugLog::shared();
        if (QThread::currentThread()->objectName() == QLatin1String("tavinor.debuglog")) {
            // The writer cannot wait for itself: write straight to the file.
            const int fd = crashFD.load();
            if (fd >= 0) {
                const QByteArray line =
                    debuglog::formatLine(QDateTime::currentMSecsSinceEpoch(), QStringLiteral("CRASH"), message);
                debuglog::writeAll(fd, line.constData(), line.size());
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

namespace debuglog {

void setCrashFile(int fd) { crashFD.store(fd); }

}  // namespace debuglog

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

    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    for (int sig : fatalSignals) ::sigaction(sig, &sa, nullptr);
}
