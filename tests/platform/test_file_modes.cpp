// Write given back to a data file the program keeps read-only between its uses: to its owner,
// and to its group or others only where the folder lets them replace the file anyway.
#include "platform/file_modes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace kalvix;

namespace {

int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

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
    const char* what;
    mode_t folderMode;
    const char* folderList;   // setfacl entries, or nullptr
    const char* fileList;
    bool secondName;
    int expected;
};

TEST(FileModes, WriteIsGivenBackOnlyToWhomTheFolderLetsReplaceTheFile)
{
    const Sharing cases[] = {
        {"a folder its group may write", 02770, nullptr, nullptr, false, 0664},
        {"a folder its group may only read", 02750, nullptr, nullptr, false, 0644},
        // The mode's group bits show the list's mask (rwx): the group's own entry decides.
        {"a folder its group may only read, an entry letting one user write", 02750, "u:41002:rwx", nullptr, false, 0644},
        {"a folder its group may write, an entry letting one user write", 02770, "u:41002:rwx", nullptr, false, 0664},
        {"a folder its group may write, an entry letting another group only read", 02770, "g:41002:r-x", nullptr, false, 0664},
        // Its group bits are its own list's mask: write there reaches every user the list names.
        {"a file with an access list of its own", 02770, nullptr, "u:41002:r--", false, 0644},
        // Its mode is changed under every name, in folders that may let nobody else write it.
        {"a file with a second name", 02770, nullptr, nullptr, true, 0644},
        {"a folder anyone may write", 0777, nullptr, nullptr, false, 0666},
        {"a folder anyone may write, with the sticky bit", 01777, nullptr, nullptr, false, 0644},
    };
    for (const Sharing& c : cases) {
        SCOPED_TRACE(c.what);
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
        if (c.secondName)
            ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.path() + "/second").constData()), 0);
        EXPECT_TRUE(fileModes::giveWriteBack(file));
        EXPECT_EQ(modeOf(file), c.expected) << std::oct << modeOf(file);
        // Before a move into another folder or a removal, the owner's alone.
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        EXPECT_TRUE(fileModes::giveOwnerWrite(file));
        EXPECT_EQ(modeOf(file), 0644) << std::oct << modeOf(file);
    }
}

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
    EXPECT_FALSE(fileModes::giveOwnerWrite(link));
    EXPECT_FALSE(fileModes::giveWriteBack(dir.path()));
    EXPECT_EQ(modeOf(target), 0444);
}

} // namespace
