/*
 * Drives the options dialog's logic without a window, against a settings file and pass-code store
 * in a temporary data root. A test loads an OptionsDialogLogic, edits it, ends with ok() or
 * cancel(), and compares appConfig(), the file on disk and the recorded messages. Prompt answers
 * are queued before the call that asks, since the question comes up inside that call. appConfig(),
 * the hooks, the facts provider and the language offset are shared by the whole process, so the
 * fixture resets hooks, provider and offset after a test.
 */
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/pass_code_store.h"
#include "shell/config.h"
#include "shell/log.h"
#include "shell/options/options_dialog_logic.h"
#include "shell/options/options_hooks.h"
#include "shell/security/software_password.h"
#include "shell/strings.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace kalvix {
namespace {

using IniMap = QMap<QString, QString>;   // "SECTION/KEY" -> value, as the file holds them

// Parses the file itself instead of asking for single keys, so a comparison sees all keys on disk.
// Sections and keys are put in upper case, so a change of case alone is no difference; of two
// equal keys in a section the later wins. A file that does not open gives an empty map.
IniMap readIniFile(const QString& path)
{
    IniMap map;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return map;
    QString section;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).toUpper();
        } else if (const qsizetype eq = line.indexOf('='); eq > 0) {
            // Only the first '=' splits the line, so "A=b=c" gives the value "b=c"; a line that
            // starts with '=' has no key and is passed over.
            map.insert(section + "/" + line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
        }
    }
    return map;
}

// Collects keys added, altered or removed. With before {A=1, B=2, C=3} and after {A=1, B=5, D=4}
// the result is B, D and C.
QSet<QString> changedKeys(const IniMap& before, const IniMap& after)
{
    QSet<QString> keys;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            keys.insert(it.key());
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            keys.insert(it.key());
    return keys;
}

// A first start's settings in a fresh data root, a stored password at level 1, and a data
// folder that exists.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(QFileInfo(Main_Ini_Path()).path());
        QDir().mkpath(OptionsDialogLogic::Default_Logger_Folder());
        Set_Password_Hash_Cost(1, 8 * 1024);
        ASSERT_TRUE(Save_Software_Password("Sesame42"));
        ASSERT_TRUE(Save_Security_Level(1));
        setConfigFactsProvider([] { return ConfigFacts{"tester", "", ""}; });
        appConfig() = App_Config{};
        Load_Config();
        // Written after Load_Config() and read back at once, so file and memory agree on the data
        // folder and on family 1, which the test of cancel() expects to get back.
        Write_Ini_String(Main_Ini_Path(), "MAIN_CONFIG", "LOGGER_FILE_PATH", OptionsDialogLogic::Default_Logger_Folder());
        Write_Ini_String(Main_Ini_Path(), "MAIN_CONFIG", "LOGGER_TYPE", "1");
        Read_Main_Config();
        optionsHooks() = OptionsHooks{};
        // Both hooks capture this fixture, so they must be gone before it is; TearDown() replaces
        // them with empty ones.
        optionsHooks().setMainCaption = [this](const QString& caption) { captions << caption; };
        optionsHooks().reloadMainWindowTexts = [this] { ++textReloads; };
    }
    void TearDown() override
    {
        optionsHooks() = OptionsHooks{};
        setConfigFactsProvider(nullptr);
        // A test that switches the language moves this process-wide offset, to 6000 for option 1,
        // and the next test has to start from 0.
        setCurrentLanguageOffset(0);
    }

    test::TempDataRoot m_root;
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    QStringList captions;
    int textReloads = 0;
};

