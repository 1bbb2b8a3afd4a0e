// A backup restored by hand, a sync tool, or a member of the folder's group (in a folder without
// the sticky bit, where members may replace each other's files) may put another file at a logger
// file's name while a save of it runs. Through the program's own Save File, with that file put at
// the name at each step of the save (the update's step hook), in place and by copy: nothing is
// saved into it, nothing replaces or removes it, it keeps every byte; the words say that the
// logger file was replaced while it was being saved, never "Data Saved" of a download the file at
// the name does not hold; and the download stays open, so that saving it again stores it. As the
// same user, and as real users in child processes (own_namespaces.h): the owner 41002 and a member
// 65534 of their group 65534, in a 2770 folder.
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

#include "support/process_of.h"
#include "support/rename_file_systems.h"

#include <algorithm>

// Inside the fixtures' namespace, not with a using-directive: the tests are built in batches of
// several sources (a unity build), and one would reach the sources after it.
namespace kalvix::test::multi {
namespace {

class ReplacedWhileSaving : public JournalRecovery {
protected:
    struct Step {
        SafeUpdateStep at;
        bool afterTheSave;   // the download is in the file the save held by then
    };
    static constexpr Step kSteps[] = {
        {SafeUpdateStep::Compacted, false}, {SafeUpdateStep::Edited, false},  {SafeUpdateStep::Verified, false},
        {SafeUpdateStep::Synced, false},    {SafeUpdateStep::Replaced, true}, {SafeUpdateStep::CleanedUp, true},
    };
    static constexpr double kIssued = 45300.0;

    // A copy of the logger file beside it, under a name no listing takes for a logger file.
    QString backup() const { return folder() + QStringLiteral("/.backup of the logger file"); }

    // Save File of a new download, in place or by copy, with put() run once at the step; what
    // the user was told, after whether the save said it stored the download.
    QString saveMeeting(const Step& step, bool byCopy, const std::function<void()>& put)
    {
        setSafeUpdateCompactionShare(byCopy ? -1.0 : kCompactionShare);
        bool done = false;
        setSafeUpdateStepHook([&](SafeUpdateStep s) {
            if (s == step.at && !done) {
                done = true;
                put();
            }
        });
        const int before = int(m_prompts.messages().size());
        appConfig().Download_Saved = false;
        const qint16 result = saveButtonIssued(kIssued);
        setSafeUpdateStepHook({});
        setSafeUpdateCompactionShare(kCompactionShare);
        return QString::fromLatin1(result == -1 || appConfig().Download_Saved ? "saved" : "not saved") + QLatin1Char('\n')
             + toldSince(before);
    }

    // What the owner is told, the file put at the name as it was put there, and nothing of the
    // save's own left beside it.
    void expectRefused(const QString& said, const Step& step, const QByteArray& put)
    {
        EXPECT_EQ(said.section(QLatin1Char('\n'), 0, 0), QStringLiteral("not saved")) << said.toStdString();
        EXPECT_TRUE(said.contains(replacedWhileSavedText(m_dataFile, step.afterTheSave))) << said.toStdString();
        EXPECT_FALSE(said.contains(resText(862))) << said.toStdString();
        EXPECT_FALSE(askedToDelete());
        EXPECT_EQ(readAll(m_dataFile), put) << "the file put at the name keeps every byte";
        const QString name = QFileInfo(m_dataFile).fileName();
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), QStringList{name});
        EXPECT_FALSE(QDir(folder() + QStringLiteral("/Bad Files")).exists());
    }
};

TEST_F(ReplacedWhileSaving, ABackupPutAtTheNameGetsNothingAndTheDownloadStaysOpen)
{
    for (const bool byCopy : {false, true})
        for (const Step& step : kSteps) {
            SCOPED_TRACE(std::string(byCopy ? "by copy" : "in place") + ", at step " + std::to_string(int(step.at)));
            ASSERT_NO_FATAL_FAILURE(restore());
            QFile::remove(backup());
            ASSERT_TRUE(QFile::copy(m_dataFile, backup()));
            const QByteArray restored = readAll(backup());
            const QString said = saveMeeting(step, byCopy, [&] {
                ASSERT_EQ(::rename(QFile::encodeName(backup()).constData(), QFile::encodeName(m_dataFile).constData()), 0);
            });
            expectRefused(said, step, restored);

            // Still open: saved again, into the file that now stands at the name.
            EXPECT_EQ(Save_Multi_Data_File(readings()), -1);
            EXPECT_TRUE(appConfig().Download_Saved);
            EXPECT_EQ(listed(listedAndOpened(folder() + "/")), listed({45000.0, 45001.0, 45002.0, kIssued}));
        }
}

