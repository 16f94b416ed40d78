#pragma once
// Protected credential storage. The keychain implementation never falls back to
// storing secrets in the clear; when no vault is available, writes fail and the
// caller keeps the secret for the run only.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString service;
};

// Keeps secrets in memory for the run: the fallback when no vault answers, and tests.
class MemoryCredentialStore : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    QHash<QString, QString> values;
};
