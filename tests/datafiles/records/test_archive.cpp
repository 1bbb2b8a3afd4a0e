#include "datafiles/data_file_moves.h"
#include "datafiles/data_file_words.h"
#include "datafiles/records/archive.h"
#include "datafiles/records/safe_move.h"
#include "datafiles/safe_update.h"
#include "platform/file_modes.h"
#include "platform/folder_moves.h"
#include "platform/system_error_text.h"
#include "platform/jet/jet_faults.h"
#include "support/other_processes.h"
#include "support/rename_file_systems.h"
#include "support/small_file_system.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

using namespace kalvix::records;

namespace {

void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.flush();
    f.setFileTime(modified, QFileDevice::FileModificationTime);
}

TEST(ArchiveName, FollowsTheFixedPattern)
{
    const QDateTime at(QDate(2026, 12, 13), QTime(14, 15, 2));
    EXPECT_EQ(Archive_File_Name("V6_x.sdb", at), "BACK__V6_x__13122026_141502.SDB");
    EXPECT_EQ(Archive_File_Name("ab", at), "BACK____13122026_141502.SDB");
}

TEST(ArchiveSelection, OptionsAndTheCutOffDay)
{
    const QDate cut(2026, 9, 1);
    QList<ArchiveEntry> e{{"a.sdb", cut.addDays(-1)}, {"b.sdb", cut}, {"c.sdb", cut.addDays(1)}};
    const struct {
        ArchiveOption option;
        QList<bool> ticks;
    } cases[] = {
        {ArchiveOption::AllFiles, {true, true, true}},
        {ArchiveOption::NotModifiedSince, {true, true, false}},
        {ArchiveOption::NoFiles, {false, false, false}},
    };
    for (const auto& c : cases) {
        const int n = Select_Files_By_Option(e, c.option, cut);
        QList<bool> ticks;
        for (const auto& x : e)
            ticks << x.ticked;
        EXPECT_EQ(ticks, c.ticks) << int(c.option);
        EXPECT_EQ(n, int(c.ticks.count(true)));
    }
}

