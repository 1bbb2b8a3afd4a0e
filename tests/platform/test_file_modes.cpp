// Write given back to a data file the program keeps read-only between its uses: to its owner,
// and to its group or others only where the folder lets them replace the file anyway.
#include "platform/file_modes.h"
#include "support/other_processes.h"
#include "support/own_namespaces.h"
#include "support/file_modes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <ostream>
#include <utility>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvix;

namespace {

using kalvix::test::modeOf;

// Adds the entries to the access list of path with setfacl (Debian's acl); "" when done, else why not.
QString addToAccessList(const QString& path, const QString& entries)
{
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        return QStringLiteral("setfacl is not installed (scripts/deps.sh installs it)");
    QProcess p;
    p.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), entries, path});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("this file system keeps no access lists here (setfacl: %1)")
            .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
    return QString();
}

// A folder of the mode given, with an access list where given, holding a file marked read-only
// (0444) with the folder's group, an access list of its own where given, and a second name
// where asked: after giveWriteBack, the file's mode.
struct Sharing {
    const char* name;
    mode_t folderMode;
    const char* folderList;   // setfacl entries, or nullptr
    const char* fileList;
    bool secondName;
    int expected;
};

void PrintTo(const Sharing& c, std::ostream* out) { *out << c.name; }

class WriteGivenBack : public ::testing::TestWithParam<Sharing> {};

