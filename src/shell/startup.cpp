/*
 * Takes the program from launch to a usable main window in one fixed chain of steps, driven by
 * StartupSequence::run. A step that can refuse returns false after telling the user and passing a
 * reason to end, and run then stops with Ended; the other steps do their work and let the chain go
 * on. The system facts read at the start and the program-wide configuration carry results from
 * earlier steps to later ones, so the order of the steps matters. The window is optional: without
 * one the folders, log, settings and port are still handled and the window work is skipped. Facts
 * about the machine come through an environment object, and some device work through hooks that
 * may be unset.
 */
#include "shell/startup.h"

#include "platform/clock.h"
#include "platform/date_forms.h"
#include "platform/file_modes.h"
#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "platform/prompt.h"
#include "shell/config.h"
#include "shell/dispatcher_hooks.h"
#include "shell/helpers/date_texts.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/options/system_info.h"
#include "shell/platform_routines.h"
#include "shell/security/password_guard.h"
#include "shell/security/software_password.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <QThread>

namespace kalvix {

namespace {

const QString kRule = QString(43, QLatin1Char('-'));
const QString kCrLf = QStringLiteral("\r\n");

// Vista is version 6.0. A Windows whose version is not known counts as older, and so does any
// other system.
bool isVistaOrLater(const sysinfo::OsFacts& os) { return os.isWindows && os.versionKnown && os.majorVersion >= 6; }

// The fallback is used when the language has no text for this id. It is read as Latin-1, so it
// must not hold characters outside that set.
QString resourceIn(int language, int id, const char* fallback)
{
    const auto t = Resource_String(id, language);
    return t ? *t : QLatin1String(fallback);
}

QString resourceOr(int id, const char* fallback) { return resourceIn(appConfig().Language_Offset, id, fallback); }

// mkpath makes missing parent folders as well. The result is false when the folder is still not
// there afterwards, for instance because a plain file has its name.
bool makeFolder(const QString& path) { return QFileInfo(path).isDir() || QDir().mkpath(path); }

// A start-up message's words in the interface language (English until a language file is there).
QString words(const char* key, const char* english) { return Language_Text_Or("MESSAGES", key, english); }

} // namespace

QString Program_Version_Text()
{
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}

// ---- Environment -----------------------------------------------------------------------------

sysinfo::OsFacts StartupEnvironment::osFacts() const { return sysinfo::currentOsFacts(); }

QString StartupEnvironment::platformShortDate(const QDate& date) const
{
    // The platform's own formatter, independent of the program's hand-built Local_Date_Text:
    // where the two disagree the program would write dates the user's system reads otherwise.
    return QLocale().toString(date, fullYearDatePicture());
}

QString StartupEnvironment::programDateText(const QDate& date) const
{
    return Local_Date_Text(date);
}

// No version means there is nothing to compare, so checkCompanionLibrary goes on without a
// question.
std::optional<QString> StartupEnvironment::companionLibraryVersion(QString*, QString*) const { return std::nullopt; }

// An empty path makes Clear_Virtualised_Lang_Folder return before it touches a file.
QString StartupEnvironment::virtualStoreFolder(const QString&) const { return QString(); }

QString StartupEnvironment::documentsFolder() const { return Special_Folder_Path(kFolderMyDocuments); }

// ---- Free routines ---------------------------------------------------------------------------

QString Main_Window_Caption(const QString& companyName)
{
    // Blanks are taken off only to see whether a name is left: a name of three blanks gives the
    // bare title, while "North Lab " gives the title followed by "for North Lab" when the English
    // word is used.
    QString name = companyName;
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.isEmpty())
        return kAppTitle;
    return kAppTitle + QLatin1Char(' ') + resourceOr(1580, "for") + QLatin1Char(' ') + companyName.trimmed();
}

QString Startup_Invariant_Date_Text(const QDateTime& when)
{
    // The C locale keeps the month names English, so the log line reads the same whatever language
    // the desktop or the program uses.
    return QLocale::c().toString(when, QStringLiteral("dd MMM yyyy HH:mm:ss"));
}

