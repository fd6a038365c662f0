#include "base/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QTimer>

namespace {
const QString kService = QStringLiteral("Tavinor");
// How long the end of a store waits for its idle thread to end.
constexpr int kSecretsEndWaitMs = 500;
}  // namespace

SecretStore& SecretStore::shared() {
    static KeychainSecretStore* store = [] {
        auto* s = new KeychainSecretStore(kService);
        // Lives as long as the application object; jobs still running then end with it.
        if (QCoreApplication* app = QCoreApplication::instance()) s->setParent(app);
        return s;
    }();
    return *store;
}

// ---- Between the store and its thread ------------------------------------------------
//
// The thread answers the store only through the line. Once the store is gone
// the line is cut and answers are dropped. The line also knows how many jobs
// run on the thread and how many of them the store stopped waiting for (those
// are counted by BusCalls until they return).
struct SecretsLine : std::enable_shared_from_this<SecretsLine> {
    QMutex mutex;
    KeychainSecretStore* store = nullptr;  // null once cut (guarded)
    int running = 0;                       // jobs started and not answered (guarded)
    int left = 0;                          // of those, the oldest ones nobody waits for (guarded)

    // On the store's thread: the oldest running job is waited for no more.
    void leaveOldest() {
        QMutexLocker g(&mutex);
        if (left < running) {
            ++left;
            BusCalls::left();
        }
    }
    bool anyLeft() {
        QMutexLocker g(&mutex);
        return left > 0;
    }
    // On the store's thread, when the store ends: nothing more is delivered,
    // every running job is left. Returns whether any job still runs.
    bool cut() {
        QMutexLocker g(&mutex);
        store = nullptr;
        for (; left < running; ++left) BusCalls::left();
        return running > 0;
    }
    // On the worker's thread.
    void started() {
        QMutexLocker g(&mutex);
        ++running;
    }
    template <typename F>
    void finished(F deliver) {
        QMutexLocker g(&mutex);
        --running;
        if (left > 0) {  // jobs answer in order: this is the oldest
            --left;
            BusCalls::returned();
        }
        if (store) QMetaObject::invokeMethod(store, std::move(deliver), Qt::QueuedConnection);
    }
};

struct KeychainSecretStore::Op {
    quint64 id = 0;
    bool isRead = true;
    QString name;
    QString value;  // to write
    QPointer<QObject> context;
    ReadDone readDone;
    WriteDone writeDone;
    QTimer* deadline = nullptr;
    bool settled = false;
    ReadResult result;  // the read's outcome once settled
    bool stored = false;
};

KeychainSecretStore::KeychainSecretStore(QString service, int deadlineMs, QObject* parent)
    : SecretStore(parent), service_(std::move(service)), deadlineMs_(std::max(1, deadlineMs)) {}

KeychainSecretStore::~KeychainSecretStore() {
    if (!thread_) return;
    const bool busy = line_->cut();
    QThread* t = thread_;
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_] {
            delete w;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (!busy && t->wait(QDeadlineTimer(kSecretsEndWaitMs))) {
        delete t;
        return;
    }
    // A job still waits for the bus: the thread is left to the end of the
    // process (deleted when it ends while an event loop still runs here).
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
}

void KeychainSecretStore::read(const QString& name, QObject* context, ReadDone done) {
    auto op = std::make_shared<Op>();
    op->isRead = true;
    op->name = name;
    op->context = context;
    op->readDone = std::move(done);
    begin(op);
}

void KeychainSecretStore::write(const QString& name, const QString& value, QObject* context, WriteDone done) {
    auto op = std::make_shared<Op>();
    op->isRead = false;
    op->name = name;
    op->value = value;
    op->context = context;
    op->writeDone = std::move(done);
    begin(op);
}

void KeychainSecretStore::begin(const std::shared_ptr<Op>& op) {
    op->id = ++lastOp_;
    ops_.push_back(op);
    if (line_ && line_->anyLeft()) {
        // The service still owes an answer past its deadline; this one would
        // queue behind it. Completed as unreachable, on the next turn.
        op->settled = true;
        QMetaObject::invokeMethod(this, &KeychainSecretStore::deliver, Qt::QueuedConnection);
        return;
    }
    if (!thread_) {
        line_ = std::make_shared<SecretsLine>();
        line_->store = this;
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("tavinor.secrets"));
        worker_ = new QObject;
        worker_->moveToThread(thread_);
        thread_->start();
    }
    op->deadline = new QTimer(this);
    op->deadline->setSingleShot(true);
    const quint64 id = op->id;
    connect(op->deadline, &QTimer::timeout, this, [this, id] { deadlinePassed(id); });
    op->deadline->start(deadlineMs_);

    // The job is made, run and answered on the store's thread.
    QMetaObject::invokeMethod(
        worker_,
        [line = line_, service = service_, id, isRead = op->isRead, name = op->name, value = op->value] {
            QKeychain::Job* job = nullptr;
            if (isRead) {
                job = new QKeychain::ReadPasswordJob(service);
            } else {
                auto* w = new QKeychain::WritePasswordJob(service);
                w->setTextData(value);
                job = w;
            }
            job->setAutoDelete(true);
            // Never fall back to a plain file: without a secret service the caller decides.
            job->setInsecureFallback(false);
            job->setKey(name);
            QObject::connect(job, &QKeychain::Job::finished, job, [line, id, isRead](QKeychain::Job* j) {
                Answer a;
                a.error = j->error();
                if (isRead && a.error == QKeychain::NoError)
                    a.value = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
                line->finished([line, id, a] {
                    if (KeychainSecretStore* store = line->store) store->answered(id, a);
                });
            });
            line->started();
            job->start();
        },
        Qt::QueuedConnection);
}

void KeychainSecretStore::answered(quint64 id, const Answer& answer) {
    for (const std::shared_ptr<Op>& op : ops_) {
        if (op->id != id) continue;
        if (op->settled) return;  // past its deadline: completed already
        op->settled = true;
        if (op->isRead) {
            switch (answer.error) {
                case QKeychain::NoError:
                    op->result.found = Found::value;
                    op->result.value = answer.value;
                    break;
                case QKeychain::EntryNotFound:
                    op->result.found = Found::missing;
                    break;
                default:
                    op->result.found = Found::unavailable;
                    break;
            }
        } else {
            op->stored = answer.error == QKeychain::NoError;
        }
        deliver();
        return;
    }
}

void KeychainSecretStore::deadlinePassed(quint64 id) {
    for (const std::shared_ptr<Op>& op : ops_) {
        if (op->id != id || op->settled) continue;
        // The bus has not answered: as without a secret service. The job's
        // thread is not waited for.
        op->settled = true;
        line_->leaveOldest();
        deliver();
        return;
    }
}

void KeychainSecretStore::deliver() {
    while (!ops_.empty() && ops_.front()->settled) {
        const std::shared_ptr<Op> op = ops_.front();
        ops_.pop_front();
        if (op->deadline) op->deadline->deleteLater();
        if (!op->context) continue;
        if (op->isRead) {
            if (op->readDone) op->readDone(op->result);
        } else if (op->writeDone) {
            op->writeDone(op->stored);
        }
    }
}
