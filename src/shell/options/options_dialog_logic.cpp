/*
 * Holds the options dialog's working state and moves it between the program's configuration record
 * and the dialog. load() fills the lists, folder, graph choices and security page from the record
 * and stored settings; the click and change handlers then work on that state. Language, company
 * name and security level take effect as they are changed, while the folder, intervals and graph
 * choices wait for ok(), which copies them into the record and saves it. unload() reads the
 * configuration back in and applies its language again. Messages, prompts and calls into the main
 * window go through shared helpers and optional hooks.
 */
#include "shell/options/options_dialog_logic.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "platform/prompt.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/options/options_hooks.h"
#include "shell/options/resource_text.h"
#include "shell/pass_code.h"
#include "shell/platform_routines.h"
#include "shell/security/password_guard.h"
#include "shell/security/password_screen.h"
#include "shell/security/software_password.h"
#include "shell/strings.h"
#include "shell/types/reader_family.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kalvix {

using options::Resource_Text;

namespace {

const QString kBreak = QStringLiteral("\r\n");
const QString kTwoBreaks = QStringLiteral("\r\n\r\n");

// A set hook has the final word; the command host is asked when there is no hook, and with neither
// the form counts as not loaded.
bool isLoaded(const QString& name)
{
    if (optionsHooks().isFormLoaded)
        return optionsHooks().isFormLoaded(name);
    if (CommandHost* host = commandHost())
        return host->isFormLoaded(name);
    return false;
}

// Works on the spelling alone, without touching the disk: " C:/Data//x/../Logs/ " becomes
// "C:/Data/Logs", so differently typed forms of one path compare equal.
QString cleanFolder(const QString& path) { return QDir::cleanPath(path.trimmed()); }

} // namespace

// Members are initialised in the order they are declared, so m_config must be declared ahead of
// m_tree and m_device, which are built from it.
OptionsDialogLogic::OptionsDialogLogic() : m_config(appConfig()), m_tree(m_config), m_device(m_config) {}

QString OptionsDialogLogic::Default_Logger_Folder() { return paths::programDir() + QStringLiteral("/Logger Files"); }

// Matches the HS folder itself, in upper or lower case; a folder below it is not matched.
bool OptionsDialogLogic::Is_Forbidden_Folder(const QString& path)
{
    const QString hs = cleanFolder(paths::programDir() + QStringLiteral("/HS"));
    return cleanFolder(path).compare(hs, Qt::CaseInsensitive) == 0;
}

// Reads the digits at the start of a list entry: "18 months" gives 18. Without leading digits the
// result is 0 for the text of resource 609 and the fallback for other text, including "-5". A
// number too large for int also gives the fallback.
int OptionsDialogLogic::Leading_Number(const QString& entry, int fallback)
{
    const QString text = entry.trimmed();
    int end = 0;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    if (end == 0)
        return text.compare(Resource_Text(609), Qt::CaseInsensitive) == 0 ? 0 : fallback;
    bool ok = false;
    const int value = text.left(end).toInt(&ok);
    return ok ? value : fallback;
}

// The fallback of -1 keeps entries without a number from matching a value of 0 or more. When
// nothing matches, the last entry is chosen: a period of 7 gives index 11, the 120 months entry.
// An empty list gives -1.
int OptionsDialogLogic::Entry_Index_For(const QStringList& entries, int value)
{
    for (int i = 0; i < entries.size(); ++i)
        if (Leading_Number(entries[i], -1) == value)
            return i;
    return int(entries.size()) - 1;
}

int OptionsDialogLogic::Language_Offset_For_Option(int option)
{
    switch (option) {
    case 1: return kLanguageFrench;
    case 2: return kLanguageGerman;
    case 4: return kLanguagePortuguese;
    case 5: return kLanguageDutch;
    default: return kLanguageEnglish;   // English and Spanish
    }
}

// Inverse of Language_Offset_For_Option() for options 1, 2, 4 and 5. Options 0 and 3 share the
// English offset, so both come back as 0.
int OptionsDialogLogic::Language_Option_For_Offset(int offset)
{
    switch (offset) {
    case kLanguageFrench: return 1;
    case kLanguageDutch: return 5;
    case kLanguageGerman: return 2;
    case kLanguagePortuguese: return 4;
    default: return 0;
    }
}