// Empties the Lang folder under the given path and leaves a dated note in it. Nothing happens when
// UAC is off, the path is empty or the folder does not exist, so the folder is never made where
// there was none.
void Clear_Virtualised_Lang_Folder(bool uacEnabled, const QString& virtualStoreProgramFolder)
{
    if (!uacEnabled || virtualStoreProgramFolder.isEmpty())
        return;
    QString folder = virtualStoreProgramFolder;
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    folder += QStringLiteral("Lang");
    Write_Log(QStringLiteral("Virtualised Path = ") + folder);
    QDir dir(folder);
    if (!dir.exists())
        return;
    // a.txt is the note left by the previous run. It has to go with the language files, because
    // rmdir removes only an empty folder.
    for (const QString& f : dir.entryList({QStringLiteral("*.ini"), QStringLiteral("a.txt")}, QDir::Files))
        dir.remove(f);
    // When other files are left this fails and the folder stays with them; mkpath then finds it in
    // place and the note is written all the same.
    QDir().rmdir(folder);
    appClock().sleepMs(10);
    QDir().mkpath(folder);
    appClock().sleepMs(10);
    QFile note(folder + QStringLiteral("/a.txt"));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream out(&note);
        out << "Folder Cleared, " << Local_Date_Text(appClock().now(), true) << "\r\n";
    }
}

// Returns the question to put to the user, or an empty text when there is nothing to ask. The
// versions are compared as text, so "1.1.3" would count as different from "1.01.0003".
QString Companion_Library_Question(const QString& internalName, const QString& version, const QString& path)
{
    const QString expected = QStringLiteral("1.01.0003");
    if (internalName != QLatin1String("SSubTmr6") || version == expected)
        return QString();
    return QStringLiteral("File SSubTmr6.dll has an incorrectly version number.") + kCrLf
           + QStringLiteral("Actual file version is: ") + version + kCrLf + QStringLiteral("Version should be: ")
           + expected + kCrLf + QStringLiteral("Path: [") + path + QStringLiteral("]") + kCrLf + kCrLf
           + QStringLiteral("Please contact your supplier for support on this matter.") + kCrLf + kCrLf
           + QStringLiteral("Continue?");
}

// An empty text means the system is accepted. checkWindowsVersion shows any other text as the
// reason for ending.
QString Unsupported_Windows_Text(const sysinfo::OsFacts& facts)
{
    if (sysinfo::Is_Windows_95(facts))
        return QStringLiteral("Windows 95 not supported (required minimum Win98SE)");
    if (sysinfo::Is_Windows_98(facts))
        return QStringLiteral("Windows 98 not supported (required minimum Win98SE)");
    if (sysinfo::Is_Windows_NT3(facts))
        return QStringLiteral("Windows NT3.x not supported (required minimum Win2000)");
    if (sysinfo::Is_Windows_NT4(facts))
        return QStringLiteral("Windows NT4.x not supported (required minimum Win2000)");
    return QString();
}

// ---- The sequence ----------------------------------------------------------------------------

StartupSequence::StartupSequence(StartupEnvironment& environment, StartupWindow* window, bool instanceLocked)
    : m_env(environment), m_window(window), m_instanceLocked(instanceLocked)
{
}

// Steps can call this without testing for a window first. An argument left as nullopt carries no
// value for that property, so a caller can name just the one it means to set.
void StartupSequence::applyToWindow(const QString& control, std::optional<bool> enabled, std::optional<bool> visible)
{
    if (m_window)
        m_window->applyCommand(CommandSetting{control, enabled, visible});
}

