// A single-trace file of three downloads (and a copy of it to restore) and a fourth download to
// save, for the tests of saves killed in a child process.
#pragma once

#include "single_trace_fixture.h"

#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "support/save_kill.h"

#include <csignal>
#include <sys/stat.h>
#include <set>
#include <string>

namespace kalvix::test::singletrace {

// A single-trace save killed at any moment: the file opens, every earlier download is intact,
// and the new one is whole or absent; the next save then succeeds.
class SingleTraceCrash : public SingleTraceFile {
protected:
    static constexpr int kType = 16;

    void SetUp() override
    {
        SingleTraceFile::SetUp();
        for (int i = 0; i < 3; ++i) {
            makeDownload(kType, 46300.0 + i, 100);
            ASSERT_TRUE(save());
        }
        m_path = pathOf(kType);
        m_backup = dir.path() + QStringLiteral("/backup.sdb");
        ASSERT_TRUE(QFile::copy(m_path, m_backup));
        ASSERT_TRUE(QFile::copy(m_backup, arrival()));
        makeDownload(kType, 46399.0, 100);
    }

    void restore()
    {
        QFile::setPermissions(m_path, QFile::permissions(m_path) | QFileDevice::WriteOwner);
        QFile::remove(m_path);
        QFile::remove(m_path + QStringLiteral("-journal"));
        ASSERT_TRUE(QFile::copy(m_backup, m_path));
        QDir(folder + QStringLiteral("/Bad Files")).removeRecursively();
        QFile::remove(arrival());
        ASSERT_TRUE(QFile::copy(m_backup, arrival()));
    }

    // A copy of the logger file that another program puts at its name (a backup restored) just
    // before a compaction's copy takes it, in the children to be killed once the put is undone:
    // where the file system cannot exchange, once the file stands aside and its name is free.
    QString arrival() const { return dir.path() + QStringLiteral("/arrival.sdb"); }
    void putArrivalBeforeThePut(int killAfterStep)
    {
        if (killAfterStep != killStep(jet::faults::CompactionStep::Undone))
            return;
        jet::faults::setExchangeHook([this](const QString& name) {
            struct stat st {};
            if (!m_withoutExchange || ::lstat(QFile::encodeName(name).constData(), &st) != 0)
                (void)::rename(QFile::encodeName(arrival()).constData(), QFile::encodeName(name).constData());
        });
    }

    bool saveInChild(int killAfterStep, qint64 killAfterMicroseconds) { return m_saves.run(killAfterStep, killAfterMicroseconds); }

    // The download saved in a child killed before its write number `write` into the file (in
    // its commit, page 1 being the first): the journal and marker of its commit are left.
    void saveKilledAtWrite(int write)
    {
        const QString name = QFileInfo(m_path).fileName();
        ASSERT_TRUE(saveInKilledChild(
            [&] {
                int writes = 0;
                jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                    if (QFileInfo(path).fileName() == name && writes++ == write)
                        ::raise(SIGKILL);
                });
                return save();
            },
            0, -1))
            << "the save was not killed in its commit";
    }

    // The start times of the stored downloads, each read back with a sound record check.
    std::set<double> intactDownloads()
    {
        std::set<double> starts;
        const qint64 rows = rowCount(m_path, kType);
        EXPECT_GE(rows, 3) << "the file opens and holds the earlier downloads";
        const TagSetup current = TAG_SETUP;
        const QByteArray raw = Raw_Log_Bytes;
        const QByteArray reader = Reader_Log_Bytes;
        for (qint64 n = 1; n <= rows; ++n) {
            EXPECT_TRUE(Open_Logger_File(m_path, qint32(n)));
            EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad);
            EXPECT_EQ(TAG_SETUP.Temperature_log_Size, 100);
            starts.insert(TAG_SETUP.Start_DateTime);
        }
        TAG_SETUP = current;
        Raw_Log_Bytes = raw;
        Reader_Log_Bytes = reader;
        return starts;
    }

    // mayStandAside: killed while the file stood aside for a compaction's copy (where the file
    // system cannot exchange), the name may lead to nothing until the next save gives it back.
    void expectConsistentAndRecoverable(const std::string& when, bool mayStandAside = false)
    {
        SCOPED_TRACE(when);
        const std::set<double> earlier{46300.0, 46301.0, 46302.0};
        std::set<double> withNew = earlier;
        withNew.insert(46399.0);
        if (!mayStandAside || QFileInfo::exists(m_path)) {
            const auto starts = intactDownloads();
            EXPECT_TRUE(starts == earlier || starts == withNew) << "the new download is whole or absent";
        }
        ASSERT_TRUE(save());
        EXPECT_EQ(intactDownloads(), withNew);
        EXPECT_FALSE(QFile::exists(m_path + QStringLiteral("-journal")));
        // Nothing a killed save or compaction made stays beside the file (but its lock, where the
        // killed one had made it: a lock file found is kept).
        QStringList hidden = QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden | QDir::System);
        hidden.removeAll(QFileInfo(jet::lockPathOf(m_path)).fileName());
        EXPECT_EQ(hidden, QStringList{});
    }

    void killAtRandomMoments()
    {
        const auto moments = m_saves.randomMoments(12);
        restore();
        for (qint64 when : moments) {
            saveInChild(0, when);
            expectConsistentAndRecoverable("killed after " + std::to_string(when) + " us");
            restore();
        }
    }

    QString m_path;
    QString m_backup;
    bool m_withoutExchange = false;
    KilledSaves m_saves{[this](int killAfterStep) {
        putArrivalBeforeThePut(killAfterStep);
        return save();
    }};
};

// The same, with the program's handling of journals in place.
class SingleTraceCrashJournals : public SingleTraceCrash {
protected:
    void SetUp() override
    {
        SingleTraceCrash::SetUp();
        installJournalHandling();
    }
    void TearDown() override
    {
        jet::setJournalHandler({});
        SingleTraceCrash::TearDown();
    }
};


} // namespace kalvix::test::singletrace
