#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// The software password and the security level, kept in [SEC] of the main settings file.
//
// SETTING_A holds the password record. The form written is a salted, slow one-way hash:
//     "$A2$" ops "$" memKiB "$" salt-hex "$" digest-hex
// (Argon2id through libsodium; the cost parameters travel with the record so they can be
// raised later without losing stored passwords). The older reversible form (20 filler
// characters, the password rotated by 13 letters, 8 filler characters) is still accepted,
// once: the first time it is read it is rewritten in the hashed form.
// SETTING_B holds the level: 25 filler characters, the level, 3 filler characters.
//
// A present record that cannot be read is never taken as "no protection": a garbled password
// record accepts no entry, and a garbled or out-of-range level counts as the highest level.
// Only a file with neither record starts the first-run set-up. A forgotten password is reset
// by an administrator who deletes SETTING_A and SETTING_B from [SEC].
namespace kalvix {

inline constexpr int kSecurityLevelNone = 1;            // nothing asks for the password
inline constexpr int kSecurityLevelConfiguration = 2;   // the options dialog asks
inline constexpr int kSecurityLevelIssue = 3;           // options and logger issue ask

inline constexpr int kPasswordMinLength = 6;
inline constexpr int kPasswordMaxLength = 12;

// Where the [SEC] records are read and written. The default is the main settings file
// (Main_Ini_Path) through the program's INI routines; tests may install another.
class SecurityRecordStore {
public:
    virtual ~SecurityRecordStore() = default;
    // The trimmed value of [SEC] key, or nullopt when the key is absent or empty.
    virtual std::optional<QString> read(const QString& key) = 0;
    // True when the value reached the file.
    virtual bool write(const QString& key, const QString& value) = 0;
};

// The main settings file as the store. After every write the file is made readable and
// writable by its owner only, since it holds the password record and the device pass-code.
class IniSecurityRecordStore final : public SecurityRecordStore {
public:
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& value) override;
};

SecurityRecordStore& securityRecordStore();
// nullptr restores the main settings file. The caller keeps ownership.
void setSecurityRecordStore(SecurityRecordStore* store);

// The older location of both records, read once for migration (value names "SettingA" and
// "SettingB"). None exists on this platform unless one is installed (tests install one).
using LegacySecuritySource = std::function<std::optional<QString>(const QString& valueName)>;
void setLegacySecuritySource(LegacySecuritySource source);

// Cost of new password records. Stored records carry their own cost.
void Set_Password_Hash_Cost(quint64 opsLimit, quint64 memLimitBytes);

// Builds and writes a new hashed record of the trimmed password. False when the settings
// file could not be written (the caller must tell the user; nothing was saved).
bool Save_Software_Password(const QString& password);

// The stored record after the migration step, or an empty text when no password is stored.
QString Read_Software_Password();

// True when a password is stored and the trimmed entry is that password. An entry that
// matches an older reversible record rewrites the record in the hashed form at once.
bool Check_Software_Password(const QString& entry);

// Writes the level record. False when the settings file could not be written.
bool Save_Security_Level(qint32 level);

// The level 1, 2 or 3. An absent record with no password record either (first run) gives 1;
// a record that is present but unreadable, out of range, or missing beside a stored
// password gives 3.
int Read_Security_Level();

// True when neither [SEC] record exists (and the older location holds no password): the
// start-up must then have the user set a password.
bool Security_First_Run_Needed();

// Text of that many filler characters, drawn from 0-9, A-Z and a-y.
QString Random_Filler(quint8 length);

// A-M and a-m move 13 places forward, N-Z and n-z 13 back; everything else is kept.
QString Rot13_Text(const QString& text);

// The key code when the password-change window accepts it (Backspace, blank, digits,
// letters, codes outside 0..255); 0 drops the key.
qint16 Password_Key_Filter(qint16 keyCode);

// The password an older reversible record holds (20 filler, rotated password, 8 filler);
// empty when the record is too short to hold one.
QString Password_From_Old_Record(const QString& record);

// True when the record is in the hashed form (begins with neither a letter nor a digit).
bool Is_Hashed_Password_Record(const QString& record);

} // namespace kalvix
