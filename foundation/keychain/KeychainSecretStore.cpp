#include "KeychainSecretStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace brs {

namespace {

// Runs the job and waits for its end; the keyring's own error text when it fails.
void RunJob(QKeychain::Job& Job)
{
    Job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&Job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    Job.start();
    loop.exec();
}

[[noreturn]] void Fail(const QKeychain::Job& Job, const QString& Key)
{
    throw ESecretStoreError(QStringLiteral("The keyring refused the secret \"%1\": %2").arg(Key, Job.errorString()));
}

}  // namespace

TKeychainSecretStore::TKeychainSecretStore(QString Service) : FService(std::move(Service)) {}

std::optional<QString> TKeychainSecretStore::ReadSecret(const QString& Key)
{
    QKeychain::ReadPasswordJob job(FService);
    job.setKey(Key);
    RunJob(job);
    if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
    if (job.error() != QKeychain::NoError) Fail(job, Key);
    return job.textData();
}

void TKeychainSecretStore::WriteSecret(const QString& Key, const QString& Secret)
{
    if (Secret.isEmpty()) {
        QKeychain::DeletePasswordJob job(FService);
        job.setKey(Key);
        RunJob(job);
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) Fail(job, Key);
        return;
    }
    QKeychain::WritePasswordJob job(FService);
    job.setKey(Key);
    job.setTextData(Secret);
    RunJob(job);
    if (job.error() != QKeychain::NoError) Fail(job, Key);
}

}  // namespace brs
