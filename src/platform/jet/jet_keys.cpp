#include "platform/jet/jet_keys.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

// The derivation's rounds run on the SHA-256 block function directly (two blocks a round, the
// key's inner and outer states absorbed once), which uses the processor's SHA instructions
// where there are any. The block function is marked deprecated in OpenSSL 3 but kept there.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace kalvix::jet {

namespace {

void put32(unsigned char* p, quint32 v)
{
    p[0] = uchar(v >> 24);
    p[1] = uchar(v >> 16);
    p[2] = uchar(v >> 8);
    p[3] = uchar(v);
}

struct KeyStore;
KeyStore& store();

// The cache of derived keys (raw-key texts) and the keys being derived right now.
struct KeyStore {
    std::mutex mutex;
    std::condition_variable derived;
    QHash<QString, QByteArray> keys;
    QSet<QString> inFlight;
    // The background derivation: passwords waiting, and its thread.
    std::deque<QString> queue;
    std::condition_variable queued;
    std::thread* worker = nullptr;
    bool stopping = false;

    KeyStore()
    {
        // A child made by fork() has only the forking thread: no worker, and no derivation of
        // another thread to wait for. The lock is held across the fork so that the child's
        // copy is in a known state.
        pthread_atfork([] { store().mutex.lock(); }, [] { store().mutex.unlock(); },
                       [] {
                           KeyStore& s = store();
                           s.worker = nullptr;   // the thread is not in this process
                           s.queue.clear();
                           s.inFlight.clear();
                           s.mutex.unlock();
                       });
    }

    ~KeyStore()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            queue.clear();
        }
        queued.notify_all();
        if (worker) {
            worker->join();
            delete worker;
        }
        for (auto it = keys.begin(); it != keys.end(); ++it)
            OPENSSL_cleanse(it->data(), size_t(it->size()));
    }
};

KeyStore& store()
{
    static KeyStore s;
    return s;
}

QByteArray keyText(const QString& password)
{
    QByteArray key = deriveRawKey(password);
    QByteArray text = "x'" + key.toHex().toUpper() + "'";
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    return text;
}

// Claims a password for derivation by this thread: false when its key is known or another
// thread derives it. The caller holds the lock.
bool claim(KeyStore& s, const QString& password)
{
    if (s.keys.contains(password) || s.inFlight.contains(password))
        return false;
    s.inFlight.insert(password);
    return true;
}

void deliver(KeyStore& s, const QString& password, const QByteArray& text)
{
    {
        std::lock_guard lock(s.mutex);
        s.keys.insert(password, text);
        s.inFlight.remove(password);
    }
    s.derived.notify_all();
}

