#pragma once

#include <QString>

namespace kalvix::secrets {

// The secrets the program keeps for its devices, one entry per device family and purpose.
enum class DeviceSecret {
    SerialLoggerPassCode,   // the pass-code sent to the serial loggers at an issue
    Mk3TagPassCode,
    NetworkLoggerPassCode,
};

// The entry's name in a store ("serial-logger/pass-code", ...); stable, it names stored data.
QString secretKeyName(DeviceSecret secret);

enum class SecretStatus {
    Ok,
    NotFound,      // the store works and holds no such entry
    Unavailable,   // no store service here (no keyring running, no answer in time)
    Failed,        // the store is there but refused or failed (access denied, write error)
};

struct SecretResult {
    SecretStatus status = SecretStatus::Failed;
    QString value;   // the secret, when status is Ok
    QString error;   // what went wrong, for the log: never holds the secret
    bool ok() const { return status == SecretStatus::Ok; }
};

// A place that keeps secrets by name. Calls are synchronous and return when the store has
// answered (or given up); no implementation ever logs a value.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual SecretResult read(const QString& key) = 0;
    // Ok, Unavailable or Failed.
    virtual SecretResult write(const QString& key, const QString& value) = 0;
    // Ok also when there was no such entry.
    virtual SecretResult remove(const QString& key) = 0;
};

} // namespace kalvix::secrets