// Only to whom the folder lets replace the file anyway: each case on its own, so that a file
// system without access lists skips only the cases that need one.
TEST_P(WriteGivenBack, OnlyToWhomTheFolderLetsReplaceTheFile)
{
    const Sharing& c = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Logger Files";
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
    if (c.folderList) {
        if (const QString why = addToAccessList(folder, QString::fromLatin1(c.folderList)); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
    const QString file = folder + "/QM21T_1.SDB";
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    if (c.fileList) {
        if (const QString why = addToAccessList(file, QString::fromLatin1(c.fileList)); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
    if (c.secondName) {
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.path() + "/second").constData()), 0);
    }
    EXPECT_TRUE(fileModes::giveWriteBack(file));
    EXPECT_EQ(modeOf(file), c.expected) << std::oct << modeOf(file);
    // Before a move into another folder or a removal, the owner's alone.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    EXPECT_TRUE(fileModes::HeldFile(file).change(S_IWUSR, 0));
    EXPECT_EQ(modeOf(file), 0644) << std::oct << modeOf(file);
}

const Sharing kSharings[] = {
    {"GroupMayWrite", 02770, nullptr, nullptr, false, 0664},
    {"GroupMayOnlyRead", 02750, nullptr, nullptr, false, 0644},
    // Write without search replaces nothing.
    {"GroupMayWriteButNotSearch", 02760, nullptr, nullptr, false, 0644},
    // The mode's group bits show the list's mask (rwx): the group's own entry decides.
    {"GroupMayOnlyReadAnEntryLetsOneUserWrite", 02750, "u:41002:rwx", nullptr, false, 0644},
    {"GroupMayWriteAnEntryLetsOneUserWrite", 02770, "u:41002:rwx", nullptr, false, 0664},
    {"GroupMayWriteEntriesLetAUserAndAGroupWrite", 02770, "u:41002:rwx,g:41003:rwx", nullptr, false, 0664},
    // An entry naming a user or group decides for them, not the group's: with group write they
    // would rewrite in place a file they may not replace.
    {"GroupMayWriteAnEntryLetsOneUserOnlyRead", 02770, "u:41002:r-x", nullptr, false, 0644},
    {"GroupMayWriteAnEntryLetsOneUserWriteButNotSearch", 02770, "u:41002:rw-", nullptr, false, 0644},
    {"GroupMayWriteAnEntryLetsAnotherGroupOnlyRead", 02770, "g:41002:r-x", nullptr, false, 0644},
    {"GroupMayWriteAnotherEntryLetsOneUserOnlyRead", 02770, "u:41003:rwx,u:41002:r-x", nullptr, false, 0644},
    // The mask takes write from every entry but the owner's.
    {"TheMaskTakesWriteFromEveryEntry", 02770, "u:41002:rwx,m::r-x", nullptr, false, 0644},
    // Its group bits are its own list's mask: write there reaches every user the list names.
    {"AFileWithAnAccessListOfItsOwn", 02770, nullptr, "u:41002:r--", false, 0644},
    // Its mode is changed under every name, in folders that may let nobody else write it.
    {"AFileWithASecondName", 02770, nullptr, nullptr, true, 0644},
    {"AnyoneMayWrite", 0777, nullptr, nullptr, false, 0666},
    {"AnyoneMayWriteWithTheStickyBit", 01777, nullptr, nullptr, false, 0644},
    // A user named there falls to the file's others' bits.
    {"AnyoneMayWriteAnEntryLetsOneUserOnlyRead", 0777, "u:41002:r-x", nullptr, false, 0644},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteGivenBack, ::testing::ValuesIn(kSharings),
                         [](const ::testing::TestParamInfo<Sharing>& i) { return std::string(i.param.name); });

// Who the file's modes and access list let write it, as the system would decide for that user:
// its owner by the owner's bit; a user the list names by that entry (after the mask), whatever
// the group's and others' bits; a member of the file's group or of a group the list names by
// those entries; anyone else by others' bits. User 41002 is known to no user database here (no
// groups); user 65534 belongs to group 65534, which the superuser may give the file.
struct Writer {
    const char* name;
    mode_t fileMode;
    bool groupOf65534;   // the file's group made 65534
    const char* fileList;
    uid_t user;          // 0: the test's own user, the file's owner
    bool mayWrite;
};

void PrintTo(const Writer& c, std::ostream* out) { *out << c.name; }

class WhoMayWrite : public ::testing::TestWithParam<Writer> {};

TEST_P(WhoMayWrite, AsTheSystemDecidesForThatUser)
{
    const Writer& c = GetParam();
    if (c.user != 0 && c.user == ::geteuid())
        GTEST_SKIP() << "the test runs as that user, who owns the file it makes";
    QTemporaryDir dir;
    const QString file = dir.path() + "/QM21T_1.SDB";
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.fileMode), 0);
    if (c.groupOf65534 && ::chown(QFile::encodeName(file).constData(), uid_t(-1), 65534) != 0)
        GTEST_SKIP() << "only the superuser may give the file group 65534";
    if (c.fileList) {
        if (const QString why = addToAccessList(file, QString::fromLatin1(c.fileList)); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
    EXPECT_EQ(fileModes::userMayWrite(file, c.user ? c.user : ::geteuid()), c.mayWrite);
}

const Writer kWriters[] = {
    {"TheOwnerByTheOwnersBit", 0644, false, nullptr, 0, true},
    {"TheOwnerOfAFileMarkedReadOnly", 0444, false, nullptr, 0, false},
    {"AnotherUserByOthersBits", 0644, false, nullptr, 41002, false},
    {"AnotherUserWhereOthersMayWrite", 0646, false, nullptr, 41002, true},
    {"AUserAnEntryLetsWrite", 0644, false, "u:41002:rw-", 41002, true},
    {"AUserAnEntryLetsWriteUnderAMaskThatTakesIt", 0644, false, "u:41002:rw-,m::r--", 41002, false},
    {"AUserAnEntryLetsOnlyReadWhereOthersMayWrite", 0646, false, "u:41002:r--", 41002, false},
    {"AMemberOfTheFilesGroupWhereItMayWrite", 0664, true, nullptr, 65534, true},
    {"AMemberOfTheFilesGroupWhereItMayOnlyRead", 0644, true, nullptr, 65534, false},
    {"AMemberOfAGroupAnEntryLetsWrite", 0644, false, "g:65534:rw-", 65534, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, WhoMayWrite, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& i) { return std::string(i.param.name); });

// Nothing but a regular file is ever changed: a link put at the path is refused, not followed.
TEST(FileModes, OnlyARegularFileIsChanged)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/elsewhere";
    QFile made(target);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    const QString link = dir.path() + "/QM21T_1.SDB";
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_FALSE(fileModes::giveWriteBack(link));
    EXPECT_FALSE(fileModes::HeldFile(link).change(S_IWUSR, 0));
    EXPECT_FALSE(fileModes::giveWriteBack(dir.path()));
    EXPECT_EQ(modeOf(target), 0444);
}

// User 41002 (in group 65534) in a shared folder of the superuser's with group 65534; the other
// users are 65534 (in group 65534) and 41003, whom no user database here knows (own_namespaces.h).
constexpr uid_t kMe = 41002;
constexpr gid_t kGroup = 65534;

