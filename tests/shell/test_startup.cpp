/*
 * Runs the whole start-up sequence against a temporary data root, a fake clock, scripted prompts
 * and a window that records what is done to it. A test prepares settings, files or environment
 * facts, calls runStartup, then checks the outcome, the end reason, the log, the settings and the
 * last message. Config, hooks and language are global and are reset around each fixture test. Many
 * tests show how far start-up got before it ended: a wrong calendar stops it before the window
 * appears, an unwritable data folder after, and a second copy before it writes anything.
 */
#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/config.h"
#include "shell/dispatcher_hooks.h"
#include "platform/system_error_text.h"
#include "shell/instance_lock.h"
#include "shell/log.h"
#include "shell/startup.h"
#include "shell/strings.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/small_file_system.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <cerrno>

namespace kalvix {
namespace {

// The main window reduced to what start-up does to it.
class RecordingWindow : public StartupWindow {
public:
    // One form is reported as loaded and no other, so a step that asks about open forms gets a
    // fixed answer.
    bool isFormLoaded(const QString& name) const override { return name == QLatin1String("frmQM460"); }
    bool serialPortOpen() const override { return portOpen; }
    bool reportGraphAtFullView() const override { return true; }
    void unloadForm(const QString&) override {}
    void maximiseForm(const QString&) override {}
    void applyCommand(const CommandSetting& s) override
    {
        // An unset optional means the command leaves that property alone, so the map keeps the
        // value from an earlier command. What a test reads is the last value set.
        if (s.enabled)
            enabled[s.control] = *s.enabled;
        if (s.visible)
            visible[s.control] = *s.visible;
    }
    void setFormIcon() override { calls << QStringLiteral("icon"); }
    void prepareToolbarImages() override { calls << QStringLiteral("toolbar images"); }
    void loadFormStrings() override { calls << QStringLiteral("texts"); }
    void showSplash() override
    {
        splash = true;
        // The time comes from the fake clock, so the length of the splash can be measured without
        // waiting. Without a clock the stamp is 0.
        splashShownAt = clock ? clock->elapsedMs() : 0;
        calls << QStringLiteral("splash");
    }
    bool splashOpen() const override { return splash; }
    void closeSplash() override
    {
        splash = false;
        splashClosedAt = clock ? clock->elapsedMs() : 0;
    }
    // The two calls for panel widths are recorded under different names, so their place among the
    // other steps can be told apart.
    void setStatusPanelWidths(bool initial) override { calls << (initial ? QStringLiteral("widths 1") : QStringLiteral("widths 2")); }
    void setStatusPanel1(const QString& text, const QString& picture) override
    {
        panel1 = text;
        panel1Picture = picture;
    }
    void setShowTableChecked(bool checked) override { showTableChecked = checked; }
    void showMainWindow() override { calls << QStringLiteral("shown"); }
    void setCaption(const QString& c) override { caption = c; }

    // Not owned. SetUp points it at the fixture's clock, which is declared before the window and
    // so outlives it.
    Clock* clock = nullptr;
    bool portOpen = false;
    bool splash = false;
    // -1 marks a splash that was not shown or not closed, since a real stamp starts at 0.
    qint64 splashShownAt = -1, splashClosedAt = -1;
    // QMap::value() gives false for a missing key, so a false reading covers a control that was
    // switched off as well as one that was not touched.
    QMap<QString, bool> enabled, visible;
    QStringList calls;
    QString panel1, panel1Picture, caption;
    bool showTableChecked = false;
};

class ScriptedEnvironment : public StartupEnvironment {
public:
    sysinfo::OsFacts osFacts() const override { return os; }
    // By default the platform's date is the program's own text, which makes the calendar check
    // agree; a test sets platformDate to force a mismatch.
    QString platformShortDate(const QDate& d) const override
    {
        return platformDate.isEmpty() ? StartupEnvironment::programDateText(d) : platformDate;
    }
    // An empty version means the library is not found. The two output strings are written just
    // when a version is returned, and the pointers must then be valid.
    std::optional<QString> companionLibraryVersion(QString* internalName, QString* path) const override
    {
        if (companionVersion.isEmpty())
            return std::nullopt;
        *internalName = QStringLiteral("SSubTmr6");
        *path = QStringLiteral("C:\\Windows\\System32\\SSubTmr6.dll");
        return companionVersion;
    }
    QString documentsFolder() const override { return documents; }

