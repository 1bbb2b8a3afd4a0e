// The folders the program moves a user's file into (Archive, Bad Files) are the user's own: in a
// shared folder another user may make them first, and would then delete what is moved there; in
// one without the sticky bit another user may move them away after their judgement and put a link
// to a folder elsewhere, or a folder of his own, at their name. Met by the program's own Archive
// Files, listing, open and save, as real users in child processes (own_namespaces.h): the owner
// 41002 and the other user 65534, both in group 65534.
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "datafiles/records/archive.h"
#include "datafiles/ui/archive_window.h"
#include "platform/folder_moves.h"
#include "support/own_namespaces.h"
#include "support/process_of.h"
#include "support/playable_journal.h"

#include <QDirIterator>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

// The first paragraph of the words for a folder judged so.
QString folderWordsOf(fileModes::FolderForMoves::Verdict verdict)
{
    fileModes::FolderForMoves found;
    found.verdict = verdict;
    return folderForMovesText(found, QString()).section(QStringLiteral("\n\n"), 0, 0);
}

// How another user replaces a folder at its name once he has moved it away (to its name with
// " moved" added, in the same folder).
enum class Swap { LinkToAFolderOutside, FolderOfHisOwn };

// A process of another user that, when handed a folder's path, moves that folder away and puts a
// link to `outside` or a folder of his own (anyone may write it) at its name.
class FolderSwapperOf {
public:
    FolderSwapperOf(uid_t user, gid_t group, Swap how, const QString& outside)
        : m_process(user, group, [how, target = QFile::encodeName(outside)](const QByteArray& path) {
              return ::rename(path.constData(), (path + " moved").constData()) == 0
                  && (how == Swap::LinkToAFolderOutside ? ::symlink(target.constData(), path.constData())
                                                        : ::mkdir(path.constData(), 0777))
                         == 0;
          })
    {
    }
    bool swap(const QString& folder) const { return m_process.ask(QFile::encodeName(folder)); }

private:
    test::ProcessOf m_process;
};

class MoveFolders : public JournalRecovery {
protected:
    void archiveCases();
    void badFilesCases();
    void swappedCases();

    // Who made the folder, in a shared folder of the superuser's (group 65534) of the mode given.
    struct Case {
        const char* what;
        mode_t dataFolderMode;
        uid_t maker;
        mode_t folderMode;
        fileModes::FolderForMoves::Verdict verdict;   // Fit: files are moved into it
        const char* advice;
    };
    static constexpr const char* kAskOwner = "Have its owner or an administrator remove or rename it, then try again.";
    static constexpr const char* kYourOwn = "Rename that folder, or take away the write of other users to it, then try again.";
    static constexpr Case kCases[] = {
        {"the other user's folder anyone may write, in a folder anyone may write with the sticky bit", 01777, test::kKnownUser, 0777,
         fileModes::FolderForMoves::Verdict::AnotherOwner, kAskOwner},
        {"the other user's folder the group may write, in a group folder with the sticky bit", 03770, test::kKnownUser, 02770,
         fileModes::FolderForMoves::Verdict::AnotherOwner, kAskOwner},
        {"the owner's folder the group may write, in a group folder with the sticky bit", 03770, test::kUnknownUser, 02775,
         fileModes::FolderForMoves::Verdict::OthersMayWrite, kYourOwn},
        // Without the sticky bit every member may replace the owner's file where it lies anyway.
        {"the other user's folder the group may write, in a group folder without the sticky bit", 02770, test::kKnownUser, 02770,
         fileModes::FolderForMoves::Verdict::Fit, nullptr},
    };