StartupOutcome StartupSequence::run()
{
    // Read before the other steps because the UAC state, the help menu, the version check and the
    // log all use these facts.
    m_os = m_env.osFacts();
    // The second-copy check comes before anything that changes a file: a second copy must not
    // empty the running copy's log or working folders.
    if (!checkSecondInstance())
        return StartupOutcome::Ended;
    if (!createApplicationFolders())
        return StartupOutcome::Ended;
    stampSettingsFile();
    // Must come before the next call, which clears the Lang folder only when UAC_Enabled has been
    // found true.
    setUacState();
    Clear_Virtualised_Lang_Folder(appConfig().UAC_Enabled, m_env.virtualStoreFolder(paths::programDir()));
    if (!checkCompanionLibrary())
        return StartupOutcome::Ended;
    if (m_window)
        m_window->setFormIcon();
    resetLogAndWriteHeader();
    prepareWorkingFolders();
    logDeviceVersions();
    if (m_window)
        m_window->loadFormStrings();
    showSplashForAMoment();
    if (!checkCalendar())
        return StartupOutcome::Ended;
    if (!checkWindowsVersion())
        return StartupOutcome::Ended;
    logLocaleAndSystem();
    createProgramFolders();
    setSoftwareDefaults();
    if (m_window)
        m_window->showMainWindow();
    Write_Log(QStringLiteral("Main Form Shown"));
    // Must come before checkDataFolder, which tests the Logger_File_Path in force once the
    // settings are loaded, and before the caption and port steps, which also read the
    // configuration.
    firstPasswordAndSettings();
    if (!checkDataFolder())
        return StartupOutcome::Ended;
    setCommandStatesAndCaption();
    openSerialPortAndReaderCommands();
    reportNetworkDebug();
    return StartupOutcome::Running;
}

bool StartupSequence::checkSecondInstance()
{
    // Holding the instance lock means no other copy is running, so start-up may go on.
    if (m_instanceLocked)
        return true;
    // This copy has read no settings: it says so in the language the running copy speaks.
    const auto inLanguage = [language = Configured_Language_Offset()](int id, const char* english) {
        return resourceIn(language, id, english);
    };
    showProgramMessage(inLanguage(341, "Application is already open!") + kCrLf + kCrLf
                           + inLanguage(342, "This instance will now be closed."),
                       PromptIcon::Information);
    end(StartupEndReason::AlreadyRunning);
    return false;
}

// Makes the folders in list order and stops at the first that fails, naming it in the message.
// Unlike the folders of createProgramFolders, these are required: a failure ends the program.
bool StartupSequence::createApplicationFolders()
{
    const QString root = paths::commonAppData();
    const QStringList folders = {
        root + QStringLiteral("/Kestraven Ltd"),
        paths::dataRoot(),
        paths::dataRoot() + QStringLiteral("/Config"),
        paths::dataRoot() + QStringLiteral("/Lang"),
        paths::dataRoot() + QStringLiteral("/RMA"),
        paths::dataRoot() + QStringLiteral("/1wire"),
        // The writable half of the program folder, which an installation would have made.
        paths::programDir(),
    };
    for (const QString& f : folders) {
        if (!makeFolder(f)) {
            MessageRequest r;
            r.title = kAppTitle;
            r.icon = PromptIcon::Critical;
            r.text = words("APP_FOLDER_NOT_MADE", "Unable to create the folder") + QLatin1Char(' ') + QDir::toNativeSeparators(f)
                     + kCrLf + kCrLf + words("CANNOT_CONTINUE", "Application cannot continue!") + kCrLf + kCrLf
                     + words("CONTACT_ADMINISTRATOR", "Contact your system administrator");
            prompts().message(r);
            end(StartupEndReason::FoldersNotCreated);
            return false;
        }
    }
    // The language files as shipped, where the user has none of that name yet.
    Install_Language_Files();
    return true;
}

// Records when, by whom and with which program version the settings file was last opened.
void StartupSequence::stampSettingsFile()
{
    const QString ini = Main_Ini_Path();
    // Only an absent key gets the 0; a value already in the file is kept.
    if (Read_Ini_String(ini, QStringLiteral("CONFIG"), QStringLiteral("PROMPT_FOR_PASSCODE")) == kIniAbsent)
        Write_Ini_String(ini, QStringLiteral("CONFIG"), QStringLiteral("PROMPT_FOR_PASSCODE"), QStringLiteral("0"));
    // One clock reading serves both entries, so a start at midnight cannot pair the old date with
    // the new time.
    const QDateTime now = appClock().now();
    Write_Ini_String(ini, QStringLiteral("LAST_OPENED"), QStringLiteral("DATE"), Local_Date_Text(now, false));
    Write_Ini_String(ini, QStringLiteral("LAST_OPENED"), QStringLiteral("TIME"), now.toString(QStringLiteral("HH:mm:ss")));
    Write_Ini_String(ini, QStringLiteral("LAST_OPENED"), QStringLiteral("USER"), Network_User_Name().trimmed());
    Write_Ini_String(ini, QStringLiteral("APPLICATION"), QStringLiteral("VERSION"),
                     QStringLiteral("V") + Program_Version_Text());
}

