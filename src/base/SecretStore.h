#pragma once
// SecretStore: where the program keeps its secrets (access keys, API keys),
// out of the plain settings. The real store is the desktop's secret service
// (through QtKeychain); tests hand in a store of their own.
//
// Every operation is asynchronous: a locked keyring may ask the user, and the
// main thread must never wait for that. Operations on one store complete in
// the order they were started. The completion runs on the thread that started
// the operation, and only while `context` still exists.
//
// Secrets never reach a log: neither the value nor the store's error text.

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

#include "base/BusCalls.h"

struct SecretsLine;

class SecretStore : public QObject {
    Q_OBJECT
public:
    enum class Found {
        value,        // the store holds a value under the name
        missing,      // the store answered and holds nothing under the name
        unavailable,  // no store could be reached, or it refused to answer
    };
    struct ReadResult {
        Found found = Found::unavailable;
        QString value;  // empty unless `found` is `value`
    };
    using ReadDone = std::function<void(const ReadResult&)>;
    using WriteDone = std::function<void(bool stored)>;

    explicit SecretStore(QObject* parent = nullptr) : QObject(parent) {}

    virtual void read(const QString& name, QObject* context, ReadDone done) = 0;
    // `stored` is true only once the store has confirmed the write.
    virtual void write(const QString& name, const QString& value, QObject* context, WriteDone done) = 0;

    // The desktop's secret service, under the service name "Tavinor".
    static SecretStore& shared();
};

// The desktop's secret service through QtKeychain. Items are named by the
// service and the secret's name.
//
// The service is reached over the session bus, on the thread
// "tavinor.secrets" (made with the first operation, shared by every store).
// An operation the service has not answered `deadlineMs` after its start
// completes as a store that cannot be reached (a read `unavailable`, a write
// not stored); its answer, if it still comes, is dropped. A keyring that asks
// to be unlocked therefore counts as unreachable for an operation it was not
// unlocked for in time. While such an answer is outstanding, later operations
// complete that way at once: the service answers in order, so they would only
// queue behind it. Destroying the store never waits for the bus.
class KeychainSecretStore final : public SecretStore {
    Q_OBJECT
public:
    explicit KeychainSecretStore(QString service, int deadlineMs = BusCalls::defaultDeadlineMs,
                                 QObject* parent = nullptr);
    ~KeychainSecretStore() override;

    void read(const QString& name, QObject* context, ReadDone done) override;
    void write(const QString& name, const QString& value, QObject* context, WriteDone done) override;

private:
    struct Op;
    struct Answer {
        int error = 0;  // QKeychain::Error
        QString value;
    };
    void begin(const std::shared_ptr<Op>& op);
    void answered(quint64 id, const Answer& answer);
    void deadlinePassed(quint64 id);
    // Completes the settled operations at the head of the queue, in order.
    void deliver();

    QString service_;
    int deadlineMs_;
    std::shared_ptr<SecretsLine> line_;
    std::deque<std::shared_ptr<Op>> ops_;  // in the order they were started
    quint64 lastOp_ = 0;
};
