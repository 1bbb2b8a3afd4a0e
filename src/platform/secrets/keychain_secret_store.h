#pragma once

#include "platform/secrets/secret_store.h"

#include <chrono>

namespace kalvix::secrets {

// Secrets in the desktop keyring (the Secret Service of GNOME Keyring or KWallet), through
// QtKeychain. QtKeychain answers asynchronously; each call here runs a local event loop (user
// input held back) until the job ends or the time-out passes, so callers get a plain result.
// A keyring that is not there, that fails for a reason of its own, or that does not answer in
// time is reported as Unavailable; a refusal (access denied, the unlock cancelled) as Failed.
// Without a QCoreApplication there is no event loop to run: Unavailable.
class KeychainSecretStore final : public SecretStore {
public:
    // service names the program's entries in the keyring ("Kalvix4").
    explicit KeychainSecretStore(QString service, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    SecretResult read(const QString& key) override;
    SecretResult write(const QString& key, const QString& value) override;
    SecretResult remove(const QString& key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

} // namespace kalvix::secrets
