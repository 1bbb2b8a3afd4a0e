// The pass-code store's file: any bytes in it, then a read of each entry and a write of one.
// A read either fails or gives a value the file holds whole (never a part of one, never from a
// file without its header); a damaged file never reads as "not stored" for an entry it may have
// held; after a write the written value reads back, and every entry that read well before
// still reads the same.
#include "fuzz_support.h"

#include "platform/secrets/file_secret_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kalvix;
using namespace kalvix::secrets;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kalvix4.secrets"));
    fuzz::Input in(data, size);
    const QString value = QString::fromUtf8(in.bytes(in.byte() % 24));
    const QByteArray file = in.rest();
    QFile::remove(path);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(file);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    FileSecretStore store([path] { return path; });
    const QStringList keys = {secretKeyName(DeviceSecret::SerialLoggerPassCode), secretKeyName(DeviceSecret::Mk3TagPassCode),
                              secretKeyName(DeviceSecret::NetworkLoggerPassCode)};
    QList<SecretResult> before;
    for (const QString& key : keys) {
        const SecretResult r = store.read(key);
        KALVIX_FUZZ_CHECK(r.status == SecretStatus::Ok || r.status == SecretStatus::NotFound || r.status == SecretStatus::Failed);
        // A value is read only from a file that starts with its header, from a line that names
        // its entry in full.
        KALVIX_FUZZ_CHECK(!r.ok() || ((file.startsWith("#kalvix-secrets 2\n") || file.startsWith("#kalvix-secrets 2\r\n"))
                                      && file.contains(key.toUtf8() + '\t')));
        before << r;
    }

    if (!store.write(keys[0], value).ok())
        return 0;
    const SecretResult again = store.read(keys[0]);
    KALVIX_FUZZ_CHECK(again.ok() && again.value == value);
    for (int i = 1; i < keys.size(); ++i)
        if (before[i].ok()) {
            const SecretResult r = store.read(keys[i]);
            KALVIX_FUZZ_CHECK(r.ok() && r.value == before[i].value);
        }
    return 0;
}
