#pragma once

#include "platform/secrets/secret_store.h"

#include <functional>

namespace kalvix::secrets {

// Secrets in one file that only its owner may read or write (mode 0600), for machines where no
// keyring service runs. The file is replaced as a whole through a temporary file in the same
// folder, so a crash or a full disk leaves either the old or the new file, never a mix, and
// the secrets are never readable by others, not even for a moment.
//
// The file holds a header line and one "name<TAB>value<TAB>length<TAB>check" line per entry,
// the value Base64-encoded (UTF-8) so any character survives; that is no protection, the
// permissions are. The length and the check (over name, value and length) make a damaged
// entry read as Failed, never as another value or as "not stored". A file without the header
// is damaged as a whole: every read from it fails, and the next write starts the file afresh.
class FileSecretStore final : public SecretStore {
public:
    // The path is asked for at every call, so a store made before the data root is known
    // still finds the right file.
    explicit FileSecretStore(std::function<QString()> path);

    SecretResult read(const QString& key) override;
    SecretResult write(const QString& key, const QString& value) override;
    SecretResult remove(const QString& key) override;

    // The default file: "Kalvix4.secrets" in the data root's Config folder.
    static QString defaultPath();

private:
    std::function<QString()> m_path;
};

} // namespace kalvix::secrets
