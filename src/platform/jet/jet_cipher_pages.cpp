/*
 * Derives a file's page keys, authenticates and decrypts single pages, and builds and checks the
 * seal that ties a journal to the page 1 its transaction found. PageKeys carries the key material
 * and one reusable MAC context, and the free functions build one from the raw key and page 1's
 * leading salt where they need it. makeSeal authenticates page 1, decrypts it and codes the
 * result; readSeal only splits the stored bytes into fields, and sealVouchesFor recomputes the
 * code to judge them. A PageKeys whose set-up failed makes these checks answer false, empty or
 * nullopt.
 */
#include "platform/jet/jet_cipher_pages.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/hmac.h>
#include <openssl/params.h>

namespace kalvix::jet::detail {

namespace {

// The length of this prefix also fixes where readSeal finds the fields after it.
const QByteArray kSealFormat("kxjseal1", 8);
// Separate labels give the seal and the digest different keys from the same raw key and salt, so a
// code made for one cannot stand in for the other.
const QByteArray kSealKeyLabel("kalvix journal seal");
const QByteArray kDigestKeyLabel("kalvix journal digest");

void appendBigEndian32(QByteArray& out, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
}

// HMAC-SHA256 of data with key.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outSize = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
              size_t(data.size()), out, &outSize))
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), int(outSize));
}

// The seal's code, made with the file's raw key and salt.
QByteArray sealCode(const QByteArray& rawKey, const QByteArray& salt, quint32 mark, const QByteArray& foundCounter,
                    const QByteArray& foundPage)
{
    // The message's fields have fixed widths, so their plain concatenation can be read in only one
    // way.
    QByteArray key = hmacSha256(rawKey, kSealKeyLabel + salt);
    QByteArray message = kSealFormat + salt;
    appendBigEndian32(message, mark);
    message += foundCounter;
    // Only the decrypted bytes 16 to 4047 are hashed. The reserve is left out because its IV and
    // code change with every encryption, which would make two copies of the same page 1 disagree.
    message += QCryptographicHash::hash(foundPage.mid(kSaltSize, kCipherEnd - kSaltSize), QCryptographicHash::Sha256);
    const QByteArray code = hmacSha256(key, message);
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    return code;
}

} // namespace

quint32 bigEndian32(const char* p)
{
    // Reading through unsigned char matters where char is signed: a byte 0xff would otherwise
    // widen to 0xffffffff and spoil the higher bytes.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

PageKeys::PageKeys(const QByteArray& rawKey, const QByteArray& salt)
    : m_cipher(rawKey), m_salt(salt)
{
    // Returning here leaves m_ok false and m_code null, which the destructor accepts.
    if (rawKey.size() != 32 || salt.size() != kSaltSize)
        return;
    unsigned char macSalt[kSaltSize];
    // The authentication key gets a salt of its own, each byte of the file's salt XORed with a
    // fixed mask (0x01 becomes 0x3b). Mask, iteration count and digest must match those the pages
    // were written with, or no page authenticates.
    for (int i = 0; i < kSaltSize; ++i)
        macSalt[i] = static_cast<unsigned char>(salt[i]) ^ 0x3a;
    m_ok = PKCS5_PBKDF2_HMAC_SHA1(rawKey.constData(), int(rawKey.size()), macSalt, kSaltSize, 2, sizeof m_mac, m_mac) == 1;
    // One code keyed once for every page it authenticates (readers trying many keys authenticate
    // a few pages with each).
    static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    m_code = m_ok && hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    OSSL_PARAM digest[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>("SHA1"), 0),
                           OSSL_PARAM_construct_end()};
    m_ok = m_code && EVP_MAC_init(m_code, m_mac, sizeof m_mac, digest) == 1;
}

PageKeys::~PageKeys()
{
    EVP_MAC_CTX_free(m_code);
    OPENSSL_cleanse(m_mac, sizeof m_mac);
    OPENSSL_cleanse(m_cipher.data(), size_t(m_cipher.size()));
}

bool PageKeys::authenticates(const QByteArray& page, quint32 pgno) const
{
    if (!m_ok || page.size() != kPageSize || (pgno == 1 && page.left(kSaltSize) != m_salt))
        return false;
    // Encrypted bytes and IV (page 1's after its salt), then the page number, little-endian.
    const int start = pgno == 1 ? kSaltSize : 0;
    unsigned char number[4];
    for (int i = 0; i < 4; ++i)
        number[i] = static_cast<unsigned char>((pgno >> (8 * i)) & 0xff);
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t outSize = 0;
    // A null key restarts the context with the key set in the constructor. The context is changed
    // even though the method is const, so calls on one PageKeys must not overlap between threads.
    const bool done = EVP_MAC_init(m_code, nullptr, 0, nullptr) == 1
                   && EVP_MAC_update(m_code, reinterpret_cast<const unsigned char*>(page.constData()) + start,
                                     size_t(kMacOffset - start)) == 1
                   && EVP_MAC_update(m_code, number, sizeof number) == 1 && EVP_MAC_final(m_code, out, &outSize, sizeof out) == 1;
    return done && outSize == kMacSize && CRYPTO_memcmp(out, page.constData() + kMacOffset, kMacSize) == 0;
}

