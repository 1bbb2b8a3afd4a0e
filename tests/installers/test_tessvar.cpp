/*
 * Checks how Run_Tessvar turns a key name into a finished uninstall: it looks the name up, splits
 * the entry after the UNWISE.EXE marker into program and log file, requires both files, starts the
 * program with /a and the log path, and waits until the process is gone or ten minutes have
 * passed. The table and midnight tests use a fake platform that shares its clock with the run, so
 * long waits cost no real time. The Linux tests use real files, a real script and a made-up
 * process folder.
 */
#include "installers/tessvar/tessvar.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

namespace kalvix::tessvar {
namespace {

// A machine with uninstall records, files, and an uninstaller that runs for a set time.
class FakeTessvarPlatform final : public TessvarPlatform {
public:
    explicit FakeTessvarPlatform(const Clock& clock) : m_clock(clock) {}

    QMap<QString, QString> records;
    QSet<QString> files;
    bool startWorks = true;
    qint64 runsForMs = 3000;   // < 0: never ends
    QStringList asked;
    QList<QPair<QString, QStringList>> started;
    int processChecks = 0;

    std::optional<QString> uninstallString(const QString& keyName) override
    {
        asked << keyName;
        return records.contains(keyName) ? std::optional<QString>(records.value(keyName)) : std::nullopt;
    }
    bool fileExists(const QString& path) override { return files.contains(path); }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        started.append({program, arguments});
        m_startedAt = m_clock.elapsedMs();
        return startWorks;
    }
    bool isProcessRunning(const QString& executableName) override
    {
        ++processChecks;
        EXPECT_EQ(executableName.toUpper(), "UNWISE.EXE");
        if (started.isEmpty() || !startWorks)
            return false;
        // With a start at 100 ms and runsForMs 3000 the process is gone from 3100 ms on; with 0 it
        // is gone at the first check.
        return runsForMs < 0 || m_clock.elapsedMs() - m_startedAt < runsForMs;
    }
    void processEvents() override {}

private:
    const Clock& m_clock;
    qint64 m_startedAt = 0;
};

const QString kWiseEntry = R"(C:\WINDOWS\UNWISE.EXE C:\Program Files\Old\INSTALL.LOG)";

TEST(Tessvar, RunsTheWiseUninstallerWithAnArgumentListAndWaitsAtMostTenMinutes)
{
    struct Case {
        const char* name;
        QString commandLine;
        QString entry;            // the record's entry; empty: no record
        QSet<QString> files;
        bool startWorks;
        qint64 runsForMs;
        TessvarOutcome outcome;
        QString program;          // empty: nothing started
        QString logFile;
        // A range, as the run may notice the end up to 500 ms late: 100 ms before the start plus
        // 3000 ms of running gives 3100 to 3600.
        qint64 minEndMs, maxEndMs;
    };
    const QString unwise = R"(C:\WINDOWS\UNWISE.EXE)";
    const QString log = R"(C:\Program Files\Old\INSTALL.LOG)";
    const QString oddUnwise = R"(/opt/Old "App" $(x)/it's; `y` | z/UNWISE.EXE)";
    const QString oddLog = R"(/opt/Old "App" $(x)/in stall & 'log'.LOG)";
    // Runs that fail before or at the start end at exactly 100 ms. The MSI case has neither the
    // marker nor any file and still expects NotWise, so the marker is checked before the files.
    const Case cases[] = {
        {"one character", "X", kWiseEntry, {unwise, log}, true, 3000, TessvarOutcome::NoKeyName, "", "", 100, 100},
        {"blanks only", "   ", kWiseEntry, {unwise, log}, true, 3000, TessvarOutcome::NoKeyName, "", "", 100, 100},
        {"no record", "Unknown", "", {unwise, log}, true, 3000, TessvarOutcome::NoUninstallEntry, "", "", 100, 100},
        {"an MSI installation", "Old Product", "MsiExec.exe /X{12345678-1234-1234-1234-123456789012}", {}, true, 3000,
         TessvarOutcome::NotWise, "", "", 100, 100},
        {"uninstaller missing", "Old Product", kWiseEntry, {log}, true, 3000, TessvarOutcome::UninstallerMissing, "", "", 100, 100},
        {"log file missing", "Old Product", kWiseEntry, {unwise}, true, 3000, TessvarOutcome::LogFileMissing, "", "", 100, 100},
        {"cannot start", "Old Product", kWiseEntry, {unwise, log}, false, 3000, TessvarOutcome::StartFailed, unwise, log, 100, 100},
        {"ends after 3 s", "Old Product", kWiseEntry, {unwise, log}, true, 3000, TessvarOutcome::UninstallerEnded, unwise, log,
         3100, 3600},
        {"ends at once", "Old Product", kWiseEntry, {unwise, log}, true, 0, TessvarOutcome::UninstallerEnded, unwise, log, 100, 100},
        {"marker in lower case", "Old Product", R"(c:\windows\unwise.exe c:\old\install.log)",
         {R"(c:\windows\unwise.exe)", R"(c:\old\install.log)"}, true, 3000, TessvarOutcome::UninstallerEnded,
         R"(c:\windows\unwise.exe)", R"(c:\old\install.log)", 3100, 3600},
        {"blanks before the entry", "Old Product", "   " + kWiseEntry + "  ", {unwise, log}, true, 3000,
         TessvarOutcome::UninstallerEnded, unwise, log, 3100, 3600},
        {"blanks, quotes and shell characters", "Old Product", oddUnwise + " " + oddLog, {oddUnwise, oddLog}, true, 1000,
         TessvarOutcome::UninstallerEnded, oddUnwise, oddLog, 1100, 1600},
        {"never ends", "Old Product", kWiseEntry, {unwise, log}, true, -1, TessvarOutcome::TimedOut, unwise, log,
         100 + 600000, 100 + 600500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        FakeTessvarPlatform platform(clock);
        if (!c.entry.isEmpty())
            platform.records.insert("Old Product", c.entry);
        platform.files = c.files;
        platform.startWorks = c.startWorks;
        platform.runsForMs = c.runsForMs;

        const TessvarOutcome outcome = Run_Tessvar(c.commandLine, platform, clock);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(exitCodeFor(outcome),
                  c.outcome == TessvarOutcome::UninstallerEnded ? 0 : c.outcome == TessvarOutcome::TimedOut ? 2 : 1);
        if (c.program.isEmpty()) {
            EXPECT_TRUE(platform.started.isEmpty());
        } else {
            ASSERT_EQ(platform.started.size(), 1);
            EXPECT_EQ(platform.started[0].first, c.program);
            // The list has exactly two entries, so the blanks in the log path must not split it.
            // The outer parentheses keep the comma in the braces from ending the macro argument.
            EXPECT_EQ(platform.started[0].second, (QStringList{"/a", c.logFile}));
        }
        EXPECT_EQ(platform.asked.isEmpty(), c.outcome == TessvarOutcome::NoKeyName);
        EXPECT_GE(clock.elapsedMs(), c.minEndMs);
        EXPECT_LE(clock.elapsedMs(), c.maxEndMs);
    }
}

TEST(Tessvar, WaitAcrossMidnightEndsAfterTenMinutes)
{
    // Ten minutes from 23:55 end at 00:05 the next day, so a wait measured by the time of day
    // alone would see it fall back at midnight and miss its limit.
    test::FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 55, 0)));
    FakeTessvarPlatform platform(clock);
    platform.records.insert("Old Product", kWiseEntry);
    platform.files = {R"(C:\WINDOWS\UNWISE.EXE)", R"(C:\Program Files\Old\INSTALL.LOG)"};
    platform.runsForMs = -1;
    EXPECT_EQ(Run_Tessvar("Old Product", platform, clock), TessvarOutcome::TimedOut);
    EXPECT_EQ(clock.now().date(), QDate(2026, 12, 15));
    EXPECT_LE(clock.elapsedMs(), 100 + 600500);
}

