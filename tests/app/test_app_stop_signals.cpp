// Stopped from its terminal (Ctrl+C) or by the system (SIGTERM), the program ends as after its
// last window: it leaves the window it waits in, lets go of its one-copy lock and says how it
// ended by its exit code, so that the script that started it can say so too.
#include "app/app_program.h"
#include "app/program_process.h"
#include "serial/ui/issue_tag_window.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/instance_lock.h"
#include "shell/stop_signals.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/pty_logger_server.h"
#include "support/temp_data_root.h"
#include "support/virtual_display.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

namespace kalvix {
namespace {

TEST(StopSignals, TheProgramWaitingAtItsFirstWindowEndsAndLetsGoOfItsLock)
{
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A first start: the program waits, unseen, at its password window.
        const test::TempDataRoot root;
        const QString lockPath = InstanceLock::defaultPath();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess run;
        test::startProgramIn(run, root.path(), env);
        ASSERT_TRUE(run.waitForStarted(60000)) << run.errorString().toStdString();
        // The lock is taken after the handler is in place.
        const bool locked = test::waitFor([&] { return QFile::exists(lockPath) || run.state() == QProcess::NotRunning; });
        if (!locked || run.state() == QProcess::NotRunning) {
            run.kill();
            run.waitForFinished(30000);
            FAIL() << "the program did not start: " << run.readAll().toStdString();
        }
        ::kill(pid_t(run.processId()), c.signal);
        if (!run.waitForFinished(60000)) {
            run.kill();
            run.waitForFinished(30000);
            FAIL() << "still running 60 s after " << c.name << ": " << run.readAll().toStdString();
        }
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << run.readAll().toStdString();
        EXPECT_EQ(run.exitCode(), 128 + c.signal);
        EXPECT_FALSE(QFile::exists(lockPath));
    }
}

// A start while the first copy is still ending (its lock not yet let go) waits for the lock
// instead of being told the program is already open, and runs as the first copy.
TEST(StopSignals, AStartWhileTheFirstCopyEndsIsNotTurnedAway)
{
    const test::TempDataRoot root;
    const QString lockPath = InstanceLock::defaultPath();
    // The copy that is ending: it holds the lock a moment longer.
    InstanceLock ending;
    ASSERT_TRUE(ending.tryLock());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess run;
    test::startProgramIn(run, root.path(), env);
    ASSERT_TRUE(run.waitForStarted(60000)) << run.errorString().toStdString();
    QThread::msleep(1000);
    ending.unlock();
    // The new copy takes the lock and runs on, waiting at its first window.
    const auto holder = [&] {
        QLockFile probe(lockPath);
        qint64 pid = 0;
        QString host, application;
        return probe.getLockInfo(&pid, &host, &application) ? pid : qint64(0);
    };
    EXPECT_TRUE(test::waitFor([&] { return holder() == run.processId() || run.state() == QProcess::NotRunning; }));
    EXPECT_EQ(holder(), run.processId());
    ::kill(pid_t(run.processId()), SIGTERM);
    if (!run.waitForFinished(60000)) {
        run.kill();
        run.waitForFinished(30000);
        FAIL() << "still running 60 s after SIGTERM: " << run.readAll().toStdString();
    }
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 128 + SIGTERM) << run.readAll().toStdString();
}

