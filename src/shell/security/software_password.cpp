/*
 * Stores and checks the software password and the security level as text records in a replaceable
 * store, by default the [SEC] section of the main settings file. Saving a password hashes it with
 * a fresh salt into one record; checking reads that record back, repeats the hash with the salt
 * and cost found in it and compares the digests. Reads fall back to an optional older source and
 * copy what they can use from it into the store. The cost, the store and the older source are
 * file-wide state, so a change to them counts from the next call on.
 */
#include "shell/security/software_password.h"

#include "platform/profile/ini_file.h"
#include "shell/types/app_config.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <sodium.h>

namespace kalvix {

namespace {

const QString kSecuritySection = QStringLiteral("SEC");
const QString kPasswordKey = QStringLiteral("SETTING_A");
const QString kLevelKey = QStringLiteral("SETTING_B");
const QString kHashTag = QStringLiteral("$A2$");

constexpr int kSaltBytes = crypto_pwhash_SALTBYTES;   // 16
constexpr int kDigestBytes = 32;
constexpr int kMinRecordLength = 7;                    // shorter values count as "none stored"

// Cost limits accepted from a stored record: anything outside is a damaged record.
constexpr quint64 kMaxOps = 20;
constexpr quint64 kMaxMemKiB = 1024 * 1024;            // 1 GiB

quint64 g_opsLimit = crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
quint64 g_memLimitBytes = 16ull * 1024 * 1024;

IniSecurityRecordStore g_iniStore;
SecurityRecordStore* g_store = nullptr;
LegacySecuritySource g_legacy;

bool sodiumReady()
{
    // The static makes sodium_init run once. It gives 0 on success, 1 when the library was already
    // set up and -1 on failure, and a failure is remembered for the rest of the run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Empty after trimming counts as absent, so callers may treat a value as a present record. The cut
// at 255 spares every hashed record: the longest has 112 characters (4 tag, 2 ops, 7 memKiB, 32
// salt, 64 digest, 3 separators).
std::optional<QString> readRecord(const QString& key)
{
    std::optional<QString> value = securityRecordStore().read(key);
    if (value)
        *value = value->trimmed().left(255);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> readLegacy(const QString& name)
{
    if (!g_legacy)
        return std::nullopt;
    std::optional<QString> value = g_legacy(name);
    if (value)
        *value = value->left(255);
    return value;
}

std::optional<QByteArray> hashPassword(const QByteArray& password, const QByteArray& salt, quint64 ops,
                                       quint64 memBytes)
{
    // The library reads 16 salt bytes through a bare pointer, so a shorter array would be read
    // past its end.
    if (!sodiumReady() || salt.size() != kSaltBytes)
        return std::nullopt;
    QByteArray digest(kDigestBytes, '\0');
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(digest.data()), static_cast<unsigned long long>(digest.size()),
                      password.constData(), static_cast<unsigned long long>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), ops, static_cast<size_t>(memBytes),
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return digest;
}

QString buildHashedRecord(const QString& password)
{
    if (!sodiumReady())
        return {};
    QByteArray salt(kSaltBytes, '\0');
    randombytes_buf(salt.data(), static_cast<size_t>(salt.size()));
    // The record holds whole KiB, so the hash must use the rounded figure too, or the check could
    // not repeat it: 20000000 bytes become 19531 KiB, hashed as 19999744 bytes.
    const quint64 memKiB = g_memLimitBytes / 1024;
    const std::optional<QByteArray> digest = hashPassword(password.toUtf8(), salt, g_opsLimit, memKiB * 1024);
    if (!digest)
        return {};
    return kHashTag + QString::number(g_opsLimit) + QLatin1Char('$') + QString::number(memKiB) + QLatin1Char('$')
        + QString::fromLatin1(salt.toHex()) + QLatin1Char('$') + QString::fromLatin1(digest->toHex());
}

// The exact length is needed because QByteArray::fromHex skips characters that are not hex digits;
// a damaged field would otherwise decode to fewer bytes than the digest comparison reads.
bool isHex(const QString& text, int length)
{
    if (text.size() != length)
        return false;
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// A damaged hashed record accepts nothing.
bool verifyHashedRecord(const QString& record, const QString& entry)
{
    if (!record.startsWith(kHashTag))
        return false;
    const QStringList parts = record.mid(kHashTag.size()).split(QLatin1Char('$'));
    if (parts.size() != 4)
        return false;
    bool okOps = false;
    bool okMem = false;
    const quint64 ops = parts[0].toULongLong(&okOps);
    const quint64 memKiB = parts[1].toULongLong(&okMem);
    // Tested before any hashing, so a damaged number cannot demand huge memory or a very long run.
    // A memKiB large enough to wrap round when multiplied is still refused by the last test.
    if (!okOps || !okMem || ops < crypto_pwhash_argon2id_OPSLIMIT_MIN || ops > kMaxOps
        || memKiB * 1024 < crypto_pwhash_argon2id_MEMLIMIT_MIN || memKiB > kMaxMemKiB)
        return false;
    if (!isHex(parts[2], kSaltBytes * 2) || !isHex(parts[3], kDigestBytes * 2))
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray stored = QByteArray::fromHex(parts[3].toLatin1());
    const std::optional<QByteArray> digest = hashPassword(entry.toUtf8(), salt, ops, memKiB * 1024);
    if (!digest)
        return false;
    return sodium_memcmp(digest->constData(), stored.constData(), static_cast<size_t>(kDigestBytes)) == 0;
}

// The level a level record holds (characters 26 to the fourth-last); nullopt when none.
std::optional<int> levelFromRecord(const QString& record)
{
    // 25 filler characters, one digit and 3 filler characters make 29, where mid(25, 1) takes the
    // level alone. A level of two characters makes 30 and mid(25, 2).
    if (record.size() < 29)
        return std::nullopt;
    bool ok = false;
    const int level = record.mid(25, record.size() - 28).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return level;
}

bool isValidLevel(int level) { return level >= kSecurityLevelNone && level <= kSecurityLevelIssue; }

} // namespace

std::optional<QString> IniSecurityRecordStore::read(const QString& key)
{
    const QString value = Read_Ini_String(Main_Ini_Path(), kSecuritySection, key);
    if (value == kIniAbsent)
        return std::nullopt;
    return value;
}

bool IniSecurityRecordStore::write(const QString& key, const QString& value)
{
    const QString path = Main_Ini_Path();
    if (Write_Ini_String(path, kSecuritySection, key, value) == 0)
        return false;
    // The file holds the password record and the device pass-code: its owner only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Read back: a write that does not show in the file was not done.
    return Read_Ini_String(path, kSecuritySection, key).trimmed() == value.trimmed();
}

SecurityRecordStore& securityRecordStore() { return g_store ? *g_store : g_iniStore; }

void setSecurityRecordStore(SecurityRecordStore* store) { g_store = store; }

void setLegacySecuritySource(LegacySecuritySource source) { g_legacy = std::move(source); }

void Set_Password_Hash_Cost(quint64 opsLimit, quint64 memLimitBytes)
{
    // Held inside the limits verifyHashedRecord accepts, so a record written at this cost can be
    // checked again: an opsLimit of 50 becomes 20.
    g_opsLimit = qBound<quint64>(crypto_pwhash_argon2id_OPSLIMIT_MIN, opsLimit, kMaxOps);
    g_memLimitBytes = qBound<quint64>(crypto_pwhash_argon2id_MEMLIMIT_MIN, memLimitBytes, kMaxMemKiB * 1024);
}

bool Save_Software_Password(const QString& password)
{
    // Check_Software_Password trims the entry, so the password must be hashed trimmed as well or
    // the two would never match.
    const QString record = buildHashedRecord(password.trimmed());
    if (record.isEmpty())
        return false;
    return securityRecordStore().write(kPasswordKey, record);
}

QString Read_Software_Password()
{
    // A value under 7 characters is passed over and the older source is tried instead.
    if (const std::optional<QString> value = readRecord(kPasswordKey); value && value->size() >= kMinRecordLength)
        return *value;
    const std::optional<QString> old = readLegacy(QStringLiteral("SettingA"));
    if (!old)
        return {};
    const QString password = Password_From_Old_Record(*old);
    if (password.size() <= 5)
        return {};
    if (!Save_Software_Password(password))
        return {};
    // Read again from the store, so the caller gets the hashed record and not the older text.
    return readRecord(kPasswordKey).value_or(QString());
}

bool Check_Software_Password(const QString& entry)
{
    const QString trimmed = entry.trimmed();
    const QString record = Read_Software_Password();
    if (record.isEmpty() || trimmed.isEmpty())
        return false;
    if (Is_Hashed_Password_Record(record))
        return verifyHashedRecord(record, trimmed);
    const QString stored = Password_From_Old_Record(record);
    if (stored.isEmpty() || stored != trimmed)
        return false;
    // The reversible record goes as soon as its password is known.
    Save_Software_Password(trimmed);
    return true;
}

bool Save_Security_Level(qint32 level)
{
    const QString record = (Random_Filler(25) + QString::number(level) + Random_Filler(3)).trimmed();
    return securityRecordStore().write(kLevelKey, record);
}

int Read_Security_Level()
{
    // A level in the store decides even when it is unreadable; the older source is asked only when
    // the key is absent or empty.
    const std::optional<QString> value = readRecord(kLevelKey);
    if (value) {
        const std::optional<int> level = value->size() >= kMinRecordLength ? levelFromRecord(*value) : std::nullopt;
        return level && isValidLevel(*level) ? *level : kSecurityLevelIssue;
    }
    if (const std::optional<QString> old = readLegacy(QStringLiteral("SettingB"))) {
        const std::optional<int> level = levelFromRecord(old->trimmed());
        if (level && isValidLevel(*level)) {
            Save_Security_Level(*level);
            return *level;
        }
        return kSecurityLevelIssue;
    }
    // No level stored: harmless only when no password is stored either.
    return Read_Software_Password().isEmpty() && !readRecord(kPasswordKey) ? kSecurityLevelNone : kSecurityLevelIssue;
}

bool Security_First_Run_Needed()
{
    // Asks for the bare records, so even a password record too short to use, such as "abc", rules
    // out the first run.
    if (readRecord(kPasswordKey) || readRecord(kLevelKey))
        return false;
    return Read_Software_Password().isEmpty();
}

QString Random_Filler(quint8 length)
{
    QString text;
    text.reserve(length);
    QRandomGenerator* random = QRandomGenerator::global();
    while (text.size() < length) {
        // The upper bound is exclusive, so 'z' (122) is not drawn. Codes 58..64 and 91..96 lie
        // between the digits and letters and are drawn again.
        const int code = random->bounded(48, 122);   // 48..121
        if ((code >= 58 && code <= 64) || (code >= 91 && code <= 96))
            continue;
        text.append(QChar(code));
    }
    return text;
}

QString Rot13_Text(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        const ushort code = c.unicode();
        if ((code >= 65 && code <= 77) || (code >= 97 && code <= 109))
            c = QChar(code + 13);
        else if ((code >= 78 && code <= 90) || (code >= 110 && code <= 122))
            c = QChar(code - 13);
    }
    return result;
}

qint16 Password_Key_Filter(qint16 keyCode)
{
    if (keyCode == 8 || keyCode == 32)
        return keyCode;
    if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= 'a' && keyCode <= 'z'))
        return keyCode;
    if (keyCode < 0 || keyCode > 255)
        return keyCode;
    return 0;
}

QString Password_From_Old_Record(const QString& record)
{
    // 20 and 8 filler characters leave nothing at a length of 28; at 34, mid(20, 6) takes a
    // password of six.
    if (record.size() <= 28)
        return {};
    return Rot13_Text(record.mid(20, record.size() - 28));
}

bool Is_Hashed_Password_Record(const QString& record)
{
    return !record.isEmpty() && !record.at(0).isLetterOrNumber();
}

} // namespace kalvix