// An empty name passes. The length is counted in UTF-16 units, as QString::size() does.
bool OptionsDialogLogic::Company_Name_Acceptable(const QString& text)
{
    return !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('\''))
        && text.size() <= kCompanyNameMaxLength;
}

QString OptionsDialogLogic::Main_Caption(const QString& companyName)
{
    const QString name = companyName.trimmed();
    if (name.isEmpty())
        return kAppTitle;
    return kAppTitle + QLatin1Char(' ') + Resource_Text(1580) + QLatin1Char(' ') + name;
}

// Rebuilds both lists and also resets both indexes from the record, so a caller that must keep
// unsaved choices has to save and restore the indexes itself.
void OptionsDialogLogic::fillLists()
{
    m_calEntries.clear();
    for (int id = 1489; id <= 1494; ++id)
        m_calEntries << Resource_Text(id);
    // Stays last: Leading_Number() reads this entry as 0, and Entry_Index_For() falls back to the
    // last entry for an interval that is not listed.
    m_calEntries << Resource_Text(609);
    m_periodEntries.clear();
    const QString month = Language_Text(QStringLiteral("KALVIX_CONFIG"), QStringLiteral("MONTH"));
    const QString months = Language_Text(QStringLiteral("KALVIX_CONFIG"), QStringLiteral("MONTHS"));
    // The largest period stays last, as it is the one picked for an unlisted value; ok() uses the
    // same 120 as its fallback and upper limit.
    for (int n : {1, 2, 3, 6, 9, 12, 18, 24, 36, 48, 60, 120})
        m_periodEntries << QString::number(n) + QLatin1Char(' ') + (n == 1 ? month : months);
    m_calIndex = Entry_Index_For(m_calEntries, m_config.Cal_Interval);
    m_periodIndex = Entry_Index_For(m_periodEntries, m_config.Default_File_Period);
}

// Without security no level is selected (-1) and the level options are disabled. Otherwise option
// 1 stands for the Issue level and option 0 for any other level.
void OptionsDialogLogic::showSecurityLevel(int level)
{
    if (level <= kSecurityLevelNone) {
        m_security = SecurityPage{true, false, false, -1};
    } else {
        m_security = SecurityPage{false, true, true, level == kSecurityLevelIssue ? 1 : 0};
    }
}

void OptionsDialogLogic::load()
{
    Write_Log(QStringLiteral("Open Config Form"));
    m_tree.Load_Graph_Options_Tree();
    Write_Log(QStringLiteral("Load Graph Option Treeview"));
    if (isOneWireReaderCode(m_config.Reader_Family) && optionsHooks().closeOneWireConnection)
        optionsHooks().closeOneWireConnection();
    fillLists();
    Write_Log(QStringLiteral("Load Resource Strings"));
    Set_Main_Commands(QStringLiteral("frmConfig"), false, false);
    promptForPasscode = m_config.Prompt_For_Passcode;

    // The data folder.
    const QString stored = m_config.Logger_File_Path;
    // A stored path that begins with a space counts as not set, just like a blank one, and gives
    // the default folder without a message.
    if (stored.startsWith(QLatin1Char(' ')) || stored.trimmed().isEmpty()) {
        m_folder = Default_Logger_Folder();
    } else if (!QFileInfo(stored.trimmed()).isDir()) {
        showProgramMessage(Resource_Text(254) + kTwoBreaks + stored.trimmed() + kTwoBreaks
                               + Language_Text_Or("MESSAGES", "PATH_RESET", "Path reset to default folder,") + QLatin1Char(' ')
                               + Default_Logger_Folder() + kTwoBreaks
                               + Resource_Text(255),
                           PromptIcon::Exclamation);
        // The reset goes into the record at once, so folderChanged() has the default folder to
        // return to after a refusal.
        m_config.Logger_File_Path = Default_Logger_Folder();
        m_folder = m_config.Logger_File_Path;
    } else {
        m_folder = stored.trimmed();
    }
    m_lastFolder = m_folder;

    m_config.Graph_Scaling = 0;
    // Any width other than 1 shows as heavy, and ok() writes back 2 or 1, so a stored width of 3
    // becomes 2.
    heavyTrace = m_config.Trace_Width != 1;
    Write_Log(QStringLiteral("Set default cal period"));
    Write_Log(QStringLiteral("Set default file filter period"));

    Write_Log(QStringLiteral("Set QM20 correction"));
    const QString buttonType = Read_Ini_String(Language_Ini_Path(), QStringLiteral("KALVIX_CONFIG"), QStringLiteral("BUTTON_TYPE"));
    m_device.load(buttonType);

    // The order is fixed: ok() reads these back by position, 0 to 5.
    showVar = {m_config.Graph_Show_Max, m_config.Graph_Show_Min, m_config.Graph_Show_Range,
               m_config.Graph_Show_Mean, m_config.Graph_Show_MKT, m_config.Graph_Show_AE};
    showSecurityLevel(Read_Security_Level());
    Write_Log(QStringLiteral("Config Form Load Done"));
}

