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

} // namespace
} // namespace kalvix