TEST_F(OptionsTest, OkWritesTheDialogsChangesAndLeavesTheRestOfTheFile)
{
    // A settled file: one OK with nothing changed brings every key the dialog owns into its form.
    {
        OptionsDialogLogic dialog;
        dialog.load();
        dialog.ok();
        dialog.unload();
    }
    const IniMap before = readIniFile(Main_Ini_Path());
    ASSERT_FALSE(before.isEmpty());

    OptionsDialogLogic dialog;
    dialog.load();
    ASSERT_TRUE(dialog.companyNameLeft("ACME Labs"));
    dialog.setCalibrationIndex(int(dialog.calibrationEntries().indexOf("24 Months")));
    dialog.setPeriodIndex(3);   // 6 months
    dialog.showVar[0] = false;
    dialog.heavyTrace = true;
    dialog.promptForPasscode = true;
    // One click can set more than one key: the nine edits here end up as the fifteen keys expected
    // below, among them the reference, minimum and slope values and the units of the PU
    // calculation.
    dialog.tree().nodeClick("OBcalcPU");
    dialog.tree().nodeClick("CBtat_enable");
    dialog.tree().nodeClick("OBtempdegF");
    dialog.ok();
    dialog.unload();
    const IniMap after = readIniFile(Main_Ini_Path());

    const QMap<QString, QString> expected = {
        {"MAIN_CONFIG/COMPANY_NAME", "ACME Labs"},
        {"MAIN_CONFIG/CAL_INTERVAL", "24"},
        {"CONFIG/DEFAULT_FILE_PERIOD", "6"},
        {"CONFIG/PROMPT_FOR_PASSCODE", "1"},
        {"MAIN_CONFIG/GRAPH_SHOW_MAX", "0"},
        {"MAIN_CONFIG/TRACE_WIDTH", "2"},
        {"MAIN_CONFIG/TEMPERATURE_SCALE", "1"},
        {"MAIN_CONFIG/GRAPH_SCALE_MAX", "66"},
        {"GRAPH_CALCULATIONS/ENABLED", "1"},
        {"GRAPH_CALCULATIONS/CALCULATION_TYPE", "1"},
        {"GRAPH_CALCULATIONS/REFERENCE_DEGC", "60"},
        {"GRAPH_CALCULATIONS/MINIMUM_DEGC", "50"},
        {"GRAPH_CALCULATIONS/Z_LOGSLOPE", "7"},
        {"GRAPH_CALCULATIONS/UNITS", "PU"},
        {"GRAPH_CALCULATIONS2/ENABLED", "1"},
    };
    // Checked from both sides: expected keys must have changed to their values, and changed keys
    // must be allowed ones. The first loop alone would miss a setting that OK overwrote by
    // accident.
    const QSet<QString> changed = changedKeys(before, after);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        EXPECT_TRUE(changed.contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    }
    // The PU description comes from the language file; nothing else may change.
    QSet<QString> allowed(expected.keyBegin(), expected.keyEnd());
    allowed.insert("GRAPH_CALCULATIONS/DESCRIPTION");
    for (const QString& key : changed)
        EXPECT_TRUE(allowed.contains(key)) << "unexpected change of " << key.toStdString();
    EXPECT_EQ(before.value("SEC/SETTING_A"), after.value("SEC/SETTING_A"));
    EXPECT_EQ(captions.last(), "Kalvix4 for ACME Labs");
}

// Family, language and tree clicks act on appConfig() at once, before any OK. cancel() undoes them
// by reading the settings file again, which works only while none of those clicks writes to the
// file; the last check covers that.
TEST_F(OptionsTest, CloseReadsTheFileBackAndUndoesImmediateChanges)
{
    const IniMap before = readIniFile(Main_Ini_Path());
    OptionsDialogLogic dialog;
    dialog.load();
    dialog.device().familyButtonClick(ReaderPortSelection::QM9xxx);
    dialog.languageClicked(1);
    EXPECT_EQ(appConfig().Language_Offset, 6000);
    EXPECT_EQ(currentLanguageOffset(), 6000);
    EXPECT_EQ(textReloads, 1);
    ASSERT_TRUE(dialog.companyNameLeft("Other Co"));
    dialog.tree().nodeClick("OBtempdegF");
    EXPECT_EQ(appConfig().Reader_Family, 18);
    EXPECT_EQ(appConfig().Temperature_Scale, 1);

    dialog.cancel();
    dialog.unload();
    EXPECT_EQ(appConfig().Reader_Family, 1);
    EXPECT_EQ(appConfig().Language_Offset, 0);
    EXPECT_EQ(currentLanguageOffset(), 0);
    EXPECT_EQ(appConfig().Temperature_Scale, 0);
    EXPECT_EQ(appConfig().Company_Name, before.value("MAIN_CONFIG/COMPANY_NAME"));
    EXPECT_EQ(textReloads, 2);
    EXPECT_EQ(readIniFile(Main_Ini_Path()), before);
}

