#pragma once
// The program itself, started as a user starts it from a terminal (test_app knows its path).
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace kalvix::test {

// Starts the program with `env`, in `folder`, which is also its home and data root, so that it
// touches nothing of the user's; its output and errors merged.
inline void startProgramIn(QProcess& run, const QString& folder, QProcessEnvironment env)
{
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("KALVIX_DATA_ROOT"), folder);
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(folder);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(KALVIX4_PROGRAM), {});
}

} // namespace kalvix::test