// A forbidden folder puts back the one in the record, not the last one chosen in the dialog.
// Returns true when the path is accepted, whether or not it differs from the last.
bool OptionsDialogLogic::folderChanged(const QString& path)
{
    if (Is_Forbidden_Folder(path)) {
        showProgramMessage(Resource_Text(252), PromptIcon::Exclamation);
        m_folder = m_config.Logger_File_Path.trimmed();
        m_lastFolder = m_folder;
        return false;
    }
    // This comparison is case-sensitive, so a change of case alone is taken as a new folder.
    if (cleanFolder(path) == cleanFolder(m_lastFolder))
        return true;
    m_folder = cleanFolder(path);
    m_lastFolder = m_folder;
    return true;
}

bool OptionsDialogLogic::validateFolder()
{
    const int err = Folder_Write_Error(m_folder);
    if (err == 0)
        return true;
    showProgramMessage(Folder_Write_Refusal(err), PromptIcon::Exclamation);
    return false;
}

void OptionsDialogLogic::setDefaultFolder()
{
    // With the last folder empty, the next folderChanged() takes a non-empty path as new, even if
    // it is this default folder.
    m_lastFolder.clear();
    m_folder = Default_Logger_Folder();
    QDir().mkpath(m_folder);
}

// Runs from ok() when a new code was typed. The typed text is cleared first, so each way out
// leaves the field empty and a later ok() does not ask again for the same entry.
void OptionsDialogLogic::takeNewPassCode()
{
    const QString typed = newPassCode;
    newPassCode.clear();
    for (QChar c : typed) {
        // Limits the code to ASCII digits; QChar::isDigit() would also let through digits of other
        // scripts, which toInt() does not read.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            showProgramMessage(Resource_Text(262) + kTwoBreaks + Resource_Text(263), PromptIcon::Exclamation);
            return;
        }
    }
    if (showProgramMessage(Resource_Text(256) + kTwoBreaks + Resource_Text(257), PromptIcon::Exclamation,
                           PromptButtons::YesNo)
        != PromptResult::Yes) {
        showProgramMessage(Resource_Text(258), PromptIcon::Information);
        return;
    }
    // The code is a secret: confirmed by typing it again, never repeated back in the clear.
    const QString code = typed.left(kPassCodeMaxLength);
    InputRequest confirm;
    confirm.title = Resource_Text(261);
    confirm.prompt = Resource_Text(1812);
    confirm.masked = true;
    const std::optional<QString> again = prompts().input(confirm);
    // A cancelled prompt and a mismatch end the same way. Both entries are cut to the same length
    // before comparing, so characters beyond the limit do not count.
    if (!again || again->left(kPassCodeMaxLength) != code) {
        showProgramMessage(Resource_Text(258), PromptIcon::Information);
        return;
    }
    QString error;
    // The record changes after the save has succeeded, so a failed save leaves the old code in
    // use.
    if (!Save_Pass_Code(code.toInt(), &error)) {
        showProgramMessage(Resource_Text(1801) + kBreak + error + kTwoBreaks + Resource_Text(258),
                           PromptIcon::Exclamation);
        return;
    }
    m_config.Pass_Code = code.toInt();
    m_config.Pass_Code_Unreadable = false;
}