    // A fresh copy of the file, the whole tree the owner's, the folder shared as the case says;
    // sub, made by the case's maker with its mode.
    void share(const Case& c, const QString& sub)
    {
        restore();
        for (const QString& gone : {QStringLiteral("/Archive"), QStringLiteral("/Bad Files")})
            QDir(folder() + gone).removeRecursively();
        QFile::remove(damaged());
        QDirIterator it(folder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), test::kUnknownUser, test::kSharedGroup), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 0, test::kSharedGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), c.dataFolderMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0644), 0);
        const QString made = asUser(c.maker, test::kSharedGroup, [&] {
            const QString path = folder() + sub;
            return QByteArray(QDir().mkdir(path) && ::chmod(QFile::encodeName(path).constData(), c.folderMode) == 0 ? "made" : "not made");
        });
        ASSERT_EQ(made, QStringLiteral("made"));
    }
    QString damaged() const { return folder() + QStringLiteral("/QM_V7_DAMAGED.SDB"); }
    // What the owner was told while work ran, then what work returned.
    QString ownerSays(const std::function<QString()>& work)
    {
        return asUser(test::kUnknownUser, test::kSharedGroup, [&] {
            const QString result = work();
            return (m_prompts.messageTexts().join('\n') + QStringLiteral("\n----\n") + result).toUtf8();
        });
    }
    static QString otherName()
    {
        const struct passwd* named = ::getpwuid(test::kKnownUser);
        return named && named->pw_name ? QString::fromLocal8Bit(named->pw_name) : QString::number(test::kKnownUser);
    }
    static QString ownerLine(uid_t maker) { return QStringLiteral("Owner: ") + (maker == test::kKnownUser ? otherName() : QStringLiteral("41002")); }
    static QStringList entriesOf(const QString& path) { return QDir(path).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(MoveFolders, ArchiveFilesMovesNothingIntoAFolderOthersCouldEmpty)
{
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {m_dir.path()}, [&] { archiveCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// Through the window's Archive Files, every file ticked: refused in words that name the folder's
// owner and say what the user can do; the file stays where it is, unchanged, and opens.
void MoveFolders::archiveCases()
{
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(share(c, QStringLiteral("/Archive")));
        const QByteArray file = readAll(m_dataFile);
        const QString said = ownerSays([&] {
            records::ArchiveWindow w;
            w.chooseOption(records::ArchiveOption::AllFiles);
            w.archive();
            return QString::number(w.result());
        });
        if (c.verdict == fileModes::FolderForMoves::Verdict::Fit) {
            EXPECT_FALSE(QFile::exists(m_dataFile)) << said.toStdString();
            EXPECT_EQ(entriesOf(folder() + "/Archive").size(), 1);
            continue;
        }
        EXPECT_TRUE(said.contains(folderWordsOf(c.verdict))) << said.toStdString();
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(folder() + "/Archive") + "\n" + ownerLine(c.maker))) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(c.advice))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Operation Complete"))) << said.toStdString();
        EXPECT_TRUE(entriesOf(folder() + "/Archive").isEmpty());
        EXPECT_EQ(readAll(m_dataFile), file) << "the file stays, unchanged";
        const QString opened = asUser(test::kUnknownUser, test::kSharedGroup, [&] {
            QStringList list;
            for (const double d : listedAndOpened(folder() + "/"))
                list << QString::number(d);
            return list.join(' ').toUtf8();
        });
        EXPECT_EQ(opened, QStringLiteral("45000 45001 45002"));
    }
}

