#include "platform/jet/jet_keys.h"

#include <QHash>
#include <QMutex>

#include <sodium.h>

#include <cstring>

namespace kalvix::jet {

namespace {

QMutex& cacheMutex()
{
    static QMutex m;
    return m;
}

QHash<QString, QByteArray>& cache()
{
    static QHash<QString, QByteArray> c;
    return c;
}

// The HMAC of one block, with the key's inner and outer states already absorbed.
void hmacFrom(const crypto_auth_hmacsha256_state& keyed, const unsigned char* data, size_t length,
              unsigned char out[crypto_auth_hmacsha256_BYTES])
{
    crypto_auth_hmacsha256_state st = keyed;
    crypto_auth_hmacsha256_update(&st, data, length);
    crypto_auth_hmacsha256_final(&st, out);
}

} // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    if (sodium_init() < 0 || iterations < 1 || length < 1)
        return {};
    crypto_auth_hmacsha256_state keyed;
    crypto_auth_hmacsha256_init(&keyed, reinterpret_cast<const unsigned char*>(password.constData()),
                                size_t(password.size()));
    QByteArray result;
    result.reserve(length);
    constexpr int hLen = crypto_auth_hmacsha256_BYTES;
    for (quint32 block = 1; result.size() < length; ++block) {
        QByteArray first = salt;
        first.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8)).append(char(block));
        unsigned char u[hLen];
        unsigned char t[hLen];
        hmacFrom(keyed, reinterpret_cast<const unsigned char*>(first.constData()), size_t(first.size()), u);
        std::memcpy(t, u, hLen);
        for (int i = 1; i < iterations; ++i) {
            hmacFrom(keyed, u, hLen, u);
            for (int j = 0; j < hLen; ++j)
                t[j] ^= u[j];
        }
        result.append(reinterpret_cast<const char*>(t), std::min<qsizetype>(hLen, length - result.size()));
        sodium_memzero(u, hLen);
        sodium_memzero(t, hLen);
    }
    sodium_memzero(&keyed, sizeof keyed);
    return result;
}

QByteArray deriveRawKey(const QString& password)
{
    static const QByteArray salt = QByteArrayLiteral("Kalvix4 data file key v1");
    return pbkdf2Sha256(password.toUtf8(), salt, kKeyIterations, 32);
}

QByteArray rawKeyText(const QString& password)
{
    {
        QMutexLocker lock(&cacheMutex());
        const auto it = cache().constFind(password);
        if (it != cache().constEnd())
            return *it;
    }
    const QByteArray text = "x'" + deriveRawKey(password).toHex().toUpper() + "'";
    QMutexLocker lock(&cacheMutex());
    cache().insert(password, text);
    return text;
}

void clearKeyCache()
{
    QMutexLocker lock(&cacheMutex());
    cache().clear();
}

} // namespace kalvix::jet
