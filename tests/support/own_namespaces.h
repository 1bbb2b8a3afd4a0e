// Test bodies that need what the user running the tests may not have, or must not use where it
// runs them: small file systems of their own (mounted without touching the machine's mounts),
// other users, or a user whom file modes bind (the superuser reads and writes whatever they say).
// Each body runs in a child process of the test that takes on what it needs first; its failures
// are reported there and fail the test here, and where the system cannot give it what it needs
// the test skips, saying why after kCannotRunHere (scripts/test.sh counts those).
//
//  - asSuperuserOfOwnNamespaces(): the child is the superuser of a mount namespace of its own (its
//    mounts private, so none reaches the machine's). The superuser is that already; any other
//    user becomes it in a user namespace of its own (as `unshare -Urm` makes), its own user and
//    group mapped to 0, and, for other users, the ranges /etc/subuid and /etc/subgid give it
//    mapped to 1-65536 by newuidmap and newgidmap (Debian's uidmap), so that it can be users
//    65534 and 41002 and give files group 65534 as the superuser does. What the body leaves in
//    the folders handed back (and the data root) is given back to the user running the tests.
//  - withoutSuperuser(): for the superuser, the child gives it up and is user 65534, the
//    folders handed over (and the data root) given to that user meanwhile; anyone else runs the
//    body as itself.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvix::test {

enum Needs : unsigned {
    kOwnMounts = 1,    // small file systems of its own
    kOtherUsers = 2,   // to be users 65534 and 41002, and give files group 65534
};

// How every reason to skip that this machine gives begins.
inline constexpr const char* kCannotRunHere = "the test's child process cannot have here what it needs: ";

namespace detail {

// A reason to skip: what this machine does not give.
inline QString cannotRunHere(const QString& why) { return QString::fromLatin1(kCannotRunHere) + why; }

inline bool& inOwnMountNamespaceFlag()
{
    static bool own = false;
    return own;
}

inline QString errnoText(int err) { return QString::fromLocal8Bit(strerror(err)); }

inline bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

inline QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, int(n));
    }
}

// A case whose body ran apart (in namespaces of its own, or as user 65534) adds its name and
// how to the file KALVIX_TEST_APART_LOG names: scripts/test.sh lists them, so that a run's log
// shows these cases ran rather than skipped.
inline QString notedApart(const QString& why, const char* how)
{
    const QString path = qEnvironmentVariable("KALVIX_TEST_APART_LOG");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (why.isEmpty() && !path.isEmpty() && info) {
        QFile log(path);
        if (log.open(QIODevice::Append))
            log.write(QByteArray(info->test_suite_name()) + '.' + info->name() + ": " + how + '\n');
    }
    return why;
}

// The reason the running test skipped itself ("" when it did not).
inline QString skipMessage()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const ::testing::TestResult* result = info ? info->result() : nullptr;
    if (!result || !result->Skipped())
        return QString();
    QString why;
    for (int i = 0; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).skipped())
            why = QString::fromUtf8(result->GetTestPartResult(i).message()).simplified();
    return why.isEmpty() ? QStringLiteral("skipped in the child process") : why;
}

// Every entry under each folder (and the folder itself) given to user and group.
inline void giveTo(const QStringList& folders, uid_t user, gid_t group)
{
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        (void)!::lchown(QFile::encodeName(folder).constData(), user, group);
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            (void)!::lchown(QFile::encodeName(it.next()).constData(), user, group);
    }
}

// The folders a child works in, with the program's data root.
inline QStringList withDataRoot(QStringList folders)
{
    const QString root = qEnvironmentVariable("KALVIX_DATA_ROOT");
    if (!root.isEmpty())
        folders << root;
    return folders;
}

// The child's side: prepare() takes on what the body needs ("" when it did, else why not); the
// body runs, finish() tidies up; the reason for a skip goes back through report, and the exit
// status says whether the body failed.
[[noreturn]] inline void runChild(int report, const std::function<QString()>& prepare, const std::function<void()>& body,
                                  const std::function<void()>& finish)
{
    QString why = prepare();
    if (why.isEmpty()) {
        body();
        finish();
        why = skipMessage();
    }
    (void)writeAll(report, why.toUtf8());
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Forks with a pipe from the child to the parent (report[1] the child's end, report[0] the
// parent's; the other end closed on each side), stdout and stderr flushed first so that nothing
// is printed twice; -1 when no pipe or process could be had.
inline pid_t forkReporting(int report[2])
{
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid != 0)
        ::close(report[1]);
    if (pid == 0 || pid < 0)
        ::close(report[0]);
    return pid;
}

// The parent's side: the child's skip reason once it has ended ("" when the body ran, or
// failed: its failures, reported above, fail this test).
inline QString awaitChild(pid_t pid, int report)
{
    const QString why = QString::fromUtf8(readAll(report));
    ::close(report);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the test's child process failed (its failures are above): "
                      << (WIFSIGNALED(status) ? "signal " : "status ") << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        return QString();
    }
    return why;
}

