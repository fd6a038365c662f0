#include "base/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {
const QString kService = QStringLiteral("Tavinor");
// How long the end of the application waits for the idle secrets thread.
constexpr int kSecretsEndWaitMs = 500;
// Jobs started on the secrets thread and not answered yet, of every store.
std::atomic<int> gSecretJobsRunning{0};

// The one thread every store runs its jobs on: the library runs them one at
// a time on the thread of the first, so every store shares it. It ends with
// the application object unless a job still waits for the bus; then it is
// left to the end of the process.
QThread*& secretsThread() {
    static QThread* thread = nullptr;
    return thread;
}

void endSecretsThread() {
    QThread*& t = secretsThread();
    if (!t || gSecretJobsRunning.load() > 0) return;
    t->quit();
    if (t->wait(QDeadlineTimer(kSecretsEndWaitMs))) {
        delete t;
        t = nullptr;
    }
}

QObject* secretsWorker() {
    static QObject* worker = [] {
        QThread*& t = secretsThread();
        t = new QThread;
        t->setObjectName(QStringLiteral("tavinor.secrets"));
        auto* w = new QObject;
        w->moveToThread(t);
        QObject::connect(t, &QThread::finished, w, &QObject::deleteLater);
        t->start();
        if (QCoreApplication::instance()) qAddPostRoutine(endSecretsThread);
        return w;
    }();
    return worker;
}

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
    // every running job is left.
    void cut() {
        QMutexLocker g(&mutex);
        store = nullptr;
        for (; left < running; ++left) BusCalls::left();
    }
    // On the worker's thread.
    void started() {
        QMutexLocker g(&mutex);
        ++running;
        gSecretJobsRunning.fetch_add(1);
    }
    template <typename F>
    void finished(F deliver) {
        QMutexLocker g(&mutex);
        --running;
        gSecretJobsRunning.fetch_sub(1);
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
    // Jobs still running are left to the shared thread; their answers are dropped.
    if (line_) line_->cut();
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
    if (!line_) {
        line_ = std::make_shared<SecretsLine>();
        line_->store = this;
    }
    op->deadline = new QTimer(this);
    op->deadline->setSingleShot(true);
    op->deadline->setTimerType(Qt::PreciseTimer);  // never before the deadline
    const quint64 id = op->id;
    connect(op->deadline, &QTimer::timeout, this, [this, id] { deadlinePassed(id); });
    op->deadline->start(deadlineMs_);

    // The job is made, run and answered on the store's thread.
    QMetaObject::invokeMethod(
        secretsWorker(),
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
