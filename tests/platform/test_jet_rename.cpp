// Moves to new names on file systems that take the rename's flags and on those that refuse them
// (NFS answers EINVAL, some FUSE and SMB mounts ENOENT or ENOSYS), with and without hard links.
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_rename.h"
#include "support/rename_file_systems.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

using namespace kalvix::jet;
using kalvix::jet::faults::setExchangeHook;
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

// The file made takes the place of the file it was copied from, and of nothing else: whatever
// stands at the name by then (another file put there, a link to the file copied, nothing) is left
// as it is, and so is the file made.
TEST_F(Rename, TheFileMadeTakesThePlaceOfTheFileCopiedOnlyOnAnyFileSystem)
{
    enum class AtTarget { TheFileCopied, AnotherFile, AnotherFileAtTheExchange, ALinkToIt, Nothing };
    const struct {
        const char* what;
        AtTarget at;
    } cases[] = {
        {"the file copied", AtTarget::TheFileCopied},
        {"another file put there since", AtTarget::AnotherFile},
        {"another file put there between the look and the exchange", AtTarget::AnotherFileAtTheExchange},
        {"a link to the file copied", AtTarget::ALinkToIt},
        {"nothing", AtTarget::Nothing},
    };
    const auto putBackup = [&] {
        put(path("backup"), "a backup restored");
        ASSERT_EQ(::rename(QFile::encodeName(path("backup")).constData(), QFile::encodeName(path("target")).constData()), 0);
    };
    for (const RenameFileSystem& fs : kRenameFileSystems) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fs.name) + ", " + c.what + " at the target");
            const UseFileSystem onIt(fs);
            for (const char* gone : {"made", "target", "copied"})
                QFile::remove(path(gone));
            put(path("made"), "new content");
            put(path("target"), "old content");
            // Held open throughout, as a save holds it: its inode is given to no other file.
            QFile copied(path("target"));
            ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
            const struct stat original = statOf(path("target"));
            switch (c.at) {
            case AtTarget::TheFileCopied: break;
            case AtTarget::AnotherFile: putBackup(); break;
            case AtTarget::AnotherFileAtTheExchange: setExchangeHook([&](const QString&) { putBackup(); }); break;
            case AtTarget::ALinkToIt:
                ASSERT_TRUE(QFile::rename(path("target"), path("copied")));
                ASSERT_EQ(::symlink(QFile::encodeName(path("copied")).constData(), QFile::encodeName(path("target")).constData()), 0);
                break;
            case AtTarget::Nothing: ASSERT_TRUE(QFile::remove(path("target"))); break;
            }
            const QByteArray standing = c.at == AtTarget::AnotherFileAtTheExchange ? QByteArray("a backup restored") : contentOf(path("target"));
            const auto lift = qScopeGuard([] { setExchangeHook({}); });
            Error e;
            if (c.at == AtTarget::TheFileCopied && !fs.safePut()) {
                // Where only a rename that replaces is left, no copy is put: nothing is at risk.
                EXPECT_FALSE(renameMadeFileOver(path("made"), statOf(path("made")), path("target"), original, e));
                EXPECT_EQ(e.kind, ErrorKind::NoSafePut) << e.description.toStdString();
                EXPECT_EQ(contentOf(path("target")), "old content");
                EXPECT_EQ(contentOf(path("made")), "new content");
                continue;
            }
            if (c.at == AtTarget::TheFileCopied) {
                ASSERT_TRUE(renameMadeFileOver(path("made"), statOf(path("made")), path("target"), original, e))
                    << e.description.toStdString();
                EXPECT_EQ(contentOf(path("target")), "new content");
                EXPECT_FALSE(QFile::exists(path("made")));
                EXPECT_FALSE(QFile::exists(asidePathOf(path("target"))));
                continue;
            }
            EXPECT_FALSE(renameMadeFileOver(path("made"), statOf(path("made")), path("target"), original, e));
            EXPECT_EQ(e.kind, ErrorKind::FileReplaced) << e.description.toStdString();
            EXPECT_EQ(e.path, path("target"));
            EXPECT_EQ(contentOf(path("target")), standing);
            EXPECT_EQ(QFileInfo(path("target")).isSymLink(), c.at == AtTarget::ALinkToIt);
            EXPECT_EQ(contentOf(path("made")), "new content");
        }
    }
}

// Another program's file put at a name at the last instant: at the name freed while the file
// copied stands aside (where the file system cannot exchange), or at the copy's name once the two
// were exchanged. It keeps its name and every byte; the file copied is kept too (aside, where it
// could not go back), and so is the file made.
TEST_F(Rename, AFilePutAtTheLastInstantIsKeptOnAnyFileSystem)
{
    using kalvix::jet::faults::CompactionStep;
    for (const RenameFileSystem& fs : kRenameFileSystems) {
        if (!fs.safePut())
            continue;
        for (const CompactionStep at : {CompactionStep::MovedAside, CompactionStep::Exchanged}) {
            const bool exchanges = fs.flagsRefused == 0 && fs.exchangeRefused == 0;
            if ((at == CompactionStep::MovedAside) == exchanges)
                continue;
            SCOPED_TRACE(std::string(fs.name) + (at == CompactionStep::MovedAside ? ", at the name freed" : ", at the copy's name"));
            const UseFileSystem onIt(fs);
            for (const char* gone : {"made", "target", "arrived"})
                QFile::remove(path(gone));
            QFile::remove(asidePathOf(path("target")));
            put(path("made"), "new content");
            put(path("target"), "old content");
            put(path("arrived"), "another program's file");
            QFile copied(path("target"));
            ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
            const QString arrivesAt = path(at == CompactionStep::MovedAside ? "target" : "made");
            kalvix::jet::faults::setCompactionStepHook([&](CompactionStep s) {
                if (s == at)
                    ASSERT_EQ(::rename(QFile::encodeName(path("arrived")).constData(), QFile::encodeName(arrivesAt).constData()), 0);
            });
            const auto lift = qScopeGuard([] { kalvix::jet::faults::setCompactionStepHook({}); });
            Error e;
            const bool put = renameMadeFileOver(path("made"), statOf(path("made")), path("target"), statOf(path("target")), e);
            EXPECT_EQ(contentOf(arrivesAt), "another program's file");
            if (at == CompactionStep::MovedAside) {
                EXPECT_FALSE(put);
                EXPECT_EQ(e.kind, ErrorKind::FileReplaced) << e.description.toStdString();
                EXPECT_EQ(contentOf(asidePathOf(path("target"))), "old content");
                EXPECT_EQ(contentOf(path("made")), "new content");
            } else {
                EXPECT_TRUE(put) << e.description.toStdString();
                EXPECT_EQ(contentOf(path("target")), "new content");
            }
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
        EXPECT_FALSE(renameMadeFileOver(path("made"), made, path("target"), statOf(path("target")), e));
        EXPECT_EQ(e.kind, ErrorKind::NotAFile);
        EXPECT_EQ(contentOf(path("target")), "kept");
        QFile::remove(path("made"));
    }
}

} // namespace