inline bool writeFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, text);
    ::close(fd);
    return ok;
}

// The first range /etc/subuid or /etc/subgid gives the user (by name or number) of at least
// 65535 ids (users 65534 and 41002 lie within), as "start count"; "" when none.
inline QByteArray subordinateRange(const char* file, const QByteArray& name, unsigned id)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(':');
        if (parts.size() != 3 || (parts[0] != name && parts[0] != QByteArray::number(id)))
            continue;
        bool ok = false;
        const qint64 count = parts[2].toLongLong(&ok);
        if (ok && count >= 65535)
            return parts[1] + ' ' + QByteArray::number(std::min<qint64>(count, 65536));
    }
    return {};
}

// Maps the child's user namespace to the user's own id (0) and its subordinate ids (1-65536),
// through the system's setuid helpers; "" when done, else why not.
inline QString mapOtherUsers(pid_t child, uid_t user, gid_t group)
{
    const struct passwd* pw = ::getpwuid(user);
    const QByteArray name = pw && pw->pw_name ? QByteArray(pw->pw_name) : QByteArray();
    const QByteArray users = subordinateRange("/etc/subuid", name, user);
    const QByteArray groups = subordinateRange("/etc/subgid", name, group);
    if (users.isEmpty() || groups.isEmpty())
        return cannotRunHere(QStringLiteral("/etc/subuid and /etc/subgid give this user no range of 65535 ids to be other users with"));
    const auto map = [&](const char* tool, unsigned own, const QByteArray& range) -> QString {
        QProcess p;
        const QList<QByteArray> r = range.split(' ');
        p.start(QString::fromLatin1(tool), {QString::number(child), QStringLiteral("0"), QString::number(own), QStringLiteral("1"),
                                           QStringLiteral("1"), QString::fromLatin1(r[0]), QString::fromLatin1(r[1])});
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return cannotRunHere(QStringLiteral("%1 could not map this user's subordinate ids (Debian's uidmap): %2"))
                .arg(QString::fromLatin1(tool), p.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return QString();
    };
    QString why = map("newuidmap", user, users);
    if (why.isEmpty())
        why = map("newgidmap", group, groups);
    return why;
}

} // namespace detail

// True in a child of asSuperuserOfOwnNamespaces() that asked for mounts of its own: only there
// may a test mount a file system.
inline bool inOwnMountNamespace() { return detail::inOwnMountNamespaceFlag(); }

// The other users the superuser of such namespaces may be, both in one group: one the user
// database does not know (41002), and one it knows (65534).
inline constexpr uid_t kUnknownUser = 41002;
inline constexpr uid_t kKnownUser = 65534;
inline constexpr gid_t kSharedGroup = 65534;

