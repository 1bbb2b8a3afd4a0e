// A single-trace file's crash states as the previous release left them (recorded from it:
// tests/fixtures/previous-release), opened by this release: rolled back by what that release
// recorded, every download read back with a sound record check.
#include "datafiles/data_file_words.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/safe_update.h"
#include "datafiles/singletrace/single_trace_file.h"
#include "datafiles/singletrace/single_trace_schema.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_journal.h"
#include "shell/types/app_config.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <set>

using namespace kalvix;
using namespace kalvix::singletrace;

namespace {

// An unreadable file comes back as an empty array, so the caller can't tell a missing file from an
// empty one.
QByteArray stateFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SingleTraceVersions, ThePreviousReleasesCrashStatesOpenWithEveryDownload)
{
    constexpr int kType = 16;
    const QString name = QStringLiteral("QM340V10_V2_12345-016.SDB");
    // The configuration is shared across the process and each pass below redirects its folder, so
    // this copy is put back at the end.
    const App_Config saved = appConfig();
    test::FakeClock clock{QDateTime(QDate(2026, 12, 14), QTime(10, 30, 15))};
    test::ScriptedPrompts prompts;
    installJournalHandling();
    for (const int write : {1, 2}) {
        SCOPED_TRACE(write);
        const QString state = QStringLiteral(KALVIX_TEST_FIXTURES "/previous-release/single-trace-write-%1").arg(write);
        // Registered by address and alive for one pass only, so the pass ends by registering
        // nullptr before the table is destroyed.
        DataFilePasswordTable passwords;
        passwords.insert(Single_Trace_Family(kType), 2, QString::fromUtf8(stateFile(state + "/password.txt")));
        setDataFilePasswords(&passwords);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/Logger Files";
        QDir().mkpath(folder);
        appConfig().Logger_File_Path = folder;
        const QString path = folder + "/" + name;
        // The data file, its journal and the journal's mark must all lie in the folder under
        // matching names before the first open, because that open does the rollback.
        for (const QString& f : {path, jet::journalPathOf(path), jet::journalMarkPathOf(path)}) {
            ASSERT_TRUE(QFile::copy(state + "/" + QFileInfo(f).fileName(), f)) << f.toStdString();
            // QFile::copy carries the source's permissions over, so a read-only fixture would give
            // a copy that the rollback could not write.
            QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
        }
        std::set<double> starts;
        for (qint64 n = 1; n <= 3; ++n) {
            EXPECT_TRUE(Open_Logger_File(path, n)) << n;
            EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad) << n;
            starts.insert(TAG_SETUP.Start_DateTime);
        }
        // The order of the records is free, but a download read twice in place of another would
        // leave fewer than three starts in the set.
        EXPECT_EQ(starts, (std::set<double>{46300.0, 46301.0, 46302.0}));
        EXPECT_FALSE(QFile::exists(jet::journalPathOf(path)));
        EXPECT_FALSE(QDir(folder + "/Bad Files").exists());
        // The notice is built here with empty arguments, so only its first paragraph is compared.
        EXPECT_TRUE(prompts.messageTexts().join('\n').contains(
            journalNoticeText(jet::JournalNotice::RolledBack, QString(), QString()).section(QStringLiteral("\n\n"), 0, 0)));
        jet::Error e;
        auto db = jet::Database::open(path, *passwords.password(Single_Trace_Family(kType), 2), jet::OpenMode::ReadOnly, e);
        ASSERT_TRUE(db) << e.description.toStdString();
        // The loop above asks for records 1 to 3 only; a leftover fourth would show in this count.
        EXPECT_EQ(db->recordCount(kTableName), 3);
        EXPECT_EQ(db->checkStructure(), jet::Soundness::Sound);
        db.reset();
        Close_Logger_Database();
        setDataFilePasswords(nullptr);
    }
    jet::setJournalHandler({});
    appConfig() = saved;
}

} // namespace
