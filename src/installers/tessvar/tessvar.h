#pragma once

#include "platform/clock.h"

#include <QString>
#include <QStringList>

#include <optional>

// Tessvar: removes an older installation made with the Wise installation system. Its command
// line names that installation's uninstall record; the record's uninstall entry names the Wise
// uninstaller "UNWISE.EXE" and the installation's log file. Tessvar runs the uninstaller in its
// automatic mode, waits for it to end (at most 600 s) and ends. It shows nothing, and nothing in
// Kalvix4 starts it.
namespace kalvix::tessvar {

// What Tessvar needs of the machine.
class TessvarPlatform {
public:
    virtual ~TessvarPlatform() = default;
    // The "UninstallString" of the named uninstall record, at most 254 characters; nullopt when
    // there is no such record or value.
    virtual std::optional<QString> uninstallString(const QString& keyName) = 0;
    virtual bool fileExists(const QString& path) = 0;
    // Starts program with the arguments, each passed as it is (no shell), and does not wait for
    // it; it keeps running when Tessvar ends. False when it could not be started.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
    // Whether a running process has this executable name (compared in capitals).
    virtual bool isProcessRunning(const QString& executableName) = 0;
    virtual void processEvents() = 0;
};

inline constexpr int kUninstallWaitLimitMs = 600 * 1000;

// The uninstaller and its argument in an uninstall entry.
struct UninstallCommand {
    QString program;    // up to and including "UNWISE.EXE"
    QString logFile;    // the rest of the entry
};
// nullopt when the entry does not name "UNWISE.EXE" (in any letter case).
std::optional<UninstallCommand> Split_Uninstall_String(const QString& entry);

enum class TessvarOutcome {
    NoKeyName,            // command line shorter than 2 characters
    NoUninstallEntry,     // no such record, or no entry in it
    NotWise,              // the entry names another uninstaller
    UninstallerMissing,
    LogFileMissing,
    StartFailed,
    UninstallerEnded,
    TimedOut,             // still running after 600 s: left running
};

// The whole work of Tessvar for its command line.
TessvarOutcome Run_Tessvar(const QString& commandLine, TessvarPlatform& platform, Clock& clock);

// 0 when the uninstaller ran and ended; 1 when nothing was run; 2 when it was still running at
// the time limit.
int exitCodeFor(TessvarOutcome outcome);

// The Linux machine. An uninstall record is the file "<key name>.ini" in the folder
// "Kestraven Ltd/Uninstall" of the user's or the system's shared data folders (the first found
// wins); its key UninstallString holds the entry. A key name is one file name: one with a path
// separator, or "." or "..", names no record. The process list is read from /proc.
class LinuxTessvarPlatform final : public TessvarPlatform {
public:
    // recordFolders: where records are looked for; empty means the shared data folders.
    explicit LinuxTessvarPlatform(QStringList recordFolders = {});

    std::optional<QString> uninstallString(const QString& keyName) override;
    bool fileExists(const QString& path) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    bool isProcessRunning(const QString& executableName) override;
    void processEvents() override;

    // The executable names of the live processes (zombies left out): the name the kernel keeps
    // and the file name of the first command-line word.
    static QStringList Running_Program_Names(const QString& procRoot = QStringLiteral("/proc"));

private:
    QStringList m_folders;
};

} // namespace kalvix::tessvar