// Ctrl+C in the terminal of `xvfb-run kalvix4` reaches the virtual display too, which closes its
// connections as it ends: Qt and the X library end the program at once on the broken connection.
// The program still ends as stopped, by the signal's exit code. A display that ends on its own
// is still Qt's to report.
TEST(StopSignals, TheProgramStoppedWithItsDisplayEndsAsStopped)
{
    if (!test::VirtualDisplay::available())
        GTEST_SKIP() << "no Xvfb here (Debian package xvfb)";
    const struct {
        int signal; // 0: none, the display alone ends
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {0, "the display alone"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::VirtualDisplay display;
        ASSERT_TRUE(display.ok()) << display.error().toStdString();
        const int number = display.number();

        const test::TempDataRoot root;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XAUTHORITY"));
        env.insert(QStringLiteral("DISPLAY"), display.name());
        QProcess run;
        test::startProgramIn(run, root.path(), env);
        ASSERT_TRUE(run.waitForStarted(60000)) << run.errorString().toStdString();
        const bool locked = test::waitFor(
            [&] { return QFile::exists(InstanceLock::defaultPath()) || run.state() == QProcess::NotRunning; });
        if (!locked || run.state() == QProcess::NotRunning) {
            run.kill();
            run.waitForFinished(30000);
            FAIL() << "the program did not start: " << run.readAll().toStdString();
        }
        // The signal first, as the terminal sends it to both, then the display's end at once: it
        // closes its connections and goes, as on the terminal's signal.
        if (c.signal != 0)
            ::kill(pid_t(run.processId()), c.signal);
        EXPECT_TRUE(display.stop());
        // Nothing of the display is left in the temporary folder.
        EXPECT_FALSE(QFile::exists(test::VirtualDisplay::socketPath(number)));
        EXPECT_FALSE(QFile::exists(test::VirtualDisplay::lockPath(number)));
        if (!run.waitForFinished(60000)) {
            run.kill();
            run.waitForFinished(30000);
            FAIL() << "still running 60 s after " << c.name << ": " << run.readAll().toStdString();
        }
        const std::string output = run.readAll().toStdString();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(run.exitCode(), c.signal != 0 ? 128 + c.signal : 1) << output;
        EXPECT_EQ(output.find("The X11 connection broke") != std::string::npos, c.signal == 0) << output;
    }
}

// The Issue summary waits for its answer in a loop of its own, which the signal's end of every
// event loop does not reach: a stop signal (logout, shutdown) waited there until the summary
// cancelled itself 30 s after it opened. It now ends the program at once, the summary answered as
// by its Cancel (nothing is issued). Time is virtual: the summary's 30 s cost nothing, and what
// the signal leaves of them is measured, not how fast the machine is.
TEST(StopSignals, TheIssueSummaryOpenEndsAtOnce)
{
    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    appConfig() = App_Config{};
    TAG_SETUP = TagSetup{};
    Tag_Readings.clear();
    appConfig().Logger_File_Path = root.path();
    // As main() builds the program: the signals caught first, the subsystems joined.
    StopSignals stop;
    test::AppProgram program;
    program.window.show();
    test::PtyLoggerServer server(4);
    server.setPacing(false);
    if (!server.start())
        GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
    appConfig().Reader_Family = 1;
    appConfig().Serial_Port = 0;
    appConfig().Serial_Port_Name = server.devicePath();
    shellHooks().openCommPort();
    ASSERT_TRUE(program.reader.portOpen());
    // The Issue command reads the logger and opens its issue form.
    Do_Main_Action(4);
    auto* form = qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
    ASSERT_TRUE(form) << prompts.messageTexts().join('|').toStdString();

    test::FakeClock clock;
    qint64 signalledAt = -1;
    // The signal comes while the summary is on screen.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (signalledAt >= 0)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmIssue_Summary") && w->isVisible()) {
                signalledAt = appClock().elapsedMs();
                ::raise(SIGTERM);
            }
    });
    watch.start();
    QTimer::singleShot(0, form, [form] { form->cmdIssue_Tag[0]->click(); });
    // The program's own event loop, as main() runs it.
    const int code = QCoreApplication::exec();
    const qint64 endedAt = appClock().elapsedMs();
    watch.stop();

    ASSERT_GE(signalledAt, 0) << "the summary never showed: " << prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(stop.received(), SIGTERM);
    EXPECT_EQ(code, 128 + SIGTERM);
    // Ended within a second of the signal, not at the summary's own 30 s.
    EXPECT_LT(endedAt - signalledAt, 1000);
    EXPECT_FALSE(form->SummaryOK);
}

// A display that does not end on SIGTERM within the bound is killed, and the socket and lock
// files it could not remove itself are removed for it.
TEST(StopSignals, ADisplayKilledAfterItsBoundLeavesNoFilesBehind)
{
    if (!test::VirtualDisplay::available())
        GTEST_SKIP() << "no Xvfb here (Debian package xvfb)";
    test::VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << display.error().toStdString();
    const int number = display.number();
    ASSERT_TRUE(QFile::exists(test::VirtualDisplay::socketPath(number)));
    // Stopped, the server cannot take SIGTERM: only SIGKILL ends it.
    ASSERT_EQ(::kill(pid_t(display.processId()), SIGSTOP), 0);
    EXPECT_FALSE(display.stop(200));
    EXPECT_FALSE(QFile::exists(test::VirtualDisplay::socketPath(number)));
    EXPECT_FALSE(QFile::exists(test::VirtualDisplay::lockPath(number)));
}

} // namespace
} // namespace kalvix
