// Saves killed in a child process, as a power cut or a crash would stop them: after a chosen
// step of the data file's update, or at a moment within the save.
#pragma once

#include "datafiles/safe_update.h"
#include "platform/jet/jet_faults.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kalvix::test {

// How long a save in a child may take on a loaded machine with the sanitizers: many times what
// any takes.
inline constexpr qint64 kChildSaveBoundMs = 120000;

// What became of a save run in a child.
struct ChildSave {
    int status = 0;                // the child's wait status
    int lastStep = 0;              // the last step of an update it reached (0: none)
    bool reachedKillStep = false;  // it reached the step it was to be killed after
    bool timedOut = false;         // it had not ended within kChildSaveBoundMs, and was killed there
    qint64 microseconds = 0;       // from its start to its end

    bool killed() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
};

// The steps a save may be killed after, each by a number of its own: an update's steps
// (SafeUpdateStep, 1 to kSafeUpdateStepCount), and the steps of putting a copy in the data file's
// place, a compaction's among them (jet::faults::CompactionStep, from kCompactionKillSteps on).
inline constexpr int kCompactionKillSteps = 10;
inline int killStep(SafeUpdateStep step) { return int(step); }
inline int killStep(jet::faults::CompactionStep step) { return kCompactionKillSteps + int(step); }

// The step's name in a case's record ("killed_after") and its failures.
inline std::string killStepName(int step)
{
    using C = jet::faults::CompactionStep;
    static const std::pair<C, const char*> compaction[] = {
        {C::Copied, "copied"}, {C::Verified, "verified"}, {C::MovedAside, "moved-aside"}, {C::Exchanged, "exchanged"}, {C::Undone, "undone"}};
    for (const auto& [s, name] : compaction)
        if (killStep(s) == step)
            return name;
    return std::to_string(step);
}

namespace detail {

// Runs save (given the step the child is to be killed after) in a child that marks each step it
// reaches (one byte down a pipe) and dies by SIGKILL after step killAfterStep (0: after none) or
// killAfterMicroseconds from its start (negative: never). A child that has not ended within
// kChildSaveBoundMs is killed there (a save that waits for ever, or a lock another thread held at
// the fork). No test macro here: this also runs in the process the series' children are forked
// from (KilledSaves).
inline ChildSave runSaveChild(const std::function<bool(int killAfterStep)>& save, int killAfterStep, qint64 killAfterMicroseconds)
{
    ChildSave result;
    int marks[2];
    if (::pipe2(marks, O_CLOEXEC | O_NONBLOCK) != 0) {
        result.status = 0xff00;   // exited with 255: no child ran
        return result;
    }
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(marks[0]);
        const int mark = marks[1];
        const auto reached = [killAfterStep, mark](int s) {
            const char step = char(s);
            (void)!::write(mark, &step, 1);
            if (s == killAfterStep)
                ::raise(SIGKILL);
        };
        setSafeUpdateStepHook([reached](SafeUpdateStep s) { reached(killStep(s)); });
        jet::faults::setCompactionStepHook([reached](jet::faults::CompactionStep s) { reached(killStep(s)); });
        ::_exit(save(killAfterStep) ? 0 : 1);
    }
    ::close(marks[1]);
    if (pid > 0 && killAfterMicroseconds >= 0) {
        ::usleep(useconds_t(killAfterMicroseconds));
        ::kill(pid, SIGKILL);
    }
    while (pid > 0 && ::waitpid(pid, &result.status, WNOHANG) == 0) {
        if (timer.elapsed() > kChildSaveBoundMs) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &result.status, 0);
            break;
        }
        ::usleep(1000);
    }
    result.microseconds = timer.nsecsElapsed() / 1000;
    char steps[256];
    for (ssize_t n; (n = ::read(marks[0], steps, sizeof steps)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
            result.lastStep = steps[i];
            result.reachedKillStep = result.reachedKillStep || (killAfterStep > 0 && steps[i] == killAfterStep);
        }
    }
    ::close(marks[0]);
    if (pid < 0)
        result.status = 0xff00;
    return result;
}

// The steps the children of the running killAfterEachStep were killed after (null: none runs).
inline std::set<int>*& stepsKilledAfter()
{
    static std::set<int>* steps = nullptr;
    return steps;
}

