#include "multi_fixture.h"

#include "datafiles/data_file_words.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/safe_update.h"
#include "platform/folder_moves.h"
#include "platform/jet/jet_database.h"
#include "support/file_bytes.h"
#include "support/own_namespaces.h"
#include "support/rename_file_systems.h"
#include "support/small_file_system.h"

#include <QDir>

#include <algorithm>
#include <optional>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class SafeUpdateTest : public MultiFileTest {
protected:
    void SetUp() override
    {
        MultiFileTest::SetUp();
        m_data = folder() + "/V6_QM21T_ABC.SDB";
        m_work = folder() + "/Temp/V6_QM21T_ABC.SDB";
        m_pw = *currentFilePassword(11);
        ASSERT_TRUE(Create_Multi_dB(m_data, 11));
        ASSERT_EQ(addRow(45000.0), jet::Error{}.kind);
    }

    // Adds a bare row with the given issue time through a safe update.
    // opened: a connection the caller opened beforehand, for the update to use.
    jet::ErrorKind addRow(double issued, bool failEdit = false, std::unique_ptr<jet::Database> opened = nullptr)
    {
        SafeUpdate update(m_data, m_work, m_pw);
        update.useConnection(std::move(opened));
        const auto r = update.run([&](jet::Database& db) -> jet::Error {
            auto rs = db.openTable(kLoggerTable);
            rs->addNew();
            rs->setField("Issued_DateTime", issued);
            if (!rs->update())
                return rs->lastError();
            return failEdit ? jet::makeError(jet::ErrorKind::Other, "edit refused") : jet::Error{};
        });
        return r.ok() ? jet::ErrorKind::None : (r.error.ok() ? jet::ErrorKind::Other : r.error.kind);
    }
    qint64 rows(const QString& path)
    {
        jet::Error e;
        auto db = jet::Database::open(path, m_pw, jet::OpenMode::ReadOnly, e);
        return db ? db->recordCount(kLoggerTable) : -1;
    }
    QStringList badFiles() const { return QDir(folder() + "/Bad Files").entryList(QDir::Files | QDir::Hidden); }

    QString m_data, m_work, m_pw;
};

TEST_F(SafeUpdateTest, FailedEditOrDuplicateKeyLeavesTheDataFileAsItWas)
{
    QFile f(m_data);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    EXPECT_NE(addRow(45001.0, true), jet::ErrorKind::None);
    EXPECT_EQ(addRow(45000.0), jet::ErrorKind::DuplicateKey);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(QFile::exists(m_work));
    EXPECT_FALSE(QFile::exists(SafeUpdate::replacementPath(m_data)));
    EXPECT_FALSE(appConfig().Database_Busy);
}

// Beside a sound data file, a replacement copy left by an ended save is removed (the file holds
// every download reported saved); an older version's working copy in Temp is still set aside.
TEST_F(SafeUpdateTest, LeftoversBesideASoundFileAreRemovedAndTheOldWorkingCopySetAside)
{
    QDir().mkpath(folder() + "/Temp");
    ASSERT_TRUE(QFile::copy(m_data, m_work));
    ASSERT_TRUE(QFile::copy(m_data, SafeUpdate::replacementPath(m_data)));
    EXPECT_EQ(addRow(45002.0), jet::ErrorKind::None);
    EXPECT_EQ(rows(m_data), 2);
    EXPECT_EQ(badFiles(), QStringList{QFileInfo(m_work).fileName()});
    EXPECT_FALSE(QFile::exists(SafeUpdate::replacementPath(m_data)));
}

