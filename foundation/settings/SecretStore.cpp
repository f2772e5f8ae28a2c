/*
 * Keeps secrets in a hash guarded by a mutex, and holds the one store the whole process shares,
 * which can be replaced while it runs.
 */
#include "SecretStore.h"

namespace brs {

std::optional<QString> TMemorySecretStore::ReadSecret(const QString& Key)
{
    const std::lock_guard lock(FLock);
    const auto it = FSecrets.constFind(Key);
    return it == FSecrets.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

void TMemorySecretStore::WriteSecret(const QString& Key, const QString& Secret)
{
    const std::lock_guard lock(FLock);
    if (Secret.isEmpty())
        FSecrets.remove(Key);
    else
        FSecrets.insert(Key, Secret);
}

namespace {
struct TInstalled {
    std::mutex Lock;
    std::shared_ptr<ISecretStore> Store = std::make_shared<TMemorySecretStore>();
};
TInstalled& Installed()
{
    // Built on the first call, so code running during static initialisation can already ask for
    // the store.
    static TInstalled installed;
    return installed;
}
}  // namespace

std::shared_ptr<ISecretStore> SecretStore()
{
    TInstalled& i = Installed();
    const std::lock_guard lock(i.Lock);
    // The caller gets a reference of its own: a store replaced meanwhile lives on until its last
    // user lets go.
    return i.Store;
}

void InstallSecretStore(std::shared_ptr<ISecretStore> Store)
{
    TInstalled& i = Installed();
    const std::lock_guard lock(i.Lock);
    i.Store = Store ? std::move(Store) : std::make_shared<TMemorySecretStore>();
}

}  // namespace brs
