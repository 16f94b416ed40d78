#include "platform/credential_store.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

KeychainCredentialStore::KeychainCredentialStore(QString service) : service(std::move(service)) {}

namespace {
template <class JobT> QCoro::Task<bool> runJob(JobT* job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error() == QKeychain::NoError;
}
} // namespace

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
    job->setKey(key);
    if (!co_await runJob(job.get())) co_return std::nullopt;
    co_return job->textData();
}

QCoro::Task<bool> KeychainCredentialStore::write(QString key, QString value) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
    job->setKey(key);
    job->setTextData(value);
    co_return co_await runJob(job.get());
}

QCoro::Task<bool> KeychainCredentialStore::remove(QString key) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
    job->setKey(key);
    co_return co_await runJob(job.get());
}

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key) {
    auto it = values.constFind(key);
    if (it == values.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> MemoryCredentialStore::write(QString key, QString value) {
    values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemoryCredentialStore::remove(QString key) {
    values.remove(key);
    co_return true;
}