// An older version's working copy in a "Temp" folder on another file system than the data folder
// goes into Bad Files as a copy, made and renamed through the folder judged; where that folder is
// moved away before the copy is made or before it is renamed, nothing goes into it (no copy is
// left there) and the working copy stays. The small file system is mounted in a mount namespace of
// the test's own.
TEST_F(SafeUpdateTest, AWorkingCopyOnAnotherFileSystemGoesIntoBadFilesOnlyWhileTheFolderStands)
{
    using folderMoves::MoveStep;
    const QString badFolder = folder() + "/Bad Files";
    const QString away = folder() + "/moved away";
    const auto body = [&] {
        ASSERT_TRUE(QDir().mkpath(folder() + "/Temp"));
        test::SmallFileSystem temp(folder() + "/Temp", 4 * QFileInfo(m_data).size() + (1 << 20));
        if (!temp.mounted())
            GTEST_SKIP() << temp.why().toStdString();
        const struct {
            const char* what;
            std::optional<MoveStep> movedAwayAt;
        } cases[] = {{"the folder stays", std::nullopt},
                     {"moved away before the copy is made", MoveStep::Starting},
                     {"moved away before the copy is renamed", MoveStep::Renaming}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            QDir(badFolder).removeRecursively();
            QDir(away).removeRecursively();
            ASSERT_TRUE(QFile::copy(m_data, m_work));
            QFile work(m_work);
            ASSERT_TRUE(work.open(QIODevice::ReadOnly));
            const QByteArray bytes = work.readAll();
            work.close();
            folderMoves::setMoveHook([&](const QString& into, MoveStep step) {
                if (step == c.movedAwayAt && QFileInfo::exists(into))
                    QDir().rename(into, away);
            });
            const int handled = recoverLeftovers(m_data, m_work, m_pw, badFolder);
            folderMoves::setMoveHook({});
            const QString kept = c.movedAwayAt ? m_work : badFolder + "/" + QFileInfo(m_work).fileName();
            QFile moved(kept);
            ASSERT_TRUE(moved.open(QIODevice::ReadOnly)) << kept.toStdString();
            EXPECT_EQ(moved.readAll(), bytes);
            EXPECT_EQ(handled, c.movedAwayAt ? 0 : 1);
            EXPECT_EQ(QFile::exists(m_work), c.movedAwayAt.has_value());
            EXPECT_EQ(QDir(away).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
            QFile::remove(m_work);
        }
    };
    if (const QString why = test::asSuperuserOfOwnNamespaces(test::kOwnMounts, {m_dir.path()}, body); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

TEST_F(SafeUpdateTest, MissingOrDamagedDataFileIsRecoveredFromALeftover)
{
    ASSERT_EQ(addRow(45003.0), jet::ErrorKind::None);
    // A compacted replacement that never got renamed, and a data file that is gone.
    ASSERT_TRUE(QFile::copy(m_data, SafeUpdate::replacementPath(m_data)));
    ASSERT_TRUE(QFile::remove(m_data));
    EXPECT_EQ(recoverLeftovers(m_data, m_work, m_pw, folder() + "/Bad Files"), 1);
    EXPECT_EQ(rows(m_data), 2);

    // A damaged data file beside a sound working copy: the copy comes back, the damaged file
    // is kept in Bad Files.
    QDir().mkpath(folder() + "/Temp");
    ASSERT_TRUE(QFile::copy(m_data, m_work));
    {
        QFile f(m_data);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() / 2 + 100);
    }
    EXPECT_FALSE(verifyDataFile(m_data, m_pw));
    EXPECT_EQ(recoverLeftovers(m_data, m_work, m_pw, folder() + "/Bad Files"), 1);
    EXPECT_TRUE(verifyDataFile(m_data, m_pw));
    EXPECT_EQ(rows(m_data), 2);
    EXPECT_EQ(badFiles().size(), 1);
    EXPECT_FALSE(QFile::exists(m_work));
}

TEST_F(SafeUpdateTest, AConnectionOpenedBeforeTheDataFileIsRecoveredIsNotUsed)
{
    jet::Error e;
    auto unchanged = jet::Database::open(m_data, m_pw, jet::OpenMode::ReadWrite, e);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(addRow(45001.0, false, std::move(unchanged)), jet::ErrorKind::None);
    EXPECT_EQ(rows(m_data), 2);

    // The connection is opened; then the data file proves damaged and comes back from a
    // leftover: the update must edit the recovered file, not the damaged one it had opened.
    ASSERT_TRUE(QFile::copy(m_data, SafeUpdate::replacementPath(m_data)));
    auto early = jet::Database::open(m_data, m_pw, jet::OpenMode::ReadWrite, e);
    ASSERT_TRUE(early);
    {
        QFile f(m_data);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(f.size() - 2000));
        f.write(QByteArray(100, '\x5a'));
    }
    EXPECT_EQ(addRow(45002.0, false, std::move(early)), jet::ErrorKind::None);
    EXPECT_TRUE(verifyDataFile(m_data, m_pw));
    EXPECT_EQ(rows(m_data), 3);
    EXPECT_EQ(badFiles().size(), 1);
}

// Where the file system offers no way to put a copy in the file's place but a rename that
// replaces (a share without the rename's flags and without hard links), no copy is put: a file
// this user cannot write is refused, unchanged, with nothing of the update left beside it; one
// that can be written is saved in place, uncompacted. As a user whom file modes bind.
TEST_F(SafeUpdateTest, NoCopyIsPutWhereOnlyARenameThatReplacesIsLeft)
{
    const auto noSafePut = std::find_if(std::begin(test::kRenameFileSystems), std::end(test::kRenameFileSystems),
                                        [](const test::RenameFileSystem& fs) { return !fs.safePut(); });
    ASSERT_NE(noSafePut, std::end(test::kRenameFileSystems));
    const test::UseFileSystem onIt(*noSafePut);
    setSafeUpdateCompactionShare(-1.0);
    const QString why = test::withoutSuperuser({m_dir.path()}, [&] {
        ASSERT_TRUE(QFile::setPermissions(m_data, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QByteArray before = test::readAll(m_data);
        SafeUpdate update(m_data, m_work, m_pw);
        const SafeUpdateResult refused = update.run([](jet::Database&) { return jet::Error{}; });
        EXPECT_EQ(refused.failure, SafeUpdateFailure::Replace);
        EXPECT_EQ(refused.error.kind, jet::ErrorKind::NoSafePut) << refused.error.description.toStdString();
        EXPECT_EQ(test::readAll(m_data), before);
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                  QStringList{QStringLiteral("V6_QM21T_ABC.SDB")});

        ASSERT_TRUE(QFile::setPermissions(m_data, QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_EQ(addRow(45001.0), jet::ErrorKind::None);
        EXPECT_EQ(rows(m_data), 2);
        EXPECT_EQ(addRow(45002.0), jet::ErrorKind::None) << "and again, now without a copy made first";
        EXPECT_EQ(rows(m_data), 3);
    });
    setSafeUpdateCompactionShare(kCompactionShare);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// The caller's own connection (its search) holds the file it judged: where another file was put
// at the name since (a backup restored), the update neither writes nor copies that file, in place
// or by copy, whether the caller's connection may write or only read; the words then say that the
// logger file was replaced while it was saved. The file put there keeps every byte.
TEST_F(SafeUpdateTest, AFilePutAtTheNameAfterTheSearchIsNeitherWrittenNorCopied)
{
    const QString backup = m_dir.path() + "/backup.sdb";
    for (const bool byCopy : {false, true})
        for (const jet::OpenMode mode : {jet::OpenMode::ReadWrite, jet::OpenMode::ReadOnly}) {
            SCOPED_TRACE(std::string(byCopy ? "by copy" : "in place") + (mode == jet::OpenMode::ReadOnly ? ", read-only" : ""));
            setSafeUpdateCompactionShare(byCopy ? -1.0 : kCompactionShare);
            QFile::remove(backup);
            ASSERT_TRUE(QFile::copy(m_data, backup));
            const QByteArray restored = test::readAll(backup);
            jet::Error e;
            auto searched = jet::Database::open(m_data, m_pw, mode, e);
            ASSERT_TRUE(searched) << e.description.toStdString();
            ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(m_data).constData()), 0);
            SafeUpdate update(m_data, m_work, m_pw);
            update.useConnection(std::move(searched));
            const SafeUpdateResult r = update.run([](jet::Database& db) {
                auto rs = db.openTable(kLoggerTable);
                rs->addNew();
                rs->setField("Issued_DateTime", 45009.0);
                return rs->update() ? jet::Error{} : rs->lastError();
            });
            EXPECT_EQ(r.failure, SafeUpdateFailure::Obstacle);
            EXPECT_EQ(r.error.kind, jet::ErrorKind::FileReplaced) << r.error.description.toStdString();
            EXPECT_TRUE(saveSurroundingsText(r).contains(replacedWhileSavedText(m_data, false))) << saveSurroundingsText(r).toStdString();
            EXPECT_EQ(test::readAll(m_data), restored);
            EXPECT_FALSE(QFile::exists(SafeUpdate::replacementPath(m_data)));
        }
    setSafeUpdateCompactionShare(kCompactionShare);
}

} // namespace
