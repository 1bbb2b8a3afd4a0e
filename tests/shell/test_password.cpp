/*
 * Checks how the software password and the security level are stored, and when an action needs the
 * password, on a settings file under a temporary data root. Tests either write raw records into
 * section SEC or let the save functions write them, then look at both the verdict and the record
 * left behind. SETTING_A holds the password record and SETTING_B the level record, and the two
 * interact: a missing level reads differently once a password exists. Screen and guard tests
 * answer input boxes from a scripted queue and watch appConfig().Password_Accepted, which outlives
 * a single test.
 */
#include <gtest/gtest.h>

#include "platform/profile/ini_file.h"
#include "shell/security/password_guard.h"
#include "shell/security/password_screen.h"
#include "shell/security/software_password.h"
#include "shell/types/app_config.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

namespace kalvix {
namespace {

// Each test gets its own settings file in a fresh data root, and a cheap hash cost.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the parent folder is made. The file itself stays absent, which the tests expecting
        // kIniAbsent or a first run rely on.
        QDir().mkpath(QFileInfo(Main_Ini_Path()).path());
        Set_Password_Hash_Cost(1, 8 * 1024);
        // This flag lives outside the fixture, so a true left by an earlier test would otherwise
        // leak into this one.
        appConfig().Password_Accepted = false;
        // With no window handler set, the guard and the first-run setup ask through the prompts,
        // where ScriptedPrompts can answer them.
        setPasswordWindowHandler(nullptr);
        setLegacySecuritySource(nullptr);
    }
    void TearDown() override
    {
        // The migration test installs a lambda that refers to its own local map, so the source has
        // to go before another test could call it.
        setLegacySecuritySource(nullptr);
        setSecurityRecordStore(nullptr);
    }

    // Returns the stored text as it stands, or kIniAbsent for a missing key, so a test can tell a
    // missing record from a damaged one.
    QString sec(const QString& key) const { return Read_Ini_String(Main_Ini_Path(), "SEC", key); }
    // A failed ASSERT_NE leaves only this helper: the calling test is marked as failed but runs
    // on.
    void setSec(const QString& key, const QString& value) { ASSERT_NE(Write_Ini_String(Main_Ini_Path(), "SEC", key, value), 0); }
    // A level record as the program writes it, around any middle text.
    static QString levelRecord(const QString& middle) { return QString(25, 'x') + middle + "abc"; }
    // Builds the old form: 20 characters of filler, the password after Rot13, then 8 characters of
    // filler. "MyPass9x" is stored as "ZlCnff9k" at index 20, in a record of 36 characters.
    static QString oldPasswordRecord(const QString& password)
    {
        return QStringLiteral("AbVkVyAfFq5976527310") + Rot13_Text(password) + QStringLiteral("zyXW9876");
    }

    // As a member it exists before SetUp asks for Main_Ini_Path() and is destroyed only after
    // TearDown.
    test::TempDataRoot m_root;
};

TEST(PasswordText, Rot13MovesLettersOnly)
{
    const std::pair<QString, QString> cases[] = {
        {"abcxyz", "nopklm"}, {"ABCXYZ", "NOPKLM"}, {"Secret12!", "Frperg12!"}, {"", ""}, {"m n M N", "z a Z A"},
    };
    // Rot13 is its own inverse, so each pair is checked in both directions.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Rot13_Text(in), out) << in.toStdString();
        EXPECT_EQ(Rot13_Text(out), in) << out.toStdString();
    }
}

TEST(PasswordText, FillerUsesDigitsUpperAndLowerToY)
{
    // The filler is random, so only its length and its character set can be checked. Length 0 must
    // give an empty text, and 'z' is outside the allowed set.
    for (quint8 length : {quint8(0), quint8(3), quint8(25), quint8(200)}) {
        const QString filler = Random_Filler(length);
        ASSERT_EQ(filler.size(), length);
        for (QChar c : filler) {
            const ushort u = c.unicode();
            EXPECT_TRUE((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'y')) << u;
        }
    }
}