// On a local disk and on shares whose rename takes no flags.
TEST(ArchiveFiles, MovesTickedFilesReadOnlyAndKeepsTheRest)
{
    for (const auto& fs : kalvix::test::kRenameFileSystems) {
        SCOPED_TRACE(fs.name);
        const kalvix::test::UseFileSystem onIt(fs);
        kalvix::test::TempDataRoot root;
        const QString folder = root.path() + "/Logger Files";
        QDir().mkpath(folder);
        const QDateTime old = QDateTime::currentDateTime().addDays(-200);
        writeFile(folder + "/one.sdb", "first file", old);
        writeFile(folder + "/two.SDB", "second file", QDateTime::currentDateTime());
        QList<ArchiveEntry> entries = Archive_Candidates(folder);
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(Select_Files_By_Option(entries, ArchiveOption::NotModifiedSince, QDate::currentDate().addDays(-90)), 1);
        const QDateTime now(QDate(2026, 12, 13), QTime(14, 15, 2));
        const ArchiveReport r = Archive_Files(folder, entries, now);
        EXPECT_TRUE(r.folderError.isEmpty());
        ASSERT_EQ(r.archived.size(), 1) << r.failed.join(' ').toStdString();
        EXPECT_EQ(r.archived.first(), folder + "/Archive/BACK__one__13122026_141502.SDB");
        QFile copy(r.archived.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), "first file");
        EXPECT_FALSE(QFileInfo(r.archived.first()).permissions() & QFileDevice::WriteOwner);
        EXPECT_FALSE(QFileInfo::exists(folder + "/one.sdb"));
        EXPECT_TRUE(QFileInfo::exists(folder + "/two.SDB"));
    }
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// Archived names never replace: X.sdb and X.SDB archived in the same second, one file archived
// twice in a second, a file already standing at the archived name, and one put there between the
// look and the rename (another move into the folder meanwhile) each keep every byte, and each
// copy gets a free name of its kind beside them. On a local disk and on shares whose rename takes
// no flags.
TEST(ArchiveFiles, AnArchivedNameNeverReplacesWhatStandsThere)
{
    for (const auto& fs : kalvix::test::kRenameFileSystems) {
        SCOPED_TRACE(fs.name);
        const kalvix::test::UseFileSystem onIt(fs);
        kalvix::test::TempDataRoot root;
        const QString folder = root.path() + "/Logger Files";
        const QString archive = folder + "/Archive";
        QDir().mkpath(folder);
        const QDateTime now(QDate(2026, 12, 13), QTime(14, 15, 2));
        const QString name = archive + "/BACK__X__13122026_141502";
        const auto archiveAll = [&] {
            QList<ArchiveEntry> entries = Archive_Candidates(folder);
            Select_Files_By_Option(entries, ArchiveOption::AllFiles, {});
            return Archive_Files(folder, entries, now);
        };

        writeFile(folder + "/X.sdb", "seven downloads", now);
        writeFile(folder + "/X.SDB", "five downloads", now);
        const ArchiveReport both = archiveAll();
        EXPECT_TRUE(both.failed.isEmpty()) << both.failed.join(' ').toStdString();
        ASSERT_EQ(both.archived.size(), 2);
        EXPECT_EQ(both.archived, (QStringList{name + ".SDB", name + "_2.SDB"}));
        QStringList held{QString::fromUtf8(contentOf(name + ".SDB")), QString::fromUtf8(contentOf(name + "_2.SDB"))};
        held.sort();
        EXPECT_EQ(held, (QStringList{"five downloads", "seven downloads"}));

        writeFile(folder + "/X.sdb", "archived again", now);
        const ArchiveReport again = archiveAll();
        EXPECT_EQ(again.archived, QStringList{name + "_3.SDB"}) << again.failed.join(' ').toStdString();
        EXPECT_EQ(contentOf(name + "_3.SDB"), "archived again");

        // Another move takes the name chosen just before the copy's rename.
        writeFile(folder + "/X.sdb", "the fourth", now);
        kalvix::folderMoves::setMoveHook([&](const QString&, kalvix::folderMoves::MoveStep step) {
            if (step == kalvix::folderMoves::MoveStep::Renaming && !QFileInfo::exists(name + "_4.SDB"))
                writeFile(name + "_4.SDB", "put there meanwhile", now);
        });
        const ArchiveReport raced = archiveAll();
        kalvix::folderMoves::setMoveHook({});
        EXPECT_EQ(raced.archived, QStringList{name + "_5.SDB"}) << raced.failed.join(' ').toStdString();
        EXPECT_EQ(contentOf(name + "_4.SDB"), "put there meanwhile");
        EXPECT_EQ(contentOf(name + "_5.SDB"), "the fourth");
        QStringList still{QString::fromUtf8(contentOf(name + ".SDB")), QString::fromUtf8(contentOf(name + "_2.SDB"))};
        still.sort();
        EXPECT_EQ(still, held) << "the copies archived first keep every byte";
        EXPECT_TRUE(Archive_Candidates(folder).isEmpty());
        EXPECT_TRUE(QDir(archive).entryList({"*.partial"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A file another process puts at the name a move into Archive or Bad Files takes, at the last
// instant before it takes it, is never replaced: on a share that can neither rename without
// replacing nor link, the move copies into a file made exclusively at a free name, checks it and
// only then removes the original (never a rename just after a look); on the others the rename or
// link refuses the name. Both the file put there and the file moved keep every byte.
TEST(ArchiveFiles, AMoveNeverReplacesAFilePutAtItsNameAtTheLastInstant)
{
    const QDateTime now(QDate(2026, 12, 13), QTime(14, 15, 2));
    const struct {
        const char* what;
        QString name;   // in the folder moved into
        std::function<QString(const QString& folder)> move;
    } moves[] = {
        {"Archive Files", "BACK__X__13122026_141502.SDB",
         [&](const QString& folder) {
             QList<ArchiveEntry> entries = Archive_Candidates(folder);
             Select_Files_By_Option(entries, ArchiveOption::AllFiles, {});
             const ArchiveReport r = Archive_Files(folder, entries, now);
             return r.archived.value(0, r.failed.join(' '));
         }},
        {"a damaged file set aside into Bad Files", "X.sdb",
         [&](const QString& folder) { return kalvix::moveToFolder(folder + "/X.sdb", folder + "/Bad Files"); }},
    };
    for (const auto& fs : kalvix::test::kRenameFileSystems) {
        for (const auto& m : moves) {
            SCOPED_TRACE(std::string(fs.name) + ", " + m.what);
            const kalvix::test::UseFileSystem onIt(fs);
            kalvix::test::TempDataRoot root;
            const QString folder = root.path() + "/Logger Files";
            const QString into = folder + (QString(m.what).startsWith("Archive") ? "/Archive" : "/Bad Files");
            QDir().mkpath(folder);
            writeFile(folder + "/X.sdb", "seven downloads", now);
            bool put = false;
            kalvix::jet::faults::setNameTakingHook([&](const QString& name) {
                if (!put && QFileInfo(name).fileName() == m.name) {
                    writeFile(into + "/" + m.name, "put there meanwhile", now);
                    put = true;
                }
            });
            const QString moved = m.move(folder);
            kalvix::jet::faults::setNameTakingHook({});
            EXPECT_EQ(put, !fs.safePut()) << "the last instant is met where only a look and a rename were left";
            EXPECT_EQ(moved, into + "/" + (put ? kalvix::folderMoves::numberedName(m.name, 2) : m.name));
            EXPECT_EQ(contentOf(moved), "seven downloads");
            if (put) {
                EXPECT_EQ(contentOf(into + "/" + m.name), "put there meanwhile");
            }
            EXPECT_FALSE(QFileInfo::exists(folder + "/X.sdb"));
            EXPECT_TRUE(QDir(into).entryList({"*.partial"}, QDir::Files | QDir::Hidden).isEmpty());
        }
    }
}

// The move's lock is made where none stands, as a save makes it, and goes with the file; where
// something another user put at its name keeps every save away, the file moves without it.
TEST(ArchiveFiles, TheMovesLockIsMadeWhereNoneStandsAndGoesWithTheFile)
{
    kalvix::test::TempDataRoot root;
    const QString folder = root.path() + "/Logger Files";
    QDir().mkpath(folder);
    const QDateTime now(QDate(2026, 12, 13), QTime(14, 15, 2));
    writeFile(folder + "/one.sdb", "no save has touched it", now);
    writeFile(folder + "/two.sdb", "a link at its lock's name", now);
    ASSERT_TRUE(QFile::link(root.path() + "/elsewhere", folder + "/.two.sdb.lock"));
    QList<ArchiveEntry> entries = Archive_Candidates(folder);
    Select_Files_By_Option(entries, ArchiveOption::AllFiles, {});
    const ArchiveReport r = Archive_Files(folder, entries, now);
    EXPECT_EQ(r.archived.size(), 2) << r.failed.join(' ').toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{".two.sdb.lock", "Archive"}));
    EXPECT_TRUE(QFileInfo(folder + "/.two.sdb.lock").isSymLink());

    // A save of another process holds the next file all the wait: it stays where it is.
    writeFile(folder + "/three.sdb", "being saved", now);
    const kalvix::test::LockHeldElsewhere saving(folder + "/three.sdb");
    ASSERT_TRUE(saving.held());
    kalvix::setDataFileLockWait(0);
    entries = Archive_Candidates(folder);
    Select_Files_By_Option(entries, ArchiveOption::AllFiles, {});
    const ArchiveReport busy = Archive_Files(folder, entries, now);
    kalvix::setDataFileLockWait(-1);
    EXPECT_TRUE(busy.archived.isEmpty());
    EXPECT_EQ(busy.failed, QStringList{"three.sdb: " + moveInUseText(folder + "/three.sdb")});
    EXPECT_EQ(contentOf(folder + "/three.sdb"), "being saved");
}

TEST(ArchiveFiles, RefusesWhenTheArchiveFolderCannotBeMade)
{
    kalvix::test::TempDataRoot root;
    const QString folder = root.path() + "/Logger Files";
    QDir().mkpath(folder);
    writeFile(folder + "/one.sdb", "data", QDateTime::currentDateTime());
    writeFile(folder + "/Archive", "a file in the way", QDateTime::currentDateTime());
    QList<ArchiveEntry> entries = Archive_Candidates(folder);
    Select_Files_By_Option(entries, ArchiveOption::AllFiles, {});
    const ArchiveReport r = Archive_Files(folder, entries, QDateTime::currentDateTime());
    // A file at the folder's name is said to be what it is, with what to do.
    EXPECT_EQ(r.folderError, kalvix::folderForMovesText(folder + "/Archive"));
    EXPECT_TRUE(r.folderError.contains("is not a folder")) << r.folderError.toStdString();
    EXPECT_TRUE(r.archived.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + "/one.sdb"));
}

// An archive folder on a full disk: the file stays, no copy is left, and the report says why the
// copy was not written (the disk is full), so the user knows to make room and archive again.
TEST(ArchiveFiles, AFullArchiveDiskIsNamedAndTheFileStays)
{
    kalvix::test::TempDataRoot root;
    const QString folder = root.path() + "/Logger Files";
    const QString archive = folder + "/Archive";
    QDir().mkpath(archive);
    const QByteArray bytes(256 * 1024, 'd');
    writeFile(folder + "/one.sdb", bytes, QDateTime::currentDateTime());
    const QString why = kalvix::test::asSuperuserOfOwnNamespaces(kalvix::test::kOwnMounts, {root.path()}, [&] {
        kalvix::test::SmallFileSystem small(archive, 128 * 1024);
        if (!small.mounted())
            GTEST_SKIP() << small.why().toStdString();
        ASSERT_TRUE(small.fill());
        QList<ArchiveEntry> entries = Archive_Candidates(folder);
        Select_Files_By_Option(entries, ArchiveOption::AllFiles, {});
        const ArchiveReport r = Archive_Files(folder, entries, QDateTime::currentDateTime());
        EXPECT_TRUE(r.archived.isEmpty());
        ASSERT_EQ(r.files.size(), 1);
        EXPECT_TRUE(r.files.first().copy.isEmpty());
        EXPECT_TRUE(r.files.first().why.contains(kalvix::systemErrorText(ENOSPC))) << r.files.first().why.toStdString();
        EXPECT_EQ(contentOf(folder + "/one.sdb"), bytes);
        EXPECT_EQ(QDir(archive).entryList(QDir::Files), QStringList{});
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// A folder moved away after its judgement, before the copy is made or before it is renamed:
// nothing goes into it (no copy is left there) or to its name, and the file stays.
TEST(SafeMove, AFolderMovedAwayGetsNothing)
{
    using kalvix::folderMoves::MoveStep;
    for (const MoveStep at : {MoveStep::Starting, MoveStep::Renaming}) {
        SCOPED_TRACE(int(at));
        kalvix::test::TempDataRoot root;
        const QString folder = root.path() + "/Archive";
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        writeFile(root.path() + "/src.sdb", "payload", QDateTime::currentDateTime());
        const kalvix::fileModes::FolderForMoves found = kalvix::fileModes::judgeFolderForMoves(folder);
        ASSERT_TRUE(found.fit());
        kalvix::folderMoves::setMoveHook([&](const QString&, MoveStep step) {
            if (step == at)
                QDir().rename(folder, root.path() + "/away");
        });
        const SafeMoveResult r = Safe_Move_File(root.path() + "/src.sdb", *found.held, "t.sdb", false);
        kalvix::folderMoves::setMoveHook({});
        EXPECT_FALSE(r.copied);
        EXPECT_TRUE(r.target.isEmpty());
        EXPECT_TRUE(r.error.startsWith("Nothing was moved: the folder below was moved away or replaced")) << r.error.toStdString();
        EXPECT_TRUE(QFileInfo::exists(root.path() + "/src.sdb"));
        EXPECT_EQ(QDir(root.path() + "/away").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

// A folder moved away (or removed) once the copy is in it: the original stays where it was, and
// the words (and the path reported) say where the copy lies as they are made, never the folder's
// old name.
TEST(ArchiveFiles, ACopyInAFolderMovedAwayIsToldWhereItLies)
{
    using kalvix::folderMoves::MoveStep;
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "the folder removed" : "the folder moved away");
        kalvix::test::TempDataRoot root;
        const QString folder = root.path() + "/Logger Files";
        const QString away = root.path() + "/Archive moved";
        QDir().mkpath(folder);
        const QDateTime now(QDate(2026, 12, 13), QTime(14, 15, 2));
        writeFile(folder + "/one.sdb", "the only copy", now);
        kalvix::folderMoves::setMoveHook([&](const QString& into, MoveStep step) {
            if (step != MoveStep::Renamed)
                return;
            ASSERT_TRUE(QDir().rename(into, away));
            if (removed) {
                ASSERT_TRUE(QDir(away).removeRecursively());
            }
        });
        QList<ArchiveEntry> entries = Archive_Candidates(folder);
        Select_Files_By_Option(entries, ArchiveOption::AllFiles, {});
        const ArchiveReport r = Archive_Files(folder, entries, now);
        kalvix::folderMoves::setMoveHook({});
        EXPECT_EQ(contentOf(folder + "/one.sdb"), "the only copy") << "the original stays";
        ASSERT_EQ(r.failed.size(), 1);
        const QString copy = away + "/BACK__one__13122026_141502.SDB";
        if (removed) {
            EXPECT_TRUE(r.archived.isEmpty());
            EXPECT_TRUE(r.failed.first().contains("where the copy lies now cannot be told:\n\n" + QDir::toNativeSeparators(folder + "/Archive")
                                                  + "\n\nThe original stays where it was, unchanged."))
                << r.failed.first().toStdString();
        } else {
            EXPECT_EQ(r.archived, QStringList{copy});
            EXPECT_EQ(contentOf(copy), "the only copy");
            EXPECT_TRUE(r.failed.first().endsWith("the original stays where it was, unchanged. The copy now lies at:\n\n"
                                                  + QDir::toNativeSeparators(copy)))
                << r.failed.first().toStdString();
        }
        EXPECT_FALSE(r.failed.first().contains(folder + "/Archive/")) << r.failed.first().toStdString();
    }
}

// The file moved is the one opened: a link at its name is not followed, and a file put at its name
// after the copy was made keeps every byte and its name.
TEST(SafeMove, OnlyTheFileOpenedIsCopiedAndRemoved)
{
    kalvix::test::TempDataRoot root;
    const QString folder = root.path() + "/Archive";
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const kalvix::fileModes::FolderForMoves found = kalvix::fileModes::judgeFolderForMoves(folder);
    ASSERT_TRUE(found.fit());
    const QString source = root.path() + "/src.sdb";
    const QString elsewhere = root.path() + "/elsewhere.sdb";
    writeFile(elsewhere, "elsewhere", QDateTime::currentDateTime());
    ASSERT_TRUE(QFile::link(elsewhere, source));
    const SafeMoveResult linked = Safe_Move_File(source, *found.held, "a.sdb", false);
    EXPECT_FALSE(linked.copied);
    EXPECT_TRUE(linked.error.contains(kalvix::linkNotOpenedText(QString()).section("\n\n", 0, 0))) << linked.error.toStdString();
    EXPECT_TRUE(QFileInfo(source).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(folder + "/a.sdb"));
    ASSERT_TRUE(QFile::remove(source));

    writeFile(source, "payload", QDateTime::currentDateTime());
    kalvix::folderMoves::setMoveHook([&](const QString&, kalvix::folderMoves::MoveStep step) {
        if (step == kalvix::folderMoves::MoveStep::Renaming)
            ::rename(QFile::encodeName(elsewhere).constData(), QFile::encodeName(source).constData());
    });
    const SafeMoveResult replaced = Safe_Move_File(source, *found.held, "b.sdb", false);
    kalvix::folderMoves::setMoveHook({});
    EXPECT_TRUE(replaced.copied);
    EXPECT_FALSE(replaced.sourceRemoved);
    QFile kept(source);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("elsewhere")) << "the file put at the name keeps its name and bytes";
    QFile moved(folder + "/b.sdb");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("payload"));
}

// A data file a save holds (here from another process) is not moved away under it; once the
// save has let go it moves.
TEST(SafeMove, AFileASaveHoldsStaysWhereItIs)
{
    kalvix::test::TempDataRoot root;
    const QString source = root.path() + "/V6_QM21T_1.SDB";
    writeFile(source, "payload", QDateTime::currentDateTime());
    const kalvix::fileModes::FolderForMoves here = kalvix::fileModes::judgeFolderForMoves(root.path());
    ASSERT_TRUE(here.held);
    SafeMoveResult held;
    {
        const kalvix::test::LockHeldElsewhere saving(source);
        ASSERT_TRUE(saving.held());
        held = Safe_Move_File(source, *here.held, "moved.sdb", true);
    }
    EXPECT_FALSE(held.copied);
    EXPECT_TRUE(held.error.contains("in use"));
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_TRUE(Safe_Move_File(source, *here.held, "moved.sdb", true).ok());
}

} // namespace
