#pragma once

#include "platform/secrets/secret_store.h"

#include <memory>

namespace kalvix::secrets {

// The one store of the device pass-codes: the desktop keyring when one runs, else a file that
// only the user can read. The file also remembers, for each entry, where the secret went: an
// entry held in the keyring is marked so there, so a keyring that is missing later (another
// desktop session, a locked or stopped service) is reported as a failure to read and never
// mistaken for "no pass-code stored".
//
// Once the keyring has been found missing, the rest of the session uses the file without
// asking the keyring again (a missing service may take its whole time-out to say so).
class PassCodeStore final : public SecretStore {
public:
    PassCodeStore(std::unique_ptr<SecretStore> keyring, std::unique_ptr<SecretStore> file);

    SecretResult read(const QString& key) override;
    SecretResult write(const QString& key, const QString& value) override;
    SecretResult remove(const QString& key) override;

    SecretResult read(DeviceSecret secret) { return read(secretKeyName(secret)); }
    SecretResult write(DeviceSecret secret, const QString& value) { return write(secretKeyName(secret), value); }
    SecretResult remove(DeviceSecret secret) { return remove(secretKeyName(secret)); }

    // True once the keyring was found missing in this session.
    bool usingFileOnly() const { return m_keyringMissing || !m_keyring; }

private:
    std::unique_ptr<SecretStore> m_keyring;   // may be null: file only
    std::unique_ptr<SecretStore> m_file;
    bool m_keyringMissing = false;
};

// The program's store: the keyring under the service "Kalvix4", falling back to
// FileSecretStore::defaultPath().
PassCodeStore& passCodeStore();
// Installs another store for the whole program (tests); nullptr restores the program's own.
void setPassCodeStore(std::unique_ptr<PassCodeStore> store);

} // namespace kalvix::secrets