// Whether the child's end is what was asked for, said in the case's failures where it is not:
// true when it died by SIGKILL (at its moment, or after its step, which it reached). A child
// that was not killed must have saved, when mustSave. A child that timed out fails the case
// unless it had reached the step it was to be killed after: a save that hangs is no crash.
inline bool killedAsAsked(const ChildSave& child, int killAfterStep, bool mustSave)
{
    const std::string reached =
        child.lastStep > 0 ? "its last step reached was " + killStepName(child.lastStep) : "it reached no step of an update";
    if (child.timedOut && !child.reachedKillStep) {
        ADD_FAILURE() << "a save in a child did not end within " << kChildSaveBoundMs / 1000 << " s and was killed there; "
                      << (killAfterStep > 0 ? "it was to be killed after step " + killStepName(killAfterStep) + ", and "
                                            : std::string())
                      << reached;
        return false;
    }
    if (mustSave && WIFEXITED(child.status)) {
        EXPECT_EQ(WEXITSTATUS(child.status), 0) << "a save that was not killed succeeds";
    }
    if (!child.killed() || killAfterStep <= 0)
        return child.killed();
    if (!child.reachedKillStep) {
        ADD_FAILURE() << "a save in a child was killed before step " << killStepName(killAfterStep)
                      << ", which it was to be killed after; " << reached;
        return false;
    }
    if (stepsKilledAfter())
        stepsKilledAfter()->insert(killAfterStep);
    return true;
}

} // namespace detail

// Runs save (true when it saved) in a child that dies by SIGKILL after the update's step
// killAfterStep (0: after none) or killAfterMicroseconds from its start (negative: never).
// True when the child died by SIGKILL as asked (after that step, which it reached); a child
// that was not killed must have saved, when mustSave; one that hangs fails the case.
inline bool saveInKilledChild(const std::function<bool()>& save, int killAfterStep, qint64 killAfterMicroseconds,
                              bool mustSave = true)
{
    return detail::killedAsAsked(detail::runSaveChild([&](int) { return save(); }, killAfterStep, killAfterMicroseconds),
                                 killAfterStep, mustSave);
}

// count moments spread at random over one whole save of saveMicroseconds.
inline std::vector<qint64> momentsWithin(qint64 saveMicroseconds, int count)
{
    std::vector<qint64> moments;
    for (int i = 0; i < count; ++i)
        moments.push_back(qint64(QRandomGenerator::global()->bounded(double(std::max<qint64>(saveMicroseconds, 1000)))));
    return moments;
}

// count moments spread at random over one whole save, timed in a child that is not killed
// (the caller restores what that save changed).
inline std::vector<qint64> randomKillMoments(const std::function<bool()>& save, int count, bool mustSave = true)
{
    const ChildSave timed = detail::runSaveChild([&](int) { return save(); }, 0, -1);
    EXPECT_FALSE(detail::killedAsAsked(timed, 0, mustSave));
    return momentsWithin(timed.microseconds, count);
}

// The steps of an update, each of which a crash test kills a save after.
inline std::vector<int> everyUpdateStep()
{
    std::vector<int> steps;
    for (int step = 1; step <= kSafeUpdateStepCount; ++step)
        steps.push_back(step);
    return steps;
}

// The steps of a compaction (a single-trace save's after its update in place), each of which a
// crash test kills it after: where the file system can exchange two names, and where it cannot.
inline std::vector<int> everyCompactionStep(bool exchange)
{
    using C = jet::faults::CompactionStep;
    std::vector<int> steps{killStep(C::Copied), killStep(C::Verified)};
    if (!exchange)
        steps.push_back(killStep(C::MovedAside));
    steps.push_back(killStep(C::Exchanged));
    steps.push_back(killStep(C::Undone));
    return steps;
}

// The steps of putting a copy in the data file's place (within a save by copy's step 5).
inline std::vector<int> everyPutStep(bool exchange)
{
    std::vector<int> steps = everyCompactionStep(exchange);
    steps.erase(steps.begin(), steps.begin() + 2);
    return steps;
}

// The steps, by name and in order, as a case's record lists them.
inline std::string killStepNames(const std::vector<int>& steps)
{
    std::string listed;
    for (const int step : steps)
        listed += (listed.empty() ? "" : " ") + killStepName(step);
    return listed;
}

// Runs killAfter(step) for each of the steps in turn (a save in a child killed after that step,
// and the checks of what it left), and fails the case unless a child was killed after every one
// of them, as the children marked it. The steps the children were killed after go into the
// case's record ("killed_after"), by name, as they ran.
inline void killAfterEachStep(const std::vector<int>& steps, const std::function<void(int step)>& killAfter)
{
    std::set<int> killed;
    detail::stepsKilledAfter() = &killed;
    for (const int step : steps) {
        killAfter(step);
        if (::testing::Test::HasFatalFailure())
            break;
    }
    detail::stepsKilledAfter() = nullptr;
    std::vector<int> ran;
    for (const int step : steps)
        if (killed.count(step))
            ran.push_back(step);
    ::testing::Test::RecordProperty("killed_after", killStepNames(ran));
    if (!::testing::Test::HasFatalFailure()) {
        EXPECT_EQ(killed, std::set<int>(steps.begin(), steps.end())) << "a save killed after every one of its steps";
    }
}