// Tries the name check at its limits: 28 characters pass, 29 do not, and an empty name is allowed.
// A refused name must leave the setting alone, so each round first puts "Before" there.
TEST_F(OptionsTest, CompanyNameRefusesQuotesAndCommas)
{
    const std::pair<QString, bool> cases[] = {
        {"Smith & Sons", true}, {"Smith, Sons", false}, {"O'Brien", false}, {"The \"Lab\"", false},
        {QString(28, 'x'), true}, {QString(29, 'x'), false}, {"", true},
    };
    OptionsDialogLogic dialog;
    dialog.load();
    for (const auto& [text, accepted] : cases) {
        appConfig().Company_Name = "Before";
        prompts.answer(PromptResult::Ok);
        EXPECT_EQ(dialog.companyNameLeft(text), accepted) << text.toStdString();
        EXPECT_EQ(appConfig().Company_Name, accepted ? text : QString("Before"));
    }
    // Four refusals: comma, single quote, double quotes and the 29-character name, which gets the
    // same message though its characters are valid.
    EXPECT_EQ(prompts.messageTexts().count("Invalid characters in Company name text.\r\n"
                                           "Comma's, single and double quotes are not allowed."), 4);
}

// A typed code passes up to three gates at OK: digits only, a warning answered Yes, and a second
// entry that matches. Failing one leaves the store empty, which shows as the default 517293651
// once unload() reads the settings back. The end of the test looks for typed codes in messages,
// settings file and log.
TEST_F(OptionsTest, NewPassCodeIsConfirmedAndStoredAtOkNeverShownNorWrittenToTheSettings)
{
    struct Case {
        QString typed;                       // the masked field; empty = unchanged
        std::optional<PromptResult> warning; // asked only for a well-formed code
        // After Yes, nullopt is a cancelled entry; after No or without a warning the field is not
        // used.
        std::optional<QString> again;        // the confirming entry
        qint32 stored;
        QString lastMessage;
    };
    const QString refused = "Invaid Pass-Code number.\r\n\r\nOnly digits between 0 and 9 are allowed, and a maximum length of 9 digits.";
    // The last two cases show how an entry becomes a number: 1234567890123 is confirmed by
    // 123456789, so what goes beyond nine digits is dropped before the comparison, and 000042 is
    // stored as 42.
    const Case cases[] = {
        {"", {}, {}, 517293651, ""},
        {"12a4", {}, {}, 517293651, refused},
        {"-1234", {}, {}, 517293651, refused},
        {"12.5", {}, {}, 517293651, refused},
        {"4242", PromptResult::No, {}, 517293651, "Pass-Code not changed."},
        {"4242", PromptResult::Yes, std::nullopt, 517293651, "Pass-Code not changed."},
        {"4242", PromptResult::Yes, QString("4243"), 517293651, "Pass-Code not changed."},
        {"1234567890123", PromptResult::Yes, QString("123456789"), 123456789, ""},
        {"000042", PromptResult::Yes, QString("000042"), 42, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(secrets::passCodeStore().remove(secrets::DeviceSecret::SerialLoggerPassCode).ok());
        Read_Main_Config();
        ASSERT_EQ(appConfig().Pass_Code, 517293651);
        OptionsDialogLogic dialog;
        dialog.load();
        dialog.newPassCode = c.typed;
        if (c.warning) {
            prompts.answer(*c.warning);
        }
        // The second entry is asked for only after Yes; queueing it otherwise would leave an
        // unused answer and fail the count at the end. An absent warning never equals Yes.
        if (c.warning == PromptResult::Yes) {
            prompts.answerInput(c.again);
        }
        // The messages pile up over the cases, so a case without an error is judged by growth: one
        // for the warning, or none.
        const qsizetype before = prompts.messages().size();
        dialog.ok();
        dialog.unload();   // reads the settings back: the code comes from the store
        EXPECT_EQ(appConfig().Pass_Code, c.stored) << c.typed.toStdString();
        if (!c.lastMessage.isEmpty()) {
            EXPECT_EQ(prompts.messages().last().text, c.lastMessage) << c.typed.toStdString();
        } else {
            EXPECT_EQ(prompts.messages().size(), before + (c.warning ? 1 : 0)) << c.typed.toStdString();
        }
        // Holds after a refusal too. An empty field means unchanged, so an old entry is not taken
        // up again.
        EXPECT_TRUE(dialog.newPassCode.isEmpty());
    }
    EXPECT_EQ(prompts.unansweredCount(), 0);
    for (const InputRequest& input : prompts.inputs()) {
        EXPECT_TRUE(input.masked);
        EXPECT_TRUE(input.defaultText.isEmpty());
    }
    for (const MessageRequest& message : prompts.messages())
        EXPECT_FALSE(message.text.contains("4242") || message.text.contains("123456789"));
    QFile ini(Main_Ini_Path());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_EQ(Read_Ini_String(Main_Ini_Path(), "MAIN_CONFIG", "PASSCODE"), kIniAbsent);
    EXPECT_FALSE(text.contains("123456789"));
    QFile log(Log_File_Path());
    if (log.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(log.readAll().contains("123456789"));
    }
}

// A failed write must not lose the code in use: 777 is stored and loaded first, then the store is
// made unwritable before 4242 is offered and confirmed.
TEST_F(OptionsTest, PassCodeTheStoreCannotTakeIsReportedAndTheOldOneStays)
{
    ASSERT_TRUE(secrets::passCodeStore().write(secrets::DeviceSecret::SerialLoggerPassCode, "777").ok());
    Read_Main_Config();
    // The store's file cannot be replaced: a folder stands in its place.
    const QString path = secrets::FileSecretStore::defaultPath();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    OptionsDialogLogic dialog;
    dialog.load();
    dialog.newPassCode = "4242";
    prompts.answer(PromptResult::Yes);
    prompts.answerInput(QString("4242"));
    dialog.ok();
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_TRUE(prompts.messages().last().text.startsWith("The Pass-Code could not be stored:"));
    EXPECT_FALSE(prompts.messages().last().text.contains("4242"));
    EXPECT_EQ(appConfig().Pass_Code, 777);
    QDir(path).removeRecursively();
}

// A setting that matches no list entry opens the list on its last one, and OK then stores that: 9
// shows "Disabled" and becomes 0, and a period of 5 becomes 120. Listed values such as 12 and 6
// stay unchanged.
TEST_F(OptionsTest, ListsOpenOnTheStoredEntryOrTheirLast)
{
    struct Case { qint16 cal; quint8 period; QString calShown; qint16 calStored; quint8 periodStored; };
    const Case cases[] = {
        {12, 6, "12 Months", 12, 6}, {9, 5, "Disabled", 0, 120}, {0, 120, "Disabled", 0, 120}, {36, 1, "36 Months", 36, 1},
    };
    for (const Case& c : cases) {
        appConfig().Cal_Interval = c.cal;
        appConfig().Default_File_Period = c.period;
        OptionsDialogLogic dialog;
        dialog.load();
        EXPECT_EQ(dialog.calibrationEntries().value(dialog.calibrationIndex()), c.calShown);
        dialog.ok();
        EXPECT_EQ(appConfig().Cal_Interval, c.calStored) << c.cal;
        // The cast prints a number; a quint8 would be streamed as a character.
        EXPECT_EQ(appConfig().Default_File_Period, c.periodStored) << int(c.period);
        dialog.unload();
    }
}

// folderChanged() turns down the HS folder in any of three spellings but takes even a path that
// does not exist; validateFolder() is what refuses a folder that cannot be written to, and it must
// leave no file behind.
TEST_F(OptionsTest, FolderChooserRefusesTheHsFolderAndUnwritableFolders)
{
    OptionsDialogLogic dialog;
    dialog.load();
    const QString saved = appConfig().Logger_File_Path;
    for (const QString& hs : {paths::programDir() + "/HS", paths::programDir() + "/hs/", paths::programDir() + "/Hs"}) {
        EXPECT_FALSE(dialog.folderChanged(hs)) << hs.toStdString();
        EXPECT_EQ(dialog.folder(), saved);
    }
    EXPECT_EQ(prompts.messageTexts().count("This path is not allowed."), 3);

    const QString other = m_root.path() + "/Elsewhere";
    QDir().mkpath(other);
    EXPECT_TRUE(dialog.folderChanged(other));
    EXPECT_TRUE(dialog.validateFolder());
    EXPECT_TRUE(QDir(other).entryList(QDir::Files).isEmpty());

    EXPECT_TRUE(dialog.folderChanged(m_root.path() + "/missing/folder"));
    EXPECT_FALSE(dialog.validateFolder());
    EXPECT_EQ(prompts.messageTexts().last(), "You do not have write access to the selected drive or folder");

    dialog.setDefaultFolder();
    EXPECT_EQ(dialog.folder(), OptionsDialogLogic::Default_Logger_Folder());
}

TEST_F(OptionsTest, MissingDataFolderFallsBackWithAWarning)
{
    // Set in memory only and never created on disk, so load() has to replace the path in
    // appConfig() as well as in the dialog.
    appConfig().Logger_File_Path = m_root.path() + "/deleted since";
    OptionsDialogLogic dialog;
    dialog.load();
    EXPECT_EQ(appConfig().Logger_File_Path, OptionsDialogLogic::Default_Logger_Folder());
    EXPECT_EQ(dialog.folder(), OptionsDialogLogic::Default_Logger_Folder());
    ASSERT_EQ(prompts.messages().size(), 1);
    const QString text = prompts.messages()[0].text;
    EXPECT_TRUE(text.startsWith("The following file path does not exist.\r\n\r\n" + m_root.path() + "/deleted since"));
    EXPECT_TRUE(text.endsWith("Please check your settings."));
}

// Walks one dialog through the whole cycle, so a step starts from the level the last one left: 1
// is inactive, enabling gives 3 with option 1, and option 0 gives 2. Answers are taken in the
// order queued, with nullopt for a cancelled entry.
TEST_F(OptionsTest, SecurityButtonsAskThePasswordAndSaveTheLevel)
{
    OptionsDialogLogic dialog;
    dialog.load();
    EXPECT_TRUE(dialog.security().enableButton);
    EXPECT_FALSE(dialog.security().levelOptionsEnabled);

    prompts.answerInput(std::nullopt);
    dialog.enableSecurityClicked();
    EXPECT_EQ(Read_Security_Level(), 1);
    EXPECT_EQ(prompts.messageTexts().last(), "Security Inactive.");

    prompts.answerInput(QString("Sesame42"));
    dialog.enableSecurityClicked();
    EXPECT_EQ(Read_Security_Level(), 3);
    EXPECT_EQ(dialog.security().levelOption, 1);
    EXPECT_TRUE(dialog.security().disableButton);
    EXPECT_EQ(prompts.messageTexts().last(),
              "Security Active.\r\n\r\nPassword now required to enter software configuration and issue tag windows.");

    // A wrong password restores the option of the stored level.
    prompts.answerInput(QString("Wrong123"));
    // A wrong password brings the question up again; this answer cancels the second one and ends
    // the attempt.
    prompts.answerInput(std::nullopt);
    dialog.levelOptionClicked(0);
    EXPECT_EQ(dialog.security().levelOption, 1);
    EXPECT_EQ(Read_Security_Level(), 3);
    EXPECT_EQ(prompts.messageTexts().last(), "No changes made.");

    prompts.answerInput(QString("Sesame42"));
    dialog.levelOptionClicked(0);
    EXPECT_EQ(Read_Security_Level(), 2);
    EXPECT_EQ(prompts.messageTexts().last(), "Security level changed.");

    // The old password accepted, the new one cancelled.
    prompts.answerInput(QString("Sesame42"));
    prompts.answerInput(std::nullopt);
    dialog.changePasswordClicked();
    EXPECT_EQ(prompts.messageTexts().last(), "No changes made.");
    EXPECT_TRUE(dialog.security().levelOptionsEnabled);

    prompts.answerInput(QString("Sesame42"));
    prompts.answerInput(QString("NewPass77"));
    prompts.answerInput(QString("NewPass77"));
    dialog.changePasswordClicked();
    EXPECT_EQ(prompts.messageTexts().last(), "Password Changed.");
    EXPECT_TRUE(Check_Software_Password("NewPass77"));

    prompts.answerInput(QString("NewPass77"));
    dialog.disableSecurityClicked();
    EXPECT_EQ(Read_Security_Level(), 1);
    EXPECT_TRUE(dialog.security().enableButton);
    EXPECT_FALSE(dialog.security().levelOptionsEnabled);
    EXPECT_EQ(prompts.messageTexts().last(), "Security Inactive.");
}

// The password is right, so what fails is storing the level. The dialog must then stay inactive,
// with the enable button still on offer.
TEST_F(OptionsTest, LevelThatCannotBeSavedIsNotReportedAsActive)
{
    OptionsDialogLogic dialog;
    dialog.load();
    const QString ini = Main_Ini_Path();
    QFile::remove(ini);
    QDir().mkpath(ini);   // the settings file's name taken by a folder
    prompts.answerInput(QString("Sesame42"));
    dialog.enableSecurityClicked();
    EXPECT_FALSE(prompts.messageTexts().join("|").contains("Security Active."));
    EXPECT_TRUE(dialog.security().enableButton);
    QDir().rmdir(ini);
}

// Changing the language fills the device page's lists again: the port typed before is still
// the one chosen, though the typed paths changed the places of the entries.
TEST_F(OptionsTest, ALanguageChangeKeepsThePortChosenBefore)
{
    OptionsDialogLogic dialog;
    dialog.load();
    dialog.device().familyButtonClick(ReaderPortSelection::QM46x);
    ASSERT_TRUE(dialog.device().choosePortText("/dev/pts/9"));
    // A change to another family and back lies between the two typed ports, so the right answer at
    // the end is the later path, not just any typed one.
    dialog.device().familyButtonClick(ReaderPortSelection::QM34x);
    dialog.device().familyButtonClick(ReaderPortSelection::QM46x);
    ASSERT_TRUE(dialog.device().choosePortText("/dev/pts/7"));
    dialog.languageClicked(1);
    const ReaderPortSelection& device = dialog.device();
    ASSERT_GE(device.selectedPort(), 0);
    ASSERT_LT(device.selectedPort(), device.portEntries().size());
    EXPECT_EQ(device.portEntries()[device.selectedPort()].portName, "/dev/pts/7");
    dialog.cancel();
    dialog.unload();
}

// A plain TEST, as these static functions need no fixture. Option 3 shares offset 0 with option 0,
// so the way back from 0 gives 0, not 3; an unknown offset such as 1234 also falls back to 0.
TEST(OptionsLanguage, OptionsAndOffsets)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 6000}, {2, 9000}, {3, 0}, {4, 11000}, {5, 3000}};
    for (const auto& [option, offset] : cases)
        EXPECT_EQ(OptionsDialogLogic::Language_Offset_For_Option(option), offset);
    const std::pair<int, int> back[] = {{0, 0}, {6000, 1}, {9000, 2}, {11000, 4}, {3000, 5}, {1234, 0}};
    for (const auto& [offset, option] : back)
        EXPECT_EQ(OptionsDialogLogic::Language_Option_For_Offset(offset), option);
    // The name is trimmed first: blanks alone give the bare caption, and " Lab 3 " loses its outer
    // spaces but keeps the inner one.
    EXPECT_EQ(OptionsDialogLogic::Main_Caption("  "), "Kalvix4");
    EXPECT_EQ(OptionsDialogLogic::Main_Caption(" Lab 3 "), "Kalvix4 for Lab 3");
}

} // namespace
} // namespace kalvix