void StartupSequence::setUacState()
{
    // Cleared first, so systems older than Vista and systems other than Windows end up with false
    // without being asked.
    appConfig().UAC_Enabled = false;
    if (isVistaOrLater(m_os))
        appConfig().UAC_Enabled = sysinfo::UAC_Enabled(m_os);
}

bool StartupSequence::checkCompanionLibrary()
{
    QString internalName, path;
    const std::optional<QString> version = m_env.companionLibraryVersion(&internalName, &path);
    if (!version)
        return true;
    const QString question = Companion_Library_Question(internalName, *version, path);
    if (question.isEmpty())
        return true;
    MessageRequest r;
    r.title = kAppTitle;
    r.text = question;
    r.icon = PromptIcon::Question;
    r.buttons = PromptButtons::OkCancel;
    // Only Cancel ends the program; any other result continues with the library as it is.
    if (prompts().message(r) == PromptResult::Cancel) {
        end(StartupEndReason::CompanionLibraryRefused);
        return false;
    }
    return true;
}

// Starts a new log, then puts the configuration and the menus into their starting state. The
// settings are loaded much later, in firstPasswordAndSettings, so what is set here holds for the
// steps in between.
void StartupSequence::resetLogAndWriteHeader()
{
    QFile::remove(paths::programDir() + QStringLiteral("/KALVIX.TXT"));
    Reset_Log_File();

    // Help Fix serves only the Windows versions without the old help viewer.
    applyToWindow(QStringLiteral("mnuVistaHelpFix"), std::nullopt, isVistaOrLater(m_os));
    applyToWindow(QStringLiteral("mnuOnlineHelp"), std::nullopt, false);
    App_Config& c = appConfig();
    c.Calc_Type = 0;
    c.Calc_Minimum_DegC = 90;
    c.Calc_Reference_DegC = 121.11f;
    c.Calc_Z_Slope = 10;
    c.Calc_Enabled = false;
    // Padding with two blanks before the cut gives exactly two characters whatever the language
    // file holds: "F" becomes "F " and a missing unit becomes two blanks.
    c.Calc_Units = (Language_Text(QStringLiteral("KALVIX_CONFIG"), QStringLiteral("F0_UNIT")) + QStringLiteral("  ")).left(2);
    c.Calc_Description = Language_Text(QStringLiteral("KALVIX_CONFIG"), QStringLiteral("F0"));

    Write_Log(QStringLiteral("Kalvix File Created"));
    Write_Log(kRule);
    Write_Log(QStringLiteral("Application path:  ") + paths::programDir());
    Write_Log(kRule);
    Write_Log(QStringLiteral("Lang file Location= ") + Language_Ini_Path());
    Write_Log(kRule);
    applyToWindow(QStringLiteral("mnuFlashMain"), std::nullopt, true);
    applyToWindow(QStringLiteral("mnuWebUpdates"), std::nullopt, true);
    c.Opened_File_Path.clear();

    if (m_window)
        m_window->prepareToolbarImages();
    c.Annotations_Changed = false;
    // The offset is kept in the configuration and also by the language routines, so both are set
    // together. resourceOr reads the configuration's copy, so its texts come from language 0 until
    // another offset is set.
    c.Language_Offset = 0;
    setCurrentLanguageOffset(0);
    applyToWindow(QStringLiteral("mnuWeb_Page"), std::nullopt, true);
    applyToWindow(QStringLiteral("mnuRMArequest"), std::nullopt, true);
    // The hooks are optional, and calling an empty std::function would throw, so each is tested
    // before its call.
    if (shellHooks().releaseLoggerCollections)
        shellHooks().releaseLoggerCollections();
    if (shellHooks().releaseNetworkDevices)
        shellHooks().releaseNetworkDevices();
    c.Single_Byte_Code_Page = Is_Single_Byte_Code_Page();
}