TEST_F(MoveFolders, NothingIsSetAsideIntoABadFilesFolderOthersCouldEmpty)
{
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {m_dir.path()}, [&] { badFilesCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// A damaged file the listing would set aside, and an earlier save's journal beside the owner's
// file: neither is moved into such a Bad Files folder (the listing, an open and a save say why,
// naming the folder's owner; nothing is changed), and both go into a fit one.
void MoveFolders::badFilesCases()
{
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    const QString journal = jet::journalPathOf(m_dataFile);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(share(c, QStringLiteral("/Bad Files")));
        // An earlier save's journal: the owner's file is saved once more after it was taken.
        ASSERT_EQ(asUser(test::kUnknownUser, test::kSharedGroup, [&] {
                      const QByteArray stale = test::playableJournalOf(m_dataFile, *currentFilePassword(11));
                      const int saved = saveButtonIssued(45003.0);
                      QFile j(journal);
                      if (stale.isEmpty() || saved != -1 || !j.open(QIODevice::NewOnly) || j.write(stale) != stale.size())
                          return QByteArray("not placed");
                      // A copy of the file, cut short: damaged.
                      QFile copy(damaged());
                      const QByteArray whole = readAll(m_backup);
                      if (!copy.open(QIODevice::NewOnly) || copy.write(whole.left(whole.size() / 2 + 7)) <= 0)
                          return QByteArray("not placed");
                      return QByteArray("placed");
                  }),
                  QStringLiteral("placed"));
        const QByteArray file = readAll(m_dataFile);
        const QByteArray staleJournal = readAll(journal);
        const QByteArray damagedBytes = readAll(damaged());
        const QString listed = ownerSays([&] {
            const records::ScanResult scan = records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
            return scan.movedToBadFiles.join(',');
        });
        if (c.verdict == fileModes::FolderForMoves::Verdict::Fit) {
            EXPECT_FALSE(QFile::exists(damaged())) << listed.toStdString();
            EXPECT_FALSE(QFile::exists(journal)) << listed.toStdString();
            EXPECT_EQ(entriesOf(folder() + "/Bad Files").size(), 2) << entriesOf(folder() + "/Bad Files").join(", ").toStdString();
            continue;
        }
        const QString folderWords = QDir::toNativeSeparators(folder() + "/Bad Files") + "\n" + ownerLine(c.maker) + "\n\n"
                                  + QLatin1String(c.advice);
        EXPECT_TRUE(listed.endsWith(QStringLiteral("\n----\n"))) << "nothing moved: " << listed.toStdString();
        EXPECT_TRUE(listed.contains(QStringLiteral("Error reading logger file.\n\n"))) << listed.toStdString();
        EXPECT_TRUE(listed.contains(folderWordsOf(c.verdict) + "\n\n" + folderWords)) << listed.toStdString();
        const QString journalWords =
            journalInTheWayText(journal).section(QStringLiteral("\n\n"), 0, 0) + "\n\n" + QDir::toNativeSeparators(journal) + "\n\n";
        EXPECT_TRUE(listed.contains(journalWords + folderWordsOf(c.verdict))) << listed.toStdString();
        EXPECT_FALSE(listed.contains(QStringLiteral("writable"))) << listed.toStdString();
        // An open and a save meet the journal again: said the same, nothing changed.
        const QString saved = ownerSays([&] { return QString::number(saveButtonIssued(45004.0)); });
        EXPECT_FALSE(saved.endsWith(QStringLiteral("----\n-1"))) << saved.toStdString();
        EXPECT_TRUE(saved.contains(journalWords + folderWordsOf(c.verdict))) << saved.toStdString();
        EXPECT_TRUE(entriesOf(folder() + "/Bad Files").isEmpty());
        EXPECT_EQ(readAll(m_dataFile), file);
        EXPECT_EQ(readAll(journal), staleJournal);
        EXPECT_EQ(readAll(damaged()), damagedBytes);
        QFile::remove(journal);
    }
}

TEST_F(MoveFolders, AFolderSwappedAfterItsJudgementGetsNothing)
{
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {m_dir.path()}, [&] { swappedCases(); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// In a shared folder without the sticky bit another user moves the owner's Archive or Bad Files
// away between its judgement and the move into it (the program makes it first), and puts a link
// to a folder of his outside, or a folder of his own, at its name. Archive Files, a damaged file
// the listing sets aside, and an earlier save's journal the listing sets aside: nothing goes into
// the folder at the name, nor into the folder moved away, nor outside; the file (or journal)
// stays where it was, unchanged; no copy is left behind; and the words say that nothing was
// moved, never that the file went there.
void MoveFolders::swappedCases()
{
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    const QString outside = m_dir.path() + "/outside";
    ASSERT_TRUE(QDir().mkdir(outside));
    ASSERT_EQ(::chown(QFile::encodeName(outside).constData(), test::kKnownUser, test::kSharedGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0777), 0);
    const QString journal = jet::journalPathOf(m_dataFile);
    const QString changedWords = QStringLiteral("Nothing was moved: the folder below was moved away or replaced while the file was being "
                                                "moved into it. The file stays where it was, unchanged. Please try again:");
    enum class Move { Archive, DamagedFile, EarlierJournal };
    const struct {
        const char* what;
        Move move;
        const char* sub;
    } moves[] = {
        {"Archive Files", Move::Archive, "/Archive"},
        {"a damaged file the listing sets aside", Move::DamagedFile, "/Bad Files"},
        {"an earlier save's journal the listing sets aside", Move::EarlierJournal, "/Bad Files"},
    };
    const struct {
        const char* what;
        Swap how;
    } swaps[] = {{"a link to a folder outside", Swap::LinkToAFolderOutside}, {"a folder of the other user's", Swap::FolderOfHisOwn}};
    const struct {
        const char* what;
        mode_t mode;
    } dataFolders[] = {{"a group folder", 02770}, {"a folder anyone may write", 0777}};
    for (const auto& m : moves)
        for (const auto& s : swaps)
            for (const auto& d : dataFolders) {
                SCOPED_TRACE(std::string(m.what) + ", " + s.what + ", " + d.what);
                const QString sub = folder() + QLatin1String(m.sub);
                // What an earlier case left, links removed as links.
                for (const QString& gone : {sub, sub + " moved"})
                    if (!QFile::remove(gone))
                        QDir(gone).removeRecursively();
                restore();
                QFile::remove(damaged());
                QDirIterator it(folder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
                while (it.hasNext())
                    ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), test::kUnknownUser, test::kSharedGroup), 0);
                ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 0, test::kSharedGroup), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), d.mode), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), 0644), 0);
                if (m.move != Move::Archive) {
                    ASSERT_EQ(asUser(test::kUnknownUser, test::kSharedGroup, [&] {
                                  if (m.move == Move::DamagedFile) {
                                      // A copy of the file, cut short.
                                      QFile copy(damaged());
                                      const QByteArray whole = readAll(m_backup);
                                      return QByteArray(copy.open(QIODevice::NewOnly) && copy.write(whole.left(whole.size() / 2 + 7)) > 0
                                                            ? "placed"
                                                            : "not placed");
                                  }
                                  // The file saved once more after the journal was taken.
                                  const QByteArray stale = test::playableJournalOf(m_dataFile, *currentFilePassword(11));
                                  QFile j(journal);
                                  return QByteArray(!stale.isEmpty() && saveButtonIssued(45003.0) == -1 && j.open(QIODevice::NewOnly)
                                                            && j.write(stale) == stale.size()
                                                        ? "placed"
                                                        : "not placed");
                              }),
                              QStringLiteral("placed"));
                }
                const QByteArray file = readAll(m_dataFile);
                const QByteArray damagedBytes = readAll(damaged());
                const QByteArray journalBytes = readAll(journal);

                const FolderSwapperOf other(test::kKnownUser, test::kSharedGroup, s.how, outside);
                const QString said = ownerSays([&] {
                    QString swapped = QStringLiteral("not asked");
                    folderMoves::setMoveHook([&](const QString& into, folderMoves::MoveStep) {
                        if (into == sub && swapped == QLatin1String("not asked"))
                            swapped = other.swap(into) ? QStringLiteral("swapped") : QStringLiteral("not swapped");
                    });
                    QString moved;
                    if (m.move == Move::Archive) {
                        records::ArchiveWindow w;
                        w.chooseOption(records::ArchiveOption::AllFiles);
                        w.archive();
                    } else {
                        moved = records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0).movedToBadFiles.join(',');
                    }
                    folderMoves::setMoveHook({});
                    // What a journal that could not be set aside is said to be, as things stand now.
                    return swapped + QLatin1Char('\n') + moved + QLatin1Char('\n') + journalInTheWayText(journal);
                });
                const QString told = said.section(QStringLiteral("\n----\n"), 0, 0);
                const QString back = said.section(QStringLiteral("\n----\n"), 1);
                ASSERT_EQ(back.section(QLatin1Char('\n'), 0, 0), QStringLiteral("swapped")) << said.toStdString();
                EXPECT_EQ(back.section(QLatin1Char('\n'), 1, 1), QString()) << "nothing reported moved: " << said.toStdString();

                EXPECT_TRUE(QDir(outside).isEmpty()) << "nothing outside";
                EXPECT_TRUE(entriesOf(sub + " moved").isEmpty()) << entriesOf(sub + " moved").join(", ").toStdString();
                EXPECT_TRUE(entriesOf(sub).isEmpty()) << entriesOf(sub).join(", ").toStdString();
                QDirIterator all(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
                while (all.hasNext()) {
                    const QString f = all.next();
                    EXPECT_FALSE(f.endsWith(QLatin1String(".partial"))) << f.toStdString();
                }
                EXPECT_EQ(readAll(m_dataFile), file);
                switch (m.move) {
                case Move::Archive:
                    EXPECT_TRUE(told.contains(changedWords + "\n\n" + QDir::toNativeSeparators(sub))) << told.toStdString();
                    // Said not archived, never archived.
                    EXPECT_TRUE(told.contains(QStringLiteral("Not archived, and why:"))) << told.toStdString();
                    EXPECT_FALSE(told.contains(QStringLiteral("Archived:"))) << told.toStdString();
                    break;
                case Move::DamagedFile:
                    EXPECT_EQ(readAll(damaged()), damagedBytes);
                    EXPECT_TRUE(told.contains(QStringLiteral("Error reading logger file.\n\n"))) << told.toStdString();
                    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(damaged()) + "\n\n" + changedWords + "\n\n" + QDir::toNativeSeparators(sub)))
                        << told.toStdString();
                    EXPECT_FALSE(told.contains(QStringLiteral("Bad file will be moved"))) << told.toStdString();
                    break;
                case Move::EarlierJournal:
                    EXPECT_EQ(readAll(journal), journalBytes) << "the journal stays beside the file";
                    EXPECT_TRUE(told.contains(back.section(QLatin1Char('\n'), 2))) << said.toStdString();
                    EXPECT_FALSE(told.contains(QStringLiteral("moved to"))) << told.toStdString();
                    QFile::remove(journal);
                    break;
                }
            }
}

} // namespace