// Another user who puts a second name of one of this user's files at his own file's name, between
// the look at his file's mode and its change, gets nothing of the mode judged for his file onto
// this user's: the change goes to the file looked at, which this user may not change. Each way
// the program changes a mode (the read-only mark, write given back, a mode set).
TEST(FileModes, AModeJudgedForOneFileNeverReachesAFileSwappedInAtItsName)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Logger Files";
    const QString own = folder + "/QM21T_1.SDB";
    const QString theirs = folder + "/QM21T_2.SDB";
    const auto body = [&] {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        const auto make = [](const QString& path, uid_t owner, mode_t mode) {
            QFile::remove(path);
            QFile made(path);
            return made.open(QIODevice::WriteOnly) && ::chown(QFile::encodeName(path).constData(), owner, kGroup) == 0
                && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
        };
        ASSERT_TRUE(make(own, kMe, 0600));
        const struct {
            const char* name;
            std::function<bool()> change;
        } ways[] = {
            {"the read-only mark", [&] { return fileModes::change(theirs, 0, S_IWUSR | S_IWGRP | S_IWOTH); }},
            {"write given back", [&] { return fileModes::giveWriteBack(theirs); }},
            {"a mode set", [&] { return fileModes::set(theirs, 0666); }},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            ASSERT_TRUE(make(theirs, 65534, 0446));
            bool swapped = false;
            // As the other user could: a second name of the user's file, renamed over his own.
            fileModes::setModeChangeHook([&](const QString& path) {
                const QByteArray second = QFile::encodeName(folder + "/.second");
                swapped = path == theirs && ::seteuid(0) == 0
                       && ::link(QFile::encodeName(own).constData(), second.constData()) == 0
                       && ::rename(second.constData(), QFile::encodeName(theirs).constData()) == 0;
                ASSERT_EQ(::seteuid(kMe), 0);
            });
            ASSERT_EQ(::setegid(kGroup), 0);
            ASSERT_EQ(::seteuid(kMe), 0);
            EXPECT_FALSE(way.change());
            ASSERT_EQ(::seteuid(0), 0);
            fileModes::setModeChangeHook({});
            EXPECT_TRUE(swapped);
            EXPECT_EQ(modeOf(own), 0600) << std::oct << modeOf(own);
        }
    };
    if (const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {dir.path()}, body); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// A folder the program moves a user's files into (Bad Files, Archive) beside a data folder: fit
// only where it gives nobody a power over the files that they lack in the data folder. Judged by
// user 41002 in a shared folder of the superuser's, as above.

// What work returns, run by user 41002 in group 65534 with a umask that lets the group write.
QByteArray asMe(const std::function<QByteArray()>& work)
{
    return test::saidByChild([&] {
        const gid_t group = kGroup;
        ::umask(002);
        if (::setgroups(1, &group) != 0 || ::setgid(kGroup) != 0 || ::setuid(kMe) != 0)
            return QByteArray("no user");
        return work();
    });
}

struct MoveFolder {
    const char* name;
    mode_t parentMode;
    const char* parentList;   // setfacl entries, or nullptr
    uid_t owner;
    mode_t folderMode;
    const char* folderList;
    fileModes::FolderForMoves::Verdict verdict;
    mode_t harmfulWrite;
};

void PrintTo(const MoveFolder& c, std::ostream* out) { *out << c.name; }

class FolderForMoves : public ::testing::TestWithParam<MoveFolder> {};

TEST_P(FolderForMoves, FitOnlyWhereItGivesNobodyANewPower)
{
    const MoveFolder& c = GetParam();
    QTemporaryDir dir;
    const QString parent = dir.path() + "/Logger Files";
    const QString folder = parent + "/Bad Files";
    const auto body = [&] {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkdir(parent));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chown(QFile::encodeName(parent).constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), c.parentMode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.owner, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        for (const auto& [path, list] : {std::pair{parent, c.parentList}, std::pair{folder, c.folderList}})
            if (list) {
                if (const QString why = addToAccessList(path, QString::fromLatin1(list)); !why.isEmpty())
                    GTEST_SKIP() << why.toStdString();
            }
        const QByteArray said = asMe([&] {
            const fileModes::FolderForMoves found = fileModes::judgeFolderForMoves(folder);
            return QByteArray::number(int(found.verdict)) + ' ' + QByteArray::number(found.harmfulWrite, 8) + ' '
                 + QByteArray::number(found.owner);
        });
        EXPECT_EQ(said.toStdString(), (QByteArray::number(int(c.verdict)) + ' ' + QByteArray::number(c.harmfulWrite, 8) + ' '
                                       + QByteArray::number(c.owner))
                                          .toStdString());
    };
    if (const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {dir.path()}, body); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