TEST(Tessvar, SplitsTheEntryAfterTheMarker)
{
    // Without the marker there is no result at all; with the marker and nothing after it there is
    // a result with an empty log path.
    EXPECT_FALSE(Split_Uninstall_String("C:\\Old\\uninst.exe C:\\x.log"));
    const auto only = Split_Uninstall_String("C:\\WINDOWS\\UNWISE.EXE");
    ASSERT_TRUE(only);
    EXPECT_EQ(only->program, "C:\\WINDOWS\\UNWISE.EXE");
    EXPECT_EQ(only->logFile, "");
}

// Creates missing parent folders first. The file is closed when f goes out of scope, so its bytes
// are written out before the caller reads or runs it.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// The Linux machine: a record file, a real uninstaller (a script named UNWISE.EXE) in a folder
// whose name holds blanks, quotes and shell characters, and the real process list.
TEST(Tessvar, OnLinuxTheRecordsUninstallerRunsWithEachPathAsOneArgument)
{
    QTemporaryDir dir;
    const QString records = dir.path() + "/records";
    // If a shell ever expanded this path, touch would leave a file named hacked behind, which the
    // last checks look for.
    const QString app = dir.path() + "/Old \"App\" $(touch hacked); `x` & 'y'";
    // The script writes each argument it gets on a line of its own into a file next to itself; the
    // quoted "$@" keeps blanks inside an argument.
    const QString uninstaller = writeFile(app + "/UNWISE.EXE",
                                          "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments.txt\"\n");
    QFile::setPermissions(uninstaller, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString log = writeFile(app + "/IN STALL;$HOME.LOG", "log");
    writeFile(records + "/Old Product.ini", ("[Uninstall]\nDisplayName=Old\nUninstallString=" + uninstaller + " " + log + "\n").toUtf8());

    LinuxTessvarPlatform platform({records});
    // The value holds semicolons, quotes and dollar signs and must come back unchanged, so the
    // record cannot be read with ini rules that cut or unescape it.
    EXPECT_EQ(platform.uninstallString("Old Product"), uninstaller + " " + log);
    EXPECT_EQ(platform.uninstallString("Missing"), std::nullopt);
    // The command line names a record, never a file elsewhere.
    EXPECT_EQ(platform.uninstallString("../records/Old Product"), std::nullopt);

    EXPECT_EQ(Run_Tessvar("Old Product", platform, appClock()), TessvarOutcome::UninstallerEnded);
    QFile arguments(app + "/arguments.txt");
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()), "/a\n" + log + "\n");
    EXPECT_FALSE(QFile::exists(app + "/hacked"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/hacked"));
}

// The state letter after the name in stat decides whether a process counts: S is kept, Z is not. A
// folder whose name is not a number, such as self, is passed over.
TEST(Tessvar, ProcessListNamesLiveProgramsOnly)
{
    QTemporaryDir proc;
    writeFile(proc.path() + "/101/stat", "101 (UNWISE.EXE) S 1 1 1");
    writeFile(proc.path() + "/101/comm", "UNWISE.EXE\n");
    // The length is given because the zero bytes between the arguments would otherwise end the
    // text: 8 + 20 + 3 = 31.
    writeFile(proc.path() + "/101/cmdline", QByteArray("/bin/sh\0/opt/old/UNWISE.EXE\0/a\0", 31));
    writeFile(proc.path() + "/102/stat", "102 (unwise.exe) Z 1 1 1");   // ended, not yet collected
    writeFile(proc.path() + "/102/comm", "unwise.exe\n");
    writeFile(proc.path() + "/103/stat", "103 (wine-preloader) S 1 1 1");
    writeFile(proc.path() + "/103/comm", "wine-preloader\n");
    writeFile(proc.path() + "/103/cmdline", QByteArray("C:\\windows\\Unwise.exe\0/a\0", 25));
    writeFile(proc.path() + "/self/stat", "1 (x) S");
    const QStringList names = LinuxTessvarPlatform::Running_Program_Names(proc.path());
    EXPECT_TRUE(names.contains("UNWISE.EXE"));
    // This name and Unwise.exe below stand only in the command lines of 101 and 103, so they show
    // that the first argument is read too and cut after its last slash or backslash.
    EXPECT_TRUE(names.contains("sh"));
    EXPECT_TRUE(names.contains("Unwise.exe"));
    // contains() is case-sensitive here and each process spells the name in its own way, so this
    // spelling could come only from the ended process 102.
    EXPECT_FALSE(names.contains("unwise.exe"));
    EXPECT_FALSE(names.contains("x"));
}

} // namespace
} // namespace kalvix::tessvar