    sysinfo::OsFacts os;
    QString platformDate;
    QString companionVersion;
    QString documents;
};

class StartupTest : public ::testing::Test {
protected:
    // Runs on globals that other tests also use, so config and hooks are put back to defaults
    // before the test adds its own. The documents folder lies inside the temporary root, which
    // keeps the print folder that start-up creates out of the real user's documents.
    void SetUp() override
    {
        appConfig() = App_Config{};
        shellHooks() = ShellHooks{};
        setConfigFactsProvider([] { return ConfigFacts{QStringLiteral("tester"), QString(), QString()}; });
        window.clock = &clock;
        env.documents = root.path() + QStringLiteral("/Documents");
        QDir().mkpath(env.documents);
    }
    void TearDown() override
    {
        setConfigFactsProvider({});
        shellHooks() = ShellHooks{};
        appConfig() = App_Config{};
        // The language offset is kept apart from the config, so resetting the config would not
        // bring back the first language.
        setCurrentLanguageOffset(0);
    }

    // Each call builds a new sequence on the same window, environment and prompts, so records pile
    // up when a test starts twice. The argument says whether this copy holds the instance lock;
    // false plays the second copy. The end reason is saved here because the sequence is gone after
    // the return.
    StartupOutcome runStartup(bool locked = true)
    {
        StartupSequence sequence(env, &window, locked);
        const StartupOutcome outcome = sequence.run();
        reason = sequence.endReason();
        return outcome;
    }
    // A file that cannot be opened reads as empty, so a missing file and an empty one look alike;
    // tests that must tell them apart check for existence as well.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Cuts the stamp off each log line to compare the words alone. The marker is 8 characters
    // long, one space, three stars and four spaces, so the text starts at its position plus 8.
    // Lines without the marker are kept whole.
    QStringList logLines() const
    {
        QStringList out;
        for (const QString& line : QString::fromUtf8(readAll(Log_File_Path())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const int at = line.indexOf(QStringLiteral(" ***    "));
            out << (at < 0 ? line : line.mid(at + 8));
        }
        return out;
    }
    QString ini(const char* section, const char* key) const
    {
        return Read_Ini_String(Main_Ini_Path(), QLatin1String(section), QLatin1String(key));
    }

    // Declared first, so it is built before the other members and destroyed after them.
    test::TempDataRoot root;
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    ScriptedEnvironment env;
    RecordingWindow window;
    StartupEndReason reason = StartupEndReason::None;
};

TEST_F(StartupTest, FreshDataRootGetsItsFoldersSettingsAndLog)
{
    ASSERT_EQ(runStartup(), StartupOutcome::Running);
    EXPECT_EQ(reason, StartupEndReason::None);

    const QString data = paths::dataRoot(), program = paths::programDir();
    for (const QString& folder : {data + QStringLiteral("/Config"), data + QStringLiteral("/Lang"), data + QStringLiteral("/RMA"),
                                  data + QStringLiteral("/1wire"), program + QStringLiteral("/Res"), program + QStringLiteral("/TEMP"),
                                  program + QStringLiteral("/HS"), program + QStringLiteral("/Logger Files"),
                                  program + QStringLiteral("/Logger Files/Archive"), program + QStringLiteral("/Logger Files/Temp"),
                                  program + QStringLiteral("/Logger Files/Bad Files"),
                                  env.documents + QStringLiteral("/Data Logger PDF Prints")})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();

    EXPECT_EQ(ini("CONFIG", "PROMPT_FOR_PASSCODE"), QStringLiteral("0"));
    // Time and date come from the fake clock, which starts at 10:00:00 on 14 December 2026.
    EXPECT_EQ(ini("LAST_OPENED", "TIME"), QStringLiteral("10:00:00"));
    EXPECT_EQ(ini("LAST_OPENED", "DATE"), env.programDateText(QDate(2026, 12, 14)));
    EXPECT_EQ(ini("APPLICATION", "VERSION"), QStringLiteral("V4.0.4"));
    EXPECT_EQ(ini("MAIN_CONFIG", "LOGGER_TYPE"), QStringLiteral("11"));
    EXPECT_EQ(ini("MAIN_CONFIG", "LANGUAGE"), QStringLiteral("0"));
    EXPECT_EQ(ini("GRAPH_CALCULATIONS", "REFERENCE_DEGC"), QStringLiteral("121.11"));

    // The header comes first after the log was emptied; lines of earlier steps are gone.
    const QStringList log = logLines();
    const QString rule(43, QLatin1Char('-'));
    ASSERT_GE(log.size(), 6);
    EXPECT_EQ(log.mid(0, 6), (QStringList{QStringLiteral("Kalvix File Created"), rule,
                                          QStringLiteral("Application path:  ") + program, rule,
                                          QStringLiteral("Lang file Location= ") + Language_Ini_Path(0), rule}));
    QStringList order = {QStringLiteral("Dates look ok"), QStringLiteral("Logger files folder check"),
                         QStringLiteral("Software Defaults Set"), QStringLiteral("Main Form Shown"),
                         QStringLiteral("Set config defaults before opening database"),
                         QStringLiteral("Config closed and read ok"), QStringLiteral("Format Date: 14 Dec 2026 10:00:00"),
                         QStringLiteral("QM9000 debug is off")};
    // Searching from the last match checks the order as well as the presence of the lines. When a
    // line is missing the position stays put, so the remaining ones are still looked for.
    qsizetype at = 0;
    for (const QString& line : order) {
        const qsizetype found = log.indexOf(line, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString();
        if (found >= 0)
            at = found;
    }

    // The first start asks for a new software password.
    EXPECT_FALSE(prompts.inputs().isEmpty());
    // A fresh file names the 1-Wire adapter on USB port 1: Read and Issue are offered.
    EXPECT_EQ(window.panel1, QStringLiteral("QM2x USB"));
    EXPECT_EQ(window.panel1Picture, QStringLiteral("USB"));
    // Button 3 goes with the reader commands and button 5 with the network reader, so a 1-Wire
    // adapter switches on the first and not the second.
    EXPECT_TRUE(window.enabled.value(Toolbar_Button_Control(3)));
    EXPECT_FALSE(window.enabled.value(Toolbar_Button_Control(5)));
    EXPECT_FALSE(window.enabled.value(Toolbar_Button_Control(2)));
    EXPECT_TRUE(window.enabled.value(QStringLiteral("mnuConfig")));
    EXPECT_EQ(window.caption, QStringLiteral("Kalvix4 for Kalvix User"));
    EXPECT_LT(window.calls.indexOf(QStringLiteral("splash")), window.calls.indexOf(QStringLiteral("shown")));
}

TEST_F(StartupTest, SplashStaysAtLeastHalfASecond)
{
    ASSERT_EQ(runStartup(), StartupOutcome::Running);
    // Stops if the splash was not shown, since -1 would make the difference below meaningless. A
    // splash that was not closed fails the next check, because its stamp is still -1.
    ASSERT_GE(window.splashShownAt, 0);
    EXPECT_GE(window.splashClosedAt - window.splashShownAt, 500);
    EXPECT_FALSE(window.splash);
}

TEST_F(StartupTest, WorkingFoldersAreEmptiedButOtherFilesKept)
{
    const QString program = paths::programDir();
    // Made by hand before the start, since the files below need their folders. The subfolder shows
    // that TEMP is emptied at depth and not just of its direct files.
    QDir().mkpath(program + QStringLiteral("/TEMP/sub"));
    QDir().mkpath(program + QStringLiteral("/Res"));
    for (const char* f : {"/TEMP/a.tmp", "/TEMP/sub/b.tmp", "/Res/graph.emf", "/Res/System.emf", "/Res/x.sbk",
                          "/Res/Tagbk.ssd", "/TOC.TXT", "/KALVIX.TXT"}) {
        QFile file(program + QLatin1String(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(runStartup(), StartupOutcome::Running);
    // isEmpty() also counts folders, so the emptied sub must be gone too.
    EXPECT_TRUE(QDir(program + QStringLiteral("/TEMP")).isEmpty());
    for (const char* gone : {"/Res/graph.emf", "/Res/System.emf", "/Res/x.sbk", "/TOC.TXT", "/KALVIX.TXT"})
        EXPECT_FALSE(QFile::exists(program + QLatin1String(gone))) << gone;
    // Res is cleaned by kind of file: the .emf and .sbk files go while this one stays.
    EXPECT_TRUE(QFile::exists(program + QStringLiteral("/Res/Tagbk.ssd")));
}

TEST_F(StartupTest, SecondCopyEndsBeforeTouchingTheFirstOnesFiles)
{
    InstanceLock first;
    ASSERT_TRUE(first.tryLock());
    // The first copy starts up completely, so that there are a log and settings for the second
    // copy to leave alone.
    ASSERT_EQ(runStartup(), StartupOutcome::Running);
    // Made after the first start, because a start empties TEMP; a second copy that got as far as
    // the cleaning would delete it.
    const QString tempFile = paths::programDir() + QStringLiteral("/TEMP/working.tmp");
    {
        // The block closes the file, so its bytes are on disk before they are read back.
        QFile f(tempFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("in use");
    }
    Write_Log(QStringLiteral("first copy at work"));
    const QByteArray logBefore = readAll(Log_File_Path());
    const QByteArray iniBefore = readAll(Main_Ini_Path());

    InstanceLock second;
    EXPECT_FALSE(second.tryLock());
    // With the clock a minute further on, a last-opened time written by the second copy would
    // differ and show up in the byte comparison of the settings.
    clock.advance(60'000);
    // The first start has already shown or may have shown messages, so the check is for exactly
    // one more.
    const qsizetype asked = prompts.messages().size();
    EXPECT_EQ(runStartup(second.isLocked()), StartupOutcome::Ended);
    EXPECT_EQ(reason, StartupEndReason::AlreadyRunning);

    ASSERT_EQ(prompts.messages().size(), asked + 1);
    EXPECT_EQ(prompts.messages().last().text,
              QStringLiteral("Application is already open!\r\n\r\nThis instance will now be closed."));
    EXPECT_EQ(prompts.messages().last().icon, PromptIcon::Information);
    EXPECT_EQ(readAll(Log_File_Path()), logBefore);
    EXPECT_EQ(readAll(Main_Ini_Path()), iniBefore);
    EXPECT_EQ(readAll(tempFile), QByteArray("in use"));

    // Once the first copy has gone, the next one may start.
    first.unlock();
    EXPECT_TRUE(second.tryLock());
}

// The second copy has read no settings when it is turned away: it learns the language from the
// running copy's settings (the start language where they name none) and writes nothing, not
// even a log line for a settings file that is not there.
TEST_F(StartupTest, SecondCopySaysSoInTheLanguageOfTheSettings)
{
    InstanceLock first;
    ASSERT_TRUE(first.tryLock());
    ASSERT_EQ(runStartup(), StartupOutcome::Running);
    // A language named in the settings wins, even "0" against a start language of 6000. The start
    // language steps in where the key is missing, the file is missing or the value is no language,
    // as with "7". With neither of them the text is English.
    const struct {
        const char* setting;   // [MAIN_CONFIG] LANGUAGE; nullptr: no key, "" : no settings file
        const char* start;     // [START_LANG] LANG; nullptr: no start file
        const char* words;
    } cases[] = {
        {"9000", nullptr, "Die Anwendung ist bereits geöffnet!\r\n\r\nDiese Instanz wird jetzt beendet."},
        {"6000", "3000", "L'application est déjà ouverte !\r\n\r\nCette instance va maintenant se fermer."},
        {nullptr, "11000", "A aplicação já está aberta!\r\n\r\nEsta instância vai ser encerrada."},
        {"7", "3000", "De toepassing is al geopend!\r\n\r\nDit exemplaar wordt nu afgesloten."},
        {"", "9000", "Die Anwendung ist bereits geöffnet!\r\n\r\nDiese Instanz wird jetzt beendet."},
        {"", nullptr, "Application is already open!\r\n\r\nThis instance will now be closed."},
        {"0", "6000", "Application is already open!\r\n\r\nThis instance will now be closed."},
    };
    // The rounds share one settings file, so each brings it into its own state first: "" removes
    // the file, nullptr deletes just the key that the round before wrote, and a value creates the
    // file again if it is gone.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(none)") + " / " + (c.start ? c.start : "(none)"));
        const QString main = Main_Ini_Path(), start = Start_Language_Ini_Path();
        QFile::remove(start);
        if (c.start)
            ASSERT_NE(Write_Ini_String(start, QStringLiteral("START_LANG"), QStringLiteral("LANG"), QLatin1String(c.start)), 0);
        if (c.setting && !*c.setting)
            QFile::remove(main);
        else if (c.setting)
            ASSERT_NE(Write_Ini_String(main, QStringLiteral("MAIN_CONFIG"), QStringLiteral("LANGUAGE"), QLatin1String(c.setting)), 0);
        else
            ASSERT_NE(Delete_Ini_Key(main, QStringLiteral("MAIN_CONFIG"), QStringLiteral("LANGUAGE")), 0);
        // Read after the preparation above, so a difference later can come only from the start of
        // the second copy.
        const QByteArray logBefore = readAll(Log_File_Path());
        const bool mainThere = QFileInfo::exists(main);
        const QByteArray mainBefore = readAll(main);

        const qsizetype asked = prompts.messages().size();
        // The first lock is still held by this test; false tells the sequence that its own attempt
        // to lock failed.
        EXPECT_EQ(runStartup(false), StartupOutcome::Ended);
        EXPECT_EQ(reason, StartupEndReason::AlreadyRunning);
        ASSERT_EQ(prompts.messages().size(), asked + 1);
        EXPECT_EQ(prompts.messages().last().text, QString::fromUtf8(c.words));
        EXPECT_EQ(readAll(Log_File_Path()), logBefore);
        // A missing file and an empty one read the same, so existence is compared too: the second
        // copy must not create a settings file.
        EXPECT_EQ(QFileInfo::exists(main), mainThere);
        EXPECT_EQ(readAll(main), mainBefore);
    }
}

// The calendar check compares two independent writers of today's date: the locale's own
// short date and the program's Local_Date_Text. In the locales users run they must agree, or
// start-up would refuse to run there.
TEST(StartupCalendar, PlatformAndProgramWriteTheSameShortDate)
{
    // A default-built QLocale is a copy of the current default, kept so that the change below does
    // not reach later tests.
    const QLocale saved;
    StartupEnvironment env;
    for (const char* name : {"C", "en_US", "en_GB", "de_DE", "nl_NL", "fr_FR", "pt_PT", "pt_BR", "es_ES", "it_IT",
                             "sv_SE", "pl_PL", "ja_JP", "zh_CN", "ko_KR", "hu_HU", "fi_FI", "ru_RU"}) {
        QLocale::setDefault(QLocale(QLatin1String(name)));
        // The dates cover two-digit and one-digit days and months: 5 January would show a
        // difference in padding or in the order of day and month, and 31 October has a day that
        // cannot be a month.
        for (const QDate d : {QDate(2026, 12, 14), QDate(2027, 1, 5), QDate(2030, 10, 31)})
            EXPECT_EQ(env.platformShortDate(d), env.programDateText(d)) << name << " " << d.toString(Qt::ISODate).toStdString();
    }
    // Reached even after a mismatch, because EXPECT_EQ lets the loop go on.
    QLocale::setDefault(saved);
}

TEST_F(StartupTest, CalendarMismatchEndsTheProgram)
{
    // The year is that of the Buddhist calendar, 2026 + 543 = 2569, as a system set to that
    // calendar would write it.
    env.platformDate = QStringLiteral("23/09/2569");
    EXPECT_EQ(runStartup(), StartupOutcome::Ended);
    EXPECT_EQ(reason, StartupEndReason::CalendarMismatch);
    ASSERT_FALSE(prompts.messages().isEmpty());
    const MessageRequest& m = prompts.messages().last();
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("Problem with date format!\r\n\r\nLocal Date = 23/09/2569\r\nGregorian Date = ")));
    EXPECT_TRUE(m.text.endsWith(QStringLiteral("please change your Windows System Date")));
    EXPECT_EQ(m.icon, PromptIcon::Exclamation);
    EXPECT_TRUE(logLines().contains(QStringLiteral("Dates are a problem")));
    // The dates are checked before the main window appears, so the program ends without having
    // shown it.
    EXPECT_FALSE(window.calls.contains(QStringLiteral("shown")));
}

TEST_F(StartupTest, DataFolderWithoutWriteAccessEndsAfterTheWindowWasShown)
{
    // The Config folder is normally made by start-up, but this test has to write a setting before
    // that.
    QDir().mkpath(paths::dataRoot() + QStringLiteral("/Config"));
    // A folder nobody can create files in, whoever runs the test.
    ASSERT_NE(Write_Ini_String(Main_Ini_Path(), QStringLiteral("MAIN_CONFIG"), QStringLiteral("LOGGER_FILE_PATH"),
                               QStringLiteral("/proc")),
              0);
    EXPECT_EQ(runStartup(), StartupOutcome::Ended);
    EXPECT_EQ(reason, StartupEndReason::DataFolderNotWritable);
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_EQ(prompts.messages().last().text,
              QStringLiteral("You do not have write access to the selected drive or folder.\r\nPath = /proc\r\n\r\n"
                             "Application cannot continue!\r\n\r\nContact your system administrator"));
    // The write check comes later than showing the window, unlike the calendar check.
    EXPECT_TRUE(window.calls.contains(QStringLiteral("shown")));
}

// A data folder on a full disk is said to be full, with what the user can do himself, not taken
// for a folder he may not write.
TEST_F(StartupTest, DataFolderOnAFullDiskSaysTheDiskIsFull)
{
    QDir().mkpath(paths::dataRoot() + QStringLiteral("/Config"));
    const QString folder = root.path() + QStringLiteral("/Full");
    // The folder must exist already, since the small file system is mounted over it. The settings
    // file lies outside it and so stays writable.
    QDir().mkpath(folder);
    ASSERT_NE(Write_Ini_String(Main_Ini_Path(), QStringLiteral("MAIN_CONFIG"), QStringLiteral("LOGGER_FILE_PATH"), folder), 0);
    // Mounting needs rights the test user may not have, so the body runs inside namespaces of its
    // own. A text that comes back says why that was not possible, and the test is then skipped.
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOwnMounts, {root.path()}, [&] {
        test::SmallFileSystem small(folder, 64 * 1024);
        // The skip, like the asserts in here, returns from the lambda and not from the test
        // function.
        if (!small.mounted())
            GTEST_SKIP() << small.why().toStdString();
        // The disk is filled before the start, so the write check fails for lack of space. The end
        // reason is the same as for a folder without access; what differs is the message, which
        // starts with the system's text for ENOSPC and gives other advice.
        ASSERT_TRUE(small.fill());
        EXPECT_EQ(runStartup(), StartupOutcome::Ended);
        EXPECT_EQ(reason, StartupEndReason::DataFolderNotWritable);
        ASSERT_FALSE(prompts.messages().isEmpty());
        EXPECT_EQ(prompts.messages().last().text.toStdString(),
                  (systemErrorText(ENOSPC) + QStringLiteral("\r\nPath = ") + folder
                   + QStringLiteral("\r\n\r\nApplication cannot continue!\r\n\r\n"
                                    "Free space on that disk, then start the program again."))
                      .toStdString());
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

TEST_F(StartupTest, ApplicationDataThatCannotBeCreatedEndsAtOnce)
{
    // A plain file where the data root should be: no folder can be created beneath it, whatever
    // rights the user has.
    const QString blocker = root.path() + QStringLiteral("/not-a-folder");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("KALVIX_DATA_ROOT", blocker.toUtf8());
    EXPECT_EQ(runStartup(), StartupOutcome::Ended);
    EXPECT_EQ(reason, StartupEndReason::FoldersNotCreated);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages().first().icon, PromptIcon::Critical);
    // The folders come before the first recorded step on the window, so not even the icon or the
    // splash is reached.
    EXPECT_TRUE(window.calls.isEmpty());
}

TEST_F(StartupTest, CompanionLibraryOfAnotherVersionAsks)
{
    struct Case {
        const char* version;
        std::optional<PromptResult> answer;   // nullopt: no question expected
        StartupOutcome outcome;
    } const cases[] = {
        {"1.01.0002", PromptResult::Cancel, StartupOutcome::Ended},
        {"1.01.0002", PromptResult::Ok, StartupOutcome::Running},
        {"1.01.0003", std::nullopt, StartupOutcome::Running},
    };
    for (const Case& tc : cases) {
        // New prompts for each round, so first() and size() speak of this start alone.
        test::ScriptedPrompts local;
        if (tc.answer)
            local.answer(*tc.answer);
        env.companionVersion = QLatin1String(tc.version);
        EXPECT_EQ(runStartup(), tc.outcome) << tc.version;
        // The list is checked for being empty before first() is called on it. Other messages of a
        // normal start do not count as the question, which is known by its opening words.
        const bool asked = !local.messages().isEmpty()
                           && local.messages().first().text.startsWith(QStringLiteral("File SSubTmr6.dll has an incorrectly version number."));
        EXPECT_EQ(asked, tc.answer.has_value()) << tc.version;
        if (asked) {
            EXPECT_EQ(local.messages().first().buttons, PromptButtons::OkCancel);
            EXPECT_TRUE(local.messages().first().text.contains(QStringLiteral("Actual file version is: 1.01.0002\r\n")));
        }
        if (tc.outcome == StartupOutcome::Ended) {
            EXPECT_EQ(local.messages().size(), 1);  // nothing further is said
        }
    }
}

TEST(StartupRules, OldWindowsVersionsAreRefused)
{
    struct Case {
        quint32 platform, major, minor, build;
        const char* text;
    } const cases[] = {
        {1, 4, 0, 950, "Windows 95 not supported (required minimum Win98SE)"},
        {1, 4, 10, 1998, "Windows 98 not supported (required minimum Win98SE)"},
        {1, 4, 10, 2222, ""},
        {2, 3, 51, 1057, "Windows NT3.x not supported (required minimum Win2000)"},
        {2, 4, 0, 1381, "Windows NT4.x not supported (required minimum Win2000)"},
        {2, 5, 0, 2195, ""},
        {2, 10, 0, 19045, ""},
    };
    for (const Case& tc : cases) {
        sysinfo::OsFacts os;
        os.isWindows = true;
        os.versionKnown = true;
        os.platformId = tc.platform;
        os.majorVersion = tc.major;
        os.minorVersion = tc.minor;
        os.buildNumber = tc.build;
        os.productType = 1;
        EXPECT_EQ(Unsupported_Windows_Text(os), QLatin1String(tc.text)) << tc.major << "." << tc.minor;
    }
    // Facts that were not filled in refuse nothing, so the other start-up tests, which leave them
    // at their defaults, get past this check.
    EXPECT_EQ(Unsupported_Windows_Text(sysinfo::OsFacts{}), QString());
}

TEST_F(StartupTest, OldWindowsEndsTheProgram)
{
    env.os.isWindows = true;
    env.os.versionKnown = true;
    env.os.platformId = 2;
    env.os.majorVersion = 4;
    env.os.productType = 1;
    EXPECT_EQ(runStartup(), StartupOutcome::Ended);
    EXPECT_EQ(reason, StartupEndReason::UnsupportedWindows);
    EXPECT_EQ(prompts.messages().last().text, QStringLiteral("Windows NT4.x not supported (required minimum Win2000)"));
}

TEST(StartupRules, CaptionNamesTheTrimmedCompany)
{
    // This test has no fixture, so it sets the language itself rather than relying on what an
    // earlier test left.
    setCurrentLanguageOffset(0);
    appConfig().Language_Offset = 0;
    EXPECT_EQ(Main_Window_Caption(QString()), QStringLiteral("Kalvix4"));
    // A company of blanks is treated like none; trimming comes before the decision to add "for".
    EXPECT_EQ(Main_Window_Caption(QStringLiteral("   ")), QStringLiteral("Kalvix4"));
    EXPECT_EQ(Main_Window_Caption(QStringLiteral("  Acme Ltd  ")), QStringLiteral("Kalvix4 for Acme Ltd"));
    // Day and time parts are padded to two digits and the month is an English abbreviation, so 5
    // March 14:07:09 becomes "05 Mar 2009 14:07:09".
    EXPECT_EQ(Startup_Invariant_Date_Text(QDateTime(QDate(2009, 3, 5), QTime(14, 7, 9))), QStringLiteral("05 Mar 2009 14:07:09"));
}

// Reader family and port facts -> what start-up makes of the serial port, panel 1 and the
// reader commands.
struct ReaderCase {
    const char* label;
    int family;
    int serialPort;
    int oneWirePort;
    int adapter;
    // Whether the hook that opens the serial port is expected to be called, which does not mean
    // the port is usable.
    bool portOpened;
    const char* panel1;
    const char* picture;
    bool readIssueOn;
    // Expected state of the network button; empty means the case makes no statement about it.
    std::optional<bool> networkOn;
};

// Inherits the whole start-up fixture and adds the parameter, so each case gets its own data root
// and window.
class StartupReaderTest : public StartupTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(StartupReaderTest, PanelAndReaderCommandsFollowTheFamily)
{
    const ReaderCase& tc = GetParam();
    QDir().mkpath(paths::dataRoot() + QStringLiteral("/Config"));
    // The settings are written before the start, so the sequence reads the family and ports the
    // way it would from a file left by an earlier run.
    auto put = [](const char* section, const char* key, int value) {
        Write_Ini_String(Main_Ini_Path(), QLatin1String(section), QLatin1String(key), QString::number(value));
    };
    put("MAIN_CONFIG", "LOGGER_TYPE", tc.family);
    put("MAIN_CONFIG", "SERIAL_PORT", tc.serialPort);
    put("ONEWIRE", "PORT", tc.oneWirePort);
    put("ONEWIRE", "ADAPTER", tc.adapter);
    int opened = 0, readerOff = 0;
    shellHooks().openCommPort = [&] { ++opened; };
    shellHooks().switchReaderOff = [&] { ++readerOff; };

    ASSERT_EQ(runStartup(), StartupOutcome::Running);
    EXPECT_EQ(opened, tc.portOpened ? 1 : 0) << tc.label;
    // The reader is switched off once for each time the port is opened, and not at all for
    // families without a serial port.
    EXPECT_EQ(readerOff, opened);
    EXPECT_EQ(window.panel1, QLatin1String(tc.panel1)) << tc.label;
    EXPECT_EQ(window.panel1Picture, QLatin1String(tc.picture)) << tc.label;
    for (const QString& c : {Toolbar_Button_Control(3), Toolbar_Button_Control(4), QStringLiteral("mnuRead_Tag"),
                             QStringLiteral("mnuIssue_Tag")})
        EXPECT_EQ(window.enabled.value(c), tc.readIssueOn) << tc.label << " " << c.toStdString();
    if (tc.networkOn) {
        EXPECT_EQ(window.enabled.value(Toolbar_Button_Control(5)), *tc.networkOn) << tc.label;
    }
    // Buttons 1 and 8 are on and button 7 is off whatever the family.
    EXPECT_TRUE(window.enabled.value(Toolbar_Button_Control(1)));
    EXPECT_TRUE(window.enabled.value(Toolbar_Button_Control(8)));
    EXPECT_FALSE(window.enabled.value(Toolbar_Button_Control(7)));
}

// For 1-Wire the adapter number picks the panel text, with plain QM2x for an unknown one, and an
// unset port switches read and issue off. A serial reader has its port opened even at number 0,
// but the commands then stay off; the panel remains empty because the counting hook writes nothing
// to it. The cases are named by index, as the labels contain spaces and dashes, which test names
// may not.
INSTANTIATE_TEST_SUITE_P(
    Families, StartupReaderTest,
    ::testing::Values(
        ReaderCase{"1-Wire on USB", 11, 0, 1, 6, false, "QM2x USB", "USB", true, false},
        ReaderCase{"1-Wire DS9097E", 11, 0, 1, 1, false, "QM2x: DS9097E - RS232", "", true, false},
        ReaderCase{"1-Wire DS1410E", 12, 0, 1, 2, false, "QM2x: DS1410E - Parallel", "", true, false},
        ReaderCase{"1-Wire DS9097U", 13, 0, 1, 5, false, "QM2x: DS9097U - RS232", "", true, false},
        ReaderCase{"1-Wire unknown adapter", 22, 0, 1, 3, false, "QM2x", "", true, false},
        ReaderCase{"1-Wire port not set", 11, 0, 0, 6, false, "QM2x", "", false, std::nullopt},
        ReaderCase{"network", 18, 1, 1, 6, false, "QM9000 USB", "USB", false, true},
        ReaderCase{"serial reader on port 3", 1, 3, 1, 6, true, "", "", true, false},
        ReaderCase{"serial reader, port not set", 5, 0, 1, 6, true, "", "", false, std::nullopt},
        // A port above the old range is opened as chosen, never replaced by another.
        ReaderCase{"serial reader on port 20", 5, 20, 1, 6, true, "", "", true, false}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::to_string(info.index); });

TEST_F(StartupTest, ShowTableComesFromThePerUserSetting)
{
    // Saved before the start, which must carry it both into the config and to the check mark in
    // the window.
    Save_User_Setting(kAppTitle, QStringLiteral("Table"), QStringLiteral("Show_Table"), 1);
    ASSERT_EQ(runStartup(), StartupOutcome::Running);
    EXPECT_TRUE(appConfig().Show_Table);
    EXPECT_TRUE(window.showTableChecked);
}

TEST_F(StartupTest, NetworkDebugSwitchIsAnnounced)
{
    // Without this hook a fresh start logs that debugging is off; with it the user is also told by
    // a message, the last one of the start.
    shellHooks().networkDebugOn = [] { return true; };
    ASSERT_EQ(runStartup(), StartupOutcome::Running);
    EXPECT_EQ(prompts.messages().last().text, QStringLiteral("QM9000 debugging is ON!"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("QM9000 debug is on")));
}

} // namespace
} // namespace kalvix