// Clears out what an earlier run left behind. Failures are not reported here and do not stop the
// start-up.
void StartupSequence::prepareWorkingFolders()
{
    const QString program = paths::programDir();
    makeFolder(program + QStringLiteral("/Res"));
    // TEMP is removed with everything in it and made again, so nothing that must survive a restart
    // may be kept there.
    QDir(program + QStringLiteral("/TEMP")).removeRecursively();
    makeFolder(program + QStringLiteral("/TEMP"));
    const QString documents = m_env.documentsFolder();
    if (!documents.isEmpty())
        makeFolder(documents + QStringLiteral("/Data Logger PDF Prints"));
    // Res itself stays. Only the files matching these names are deleted, and anything else in the
    // folder is kept.
    QDir resDir(program + QStringLiteral("/Res"));
    for (const QString& f : resDir.entryList({QStringLiteral("graph.emf"), QStringLiteral("System.emf"),
                                              QStringLiteral("*.sbk")},
                                             QDir::Files))
        resDir.remove(f);
    QFile::remove(program + QStringLiteral("/TOC.TXT"));
}

void StartupSequence::logDeviceVersions()
{
    // A source that is not installed gives an empty text. Its log line is still written, so the
    // block has the same lines on every machine.
    auto text = [](const std::function<QString()>& f) { return f ? f() : QString(); };
    const DeviceVersionSources& v = deviceVersionSources();
    Write_Log(kRule);
    Write_Log(text(v.oneWireDriver));
    Write_Log(kRule);
    Write_Log(QStringLiteral("Company: ") + text(v.networkCompany));
    Write_Log(QStringLiteral("QM9000 ") + text(v.networkControl));
    Write_Log(text(v.ftdiLibrary));
    Write_Log(text(v.networkDriver));
    Write_Log(kRule);
    Write_Log(QStringLiteral("QM2x OCX: ") + text(v.oneWireControl));
    Write_Log(kRule);
}

// Keeps the splash up for at least half a second, looking at the clock every 100 ms. The elapsed
// time must advance while sleepMs waits, or the loop would not end; a replacement clock has to
// respect that.
void StartupSequence::showSplashForAMoment()
{
    if (!m_window)
        return;
    m_window->showSplash();
    const qint64 start = appClock().elapsedMs();
    while (appClock().elapsedMs() - start < 500)
        appClock().sleepMs(100);
    // The splash may have been closed during the wait, so it is closed here only if it is still
    // open.
    if (m_window->splashOpen())
        m_window->closeSplash();
}

// Writes today's date once through the platform and once through the program's own routine and
// requires the same text. Any difference counts, even one in the separators alone.
bool StartupSequence::checkCalendar()
{
    // Taken once, so both texts describe the same day even when midnight passes in between.
    const QDate today = appClock().now().date();
    const QString a = m_env.platformShortDate(today);
    const QString b = m_env.programDateText(today);
    // Logged before the comparison, so the log shows both texts when the program ends here.
    Write_Log(QStringLiteral("Now String = ") + a + QStringLiteral(" ** Gregorian String = ") + b);
    if (a != b) {
        Write_Log(QStringLiteral("Dates are a problem"));
        showProgramMessage(words("DATE_FORMAT_PROBLEM", "Problem with date format!") + kCrLf + kCrLf
                               + words("LOCAL_DATE", "Local Date =") + QLatin1Char(' ') + a + kCrLf
                               + words("GREGORIAN_DATE", "Gregorian Date =") + QLatin1Char(' ') + b + kCrLf + kCrLf
                               + words("DATE_FORMAT_UNUSABLE",
                                       "Kalvix is unable to operate correct in this mode, please change your Windows System Date"),
                           PromptIcon::Exclamation);
        end(StartupEndReason::CalendarMismatch);
        return false;
    }
    Write_Log(QStringLiteral("Dates look ok"));
    Write_Log(kRule);
    return true;
}

bool StartupSequence::checkWindowsVersion()
{
    const QString refusal = Unsupported_Windows_Text(m_os);
    if (refusal.isEmpty())
        return true;
    showProgramMessage(refusal, PromptIcon::Exclamation);
    end(StartupEndReason::UnsupportedWindows);
    return false;
}

