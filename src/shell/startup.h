#pragma once

#include "platform/sysinfo/os_facts.h"
#include "shell/command_states.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// The program's start-up, in its documented order: folders, settings stamp, log header,
// platform checks, About window, shared defaults, the main window shown, first password,
// settings, command states, caption and the serial port. The steps that need the main window
// go through StartupWindow; the facts of the machine come from StartupEnvironment, so a test
// can run the whole sequence against a temporary data root with facts of its choosing.
namespace kalvix {

inline constexpr int kVersionMajor = 4;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionRevision = 4;
// "4.0.4"
QString Program_Version_Text();

// Facts of the machine that start-up asks for; the default reads them from the platform.
class StartupEnvironment {
public:
    virtual ~StartupEnvironment() = default;
    virtual sysinfo::OsFacts osFacts() const;
    // The date as the platform's own "short date" formatting writes it (the locale's
    // formatter, not the program's).
    virtual QString platformShortDate(const QDate& date) const;
    // The date as the program writes it (Local_Date_Text without time).
    virtual QString programDateText(const QDate& date) const;
    // File version of the column tree's companion library; nullopt when it is not installed
    // (always, off Windows). internalName receives the library's internal name.
    virtual std::optional<QString> companionLibraryVersion(QString* internalName, QString* path) const;
    // Where Windows redirects writes into the program folder ("" when it does not).
    virtual QString virtualStoreFolder(const QString& folder) const;
    // The user's documents folder.
    virtual QString documentsFolder() const;
};

// What start-up asks of the main window. It is also the command host (menus and buttons).
class StartupWindow : public CommandHost {
public:
    virtual void setFormIcon() = 0;
    virtual void prepareToolbarImages() = 0;
    virtual void loadFormStrings() = 0;               // Load_Form_Strings("frmQM460")
    virtual void showSplash() = 0;                    // the About window without its Close button
    virtual bool splashOpen() const = 0;
    virtual void closeSplash() = 0;
    // Panel widths; initial: also makes panels 1 to 4 visible and empties panels 2 and 4;
    // later (after the port was opened): the second set of widths, empties panel 4.
    virtual void setStatusPanelWidths(bool initial) = 0;
    // picture: "" (none), "Port_Open", "Port_Closed" or "USB".
    virtual void setStatusPanel1(const QString& text, const QString& picture) = 0;
    virtual void setShowTableChecked(bool checked) = 0;
    virtual void showMainWindow() = 0;
    virtual void setCaption(const QString& caption) = 0;
};

enum class StartupOutcome { Running, Ended };

// Why start-up ended the program (Running: none).
enum class StartupEndReason {
    None,
    AlreadyRunning,
    FoldersNotCreated,
    CompanionLibraryRefused,
    CalendarMismatch,
    UnsupportedWindows,
    DataFolderNotWritable,
};

class StartupSequence {
public:
    // window may be nullptr (no window steps are made); instanceLocked: this copy holds the
    // single-instance lock (taken before anything else, see InstanceLock).
    StartupSequence(StartupEnvironment& environment, StartupWindow* window, bool instanceLocked);

    StartupOutcome run();
    StartupEndReason endReason() const { return m_endReason; }

    // The pieces of run(), in their order; each returns false when the program must end.
    bool checkSecondInstance();
    bool createApplicationFolders();
    void stampSettingsFile();
    void setUacState();
    bool checkCompanionLibrary();
    void resetLogAndWriteHeader();
    void prepareWorkingFolders();
    void logDeviceVersions();
    void showSplashForAMoment();
    bool checkCalendar();
    bool checkWindowsVersion();
    void logLocaleAndSystem();
    void createProgramFolders();
    void setSoftwareDefaults();
    void firstPasswordAndSettings();
    bool checkDataFolder();
    void setCommandStatesAndCaption();
    void openSerialPortAndReaderCommands();
    void reportNetworkDebug();

private:
    void applyToWindow(const QString& control, std::optional<bool> enabled, std::optional<bool> visible);
    void end(StartupEndReason reason) { m_endReason = reason; }

    StartupEnvironment& m_env;
    StartupWindow* m_window;
    bool m_instanceLocked;
    sysinfo::OsFacts m_os;
    StartupEndReason m_endReason = StartupEndReason::None;
};

// The main window's caption: the title alone for a blank company name, else the title, " ",
// string 1580 ("for"), " " and the trimmed company name.
QString Main_Window_Caption(const QString& companyName);

// The date-time as the data files' invariant text: "05 Mar 2009 14:07:09".
QString Startup_Invariant_Date_Text(const QDateTime& when);

// Windows only: removes the language files that Windows redirected into the virtual store, so
// the freshly installed ones are read. Does nothing unless uacEnabled and the folder exists.
void Clear_Virtualised_Lang_Folder(bool uacEnabled, const QString& virtualStoreProgramFolder);

// The question start-up asks about a companion library of the wrong version (empty: none).
QString Companion_Library_Question(const QString& internalName, const QString& version, const QString& path);

// The refusal text for an old Windows version ("" for any other system).
QString Unsupported_Windows_Text(const sysinfo::OsFacts& facts);

} // namespace kalvix
