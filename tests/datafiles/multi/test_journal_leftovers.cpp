// The program removes only its own leftovers beside a data file. In a group folder without the
// sticky bit the owner may remove the files of the group's members, and the superuser anyone's:
// another user's file at a new file's hidden names (an earlier making of another user's process,
// or one put there on purpose) is kept, and the file is made under a name nobody can guess; a
// link, FIFO or file another user puts at the marker's name stays after the rollback of a save
// cut short (as the words the open says of a link or FIFO tell), and after a save's new marker. Met by the program's own save, listing and open,
// as real users in child processes (own_namespaces.h: the owner 41002, whom the user database
// does not know, and 65534, both in group 65534).
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "platform/jet/jet_new_file.h"
#include "support/own_namespaces.h"
#include "support/process_of.h"

#include <fcntl.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

struct WhatStands {
    uid_t owner = uid_t(-1);
    mode_t type = 0;
};

WhatStands whatStandsAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_uid, mode_t(st.st_mode & S_IFMT)};
}

class JournalLeftovers : public JournalRecovery {
protected:
    void hiddenNameCases();
    void earlierMakingCases();
    void markerNameCases();
};

TEST_F(JournalLeftovers, AnotherUsersFileAtANewFilesHiddenNamesIsKept)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), hiddenNameCases)
}

// The other user's file at each of the hidden names a first save of a new logger makes its file
// under (the name itself, its journal's and its marker's, for the saving process's number), in a
// group folder without the sticky bit: the file stays, and the new file is made under a name of
// the process's own that nobody can guess, so the save goes through. The owner's own leftover at
// those names (an earlier process of the same number cut short) goes, and the save goes through.
void JournalLeftovers::hiddenNameCases()
{
    const QString serial = QStringLiteral("21000001FFFF00");
    const QString newFile = dataFileOf(buttonDownload(11, 10, serial));
    const struct {
        const char* what;
        QString (*nameOf)(const QString& hidden);
    } names[] = {
        {"the hidden name", [](const QString& hidden) { return hidden; }},
        {"its journal's name", [](const QString& hidden) { return jet::journalPathOf(hidden); }},
        {"its marker's name", [](const QString& hidden) { return jet::journalMarkPathOf(hidden); }},
    };
    ASSERT_NO_FATAL_FAILURE(share(02770, test::kUnknownUser, 0664));
    const test::FileMakerOf other(test::kKnownUser, test::kSharedGroup);
    for (const auto& name : names) {
        SCOPED_TRACE(name.what);
        const QString said = as(test::kUnknownUser, [&] {
            const QString taken = name.nameOf(jet::creatingPathOf(newFile, ::getpid()));
            const bool made = other.make(taken);
            return (taken + '\n' + (made ? "made " : "not made ") + QString::number(saveButtonIssued(46000.0, serial))).toUtf8();
        });
        const QString taken = said.section('\n', -2, -2);
        // The process's number is no secret: the file is made under a name nobody can guess.
        EXPECT_EQ(said.section('\n', -1), QStringLiteral("made -1")) << "saved: " << said.toStdString();
        EXPECT_TRUE(said.contains(resText(862))) << said.toStdString();
        EXPECT_FALSE(said.contains(sideFileTakenText(taken, QString()).section(QStringLiteral("\n\n"), 0, 0))) << said.toStdString();
        EXPECT_EQ(whatStandsAt(taken).owner, test::kKnownUser) << "the other user's file is kept";
        EXPECT_TRUE(QFile::exists(newFile));
        const QStringList hidden = QDir(folder()).entryList({QStringLiteral(".*.creating*")}, QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(hidden, QStringList{QFileInfo(taken).fileName()}) << "nothing of the making is left";
        ASSERT_TRUE(QFile::remove(taken));
        ASSERT_TRUE(QFile::remove(newFile));
    }
    // The owner's own, of an earlier process of the same number.
    const QString saved = as(test::kUnknownUser, [&] {
        const QString hidden = jet::creatingPathOf(newFile, ::getpid());
        QFile leftover(hidden);
        const bool made = leftover.open(QIODevice::NewOnly) && leftover.write("cut short") == 9;
        leftover.close();
        return (QByteArray(made ? "made " : "not made ") + QByteArray::number(saveButtonIssued(46000.0, serial)));
    });
    EXPECT_TRUE(saved.endsWith(QStringLiteral("----\nmade -1"))) << saved.toStdString();
    EXPECT_TRUE(QFile::exists(newFile));
}

TEST_F(JournalLeftovers, AnotherUsersEarlierMakingIsKeptBesideTheFile)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), earlierMakingCases)
}

