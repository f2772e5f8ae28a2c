// The desktop keyring as the program's secret store (the Secret Service or KWallet, through QtKeychain).
// main() installs it at start; every call waits for the keyring's answer on the calling thread.
#pragma once

#include "foundation/settings/SecretStore.h"

namespace brs {

class TKeychainSecretStore : public ISecretStore {
public:
    // Secrets are kept under the service name, one entry per key.
    explicit TKeychainSecretStore(QString Service = QStringLiteral("Brisval"));
    std::optional<QString> ReadSecret(const QString& Key) override;
    void WriteSecret(const QString& Key, const QString& Secret) override;

private:
    QString FService;
};

}  // namespace brs
