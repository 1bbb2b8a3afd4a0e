// Stopped from its terminal (Ctrl+C) or by the system (SIGTERM), the program ends as after its
// last window: it leaves the window it waits in, lets go of its one-copy lock and says how it
// ended by its exit code, so that the script that started it can say so too.
#include "app/program_process.h"
#include "shell/instance_lock.h"
#include "support/temp_data_root.h"
#include "support/wait_for.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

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

// Ctrl+C in the terminal of `xvfb-run kalvix4` reaches the virtual display too, which closes its
// connections as it ends: Qt and the X library end the program at once on the broken connection.
// The program still ends as stopped, by the signal's exit code. A display that ends on its own
// is still Qt's to report.
TEST(StopSignals, TheProgramStoppedWithItsDisplayEndsAsStopped)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "no Xvfb here (Debian package xvfb)";
    const struct {
        int signal; // 0: none, the display alone ends
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {0, "the display alone"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A display of its own: Xvfb picks a free number and writes it out once it is ready.
        QProcess display;
        display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1024x768x24")});
        ASSERT_TRUE(test::waitFor([&] { return display.canReadLine() || display.state() == QProcess::NotRunning; }))
            << "Xvfb did not start";
        const QByteArray number = display.readLine().trimmed();
        ASSERT_FALSE(number.isEmpty()) << "Xvfb ended: " << display.readAllStandardError().toStdString();

        const test::TempDataRoot root;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XAUTHORITY"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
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
        // The signal first, as the terminal sends it to both, then the display's end at once.
        if (c.signal != 0)
            ::kill(pid_t(run.processId()), c.signal);
        display.kill();
        display.waitForFinished(30000);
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

} // namespace
} // namespace kalvix