QByteArray PageKeys::decrypt(const QByteArray& page, quint32 pgno) const
{
    if (!m_ok || page.size() != kPageSize)
        return {};
    const int start = pgno == 1 ? kSaltSize : 0;
    // Starting from a copy keeps page 1's salt and the reserve in place, so offsets are the same
    // in the encrypted and the decrypted page. Nothing is authenticated here; a caller that needs
    // that calls authenticates() first.
    QByteArray plain = page;
    int n = 0, m = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const auto* in = reinterpret_cast<const unsigned char*>(page.constData());
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // Padding is off because the encrypted part is whole 16-byte blocks: 4048 bytes are 253
    // blocks, and page 1's 4032 after its salt are 252.
    const bool done = ctx
        && EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(m_cipher.constData()),
                              in + kCipherEnd) == 1
        && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_DecryptUpdate(ctx, out + start, &n, in + start, kCipherEnd - start) == 1
        && EVP_DecryptFinal_ex(ctx, out + start + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!done || n + m != kCipherEnd - start) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return {};
    }
    return plain;
}

std::optional<bool> firstPageAuthenticates(const QByteArray& page, const QByteArray& rawKey)
{
    // A page shorter than the salt gives keys that are not ok, hence nullopt; one that holds the
    // salt but is not a whole page gives false.
    const PageKeys keys(rawKey, page.left(kSaltSize));
    if (!keys.ok())
        return std::nullopt;
    return keys.authenticates(page, 1);
}

QByteArray firstPageStamp(const QByteArray& firstBytes)
{
    if (firstBytes.size() < kFirstPageStampReach)
        return {};
    // The stamp is 40 bytes: 4 of the counter, then the IV's 16 and the code's 20, which lie next
    // to each other.
    return firstBytes.mid(kChangeCounterOffset, 4) + firstBytes.mid(kCipherEnd, kIvSize + kMacSize);
}

QByteArray makeSeal(const QByteArray& rawKey, const QByteArray& page1, quint32 mark)
{
    const PageKeys keys(rawKey, page1.left(kSaltSize));
    if (!keys.authenticates(page1, 1))
        return {};
    QByteArray found = keys.decrypt(page1, 1);
    if (found.isEmpty())
        return {};
    // Taken from the encrypted page, unlike the hash in the code, which covers the decrypted one.
    const QByteArray counter = page1.mid(kChangeCounterOffset, 4);
    QByteArray seal = kSealFormat + keys.salt();
    appendBigEndian32(seal, mark);
    seal += counter;
    seal += sealCode(rawKey, keys.salt(), mark, counter, found);
    OPENSSL_cleanse(found.data(), size_t(found.size()));
    // The parts add up to 8 + 16 + 4 + 4 + 32 = 64 bytes; a code that could not be made leaves the
    // seal short, and it is dropped.
    return seal.size() == kSealSize ? seal : QByteArray();
}

std::optional<JournalSeal> readSeal(const QByteArray& journalStart)
{
    if (journalStart.size() < kSealOffset + kSealSize)
        return std::nullopt;
    const QByteArray seal = journalStart.mid(kSealOffset, kSealSize);
    if (!seal.startsWith(kSealFormat))
        return std::nullopt;
    JournalSeal s;
    // After the 8-byte format the salt is at 8, the mark at 24, the counter at 28 and the code
    // from 32 to the end.
    int at = kSealFormat.size();
    s.salt = seal.mid(at, kSaltSize);
    at += kSaltSize;
    s.mark = bigEndian32(seal.constData() + at);
    s.foundCounter = seal.mid(at + 4, 4);
    s.code = seal.mid(at + 8);
    return s;
}

QByteArray journalDigestKey(const QByteArray& rawKey, const QByteArray& salt)
{
    return rawKey.size() == 32 && salt.size() == kSaltSize ? hmacSha256(rawKey, kDigestKeyLabel + salt) : QByteArray();
}

bool sealVouchesFor(const JournalSeal& seal, const QByteArray& rawKey, const PageKeys& keys, const QByteArray& foundPage)
{
    if (!keys.ok() || seal.salt != keys.salt() || foundPage.size() != kPageSize)
        return false;
    const QByteArray expected = sealCode(rawKey, keys.salt(), seal.mark, seal.foundCounter, foundPage);
    // An HMAC failure gives an empty code, which must not be allowed to match a seal whose code is
    // empty too.
    return !expected.isEmpty() && expected.size() == seal.code.size()
        && CRYPTO_memcmp(expected.constData(), seal.code.constData(), size_t(expected.size())) == 0;
}

} // namespace kalvix::jet::detail