// A copy of the logger file taken once the download went into it (a sync tool's, say) put at its
// name before the save ends: what stands at the name is looked at before anything is said of it,
// and it holds the download, so the save is said done ("Data Saved"), in place and by copy.
TEST_F(ReplacedWhileSaving, ACopyTakenAfterTheCommitThatHoldsTheDownloadIsSaidToHoldIt)
{
    for (const bool byCopy : {false, true})
        for (const Step& step : {kSteps[4], kSteps[5]}) {
            SCOPED_TRACE(std::string(byCopy ? "by copy" : "in place") + ", at step " + std::to_string(int(step.at)));
            ASSERT_NO_FATAL_FAILURE(restore());
            QFile::remove(backup());
            const QString said = saveMeeting(step, byCopy, [&] {
                ASSERT_TRUE(QFile::copy(m_dataFile, backup()));
                ASSERT_EQ(::rename(QFile::encodeName(backup()).constData(), QFile::encodeName(m_dataFile).constData()), 0);
            });
            EXPECT_EQ(said.section(QLatin1Char('\n'), 0, 0), QStringLiteral("saved")) << said.toStdString();
            EXPECT_TRUE(said.contains(resText(862))) << said.toStdString();
            EXPECT_FALSE(said.contains(replacedWhileSavedText(m_dataFile, true))) << said.toStdString();
            EXPECT_EQ(listed(listedAndOpened(folder() + "/")), listed({45000.0, 45001.0, 45002.0, kIssued}));
        }
}

// The file removed from its name meanwhile: nothing is made at the name, the words say that the
// logger file is no longer there, and the download, still open, goes into a new file.
TEST_F(ReplacedWhileSaving, AFileRemovedFromItsNameIsNotMadeAgainByTheSave)
{
    for (const bool byCopy : {false, true})
        for (const Step& step : {kSteps[1], kSteps[4]}) {
            SCOPED_TRACE(std::string(byCopy ? "by copy" : "in place") + ", at step " + std::to_string(int(step.at)));
            ASSERT_NO_FATAL_FAILURE(restore());
            const QString said = saveMeeting(step, byCopy, [&] { ASSERT_TRUE(QFile::remove(m_dataFile)); });
            EXPECT_EQ(said.section(QLatin1Char('\n'), 0, 0), QStringLiteral("not saved")) << said.toStdString();
            EXPECT_TRUE(said.contains(replacedWhileSavedText(m_dataFile, step.afterTheSave))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("The logger file is no longer there."))) << said.toStdString();
            EXPECT_FALSE(said.contains(resText(862))) << said.toStdString();
            EXPECT_FALSE(QFile::exists(m_dataFile));
            EXPECT_EQ(Save_Multi_Data_File(readings()), -1);
            EXPECT_EQ(listed(listedAndOpened(folder() + "/")), listed({kIssued}));
        }
}

// Where the file system cannot exchange two names (a FUSE or network share), the save by copy
// moves the logger file aside and puts its copy at the name only where nothing stands there: a
// backup restored at the name at the last instant (the name free, just before the copy is put)
// keeps it with every byte; the logger file itself is kept whole in Bad Files and the words say
// where, never "Data Saved"; the download stays open, and saving it again stores it. Where the
// share has no hard links either, no copy is put at all: the file, which can be written, is saved
// in place. Each such share, as the moves' seam makes it.
TEST_F(ReplacedWhileSaving, AFileArrivedAtTheLastInstantIsKeptWhereTheFileSystemCannotExchange)
{
    for (const test::RenameFileSystem& fs : test::kRenameFileSystems) {
        if (fs.flagsRefused == 0 && fs.exchangeRefused == 0)
            continue;
        SCOPED_TRACE(fs.name);
        const test::UseFileSystem onIt(fs);
        ASSERT_NO_FATAL_FAILURE(restore());
        QFile::remove(backup());
        ASSERT_TRUE(QFile::copy(m_dataFile, backup()));
        const QByteArray restored = readAll(backup());
        const QByteArray original = readAll(m_dataFile);
        setSafeUpdateCompactionShare(-1.0);
        jet::faults::setExchangeHook([&](const QString& name) {
            if (!QFileInfo::exists(name))
                ASSERT_EQ(::rename(QFile::encodeName(backup()).constData(), QFile::encodeName(name).constData()), 0);
        });
        const int before = int(m_prompts.messages().size());
        appConfig().Download_Saved = false;
        const qint16 result = saveButtonIssued(kIssued);
        jet::faults::setExchangeHook({});
        setSafeUpdateCompactionShare(kCompactionShare);
        const QString said = toldSince(before);
        if (!fs.safePut()) {
            EXPECT_EQ(result, -1) << said.toStdString();
            EXPECT_EQ(listed(listedAndOpened(folder() + "/")), listed({45000.0, 45001.0, 45002.0, kIssued}));
            continue;
        }
        const QString kept = folder() + "/Bad Files/" + QFileInfo(m_dataFile).fileName();
        EXPECT_NE(result, -1);
        EXPECT_FALSE(appConfig().Download_Saved);
        EXPECT_TRUE(said.contains(replacedWhileSavedText(m_dataFile, false, kept))) << said.toStdString();
        EXPECT_FALSE(said.contains(resText(862))) << said.toStdString();
        EXPECT_EQ(readAll(m_dataFile), restored) << "the file put at the name keeps every byte";
        EXPECT_EQ(readAll(kept), original) << "the logger file itself is kept whole";
        const QString name = QFileInfo(m_dataFile).fileName();
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), QStringList{name})
            << "nothing of the save is left beside the file, its lock file neither";

        // Still open: saved again, into the file that now stands at the name.
        EXPECT_EQ(Save_Multi_Data_File(readings()), -1);
        EXPECT_TRUE(appConfig().Download_Saved);
        EXPECT_EQ(listed(listedAndOpened(folder() + "/")), listed({45000.0, 45001.0, 45002.0, kIssued}));
    }
}