void StartupSequence::logLocaleAndSystem()
{
    // The forms write and read numbers with the interface language's decimal character; the
    // log tells support what the desktop's regional settings are, which the forms do not follow.
    appConfig().Decimal_Char = Locale_Decimal_Char_Code();
    const QLocale desktop = QLocale::system();
    const qint16 desktopDecimal = Locale_Decimal_Char_Code(desktop);
    // Logs the code and the character itself: a decimal comma gives "44 [ ,]".
    Write_Log(QStringLiteral("Decimal place character = %1 [ %2]").arg(desktopDecimal).arg(QChar(desktopDecimal)));
    Write_Log(Locale_Country_English());
    Write_Log(QStringLiteral("Lang: ") + Locale_Language_English());
    Write_Log(Locale_Language_Native());
    Write_Log(QStringLiteral("System Default Lang: ") + System_Default_Language_Name());
    Write_Log(QStringLiteral("User Default Lang: ") + User_Default_Language_Name());
    Write_Log(QStringLiteral("System Short Date Code: ") + System_Short_Date_Format());
    // One desktop locale here: the user's is the system's.
    Write_Log(QStringLiteral("User Short Date Code: ") + System_Short_Date_Format());
    Write_Log(kRule);

    // Windows gets its name, service pack, bitness and build number, with a UAC line from Vista
    // on. Other systems get a single description line.
    if (m_os.isWindows) {
        sysinfo::Windows_Version_Info info;
        const QString name = sysinfo::Windows_Version_Name(m_os, &info);
        Write_Log(name + QLatin1Char(' ') + info.Service_Pack + QStringLiteral(" [") + sysinfo::Bitness_Text(m_os)
                  + QStringLiteral("] - ") + info.Version_Number + QLatin1Char('.') + info.Build_Number);
        if (isVistaOrLater(m_os))
            Write_Log(sysinfo::UAC_Enabled(m_os) ? QStringLiteral("User Account Control Enabled!")
                                                 : QStringLiteral("User Account Control Disabled"));
    } else {
        Write_Log(sysinfo::Os_Description(m_os));
    }
    Write_Log(kRule);
    Write_Log(QStringLiteral("Winhlp32.exe:  n/a"));
    Write_Log(kRule);
    // The graph engine is part of the program here; there are no separate engine files to version.
    Write_Log(QStringLiteral("Graph Engine OCX =Unknown"));
    Write_Log(QStringLiteral("Graph Engine DLL =Unknown"));
    Write_Log(kRule);
}

// Makes the folders for logger files and resets the working flags. A failure to make HS or Logger
// Files is shown to the user, but start-up goes on; checkDataFolder later decides whether the data
// folder can be used.
void StartupSequence::createProgramFolders()
{
    const QString program = paths::programDir();
    if (!makeFolder(program + QStringLiteral("/HS")))
        showProgramMessage(resourceOr(332, "Error creating HS Directory."), PromptIcon::Exclamation);
    const QString files = program + QStringLiteral("/Logger Files");
    if (!makeFolder(files))
        showProgramMessage(resourceOr(333, "Error creating Tag File Directory."), PromptIcon::Exclamation);
    Write_Log(QStringLiteral("Logger files folder check"));
    makeFolder(files + QStringLiteral("/Temp"));
    // Files are moved into these: made so that only those who may replace files in Logger Files
    // may remove what is put there.
    for (const char* sub : {"Archive", "Bad Files"})
        if (const QString folder = files + QLatin1Char('/') + QLatin1String(sub); !QFileInfo(folder).isDir())
            fileModes::makeFolderForMoves(folder);

    App_Config& c = appConfig();
    c.Data_From_File = false;
    c.Database_Busy = false;
    c.Download_Saved = false;
    c.Redraw_Busy = false;
    // Only a stored 1 shows the table; a missing setting takes the default 0 and hides it. The
    // window's check mark is set from the same value so the two agree.
    c.Show_Table = Get_User_Setting(kAppTitle, QStringLiteral("Table"), QStringLiteral("Show_Table"), 0).toInt() == 1;
    if (m_window)
        m_window->setShowTableChecked(c.Show_Table);
    c.Electrical_Units_Shown = false;
    c.Reading_Markers = false;
    c.Ask_Log_Descriptor = false;
    c.Default_File_Period = 120;

    if (shellHooks().clearTagSetup)
        shellHooks().clearTagSetup();
    if (shellHooks().resetTransaction)
        shellHooks().resetTransaction();
}