void workerLoop()
{
    KeyStore& s = store();
    for (;;) {
        QString password;
        {
            std::unique_lock lock(s.mutex);
            s.queued.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
            if (s.stopping)
                return;
            password = s.queue.front();
            s.queue.pop_front();
            if (!claim(s, password))
                continue;
        }
        deliver(s, password, keyText(password));
    }
}

} // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        return {};
    // HMAC key block: the password, or its hash when longer than a block.
    unsigned char block[SHA256_CBLOCK] = {};
    if (password.size() > SHA256_CBLOCK)
        SHA256(reinterpret_cast<const unsigned char*>(password.constData()), size_t(password.size()), block);
    else
        std::memcpy(block, password.constData(), size_t(password.size()));
    SHA256_CTX inner, outer;
    unsigned char pad[SHA256_CBLOCK];
    for (int i = 0; i < SHA256_CBLOCK; ++i)
        pad[i] = block[i] ^ 0x36;
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad, sizeof pad);
    for (int i = 0; i < SHA256_CBLOCK; ++i)
        pad[i] = block[i] ^ 0x5c;
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad, sizeof pad);

    // One round's message block: a 32-byte digest after a 64-byte key block, padded.
    unsigned char message[SHA256_CBLOCK] = {};
    message[SHA256_DIGEST_LENGTH] = 0x80;
    put32(message + SHA256_CBLOCK - 4, (SHA256_CBLOCK + SHA256_DIGEST_LENGTH) * 8);

    QByteArray result;
    result.reserve(length);
    for (quint32 index = 1; result.size() < length; ++index) {
        unsigned char u[SHA256_DIGEST_LENGTH];
        unsigned char counter[4];
        put32(counter, index);
        SHA256_CTX c = inner;
        SHA256_Update(&c, salt.constData(), size_t(salt.size()));
        SHA256_Update(&c, counter, 4);
        SHA256_Final(u, &c);
        c = outer;
        SHA256_Update(&c, u, sizeof u);
        SHA256_Final(u, &c);
        quint32 t[8];
        quint32 w[8];
        for (int j = 0; j < 8; ++j)
            t[j] = w[j] = quint32(u[4 * j]) << 24 | quint32(u[4 * j + 1]) << 16 | quint32(u[4 * j + 2]) << 8 | u[4 * j + 3];
        for (int i = 1; i < iterations; ++i) {
            for (int j = 0; j < 8; ++j)
                put32(message + 4 * j, w[j]);
            c = inner;
            SHA256_Transform(&c, message);
            for (int j = 0; j < 8; ++j)
                put32(message + 4 * j, c.h[j]);
            c = outer;
            SHA256_Transform(&c, message);
            for (int j = 0; j < 8; ++j) {
                w[j] = c.h[j];
                t[j] ^= w[j];
            }
        }
        unsigned char out[SHA256_DIGEST_LENGTH];
        for (int j = 0; j < 8; ++j)
            put32(out + 4 * j, t[j]);
        result.append(reinterpret_cast<const char*>(out), std::min<qsizetype>(sizeof out, length - result.size()));
        OPENSSL_cleanse(out, sizeof out);
        OPENSSL_cleanse(u, sizeof u);
        OPENSSL_cleanse(t, sizeof t);
        OPENSSL_cleanse(w, sizeof w);
        OPENSSL_cleanse(&c, sizeof c);
    }
    OPENSSL_cleanse(message, sizeof message);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
    return result;
}

QByteArray deriveRawKey(const QString& password)
{
    static const QByteArray salt = QByteArrayLiteral("Kalvix4 data file key v1");
    return pbkdf2Sha256(password.toUtf8(), salt, kKeyIterations, 32);
}

QByteArray rawKeyText(const QString& password)
{
    KeyStore& s = store();
    {
        std::unique_lock lock(s.mutex);
        for (;;) {
            const auto it = s.keys.constFind(password);
            if (it != s.keys.constEnd())
                return *it;
            if (claim(s, password))
                break;
            s.derived.wait(lock);   // another thread derives it now
        }
    }
    const QByteArray text = keyText(password);
    deliver(s, password, text);
    return text;
}

QByteArray rawKey(const QString& password)
{
    const QByteArray text = rawKeyText(password);
    return QByteArray::fromHex(text.mid(2, text.size() - 3));
}

void prefetchKeys(const QStringList& passwords)
{
    KeyStore& s = store();
    {
        std::lock_guard lock(s.mutex);
        if (s.stopping)
            return;
        for (const QString& p : passwords)
            if (!s.keys.contains(p) && !s.inFlight.contains(p))
                s.queue.push_back(p);
        if (s.queue.empty())
            return;
        if (!s.worker)
            s.worker = new std::thread(workerLoop);
    }
    s.queued.notify_one();
}

void clearKeyCache()
{
    KeyStore& s = store();
    std::unique_lock lock(s.mutex);
    s.queue.clear();
    s.derived.wait(lock, [&] { return s.inFlight.isEmpty(); });
    for (auto it = s.keys.begin(); it != s.keys.end(); ++it)
        OPENSSL_cleanse(it->data(), size_t(it->size()));
    s.keys.clear();
}

} // namespace kalvix::jet
