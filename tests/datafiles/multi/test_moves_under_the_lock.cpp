// Archive Files moves a logger file under its lock, made where none stands (a file of an earlier
// release, copied in or restored from the archive, has none), as a save makes it: a save of
// another process, begun at any step of the move, either lands before the copy is taken (and is
// in the archive) or waits, and then finds the file gone and makes a new one. Never into a file
// the move then removes. The other process's save is begun at each step through the move's own
// seam (folderMoves::setMoveHook), and the move goes on once that save is known to wait or be done.
#include "journal_recovery_fixture.h"

#include "datafiles/records/archive.h"
#include "platform/folder_moves.h"

#include <poll.h>

// Inside the fixtures' namespace, not with a using-directive: the tests are built in batches of
// several sources (a unity build), and one would reach the sources after it.
namespace kalvix::test::multi {
namespace {

class MovesUnderTheLock : public JournalRecovery {
protected:
    // Another process's Save File of a new download (issued), begun now; it writes 'w' on out when
    // it waits for another save of the file, then 's' once saved ('f' when it failed).
    pid_t saveElsewhere(double issued, int out)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            folderMoves::setMoveHook({});
            setDataFileLockWait(120000);
            setDataFileWaitView({[out](const QString&) { (void)!::write(out, "w", 1); }, {}, {}});
            const char outcome = saveButtonIssued(issued) == -1 ? 's' : 'f';
            (void)!::write(out, &outcome, 1);
            ::_exit(0);
        }
        return pid;
    }
    // The next byte the other process writes (0 when none comes within a minute: it hangs).
    static char nextFrom(int in)
    {
        struct pollfd p {in, POLLIN, 0};
        char c = 0;
        return ::poll(&p, 1, 60000) == 1 && ::read(in, &c, 1) == 1 ? c : 0;
    }
};

TEST_F(MovesUnderTheLock, AnotherProcesssSaveAtEveryStepOfAnArchiveMoveIsKept)
{
    using folderMoves::MoveStep;
    for (const MoveStep at : {MoveStep::Starting, MoveStep::Renaming, MoveStep::Renamed}) {
        SCOPED_TRACE("the other save begun at step " + std::to_string(int(at)));
        ASSERT_NO_FATAL_FAILURE(restore());
        QDir(folder() + "/Archive").removeRecursively();
        // A file no save of this release has touched: no lock file beside it.
        QFile::remove(jet::lockPathOf(m_dataFile));
        const double issued = 45400.0 + int(at);
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        pid_t other = -1;
        char first = 0;
        folderMoves::setMoveHook([&](const QString&, MoveStep step) {
            if (step != at || other != -1)
                return;
            other = saveElsewhere(issued, pipe[1]);
            first = nextFrom(pipe[0]);
        });
        QList<kalvix::records::ArchiveEntry> entries = kalvix::records::Archive_Candidates(folder());
        kalvix::records::Select_Files_By_Option(entries, kalvix::records::ArchiveOption::AllFiles, {});
        ASSERT_EQ(entries.size(), 1);
        const kalvix::records::ArchiveReport report = kalvix::records::Archive_Files(folder(), entries, QDateTime(QDate(2026, 12, 13), QTime(14, 15, 2)));
        folderMoves::setMoveHook({});
        ASSERT_GT(other, 0);
        const char last = first == 'w' ? nextFrom(pipe[0]) : first;
        ::waitpid(other, nullptr, 0);
        ::close(pipe[0]);
        ::close(pipe[1]);
        EXPECT_EQ(first, 'w') << "the other save waits for the move";
        EXPECT_EQ(last, 's') << "and is saved once the move is done";

        ASSERT_EQ(report.archived.size(), 1) << report.failed.join(' ').toStdString();
        EXPECT_TRUE(report.failed.isEmpty()) << report.failed.join(' ').toStdString();
        const std::set<double> archived = listedAndOpened(folder() + "/Archive/");
        const std::set<double> here = listedAndOpened(folder() + "/");
        EXPECT_EQ(listed(archived), listed(m_saved)) << "the archive holds the file as it was";
        EXPECT_EQ(listed(here), QString::number(issued)) << "the other save made a new file";
    }
}

} // namespace
} // namespace kalvix::test::multi
