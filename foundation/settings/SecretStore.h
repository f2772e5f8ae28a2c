// Where the program keeps secrets (passwords of mail servers and the like): never in settings, model
// files, text forms or the clipboard, but in a store behind this interface. The program installs the
// desktop keyring's store at start; until then, and in tests, an in-memory store holds them.
#pragma once

#include "foundation/base/SysUtils.h"

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace brs {

// A store that cannot be reached or refuses a request: the message says why.
class ESecretStoreError : public Exception { using Exception::Exception; };

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // The secret under Key; none when there is none. ESecretStoreError when the store fails.
    virtual std::optional<QString> ReadSecret(const QString& Key) = 0;
    // Stores Secret under Key (an empty secret removes it). ESecretStoreError when the store fails.
    virtual void WriteSecret(const QString& Key, const QString& Secret) = 0;
};

// Secrets in memory, for tests and for a program without a keyring.
class TMemorySecretStore : public ISecretStore {
public:
    std::optional<QString> ReadSecret(const QString& Key) override;
    void WriteSecret(const QString& Key, const QString& Secret) override;

private:
    std::mutex FLock;
    QHash<QString, QString> FSecrets;
};

// The store in use (an in-memory one until another is installed).
std::shared_ptr<ISecretStore> SecretStore();
// Installs a store; none puts a fresh in-memory store back.
void InstallSecretStore(std::shared_ptr<ISecretStore> Store);

}  // namespace brs