// Changes the record and the current language immediately, before ok(). The tree labels, main
// window texts, reader list and interval lists then follow in the new language.
void OptionsDialogLogic::languageClicked(int option)
{
    m_config.Language_Offset = Language_Offset_For_Option(option);
    setCurrentLanguageOffset(m_config.Language_Offset);
    m_tree.renewLabels();
    if (optionsHooks().reloadMainWindowTexts)
        optionsHooks().reloadMainWindowTexts();
    // The lists again in the new language; the port chosen so far is found again by what it
    // is, not by its place in the list (which an added device path changes).
    const int selectedReader = m_device.selectedReader();
    m_device.Show_Reader_Type(m_config.Reader_Family);
    m_device.selectReader(selectedReader);
    // fillLists() sets the indexes from the record, which would lose choices not yet confirmed.
    // The rows keep their order in each language, so the old indexes still fit.
    const int cal = m_calIndex;
    const int period = m_periodIndex;
    fillLists();
    m_calIndex = cal;
    m_periodIndex = period;
}

// An accepted name goes straight into the record, untrimmed; Main_Caption() trims it for display.
bool OptionsDialogLogic::companyNameLeft(const QString& text)
{
    if (!Company_Name_Acceptable(text)) {
        showProgramMessage(Resource_Text(265) + kBreak + Resource_Text(266), PromptIcon::Exclamation);
        return false;
    }
    m_config.Company_Name = text;
    return true;
}

// Reports a failed save itself, so callers just have to put the page back in order.
bool OptionsDialogLogic::saveLevel(int level)
{
    if (Save_Security_Level(level))
        return true;
    showProgramMessage(Resource_Text(1813), PromptIcon::Critical);
    return false;
}

void OptionsDialogLogic::enableSecurityClicked()
{
    m_security.levelOptionsEnabled = false;
    // The password is asked first, and short-circuiting means no level is written when it is
    // refused.
    if (!Show_Software_Password(SoftwarePasswordScreen::Enter) || !saveLevel(kSecurityLevelIssue)) {
        m_security.enableButton = true;
        m_security.disableButton = false;
        showProgramMessage(Resource_Text(176), PromptIcon::Information);
        return;
    }
    m_security = SecurityPage{false, true, true, 1};
    showProgramMessage(Resource_Text(174) + kTwoBreaks + Resource_Text(175), PromptIcon::Information);
}

void OptionsDialogLogic::disableSecurityClicked()
{
    if (!Show_Software_Password(SoftwarePasswordScreen::Enter) || !saveLevel(kSecurityLevelNone)) {
        m_security.levelOptionsEnabled = true;
        m_security.enableButton = false;
        m_security.disableButton = true;
        showProgramMessage(Resource_Text(174) + kTwoBreaks + Resource_Text(177), PromptIcon::Information);
        return;
    }
    // The level last selected is kept while the options are disabled.
    m_security = SecurityPage{true, false, false, m_security.levelOption};
    showProgramMessage(Resource_Text(176), PromptIcon::Information);
}

void OptionsDialogLogic::levelOptionClicked(int index)
{
    if (!m_security.levelOptionsEnabled)
        return;
    m_security.levelOption = index;
    if (Show_Software_Password(SoftwarePasswordScreen::Enter) && saveLevel(index + 2)) {
        showProgramMessage(Resource_Text(181), PromptIcon::Information);
        return;
    }
    // The option was moved before the password was asked, so a refusal or failed save returns it
    // to the stored level.
    m_security.levelOption = Read_Security_Level() == kSecurityLevelIssue ? 1 : 0;
    m_security.levelOptionsEnabled = true;
    showProgramMessage(Resource_Text(177), PromptIcon::Information);
}