TEST(PasswordText, KeyFilterKeepsLettersDigitsBlankAndBackspace)
{
    // A refused key comes back as 0, a kept one unchanged. '@', '[' and '{' are direct neighbours
    // of the letter ranges and catch a limit that is off by one. 256 and -5 do not fit in one byte
    // and pass through as they are.
    const std::pair<qint16, qint16> cases[] = {
        {8, 8},     {32, 32},   {'0', '0'}, {'9', '9'}, {'A', 'A'}, {'z', 'z'}, {'!', 0},  {'_', 0},
        {'@', 0},   {'[', 0},   {'{', 0},   {13, 0},    {0, 0},     {255, 0},   {256, 256}, {-5, -5},
        {0xE9, 0},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(Password_Key_Filter(key), expected) << key;
}

TEST_F(PasswordTest, SavedPasswordIsHashedSaltedAndChecked)
{
    // Blanks around the password are dropped on saving as well as on checking, so this stores the
    // same password as "Sesame42".
    ASSERT_TRUE(Save_Software_Password(" Sesame42 "));
    const QString first = sec("SETTING_A");
    EXPECT_TRUE(Is_Hashed_Password_Record(first));
    EXPECT_FALSE(first.contains("Sesame42"));
    // The old form kept the Rot13 text, so that must be absent from the new record just as the
    // plain text is.
    EXPECT_FALSE(first.contains(Rot13_Text("Sesame42")));

    const std::pair<QString, bool> entries[] = {
        {"Sesame42", true}, {"  Sesame42\t", true}, {"sesame42", false}, {"SESAME42", false},
        {"Sesame4", false}, {"Sesame421", false},   {"", false},         {"      ", false},
    };
    for (const auto& [entry, accepted] : entries)
        EXPECT_EQ(Check_Software_Password(entry), accepted) << entry.toStdString();

    // A new save of the same password gets a new salt.
    ASSERT_TRUE(Save_Software_Password("Sesame42"));
    EXPECT_NE(sec("SETTING_A"), first);
    EXPECT_TRUE(Check_Software_Password("Sesame42"));
}

TEST_F(PasswordTest, SettingsFileIsReadableByItsOwnerOnly)
{
    ASSERT_TRUE(Save_Software_Password("Sesame42"));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The AND leaves only bits granted to the group or to others, so a single one of them fails
    // the check.
    EXPECT_FALSE(QFile::permissions(Main_Ini_Path()) & others);
    EXPECT_TRUE(QFile::permissions(Main_Ini_Path()) & QFileDevice::ReadOwner);
    // A file that was open to all before is closed by the next save.
    QFile::setPermissions(Main_Ini_Path(), QFile::permissions(Main_Ini_Path()) | QFileDevice::ReadOther);
    ASSERT_TRUE(Save_Software_Password("Sesame42"));
    EXPECT_FALSE(QFile::permissions(Main_Ini_Path()) & others);
    // The level goes into the same file through another function, which has to keep the file
    // closed to others too.
    ASSERT_TRUE(Save_Security_Level(2));
    EXPECT_FALSE(QFile::permissions(Main_Ini_Path()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
}

TEST_F(PasswordTest, OldReversibleRecordIsAcceptedOnceAndRewritten)
{
    setSec("SETTING_A", oldPasswordRecord("MyPass9x"));
    EXPECT_FALSE(Check_Software_Password("mypass9x"));   // case counts
    // A wrong entry must not trigger the rewrite; the old record stays until the right password
    // has been entered.
    EXPECT_FALSE(Is_Hashed_Password_Record(sec("SETTING_A")));
    EXPECT_TRUE(Check_Software_Password("MyPass9x"));
    const QString rewritten = sec("SETTING_A");
    EXPECT_TRUE(Is_Hashed_Password_Record(rewritten));
    EXPECT_FALSE(rewritten.contains(Rot13_Text("MyPass9x")));
    // This check already runs against the rewritten record, so it shows that the hash was made
    // from the password itself.
    EXPECT_TRUE(Check_Software_Password("MyPass9x"));
    EXPECT_FALSE(Check_Software_Password("MyPass9"));
}

TEST_F(PasswordTest, GarbledPasswordRecordsAcceptNothing)
{
    ASSERT_TRUE(Save_Software_Password("Sesame42"));
    const QString good = sec("SETTING_A");
    // A hashed record is "$A2$" followed by cost, memory, salt and digest with '$' between them.
    // Dropping the first four characters leaves exactly these four parts.
    const QStringList parts = good.mid(4).split('$');
    ASSERT_EQ(parts.size(), 4);
    // Most entries spoil one part of a good record and keep the rest. The last one has 28
    // characters, just the 20 and 8 of filler in the old form, so the password between them is
    // empty and must not match an empty entry.
    const QString records[] = {
        "$$$$$$$$$$",
        "#garbage-record",
        "$A2$" + parts[0] + "$" + parts[1] + "$" + parts[2],                       // digest missing
        "$A2$" + parts[0] + "$" + parts[1] + "$" + parts[2] + "$" + parts[3].left(10),
        "$A2$0$" + parts[1] + "$" + parts[2] + "$" + parts[3],                     // no cost
        "$A2$99$" + parts[1] + "$" + parts[2] + "$" + parts[3],                    // absurd cost
        "$A2$" + parts[0] + "$1$" + parts[2] + "$" + parts[3],                     // memory too small
        "$A2$" + parts[0] + "$" + parts[1] + "$" + QString(32, 'g') + "$" + parts[3],
        "abc",                                                                      // too short for any form
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ12",                                             // old form without a password
    };
    for (const QString& record : records) {
        setSec("SETTING_A", record);
        EXPECT_FALSE(Check_Software_Password("Sesame42")) << record.toStdString();
        EXPECT_FALSE(Check_Software_Password("")) << record.toStdString();
        // A damaged record still counts as a record. If it counted as missing, damage to the file
        // would lead to the setup where a new password is chosen.
        EXPECT_FALSE(Security_First_Run_Needed()) << record.toStdString();
    }
}

TEST_F(PasswordTest, LevelRecordsReadFailClosed)
{
    // The level is the number between the first 25 and the last 3 characters, so "02" reads as 2.
    // Whatever is not 1, 2 or 3, or is too short to hold a level, reads as 3, the strictest level.
    const std::pair<QString, int> cases[] = {
        {levelRecord("1"), 1},  {levelRecord("2"), 2},   {levelRecord("3"), 3},   {levelRecord("0"), 3},
        {levelRecord("4"), 3},  {levelRecord("x"), 3},   {levelRecord(""), 3},    {levelRecord("-1"), 3},
        {"12", 3},              {"abcdef", 3},           {levelRecord("02"), 2},
    };
    for (const auto& [record, level] : cases) {
        setSec("SETTING_B", record);
        EXPECT_EQ(Read_Security_Level(), level) << record.toStdString();
        EXPECT_EQ(sec("SETTING_B"), record) << "a damaged level is not rewritten";
    }
}

TEST_F(PasswordTest, MissingLevelIsHarmlessOnlyWithoutPassword)
{
    // With neither record present the program counts as new: level 1, and the first-run setup is
    // due.
    EXPECT_EQ(Read_Security_Level(), 1);
    EXPECT_TRUE(Security_First_Run_Needed());
    ASSERT_TRUE(Save_Software_Password("Sesame42"));
    EXPECT_FALSE(Security_First_Run_Needed());
    // Now a password exists, so the missing level counts as lost and the strictest one applies.
    EXPECT_EQ(Read_Security_Level(), 3);
}

TEST_F(PasswordTest, LevelSavedAndReadBack)
{
    for (int level : {1, 2, 3}) {
        ASSERT_TRUE(Save_Security_Level(level));
        const QString record = sec("SETTING_B");
        // 25 characters of filler, one digit and 3 more characters make 29, with the digit at
        // index 25.
        EXPECT_EQ(record.size(), 29);
        EXPECT_EQ(record.mid(25, 1), QString::number(level));
        EXPECT_EQ(Read_Security_Level(), level);
    }
    // A level record alone ends the first run; no password was saved in this test.
    EXPECT_FALSE(Security_First_Run_Needed());
}

TEST_F(PasswordTest, FailedWritesAreReported)
{
    // The settings file's name taken by a folder: nothing can be written.
    QDir().mkpath(Main_Ini_Path());
    EXPECT_FALSE(Save_Software_Password("Sesame42"));
    EXPECT_FALSE(Save_Security_Level(2));

    test::ScriptedPrompts prompts;
    // Starting from true makes the false below meaningful: a failed save must not leave an
    // acceptance standing.
    appConfig().Password_Accepted = true;
    SoftwarePasswordScreen screen(SoftwarePasswordScreen::NewPassword);
    // Close means that the screen is finished, not that a password was stored; the message is what
    // tells the user of the failure.
    EXPECT_EQ(screen.next("Sesame42", "Sesame42"), SoftwarePasswordScreen::NextOutcome::Close);
    EXPECT_FALSE(appConfig().Password_Accepted);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages()[0].text, Password_Save_Failed_Text());
    EXPECT_NE(prompts.messageTexts().join('|'), QStringLiteral("Password Set"));
}

TEST_F(PasswordTest, LegacyRecordsMigrateOnlyUsablePasswords)
{
    std::map<QString, QString> legacy;
    // The map is captured by reference, so each change to it below is seen at the next read. An
    // empty optional stands for a record the old location does not have.
    setLegacySecuritySource([&legacy](const QString& name) -> std::optional<QString> {
        auto it = legacy.find(name);
        if (it == legacy.end())
            return std::nullopt;
        return it->second;
    });

    legacy["SettingA"] = oldPasswordRecord("Short");   // five characters: not a password
    // A password below six characters is not taken over, and nothing is written, so a usable old
    // record can still migrate later.
    EXPECT_TRUE(Read_Software_Password().isEmpty());
    EXPECT_EQ(sec("SETTING_A"), kIniAbsent);

    legacy["SettingA"] = oldPasswordRecord("Legacy1");
    legacy["SettingB"] = levelRecord("2");
    // Reading is what migrates: the old password is hashed, stored in the settings file and
    // returned in its new form. The level follows in the same way when Read_Security_Level is
    // called.
    const QString record = Read_Software_Password();
    EXPECT_TRUE(Is_Hashed_Password_Record(record));
    EXPECT_EQ(sec("SETTING_A"), record);
    EXPECT_TRUE(Check_Software_Password("Legacy1"));
    EXPECT_EQ(Read_Security_Level(), 2);
    EXPECT_EQ(sec("SETTING_B").mid(25, 1), "2");

    // Once the file holds the records, the old location is no longer read.
    legacy["SettingA"] = oldPasswordRecord("Other99");
    legacy["SettingB"] = levelRecord("1");
    EXPECT_TRUE(Check_Software_Password("Legacy1"));
    EXPECT_FALSE(Check_Software_Password("Other99"));
    EXPECT_EQ(Read_Security_Level(), 2);
}

TEST(PasswordTyping, NextButtonFollowsLengthsBeforeTheKey)
{
    struct Case { int screen; int l1; int l2; bool backspace; bool enabled; };
    // The lengths are those before the key takes effect, so 5 is enough for a key that makes it 6.
    // Screen 1 looks at the second length only, and at 5 it answers alike with and without
    // backspace. Screen 2 needs both boxes, and with backspace it asks more of the first: 6 and 5
    // is refused, 7 and 5 accepted.
    const Case cases[] = {
        {1, 0, 4, false, false}, {1, 0, 5, false, true},  {1, 0, 5, true, true},   {1, 9, 0, false, false},
        {2, 5, 5, false, true},  {2, 4, 5, false, false}, {2, 5, 4, false, false}, {2, 6, 5, true, false},
        {2, 7, 5, true, true},   {2, 12, 12, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoftwarePasswordScreen::Next_Enabled_On_Key(c.screen, c.l1, c.l2, c.backspace), c.enabled)
            << c.screen << " " << c.l1 << " " << c.l2 << " " << c.backspace;
}

TEST_F(PasswordTest, NewPasswordScreenRules)
{
    test::ScriptedPrompts prompts;
    SoftwarePasswordScreen screen(SoftwarePasswordScreen::NewPassword);
    // The blanks do not count: nine characters are typed, but five remain, one below the minimum.
    EXPECT_FALSE(screen.leaveBox("  abcde  "));
    EXPECT_TRUE(screen.leaveBox("abcdef"));
    EXPECT_EQ(screen.next("Sesame42", "sesame42"), SoftwarePasswordScreen::NextOutcome::Stay);
    EXPECT_EQ(screen.next("abc", "abc"), SoftwarePasswordScreen::NextOutcome::Stay);
    EXPECT_EQ(sec("SETTING_A"), kIniAbsent);
    // Both entries are trimmed before they are compared, so blanks on opposite sides still match.
    EXPECT_EQ(screen.next("  Sesame42", "Sesame42  "), SoftwarePasswordScreen::NextOutcome::Close);
    EXPECT_EQ(prompts.messageTexts(),
              QStringList({"Password to Short ( Minimum 6 characters )", "Passwords must match.\r\n\r\nPlease re-enter.",
                           "Password to Short ( Minimum 6 characters )", "Password Set"}));
    EXPECT_TRUE(Check_Software_Password("Sesame42"));
}

TEST_F(PasswordTest, EnterScreenRetriesWithoutLimitAndCancelRefuses)
{
    ASSERT_TRUE(Save_Software_Password("Sesame42"));
    test::ScriptedPrompts prompts;
    appConfig().Password_Accepted = true;
    SoftwarePasswordScreen screen(SoftwarePasswordScreen::Enter);
    // Opening the Enter screen already withdraws an earlier acceptance, before anything is typed.
    EXPECT_FALSE(appConfig().Password_Accepted);
    for (int i = 0; i < 5; ++i) {
        // This screen checks the second argument; the first belongs to the box for a new password
        // and stays empty.
        EXPECT_EQ(screen.next({}, "Wrong123"), SoftwarePasswordScreen::NextOutcome::Stay);
        EXPECT_FALSE(appConfig().Password_Accepted);
    }
    EXPECT_EQ(prompts.messageTexts().size(), 5);
    EXPECT_EQ(prompts.messageTexts().first(), "Incorrect software password entered.");
    EXPECT_EQ(screen.next({}, "Sesame42"), SoftwarePasswordScreen::NextOutcome::Close);
    EXPECT_TRUE(appConfig().Password_Accepted);

    // The flag is true from the entry above, so the false after cancel() shows that the earlier
    // acceptance does not survive.
    SoftwarePasswordScreen other(SoftwarePasswordScreen::Enter);
    other.cancel();
    EXPECT_TRUE(other.cancelled());
    EXPECT_FALSE(appConfig().Password_Accepted);
    EXPECT_TRUE(other.leaveBox("x"));   // nothing is checked after Cancel
}

TEST(PasswordGuard, LevelsGuardTheirActions)
{
    struct Case { GuardedAction action; bool at1; bool at2; bool at3; };
    // Each level keeps what the one below it guards and may add to it: level 2 adds Options and
    // NetworkConfiguration, level 3 adds IssueLogger. The last three actions need the password
    // even at level 1.
    const Case cases[] = {
        {GuardedAction::Options, false, true, true},
        {GuardedAction::NetworkConfiguration, false, true, true},
        {GuardedAction::IssueLogger, false, false, true},
        {GuardedAction::SecuritySettings, true, true, true},
        {GuardedAction::FastRateLimit, true, true, true},
        {GuardedAction::NetworkUserCalibration, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Password_Required(c.action, 1), c.at1) << int(c.action);
        EXPECT_EQ(Password_Required(c.action, 2), c.at2) << int(c.action);
        EXPECT_EQ(Password_Required(c.action, 3), c.at3) << int(c.action);
    }
}

TEST_F(PasswordTest, GuardAsksOnlyWhereTheLevelSays)
{
    ASSERT_TRUE(Save_Software_Password("Sesame42"));
    ASSERT_TRUE(Save_Security_Level(2));
    test::ScriptedPrompts prompts;
    EXPECT_TRUE(Password_Allows(GuardedAction::IssueLogger));
    EXPECT_TRUE(prompts.inputs().isEmpty());

    // Answers are used in the order they are queued. The wrong password makes the guard ask again,
    // and the empty optional acts as Cancel and ends the asking, hence two inputs.
    prompts.answerInput(QString("nope-nope"));
    prompts.answerInput(std::nullopt);
    EXPECT_FALSE(Password_Allows(GuardedAction::Options));
    EXPECT_FALSE(appConfig().Password_Accepted);
    ASSERT_EQ(prompts.inputs().size(), 2);
    EXPECT_TRUE(prompts.inputs()[0].masked);
    EXPECT_EQ(prompts.inputs()[0].maxLength, 12);
    EXPECT_TRUE(prompts.inputs()[0].defaultText.isEmpty());

    prompts.answerInput(QString("Sesame42"));
    EXPECT_TRUE(Password_Allows(GuardedAction::Options));
    EXPECT_TRUE(appConfig().Password_Accepted);

    // A damaged level guards everything.
    Write_Ini_String(Main_Ini_Path(), "SEC", "SETTING_B", "garbled");
    prompts.answerInput(std::nullopt);
    // Level 2 let this action through above. The damaged record reads as 3, so the box comes up,
    // and the acceptance gained for Options does not spare the user the question.
    EXPECT_FALSE(Password_Allows(GuardedAction::IssueLogger));
}

TEST_F(PasswordTest, FirstRunSetsPasswordThenLevel)
{
    test::ScriptedPrompts prompts;
    prompts.answerInput(std::nullopt);
    // Cancelling must leave neither record behind, so that the setup is still due at the next
    // start.
    EXPECT_FALSE(Run_First_Password_Setup());
    EXPECT_EQ(sec("SETTING_A"), kIniAbsent);
    EXPECT_EQ(sec("SETTING_B"), kIniAbsent);
    EXPECT_TRUE(Security_First_Run_Needed());

    // The setup asks twice, for the new password and for its repetition.
    prompts.answerInput(QString("Sesame42"));
    prompts.answerInput(QString("Sesame42"));
    EXPECT_TRUE(Run_First_Password_Setup());
    // A password without a level would read as 3, so the 1 proves that the setup stored a level
    // too.
    EXPECT_EQ(Read_Security_Level(), 1);
    EXPECT_TRUE(Check_Software_Password("Sesame42"));
    // Both records exist now, so the setup declines to run; no further answer is queued for it.
    EXPECT_FALSE(Run_First_Password_Setup());
}

} // namespace
} // namespace kalvix
