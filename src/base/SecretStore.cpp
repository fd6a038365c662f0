#include "base/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>

namespace {
const QString kService = QStringLiteral("Tavinor");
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

KeychainSecretStore::KeychainSecretStore(QString service, QObject* parent)
    : SecretStore(parent), service_(std::move(service)) {}

void KeychainSecretStore::read(const QString& name, QObject* context, ReadDone done) {
    auto* job = new QKeychain::ReadPasswordJob(service_, this);
    job->setAutoDelete(true);
    // Never fall back to a plain file: without a secret service the caller decides.
    job->setInsecureFallback(false);
    job->setKey(name);
    QPointer<QObject> guard(context);
    connect(job, &QKeychain::Job::finished, this, [guard, done = std::move(done)](QKeychain::Job* j) {
        if (!guard) return;
        auto* r = static_cast<QKeychain::ReadPasswordJob*>(j);
        ReadResult result;
        switch (r->error()) {
            case QKeychain::NoError:
                result.found = Found::value;
                result.value = r->textData();
                break;
            case QKeychain::EntryNotFound:
                result.found = Found::missing;
                break;
            default:
                result.found = Found::unavailable;
                break;
        }
        done(result);
    });
    job->start();
}

void KeychainSecretStore::write(const QString& name, const QString& value, QObject* context, WriteDone done) {
    auto* job = new QKeychain::WritePasswordJob(service_, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(name);
    job->setTextData(value);
    QPointer<QObject> guard(context);
    connect(job, &QKeychain::Job::finished, this, [guard, done = std::move(done)](QKeychain::Job* j) {
        if (guard && done) done(j->error() == QKeychain::NoError);
    });
    job->start();
}