using Verdict = fileModes::FolderForMoves::Verdict;
const MoveFolder kMoveFolders[] = {
    {"OwnFolderInAStickyFolder", 03770, nullptr, kMe, 0755, nullptr, Verdict::Fit, 0},
    {"OwnFolderTheGroupMayWriteInAStickyFolder", 03770, nullptr, kMe, 0775, nullptr, Verdict::OthersMayWrite, S_IWGRP},
    {"OwnFolderAnyoneMayWriteInAStickyFolder", 01777, nullptr, kMe, 0777, nullptr, Verdict::OthersMayWrite, S_IWGRP | S_IWOTH},
    {"OwnFolderAnyoneMayWriteWithTheStickyBit", 01777, nullptr, kMe, 01777, nullptr, Verdict::Fit, 0},
    {"AnotherUsersFolderInAStickyFolder", 03770, nullptr, 65534, 0755, nullptr, Verdict::AnotherOwner, 0},
    {"AnotherUsersFolderAnyoneMayWriteInAStickyFolder", 01777, nullptr, 65534, 0777, nullptr, Verdict::AnotherOwner, 0},
    // The superuser, like the data folder's owner, may remove the files where they lie.
    {"TheSuperusersFolderWithTheStickyBit", 03770, nullptr, 0, 01777, nullptr, Verdict::Fit, 0},
    {"TheSuperusersFolderAnyoneMayWrite", 03770, nullptr, 0, 0777, nullptr, Verdict::OthersMayWrite, S_IWGRP | S_IWOTH},
    // Without the sticky bit the group's members may replace each other's files where they lie.
    {"AMembersFolderInAGroupFolder", 02770, nullptr, 65534, 02775, nullptr, Verdict::Fit, 0},
    {"OwnFolderTheGroupMayWriteInAGroupFolder", 02770, nullptr, kMe, 02775, nullptr, Verdict::Fit, 0},
    {"OwnFolderAnyoneMayWriteInAGroupFolder", 02770, nullptr, kMe, 02777, nullptr, Verdict::OthersMayWrite, S_IWOTH},
    {"AFolderOfAUserNoGroupIsKnownOfInAGroupFolder", 02770, nullptr, 41003, 02755, nullptr, Verdict::AnotherOwner, 0},
    // An entry naming a user or group, as the mask leaves it, counts as others who may write.
    {"OwnFolderAnEntryLetsOneUserWriteInAStickyFolder", 03770, nullptr, kMe, 0755, "u:41003:rwx", Verdict::OthersMayWrite, S_IWGRP},
    {"OwnFolderAnEntryLetsOneUserOnlyReadInAStickyFolder", 03770, nullptr, kMe, 0755, "u:41003:r-x", Verdict::Fit, 0},
    {"OwnFolderTheMaskTakesAnEntrysWrite", 03770, nullptr, kMe, 0755, "u:41003:rwx,m::r-x", Verdict::Fit, 0},
    {"OwnFolderAnEntryLetsOneUserWriteWhoMayInTheGroupFolder", 02770, "u:41003:rwx", kMe, 0755, "u:41003:rwx", Verdict::Fit, 0},
    {"OwnFolderAnEntryLetsOneUserWriteWhoMayNotInTheGroupFolder", 02770, "u:41003:r-x", kMe, 0775, "u:41003:rwx",
     Verdict::OthersMayWrite, S_IWGRP},
};

INSTANTIATE_TEST_SUITE_P(Cases, FolderForMoves, ::testing::ValuesIn(kMoveFolders),
                         [](const ::testing::TestParamInfo<MoveFolder>& i) { return std::string(i.param.name); });

// What stands at the folder's name, and a folder the program makes: made fit whatever the umask,
// keeping the write of a group that may replace the files where they lie anyway.
TEST(FolderForMovesMade, MadeFitAndNothingElseTaken)
{
    QTemporaryDir dir;
    const QString parent = dir.path() + "/Logger Files";
    const QString missing = parent + "/Bad Files";
    const auto body = [&] {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkdir(parent));
        ASSERT_EQ(::chown(QFile::encodeName(parent).constData(), 0, kGroup), 0);
        const QString file = parent + "/Archive";
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.close();
        const QString link = parent + "/Linked";
        ASSERT_EQ(::symlink(QFile::encodeName(dir.path()).constData(), QFile::encodeName(link).constData()), 0);
        for (const mode_t parentMode : {mode_t(03770), mode_t(02770)}) {
            SCOPED_TRACE(parentMode);
            ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), parentMode), 0);
            QDir(missing).removeRecursively();
            const QByteArray said = asMe([&] {
                QByteArray s = QByteArray::number(int(fileModes::judgeFolderForMoves(missing).verdict));
                s += ' ' + QByteArray::number(int(fileModes::judgeFolderForMoves(file).verdict));
                s += ' ' + QByteArray::number(int(fileModes::judgeFolderForMoves(link).verdict));
                s += ' ' + QByteArray::number(fileModes::makeFolderForMoves(file));
                s += ' ' + QByteArray::number(fileModes::makeFolderForMoves(missing));
                s += ' ' + QByteArray::number(int(fileModes::judgeFolderForMoves(missing).verdict));
                return s;
            });
            EXPECT_EQ(said.toStdString(), (QByteArray::number(int(Verdict::Absent)) + ' ' + QByteArray::number(int(Verdict::NotAFolder))
                                           + ' ' + QByteArray::number(int(Verdict::NotAFolder)) + ' ' + QByteArray::number(EEXIST)
                                           + " 0 " + QByteArray::number(int(Verdict::Fit)))
                                              .toStdString());
            EXPECT_EQ(modeOf(missing) & 0777, parentMode & S_ISVTX ? 0755 : 0775) << std::oct << modeOf(missing);
        }
    };
    if (const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {dir.path()}, body); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

} // namespace