// ... for each step of the update.
inline void killAfterEachStep(const std::function<void(int step)>& killAfter) { killAfterEachStep(everyUpdateStep(), killAfter); }

// Saves in children for a series of kills of one save, forked from one process made for the
// series (the test's state as it stood at the first) rather than from the test itself: a fork
// write-protects every page of the forking process, which a test that goes on working then
// copies again one by one (under the sanitizers, thousands of pages after each fork). The
// series' saves all start from that state; the test puts back the files between them.
class KilledSaves {
public:
    explicit KilledSaves(std::function<bool()> save, bool mustSave = true)
        : m_save([save = std::move(save)](int) { return save(); }), m_mustSave(mustSave)
    {
    }
    // A save that is told the step its child is to be killed after (0: none), to meet what that
    // step needs (another file put at a name, say).
    explicit KilledSaves(std::function<bool(int killAfterStep)> save, bool mustSave = true)
        : m_save(std::move(save)), m_mustSave(mustSave)
    {
    }
    ~KilledSaves()
    {
        // Its requests ended, the process ends by itself; one that does not is put down.
        if (m_server >= 0)
            ::shutdown(m_server, SHUT_WR);
        QElapsedTimer waited;
        waited.start();
        bool ended = m_pid <= 0;
        while (!ended && waited.elapsed() < kAnswerMarginMs) {
            ended = ::waitpid(m_pid, nullptr, WNOHANG) != 0;
            if (!ended)
                ::usleep(1000);
        }
        if (ended)
            m_pid = -1;
        stop();
    }
    KilledSaves(const KilledSaves&) = delete;
    KilledSaves& operator=(const KilledSaves&) = delete;

    // As saveInKilledChild.
    bool run(int killAfterStep, qint64 killAfterMicroseconds)
    {
        return detail::killedAsAsked(child(killAfterStep, killAfterMicroseconds), killAfterStep, m_mustSave);
    }

    // As randomKillMoments.
    std::vector<qint64> randomMoments(int count)
    {
        const ChildSave timed = child(0, -1);
        EXPECT_FALSE(detail::killedAsAsked(timed, 0, m_mustSave));
        return momentsWithin(timed.microseconds, count);
    }

private:
    struct Request {
        int killAfterStep;
        qint64 killAfterMicroseconds;
    };

    ChildSave child(int killAfterStep, qint64 killAfterMicroseconds)
    {
        ChildSave none;
        none.status = 0xff00;
        if (m_pid <= 0 && !start())
            return none;
        const Request request{killAfterStep, killAfterMicroseconds};
        ChildSave result;
        const qint64 boundMs = kChildSaveBoundMs + std::max<qint64>(killAfterMicroseconds, 0) / 1000 + kAnswerMarginMs;
        if (!sendMessage(m_server, &request, sizeof request) || !receiveMessage(m_server, &result, sizeof result, boundMs)) {
            // It hangs (forked from a test with other threads, on a lock one of them held at the
            // fork) or has gone.
            ADD_FAILURE() << "the process the saves are forked from did not answer";
            stop();
            return none;
        }
        return result;
    }

    bool start()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            ADD_FAILURE() << "no socket to the process the saves are forked from";
            return false;
        }
        m_pid = fork();
        if (m_pid == 0) {
            ::close(ends[0]);
            Request request{};
            while (receiveMessage(ends[1], &request, sizeof request, -1)) {
                const ChildSave result = detail::runSaveChild(m_save, request.killAfterStep, request.killAfterMicroseconds);
                if (!sendMessage(ends[1], &result, sizeof result))
                    break;
            }
            ::_exit(0);
        }
        ::close(ends[1]);
        m_server = ends[0];
        if (m_pid < 0) {
            ADD_FAILURE() << "no process to fork the saves from";
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_server >= 0)
            ::close(m_server);
        m_server = -1;
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    // One message each way; the socket keeps their bounds.
    static bool sendMessage(int fd, const void* data, size_t size) { return ::send(fd, data, size, MSG_NOSIGNAL) == ssize_t(size); }
    // Within timeoutMs (negative: however long it takes).
    static bool receiveMessage(int fd, void* data, size_t size, qint64 timeoutMs)
    {
        pollfd in{fd, POLLIN, 0};
        int ready = 0;
        do
            ready = ::poll(&in, 1, timeoutMs < 0 ? -1 : int(timeoutMs));
        while (ready < 0 && errno == EINTR);
        return ready > 0 && ::recv(fd, data, size, 0) == ssize_t(size);
    }

    // How long past a child's own bound the process it was forked from may take to answer.
    static constexpr qint64 kAnswerMarginMs = 60000;

    std::function<bool(int killAfterStep)> m_save;
    bool m_mustSave;
    pid_t m_pid = -1;
    int m_server = -1;   // the socket to the process the saves are forked from
};

} // namespace kalvix::test