void OptionsDialogLogic::changePasswordClicked()
{
    m_security.levelOptionsEnabled = false;
    if (Show_Software_Password(SoftwarePasswordScreen::Enter)) {
        Show_Software_Password(SoftwarePasswordScreen::NewPassword);
        // The outcome of the new password screen is taken from Password_Accepted, not from the
        // call's return value.
        showProgramMessage(appConfig().Password_Accepted ? Resource_Text(182) : Resource_Text(177),
                           PromptIcon::Information);
    } else {
        showProgramMessage(Resource_Text(177), PromptIcon::Information);
    }
    // The level options were disabled during the prompts and come back if the stored level is not
    // None.
    m_security.levelOptionsEnabled = Read_Security_Level() != kSecurityLevelNone;
}

// Copies the dialog's state into the record, then saves. Steps that change the record must stay
// ahead of Save_Config() to be part of that save. Returns false when the save fails; the record
// then keeps the new values in memory.
bool OptionsDialogLogic::ok()
{
    m_config.Graph_Scaling = 0;
    m_config.Prompt_For_Passcode = promptForPasscode;
    // Limit_Fast_Rates is not taken from its box: the box changes the record at once behind
    // the password, and is empty and hidden while another reader is chosen.
    m_config.Graph_Show_Max = showVar[0];
    m_config.Graph_Show_Min = showVar[1];
    m_config.Graph_Show_Range = showVar[2];
    m_config.Graph_Show_Mean = showVar[3];
    m_tree.readInto(m_config);
    m_config.Graph_Show_MKT = showVar[4];
    m_config.Graph_Show_AE = showVar[5];
    m_config.Logger_File_Path = m_folder;

    // An index outside the list, such as -1, gives an interval of 0.
    m_config.Cal_Interval = qint16(m_calIndex >= 0 && m_calIndex < m_calEntries.size()
                                       ? Leading_Number(m_calEntries[m_calIndex], 0) : 0);
    const int period = m_periodIndex >= 0 && m_periodIndex < m_periodEntries.size()
        ? Leading_Number(m_periodEntries[m_periodIndex], 120) : 120;
    // Clamping comes before the narrowing cast because quint8 would wrap: 300 would turn into 44.
    m_config.Default_File_Period = quint8(std::clamp(period, 1, 120));
    m_config.Trace_Width = heavyTrace ? 2 : 1;
    m_config.Graph_Scale_Min = -40;
    m_config.Graph_Scale_Max = m_config.Temperature_Scale == 1 ? 66 : 150;
    if (optionsHooks().setMainCaption)
        optionsHooks().setMainCaption(Main_Caption(m_config.Company_Name));

    // Receives the record and so has to run before it is saved.
    m_device.applyOk(m_config, Language_Ini_Path());

    m_config.Enclosure_Correction = 0;
    // A refused or cancelled pass code does not stop ok(); the other settings are still saved.
    if (!newPassCode.isEmpty())
        takeNewPassCode();
    if (!Save_Config()) {
        showProgramMessage(Resource_Text(1793).arg(QDir::toNativeSeparators(Main_Ini_Path())), PromptIcon::Critical);
        return false;
    }

    // The new graph replaces the old one without its closing steps (no save question), and is
    // built with the download's real saved state, which its data-security label shows.
    if (isLoaded(QStringLiteral("frmGraphRpt")) && optionsHooks().redrawReportGraph)
        optionsHooks().redrawReportGraph();
    return true;
}

// Does not undo the record changes made by clicks; reading the configuration again is left to
// unload().
void OptionsDialogLogic::cancel() { m_device.applyClose(); }

void OptionsDialogLogic::unload()
{
    Read_Main_Config();
    // languageClicked() may have switched the current language, so it is set again from the record
    // after the read and before the main window's texts are reloaded.
    setCurrentLanguageOffset(m_config.Language_Offset);
    // Let the main window settle before its texts are applied again.
    appClock().sleepMs(500);
    if (optionsHooks().reloadMainWindowTexts)
        optionsHooks().reloadMainWindowTexts();
    // Counterpart of the call in load(), which passes false for the second argument.
    Set_Main_Commands(QStringLiteral("frmConfig"), true, false);
    ReaderPortSelection::applyUnload(m_config);
}

} // namespace kalvix
