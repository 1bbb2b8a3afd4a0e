#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Keys of the encrypted data files. A password is turned into a 256-bit raw key by a
// deliberately slow derivation, once per password per process; the raw key is then handed to
// the cipher in its raw form, which skips the cipher's own derivation. Readers that try many
// candidate passwords on one file therefore pay for each derivation once, and every later
// wrong candidate costs one page decryption (or less: see FirstPage in jet_database.h).
namespace kalvix::jet {

// The derivation: PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes with a fixed salt,
// kKeyIterations rounds, 32 bytes. Fixed forever: changing it makes every file unreadable.
inline constexpr int kKeyIterations = 20000;
QByteArray deriveRawKey(const QString& password);

// The cipher's raw-key text "x'<64 hex digits>'" for a password, from a per-process cache.
// The text is a secret: never log or show it. A key another thread is deriving at the moment
// is waited for, never derived twice.
QByteArray rawKeyText(const QString& password);
// The same key as 32 bytes.
QByteArray rawKey(const QString& password);

// Derives the keys of these passwords on a background thread, in the order given, so that a
// reader about to try them in that order finds most already known (a fresh process otherwise
// pays each derivation in turn on its own thread). Known keys are skipped; returns at once.
void prefetchKeys(const QStringList& passwords);

// Drops the cached keys and any prefetch not yet started (tests that measure the derivation).
void clearKeyCache();

// PBKDF2-HMAC-SHA256 (RFC 8018), exposed for its published test vectors.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

} // namespace kalvix::jet
