// Moves to new names on file systems that take the rename's flags and on those that refuse them
// (NFS answers EINVAL, some FUSE and SMB mounts ENOENT or ENOSYS), with and without hard links.
#include "platform/jet/jet_rename.h"
#include "support/rename_file_systems.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

using namespace kalvix::jet;
using kalvix::test::kRenameFileSystems;
using kalvix::test::RenameFileSystem;
using kalvix::test::UseFileSystem;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

class Rename : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.path() + "/" + name; }
    QTemporaryDir m_dir;
};

TEST_F(Rename, AMoveNeverReplacesWhatStandsThereOnAnyFileSystem)
{
    for (const RenameFileSystem& fs : kRenameFileSystems) {
        SCOPED_TRACE(fs.name);
        const UseFileSystem onIt(fs);
        put(path("a"), "moved");
        QFile::remove(path("b"));
        EXPECT_EQ(renameNoReplace(path("a"), path("b")), 0);
        EXPECT_EQ(contentOf(path("b")), "moved");
        EXPECT_FALSE(QFile::exists(path("a")));

        put(path("a"), "second");
        EXPECT_EQ(renameNoReplace(path("a"), path("b")), EEXIST);
        EXPECT_EQ(contentOf(path("b")), "moved");
        EXPECT_EQ(contentOf(path("a")), "second");

        QFile::remove(path("a"));
        EXPECT_EQ(renameNoReplace(path("a"), path("c")), ENOENT) << "a missing source is no refusal of the flags";
    }
}

TEST_F(Rename, TheFileMadeReplacesTheTargetOrTakesItsFreeNameOnAnyFileSystem)
{
    for (const RenameFileSystem& fs : kRenameFileSystems) {
        for (const bool targetThere : {false, true}) {
            SCOPED_TRACE(std::string(fs.name) + (targetThere ? ", over a file" : ", to a free name"));
            const UseFileSystem onIt(fs);
            put(path("made"), "new content");
            QFile::remove(path("target"));
            if (targetThere)
                put(path("target"), "old content");
            Error e;
            ASSERT_TRUE(renameMadeFile(path("made"), statOf(path("made")), path("target"), e)) << e.description.toStdString();
            EXPECT_EQ(contentOf(path("target")), "new content");
            EXPECT_FALSE(QFile::exists(path("made")));
        }
    }
}

TEST_F(Rename, AFilePutInPlaceOfTheOneMadeIsNeverMoved)
{
    for (const RenameFileSystem& fs : kRenameFileSystems) {
        SCOPED_TRACE(fs.name);
        const UseFileSystem onIt(fs);
        // Both exist at once, so the other file cannot take the made one's inode number.
        put(path("other"), "another file");
        put(path("made"), "made");
        const struct stat made = statOf(path("made"));
        ASSERT_EQ(::rename(QFile::encodeName(path("other")).constData(), QFile::encodeName(path("made")).constData()), 0);
        put(path("target"), "kept");
        Error e;
        EXPECT_FALSE(renameMadeFile(path("made"), made, path("target"), e));
        EXPECT_EQ(e.kind, ErrorKind::NotAFile);
        EXPECT_EQ(contentOf(path("target")), "kept");
        QFile::remove(path("made"));
    }
}

} // namespace
