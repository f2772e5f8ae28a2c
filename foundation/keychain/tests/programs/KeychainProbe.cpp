// Writes a secret to the desktop keyring, reads it back, removes it and reads again. Exit code 0 when all
// went as expected, 1 on a wrong answer, 2 when the keyring cannot be reached.
#include "foundation/keychain/KeychainSecretStore.h"
#include "testing/TsanOptions.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    brs::TKeychainSecretStore store(QStringLiteral("Brisval test"));
    const QString key = QStringLiteral("Options/SMTPPassword");
    const QString secret = QStringLiteral("p\u00e4ss w0rd");
    try {
        store.WriteSecret(key, secret);
        if (store.ReadSecret(key) != secret) return 1;
        store.WriteSecret(key, QString());
        if (store.ReadSecret(key).has_value()) return 1;
    } catch (const brs::ESecretStoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