// Runs body as the superuser of its own namespaces (see above); "" when it ran (its failures
// fail the test), else why it could not, or why it skipped itself (the test skips with that).
inline QString asSuperuserOfOwnNamespaces(unsigned needs, const QStringList& handBack, const std::function<void()>& body)
{
    const uid_t user = ::getuid();
    const gid_t group = ::getgid();
    const bool superuser = ::geteuid() == 0;
    const bool helpers = !superuser && (needs & kOtherUsers);
    int report[2];
    int unshared[2];
    int mapped[2];
    if (::pipe2(unshared, O_CLOEXEC) != 0 || ::pipe2(mapped, O_CLOEXEC) != 0)
        return detail::cannotRunHere(QStringLiteral("no pipe to it (%1)").arg(detail::errnoText(errno)));
    const pid_t pid = detail::forkReporting(report);
    if (pid < 0) {
        const int err = errno;
        for (const int fd : {unshared[0], unshared[1], mapped[0], mapped[1]})
            ::close(fd);
        return detail::cannotRunHere(QStringLiteral("no child process (%1)").arg(detail::errnoText(err)));
    }
    if (pid == 0) {
        ::close(unshared[0]);
        ::close(mapped[1]);
        const QStringList folders = detail::withDataRoot(handBack);
        detail::runChild(
            report[1],
            [&]() -> QString {
                if (!superuser || (needs & kOwnMounts)) {
                    const int flags = superuser ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
                    const int rc = ::unshare(flags);
                    const int err = errno;
                    if (helpers)
                        (void)!::write(unshared[1], rc == 0 ? "y" : "n", 1);
                    if (rc != 0)
                        return detail::cannotRunHere(
                            superuser ? QStringLiteral("a mount namespace of its own (%1)").arg(detail::errnoText(err))
                                      : QStringLiteral("a user and mount namespace of its own, as unshare -Urm makes (%1)")
                                            .arg(detail::errnoText(err)));
                }
                if (helpers) {
                    char go = 0;
                    if (::read(mapped[0], &go, 1) != 1 || go != 'y')
                        return QStringLiteral("no other users in the namespace");   // the parent says why
                } else if (!superuser) {
                    if (!detail::writeFile("/proc/self/setgroups", "deny")
                        || !detail::writeFile("/proc/self/uid_map", "0 " + QByteArray::number(user) + " 1")
                        || !detail::writeFile("/proc/self/gid_map", "0 " + QByteArray::number(group) + " 1"))
                        return detail::cannotRunHere(
                            QStringLiteral("its user namespace mapped to this user (%1)").arg(detail::errnoText(errno)));
                }
                if ((needs & kOwnMounts) && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                    return detail::cannotRunHere(
                        QStringLiteral("the mounts of its namespace made private (%1)").arg(detail::errnoText(errno)));
                detail::inOwnMountNamespaceFlag() = (needs & kOwnMounts) != 0;
                return QString();
            },
            body, [&] { detail::giveTo(folders, ::getuid(), ::getgid()); });
    }
    ::close(unshared[1]);
    ::close(mapped[0]);
    QString whyNot;
    if (helpers) {
        char done = 0;
        if (::read(unshared[0], &done, 1) == 1 && done == 'y') {
            whyNot = detail::mapOtherUsers(pid, user, group);
            (void)!::write(mapped[1], whyNot.isEmpty() ? "y" : "n", 1);
        }
    }
    ::close(unshared[0]);
    ::close(mapped[1]);
    const QString why = detail::awaitChild(pid, report[0]);
    QByteArray how = superuser ? ((needs & kOwnMounts) ? "in a mount namespace of its own" : "in a child process")
                               : ((needs & kOwnMounts) ? "in a user and mount namespace of its own"
                                                       : "in a user namespace of its own");
    if (needs & kOtherUsers)
        how += ", acting as other users";
    return detail::notedApart(whyNot.isEmpty() ? why : whyNot, how.constData());
}

// Runs body as a user whom file modes bind (see above); "" when it ran, else why it skipped.
inline QString withoutSuperuser(const QStringList& handOver, const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        body();
        return QString();
    }
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    const QStringList folders = detail::withDataRoot(handOver);
    int report[2];
    const pid_t pid = detail::forkReporting(report);
    if (pid < 0)
        return detail::cannotRunHere(QStringLiteral("no child process (%1)").arg(detail::errnoText(errno)));
    if (pid == 0) {
        detail::runChild(
            report[1],
            [&]() -> QString {
                detail::giveTo(folders, nobody, nogroup);
                if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0 || ::geteuid() != nobody)
                    return detail::cannotRunHere(QStringLiteral("to give up the superuser for user 65534 (%1)").arg(detail::errnoText(errno)));
                return QString();
            },
            body, [] {});
    }
    const QString why = detail::awaitChild(pid, report[0]);
    detail::giveTo(folders, 0, 0);
    return detail::notedApart(why, "as user 65534");
}

} // namespace kalvix::test

// A test body run as the superuser of namespaces of its own, able to act as the other users, over
// the test's folder dir; the test skips where the machine gives no such namespaces.
#define KALVIX_AS_OTHER_USERS(dir, body)                                                                               \
    const QString whyNotRun = kalvix::test::asSuperuserOfOwnNamespaces(kalvix::test::kOtherUsers, {dir}, [&] { body(); }); \
    if (!whyNotRun.isEmpty())                                                                                          \
        GTEST_SKIP() << whyNotRun.toStdString();
