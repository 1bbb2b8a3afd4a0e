// Saves killed in a child process, as a power cut or a crash would stop them: after a chosen
// step of the data file's update, or at a moment within the save.
#pragma once

#include "datafiles/safe_update.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtGlobal>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kalvix::test {

// The steps of an update after which a crash test kills a save. Every step where
// KALVIX_TEST_EVERY_STEP=1 (a developer's run, docs/GUIDE.md). Otherwise, as CI runs them, the two
// around the replacement (the last that leaves the old file, the first that leaves the new one)
// and every other step of the rest, by turn: the cases of a suite pass turns 0 and 1 so that
// between them every step is killed after on every run.
inline std::vector<int> stepsToKillAfter(int turn = 0)
{
    const bool every = qEnvironmentVariableIntValue("KALVIX_TEST_EVERY_STEP") == 1;
    std::vector<int> steps;
    for (int step = 1; step <= kSafeUpdateStepCount; ++step) {
        if (every || step == int(SafeUpdateStep::Synced) || step == int(SafeUpdateStep::Replaced) || (step + turn) % 2 == 0)
            steps.push_back(step);
    }
    return steps;
}

// How long a save in a child may take on a loaded machine with the sanitizers: many times what
// any takes.
inline constexpr qint64 kChildSaveBoundMs = 120000;

// Runs save (true when it saved) in a child that dies by SIGKILL after the update's step
// killAfterStep (0: after none) or killAfterMicroseconds from its start (negative: never).
// True when the child died by SIGKILL; a child that was not killed must have saved, when
// mustSave.
inline bool saveInKilledChild(const std::function<bool()>& save, int killAfterStep, qint64 killAfterMicroseconds,
                              bool mustSave = true)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (killAfterStep > 0)
            setSafeUpdateStepHook([killAfterStep](SafeUpdateStep s) {
                if (int(s) == killAfterStep)
                    ::raise(SIGKILL);
            });
        ::_exit(save() ? 0 : 1);
    }
    if (killAfterMicroseconds >= 0) {
        ::usleep(useconds_t(killAfterMicroseconds));
        ::kill(pid, SIGKILL);
    }
    // A child forked from a process with other threads can be left waiting forever on a lock
    // one of them held at the fork (the sanitizer's allocator): stopped there, it is a save
    // killed at that moment, which is what these tests survive, rather than an entry that waits
    // out its time-out.
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (waited.elapsed() > kChildSaveBoundMs) {
            std::fprintf(stderr, "a save in a child did not end within %lld s: killed there\n", kChildSaveBoundMs / 1000);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(1000);
    }
    if (mustSave && WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a save that was not killed succeeds";
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// count moments spread at random over one whole save, timed in a child that is not killed
// (the caller restores what that save changed).
inline std::vector<qint64> randomKillMoments(const std::function<bool()>& save, int count, bool mustSave = true)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(saveInKilledChild(save, 0, -1, mustSave));
    const qint64 saveMicroseconds = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
    std::vector<qint64> moments;
    for (int i = 0; i < count; ++i)
        moments.push_back(qint64(QRandomGenerator::global()->bounded(double(saveMicroseconds))));
    return moments;
}

} // namespace kalvix::test
