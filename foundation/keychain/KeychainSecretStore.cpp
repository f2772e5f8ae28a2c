#include "KeychainSecretStore.h"

#include "foundation/gui/InputGate.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace brs {

namespace {

// Runs the job and waits for its end; the keyring's own error text when it fails. The wait runs the event
// loop (the keyring answers over the session bus, and may first ask the user to unlock it in a window of its
// own): meanwhile the program's windows take no input, which is dropped rather than kept for later, so no
// command runs inside the caller's read or write.
void RunJob(QKeychain::Job& Job)
{
    Job.setAutoDelete(false);
    TInputGate gate;
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&Job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    Job.start();
    if (!finished) loop.exec();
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
