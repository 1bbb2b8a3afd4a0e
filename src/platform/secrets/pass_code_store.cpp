#include "platform/secrets/pass_code_store.h"

#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/keychain_secret_store.h"

namespace kalvix::secrets {

namespace {

// What the file holds for an entry: where the secret is kept, and the secret itself when the
// file is where it is kept.
const QString kInKeyring = QStringLiteral("keyring");
const QString kInFile = QStringLiteral("file:");

std::unique_ptr<PassCodeStore>& installed()
{
    static std::unique_ptr<PassCodeStore> store;
    return store;
}

} // namespace

QString secretKeyName(DeviceSecret secret)
{
    switch (secret) {
    case DeviceSecret::SerialLoggerPassCode:
        return QStringLiteral("serial-logger/pass-code");
    case DeviceSecret::Mk3TagPassCode:
        return QStringLiteral("mk3-tag/pass-code");
    case DeviceSecret::NetworkLoggerPassCode:
        return QStringLiteral("network-logger/pass-code");
    }
    return QStringLiteral("unknown");
}

PassCodeStore::PassCodeStore(std::unique_ptr<SecretStore> keyring, std::unique_ptr<SecretStore> file)
    : m_keyring(std::move(keyring)), m_file(std::move(file))
{
}

SecretResult PassCodeStore::read(const QString& key)
{
    SecretResult where = m_file->read(key);
    if (!where.ok())
        return where;   // NotFound: nothing was ever stored; Failed: the file cannot be read
    if (where.value.startsWith(kInFile))
        return {SecretStatus::Ok, where.value.mid(kInFile.size()), {}};
    if (where.value != kInKeyring)
        return {SecretStatus::Failed, {}, QStringLiteral("the secrets file holds an unknown entry")};
    if (usingFileOnly())
        return {SecretStatus::Failed, {}, QStringLiteral("the secret is kept in the desktop keyring, which is not available")};
    SecretResult r = m_keyring->read(key);
    if (r.status == SecretStatus::Unavailable) {
        m_keyringMissing = true;
        r.status = SecretStatus::Failed;
        r.error = QStringLiteral("the secret is kept in the desktop keyring, which is not available (%1)").arg(r.error);
    } else if (r.status == SecretStatus::NotFound) {
        r = {SecretStatus::Failed, {}, QStringLiteral("the secret is missing from the desktop keyring")};
    }
    return r;
}

SecretResult PassCodeStore::write(const QString& key, const QString& value)
{
    if (!usingFileOnly()) {
        const SecretResult k = m_keyring->write(key, value);
        if (k.ok())
            return m_file->write(key, kInKeyring);
        if (k.status != SecretStatus::Unavailable)
            return k;   // the keyring is there but refused: its owner's choice, not a reason for the file
        m_keyringMissing = true;
    }
    // An older copy left in a keyring that has gone away stays there; the file's entry is what
    // counts from now on.
    return m_file->write(key, kInFile + value);
}

SecretResult PassCodeStore::remove(const QString& key)
{
    const SecretResult where = m_file->read(key);
    if (where.status == SecretStatus::NotFound)
        return {SecretStatus::Ok, {}, {}};
    if (!where.ok())
        return where;
    if (where.value == kInKeyring) {
        if (usingFileOnly())
            return {SecretStatus::Failed, {}, QStringLiteral("the secret is kept in the desktop keyring, which is not available")};
        const SecretResult k = m_keyring->remove(key);
        if (!k.ok()) {
            if (k.status == SecretStatus::Unavailable)
                m_keyringMissing = true;
            return {SecretStatus::Failed, {}, k.error};
        }
    }
    return m_file->remove(key);
}

PassCodeStore& passCodeStore()
{
    auto& store = installed();
    if (!store)
        store = std::make_unique<PassCodeStore>(std::make_unique<KeychainSecretStore>(QStringLiteral("Kalvix4")),
                                                std::make_unique<FileSecretStore>(&FileSecretStore::defaultPath));
    return *store;
}

void setPassCodeStore(std::unique_ptr<PassCodeStore> store) { installed() = std::move(store); }

} // namespace kalvix::secrets