// Beside the owner's data file, in a group folder without the sticky bit, the hidden names of
// earlier makings cut short: the other user's, and the owner's own. The owner's save removes the
// owner's own leftovers and keeps the other user's, whatever the superuser or the folder would
// let it remove.
void JournalLeftovers::earlierMakingCases()
{
    ASSERT_NO_FATAL_FAILURE(share(02770, test::kUnknownUser, 0664));
    const QString others = jet::creatingPathOf(m_dataFile, 4000001);
    const QString own = jet::creatingPathOf(m_dataFile, 4000002);
    const test::FileMakerOf other(test::kKnownUser, test::kSharedGroup);
    for (const QString& path : {others, jet::journalPathOf(others)})
        ASSERT_TRUE(other.make(path));
    const QString saved = as(test::kUnknownUser, [&] {
        bool made = true;
        for (const QString& path : {own, jet::journalPathOf(own)}) {
            QFile leftover(path);
            made = made && leftover.open(QIODevice::NewOnly);
        }
        return (QByteArray(made ? "made " : "not made ") + QByteArray::number(saveButtonIssued(45003.0)));
    });
    EXPECT_TRUE(saved.endsWith(QStringLiteral("----\nmade -1"))) << saved.toStdString();
    for (const QString& path : {others, jet::journalPathOf(others)})
        EXPECT_EQ(whatStandsAt(path).owner, test::kKnownUser) << path.toStdString();
    for (const QString& path : {own, jet::journalPathOf(own)})
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
}

TEST_F(JournalLeftovers, WhatAnotherUserPutsAtTheMarkersNameOutlivesTheRollbackAndASave)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), markerNameCases)
}

// The owner's save cut short in its commit, in a group folder without the sticky bit; its marker's
// name then taken by the other user's link, FIFO or file of one name. The owner's listing and opens
// undo the save (its journal vouched for by its seal; a link or FIFO at the marker's name judged as
// though no marker lay there, and said to stand at a name the file's saves use): what the other
// user put there stays, his, though the folder would let the owner remove it; and so does his
// file after the owner's next save, whose marker is then not written (the seal vouches alone).
void JournalLeftovers::markerNameCases()
{
    const QString bait = m_dir.path() + QStringLiteral("/bait");
    const QString mark = jet::journalMarkPathOf(m_dataFile);
    const struct {
        const char* what;
        mode_t type;
        std::function<bool(const QByteArray&)> make;
    } entries[] = {
        {"a symbolic link", S_IFLNK, [&](const QByteArray& at) { return ::symlink(QFile::encodeName(bait).constData(), at.constData()) == 0; }},
        {"a FIFO", S_IFIFO, [](const QByteArray& at) { return ::mkfifo(at.constData(), 0666) == 0; }},
        {"a file of one name", S_IFREG, [](const QByteArray& at) {
             const int fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0664);
             return fd >= 0 && ::write(fd, "his", 3) == 3 && ::close(fd) == 0;
         }},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.what);
        ASSERT_NO_FATAL_FAILURE(share(02770, test::kUnknownUser, 0664));
        ASSERT_EQ(asUser(test::kUnknownUser, kSharedGroup, [&] {
                      saveKilledInCommit(1);
                      return QByteArray(HasFatalFailure() ? "not killed" : "killed");
                  }),
                  QStringLiteral("killed"));
        ASSERT_TRUE(QFile::remove(mark));
        ASSERT_EQ(asUser(test::kKnownUser, kSharedGroup, [&] { return QByteArray(entry.make(QFile::encodeName(mark)) ? "made" : "not made"); }),
                  QStringLiteral("made"));
        const QString said = as(test::kUnknownUser, [&] { return listed(listedAndOpened(folder() + "/")).toUtf8(); });
        EXPECT_TRUE(said.endsWith(QStringLiteral("45000 45001 45002"))) << said.toStdString();
        EXPECT_TRUE(said.contains(heading(jet::JournalNotice::RolledBack))) << said.toStdString();
        EXPECT_EQ(said.contains(heading(jet::JournalNotice::SideNameBlocked)), entry.type != S_IFREG) << said.toStdString();
        EXPECT_FALSE(QFile::exists(jet::journalPathOf(m_dataFile)));
        WhatStands standing = whatStandsAt(mark);
        EXPECT_EQ(standing.type, entry.type) << "what the other user put there stays";
        EXPECT_EQ(standing.owner, test::kKnownUser);
        if (entry.type == S_IFREG) {
            // The owner's next save writes its marker afresh, where it may: not over, nor in place
            // of, the other user's file.
            const QString saved = as(test::kUnknownUser, [&] { return QByteArray::number(saveButtonIssued(45600.0)); });
            EXPECT_TRUE(saved.endsWith(QStringLiteral("----\n-1"))) << saved.toStdString();
            standing = whatStandsAt(mark);
            EXPECT_EQ(standing.type, mode_t(S_IFREG)) << "the other user's file stays after a save";
            EXPECT_EQ(standing.owner, test::kKnownUser);
            EXPECT_EQ(readAll(mark), QByteArray("his"));
        }
        ASSERT_TRUE(QFile::remove(mark));
    }
}

} // namespace