void StartupSequence::setSoftwareDefaults()
{
    if (m_window) {
        m_window->setStatusPanelWidths(true);
        // All eight toolbar buttons start disabled. openSerialPortAndReaderCommands later enables
        // those that fit the reader, and it leaves some untouched, relying on this state.
        for (int i = 1; i <= 8; ++i)
            applyToWindow(Toolbar_Button_Control(i), false, std::nullopt);
    }
    appConfig().Pass_Code = 517293651;
    Write_Log(QStringLiteral("Software Defaults Set"));
}

// The set-up runs first, so that the level is read after the user has had the chance to set a
// password.
void StartupSequence::firstPasswordAndSettings()
{
    Run_First_Password_Setup();
    // The level returned is not used here. The call matters for its side effect: a valid level
    // found only in the older location is written to the settings file.
    Read_Security_Level();
    Load_Config();
}

bool StartupSequence::checkDataFolder()
{
    const QString folder = appConfig().Logger_File_Path;
    // Zero means the folder can be written to. Any other code is turned into the message text and
    // ends the program, since there would be nowhere to keep logger data.
    if (const int err = Folder_Write_Error(folder); err != 0) {
        // A full disk gets different closing advice, as the user can free space without an
        // administrator.
        const bool full = Is_Disk_Full_Error(err);
        // The system's words of a full disk end with their own full stop.
        showProgramMessage(Folder_Write_Refusal(err) + (full ? QString() : QStringLiteral(".")) + kCrLf
                               + words("PATH_IS", "Path =") + QLatin1Char(' ') + folder + kCrLf + kCrLf
                               + words("CANNOT_CONTINUE", "Application cannot continue!") + kCrLf + kCrLf
                               + (full ? words("FREE_SPACE_THEN_START", "Free space on that disk, then start the program again.")
                                       : words("CONTACT_ADMINISTRATOR", "Contact your system administrator")),
                           PromptIcon::Exclamation);
        end(StartupEndReason::DataFolderNotWritable);
        return false;
    }
    // Unlike the data folder itself, a missing Temp folder only brings a message, and start-up
    // continues.
    const QString temp = folder + QStringLiteral("/Temp");
    if (!makeFolder(temp))
        showProgramMessage(words("TEMP_FOLDER_NOT_MADE", "Error creating temp folder!") + kCrLf + kCrLf
                               + words("LOCATION_IS", "Location=") + QLatin1Char(' ') + temp,
                           PromptIcon::Exclamation);
    // Loaded again because the settings have been read since the texts were first put on the
    // window.
    if (m_window)
        m_window->loadFormStrings();
    return true;
}

void StartupSequence::setCommandStatesAndCaption()
{
    if (m_window) {
        Set_Main_Commands(*m_window, QStringLiteral("Clear_Admin_Warning_LockOut"), true, false);
        Set_Main_Commands(*m_window, QStringLiteral("frmOpen_tag_file"), true, false);
    }
    Write_Log(QStringLiteral("Format Date: ") + Startup_Invariant_Date_Text(appClock().now()));
    if (m_window)
        m_window->setCaption(Main_Window_Caption(appConfig().Company_Name));
}