TEST_F(ReplacedWhileSaving, AGroupMembersCopyPutAtTheOwnersNameGetsNothing)
{
    KALVIX_AS_OTHER_USERS(m_dir.path(), [&] {
        const QByteArray copy = QFile::encodeName(backup());
        const QByteArray name = QFile::encodeName(m_dataFile);
        // The member copies the owner's file (he may read it), and later puts his copy at its name.
        const test::ProcessOf member(test::kKnownUser, kSharedGroup, [&](const QByteArray& what) {
            if (what == "copy")
                return QFile::copy(m_dataFile, backup());
            return ::rename(copy.constData(), name.constData()) == 0;
        });
        for (const bool byCopy : {false, true})
            for (const Step& step : kSteps) {
                SCOPED_TRACE(std::string(byCopy ? "by copy" : "in place") + ", at step " + std::to_string(int(step.at)));
                ASSERT_NO_FATAL_FAILURE(share(02770, test::kUnknownUser, 0664));
                ASSERT_TRUE(member.ask("copy"));
                const QByteArray members = readAll(backup());
                const QString said = as(test::kUnknownUser, [&] {
                    return saveMeeting(step, byCopy, [&] { (void)member.ask("put"); }).toUtf8();
                });
                expectRefused(said.section(QStringLiteral("\n----\n"), 1), step, members);
                struct stat st {};
                ASSERT_EQ(::lstat(name.constData(), &st), 0);
                EXPECT_EQ(st.st_uid, test::kKnownUser) << "the member's own copy stands at the name";
            }

        // The same where the file system cannot exchange, the member putting his copy at the
        // owner's name at the last instant, while the owner's file stands aside for the save's
        // copy and its name is free: his copy keeps the name; the owner's file is kept whole in
        // Bad Files, and the owner is told so and where, never "Data Saved".
        SCOPED_TRACE("by copy where the file system cannot exchange, at the last instant");
        const auto withoutExchange = std::find_if(std::begin(test::kRenameFileSystems), std::end(test::kRenameFileSystems),
                                                  [](const test::RenameFileSystem& fs) { return fs.exchangeRefused != 0; });
        ASSERT_NE(withoutExchange, std::end(test::kRenameFileSystems));
        const test::UseFileSystem onIt(*withoutExchange);
        ASSERT_NO_FATAL_FAILURE(share(02770, test::kUnknownUser, 0664));
        ASSERT_TRUE(member.ask("copy"));
        const QByteArray members = readAll(backup());
        const QByteArray owners = readAll(m_dataFile);
        const QString said = as(test::kUnknownUser, [&] {
            setSafeUpdateCompactionShare(-1.0);
            jet::faults::setExchangeHook([&](const QString& at) {
                if (!QFileInfo::exists(at))
                    (void)member.ask("put");
            });
            appConfig().Download_Saved = false;
            const qint16 result = saveButtonIssued(kIssued);
            return QByteArray(result == -1 || appConfig().Download_Saved ? "saved" : "not saved");
        });
        const QString kept = folder() + "/Bad Files/" + QFileInfo(m_dataFile).fileName();
        EXPECT_TRUE(said.endsWith(QStringLiteral("not saved"))) << said.toStdString();
        EXPECT_TRUE(said.contains(replacedWhileSavedText(m_dataFile, false, kept))) << said.toStdString();
        EXPECT_EQ(readAll(m_dataFile), members) << "the member's copy keeps the name and every byte";
        EXPECT_EQ(readAll(kept), owners) << "the owner's file is kept whole";
        struct stat st {};
        ASSERT_EQ(::lstat(name.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, test::kKnownUser);
    });
}

} // namespace
} // namespace kalvix::test::multi
