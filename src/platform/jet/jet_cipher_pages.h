#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

struct evp_mac_ctx_st;

// The cipher's pages as they lie on the disk and in a rollback journal, read with a file's key
// without the engine: what the journal's judgement and the first-page check need.
//
// A page is AES-256-CBC encrypted up to its reserve; the reserve holds the page's IV (random at
// every write) and an authentication code of the encrypted bytes, the IV and the page number,
// keyed by the raw key and the file's salt. Page 1 begins with that salt, unencrypted. A journal
// holds each page it saves as the disk would (the engine writes it back byte for byte), but
// encrypted afresh: a journal's copy of a page and the page it was taken from differ in every
// encrypted byte and agree once decrypted.
namespace kalvix::jet::detail {

inline constexpr int kPageSize = 4096;
inline constexpr int kSaltSize = 16;
// Where the IV begins; the authentication code follows it.
inline constexpr int kCipherEnd = kPageSize - 48;
inline constexpr int kIvSize = 16;
inline constexpr int kMacSize = 20;
inline constexpr int kMacOffset = kCipherEnd + kIvSize;
// Page 1's header fields (in the decrypted page): the engine's change counter, the file's size
// in pages, the user version (which every transaction of the layer sets to its own mark).
inline constexpr int kChangeCounterOffset = 24;
inline constexpr int kHeaderSizeOffset = 28;
inline constexpr int kUserVersionOffset = 60;
inline constexpr int kVersionValidForOffset = 92;

quint32 bigEndian32(const char* p);

// The keys of one file: the cipher key, and the authentication key made from it and the salt.
class PageKeys {
public:
    PageKeys(const QByteArray& rawKey, const QByteArray& salt);
    ~PageKeys();
    PageKeys(const PageKeys&) = delete;
    PageKeys& operator=(const PageKeys&) = delete;

    bool ok() const { return m_ok; }
    const QByteArray& salt() const { return m_salt; }
    // The page (as the disk or a journal holds it) was written with these keys as page pgno;
    // page 1 must also carry this salt.
    bool authenticates(const QByteArray& page, quint32 pgno) const;
    // The page decrypted (page 1's salt and every page's reserve left as they are); empty when
    // it could not be decrypted.
    QByteArray decrypt(const QByteArray& page, quint32 pgno) const;

private:
    QByteArray m_cipher;
    QByteArray m_salt;
    unsigned char m_mac[32] = {};
    evp_mac_ctx_st* m_code = nullptr;   // the pages' code, keyed with m_mac
    bool m_ok = false;
};

// Whether a database's page 1 (as it lies on the disk) was written with this raw key; nullopt
// when no code could be made to judge it by.
std::optional<bool> firstPageAuthenticates(const QByteArray& page, const QByteArray& rawKey);

// What identifies page 1 as it lies on the disk, read from its first kFirstPageStampReach bytes:
// the encrypted bytes where the engine keeps its change counter (each commit stores there the
// number these bytes give plus one) and the page's IV and authentication code. The journal
// markers name page 1 so, as earlier versions of the program read them.
inline constexpr int kFirstPageStampReach = kMacOffset + kMacSize;
QByteArray firstPageStamp(const QByteArray& firstBytes);

// The seal a transaction of the layer leaves in the unused part of its journal's first header,
// where the engine never reads: the mark the transaction writes into page 1 (its user version,
// random), the encrypted change-counter bytes of page 1 as the transaction found it (the engine
// stores these plus one as its next counter), the file's salt, and a code made with the file's
// key over all of them and page 1 as the transaction found it (decrypted), so that the seal
// vouches only for the journal that holds that very page 1.
inline constexpr int kSealOffset = 32;
inline constexpr int kSealSize = 64;
struct JournalSeal {
    QByteArray salt;
    quint32 mark = 0;
    QByteArray foundCounter;   // 4 bytes
    QByteArray code;
};
// The seal of a transaction that found page1 on the disk (a whole page) and marks it with mark;
// empty when page 1 cannot be read with the key.
QByteArray makeSeal(const QByteArray& rawKey, const QByteArray& page1, quint32 mark);
// The seal in a journal's first bytes (at least kSealOffset + kSealSize), if it has one.
std::optional<JournalSeal> readSeal(const QByteArray& journalStart);
// The seal was made with this file's keys for a transaction that found page 1 as foundPage
// (a decrypted page 1, as PageKeys::decrypt gives it).
bool sealVouchesFor(const JournalSeal& seal, const QByteArray& rawKey, const PageKeys& keys, const QByteArray& foundPage);

// The key of the digest that names a journal as its transaction synced it (see
// jet_journal_format.h), made with the file's raw key and salt: the connection that begins a
// transaction hands it to the file layer with the seal, as the layer has no key of its own.
inline constexpr int kDigestKeySize = 32;
QByteArray journalDigestKey(const QByteArray& rawKey, const QByteArray& salt);

} // namespace kalvix::jet::detail