// Opens the port first and then sets the reader commands. The port part does not need a window;
// everything after it does.
void StartupSequence::openSerialPortAndReaderCommands()
{
    const App_Config& c = appConfig();
    const int family = c.Reader_Family;
    // Only these reader families use the serial port. Family 20 on port 12 opens it, while family
    // 18 leaves it alone whatever port is configured.
    const bool serialFamily = (family >= 1 && family <= 6) || family == 20 || family == 21;
    // Any chosen port is opened as chosen (a number above the old range too); "not set" is
    // left to the port code, which keeps its closed state for it.
    if (serialFamily && c.Serial_Port >= 0) {
        if (shellHooks().openCommPort)
            shellHooks().openCommPort();
        if (shellHooks().switchReaderOff)
            shellHooks().switchReaderOff();
    }
    if (!m_window)
        return;
    m_window->setStatusPanelWidths(false);
    m_window->loadFormStrings();

    const QString read = QStringLiteral("mnuRead_Tag"), issue = QStringLiteral("mnuIssue_Tag");
    // Switches the read and issue commands together, on the toolbar and in the menu. Switching
    // them on also disables button 5; switching them off leaves button 5 as setSoftwareDefaults
    // set it, disabled.
    auto readerCommands = [&](bool on) {
        applyToWindow(Toolbar_Button_Control(3), on, std::nullopt);
        applyToWindow(Toolbar_Button_Control(4), on, std::nullopt);
        applyToWindow(read, on, std::nullopt);
        applyToWindow(issue, on, std::nullopt);
        if (on)
            applyToWindow(Toolbar_Button_Control(5), false, std::nullopt);
    };
    if (isOneWireReaderCode(family)) {
        m_window->setStatusPanel1(QStringLiteral("QM2x"), QString());
        // Port 0 means no 1-wire port is chosen, so reading and issuing stay off and the panel
        // shows the plain name.
        if (c.OneWire_Port == 0) {
            readerCommands(false);
        } else {
            readerCommands(true);
            switch (c.OneWire_Adapter) {
            case 1: m_window->setStatusPanel1(QStringLiteral("QM2x: ") + resourceOr(1442, "DS9097E - RS232"), QString()); break;
            case 2: m_window->setStatusPanel1(QStringLiteral("QM2x: ") + resourceOr(1443, "DS1410E - Parallel"), QString()); break;
            case 5: m_window->setStatusPanel1(QStringLiteral("QM2x: ") + resourceOr(1444, "DS9097U - RS232"), QString()); break;
            case 6: m_window->setStatusPanel1(QStringLiteral("QM2x USB"), QStringLiteral("USB")); break;
            // Other adapter codes keep the plain "QM2x" text set above, with the commands enabled.
            default: break;
            }
        }
    } else if (family == 18) {
        // This family enables button 5 alone; buttons 3 and 4 stay disabled from
        // setSoftwareDefaults.
        m_window->setStatusPanel1(QStringLiteral("QM9000 USB"), QStringLiteral("USB"));
        applyToWindow(Toolbar_Button_Control(5), true, std::nullopt);
    } else {
        // Either a port number or a port name is enough: number 0 with a name enables the
        // commands, number 0 without one disables them.
        readerCommands(c.Serial_Port != 0 || !c.Serial_Port_Name.isEmpty());
    }

    // From here on the states are the same for every reader family. Together with the branches
    // above they settle the toolbar that setSoftwareDefaults had disabled.
    applyToWindow(Toolbar_Button_Control(1), true, std::nullopt);
    applyToWindow(Toolbar_Button_Control(2), false, std::nullopt);
    applyToWindow(Toolbar_Button_Control(6), false, std::nullopt);
    applyToWindow(Toolbar_Button_Control(7), false, std::nullopt);
    applyToWindow(Toolbar_Button_Control(8), true, std::nullopt);
    for (const char* on : {"mnuHelp_Top_Level", "mnuOpen_Tag_File", "mnuConfig"})
        applyToWindow(QLatin1String(on), true, std::nullopt);
    for (const char* off : {"mnuSave_Graph_File", "mnu_Export_File", "mnuPrint_Graph", "mnuPrint_Whole_Table",
                            "mnuPrint_Selected_Table", "mnuUnZoom_Graph", "mnuPOP_UNZOOM"})
        applyToWindow(QLatin1String(off), false, std::nullopt);
    m_window->loadFormStrings();
}

void StartupSequence::reportNetworkDebug()
{
    // A missing hook counts as debugging being off. Only the "on" state interrupts the user with a
    // message; both states go to the log.
    if (shellHooks().networkDebugOn && shellHooks().networkDebugOn()) {
        showProgramMessage(words("NETWORK_DEBUG_ON", "QM9000 debugging is ON!"), PromptIcon::Information);
        Write_Log(QStringLiteral("QM9000 debug is on"));
    } else {
        Write_Log(QStringLiteral("QM9000 debug is off"));
    }
}

} // namespace kalvix
